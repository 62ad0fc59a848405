// Host protocol 3.x: frames with sub-network and address pairs, a sequence
// character on every frame, a version field with a check byte, and no SYN
// (layout in TProtocolStx.h). Versions 30-39; the unit digit is the minor
// version. Defaults: packets of 512 bytes, 2 retries, 1500 ms time-out.
//
// The duplicate memory (last sequence and CRC received) is forgotten by
// ResetSequence, which the thread calls when it drops an unexpected frame.
#pragma once

#include "comms/TProtocolStx.h"

#include <string>

class TProtocol30 : public TProtocolStx {
public:
    TProtocol30(uint32_t terminalId, uint32_t subNetId);
    [[nodiscard]] uint32_t GetVersion() const override { return 30 + m_minor; }
    void ResetSequence() override;
    // Up to 4 bytes sent before STX in the terminal's frames; empty: none.
    void SetLinkHeader(std::string_view header) override { m_linkHeader = std::string(header.substr(0, 4)); }

protected:
    [[nodiscard]] uint32_t DataBufferSizeFor(uint32_t packetSize) const override;
    [[nodiscard]] std::string_view GetLinkHeader() const override { return m_linkHeader; }

private:
    std::string m_linkHeader;
};
