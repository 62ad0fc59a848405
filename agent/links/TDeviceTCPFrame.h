// A TCP device whose data travel in records: a 4-byte word in host byte
// order, bit 31 set by the sender and the body length in the low 31 bits,
// then the body. Receive hands over one record's body; a body longer than the
// caller's buffer is read whole and the part beyond the buffer dropped, so
// the stream stays in step.
#pragma once

#include "links/TDeviceTCP.h"

namespace VekAgent {

class TDeviceTCPFrame : public TDeviceTCP {
public:
    static constexpr uint32_t kRecordFlag = 0x80000000u;
    static constexpr uint32_t kLengthMask = 0x7FFFFFFFu;

    explicit TDeviceTCPFrame(std::wstring_view name)
        : TDeviceTCP(name)
    {
    }

    // The bytes of one record body placed in buffer (0 for an empty record),
    // or what the failing read gave (0 the peer closed, -1 an error).
    int32_t Receive(uint8_t* buffer, size_t size, TTarget* target) override;
    // One record of data; length, 0 or -1 as TDeviceTCP::Send.
    int32_t Send(TTarget* target, const uint8_t* data, size_t length) override;
};

} // namespace VekAgent
