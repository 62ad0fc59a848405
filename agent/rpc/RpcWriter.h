// Builds one outgoing record of the local RPC channel (layout in RpcWire.h).
//
// A cursor over a caller's buffer: every Put answers the bytes it wrote, or 0
// when the value does not fit; a refusal writes nothing and marks the writer
// failed for good, so a record missing a value can never go out as complete
// (IsFailed). Owned by one thread; not for reading (RpcReader).
#pragma once

#include "rpc/RpcWire.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace VekAgent {

class RpcWriter {
public:
    RpcWriter(uint8_t* buffer, size_t capacity);

    // The mark placeholder; FinishRecord writes the final one.
    size_t PutRecordMark();
    // The call header with the next transaction id of the process (flavour 1
    // or 2 add the 400-byte area). The id is kept for GetTransactionId.
    size_t PutCallHeader(int32_t procedure, uint32_t flavour = 0);
    size_t PutInt(uint32_t value);
    size_t PutByte(uint8_t value);
    // Wide text as UTF-16LE; a null text goes out as the empty string.
    size_t PutString(std::wstring_view text);
    size_t PutBuffer(const void* bytes, size_t length);
    // Reply headers; the transaction id word is set with SetTransactionId.
    size_t PutDeniedReply(uint32_t rejectState);
    size_t PutAcceptedReply(RpcAcceptState acceptState);

    // Writes the transaction id into the first word of the body (the record
    // starts with its mark).
    void SetTransactionId(uint32_t transactionId);
    // Sets the mark to last fragment | body length; answers the record size.
    size_t FinishRecord();

    [[nodiscard]] uint32_t GetTransactionId() const { return m_transactionId; }
    [[nodiscard]] size_t GetSize() const { return m_position; }
    [[nodiscard]] size_t GetSpaceLeft() const { return m_capacity - m_position; }
    [[nodiscard]] bool IsFailed() const { return m_failed; }
    [[nodiscard]] const uint8_t* GetData() const { return m_buffer; }

    // Takes the process's next transaction id (the first is 1).
    static uint32_t NextTransactionId();

private:
    bool Reserve(size_t count);
    void WordAt(size_t offset, uint32_t value);

    uint8_t* m_buffer;
    size_t m_capacity;
    size_t m_position = 0;
    uint32_t m_transactionId = 0;
    bool m_failed = false;
};

// Little-endian words, the terminal's order.
inline void StoreWord(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t LoadWord(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

} // namespace VekAgent
