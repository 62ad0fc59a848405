// Host protocol 1.x: frames with two-character addresses, a sequence
// character on data frames only, and a closing SYN (layout in
// TProtocolStx.h). Versions 10-19; the unit digit is the minor version.
// Defaults: packets of 400 bytes, 2 retries, 1500 ms time-out.
#pragma once

#include "comms/TProtocolStx.h"

class TProtocol10 : public TProtocolStx {
public:
    TProtocol10(uint32_t terminalId, uint32_t subNetId);
    [[nodiscard]] uint32_t GetVersion() const override { return 10 + m_minor; }

protected:
    [[nodiscard]] uint32_t DataBufferSizeFor(uint32_t packetSize) const override;
};
