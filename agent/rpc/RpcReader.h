// Reads one received record body of the local RPC channel (layout in
// RpcWire.h). Everything it reads came from a socket and is untrusted.
//
// A cursor over the body: every Get answers the bytes it consumed, or 0 when
// the value does not fit in the bytes left (or, for strings, in the target's
// capacity); a refusal moves nothing. Header fields are only read from bytes
// that are there. Owned by one thread; not for writing (RpcWriter).
#pragma once

#include "rpc/RpcWire.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VekAgent {

class RpcWriter;

// What CheckCallHeader found.
enum class RpcCallCheck {
    Accepted, // the procedure may run; its arguments follow
    Answered, // the reply already holds the denied reply or accept state 1 or 2
    Malformed // the body is shorter than its header: drop it, no reply
};

class RpcReader {
public:
    RpcReader(const uint8_t* body, size_t length);

    // Transaction id and message type; refuses a body of 8 bytes or fewer.
    size_t GetMessageHeader(uint32_t& transactionId, uint32_t& messageType);
    // Server: checks the call fields after GetMessageHeader. On Accepted the
    // cursor stands on the arguments; on Answered the reply header is written.
    RpcCallCheck CheckCallHeader(RpcWriter& reply, int32_t& procedure);
    // Client: the reply state and the accept (or reject) state.
    size_t GetReplyStatus(uint32_t& replyState, uint32_t& acceptState);

    size_t GetInt(uint32_t* value);
    size_t GetInt(int32_t* value);
    size_t GetByte(uint8_t* value);
    // Refuses a text of capacity characters or more (one is kept for the
    // terminator the terminal's buffers need), so at most capacity - 1 come.
    size_t GetString(std::wstring* text, size_t capacity);
    // A counted block of at most maxLength bytes; a longer one is refused.
    size_t GetBuffer(std::vector<uint8_t>* bytes, size_t maxLength);
    // A counted block into a fixed buffer; refused when longer than capacity.
    size_t GetBuffer(uint8_t* bytes, size_t capacity, size_t* length);

    [[nodiscard]] size_t GetRemaining() const { return m_length - m_position; }
    [[nodiscard]] size_t GetPosition() const { return m_position; }

private:
    // Length word and total size of a counted value at the cursor; false when
    // the value does not fit in the bytes left.
    bool PeekCounted(size_t& length, size_t& total) const;

    const uint8_t* m_body;
    size_t m_length;
    size_t m_position = 0;
};

} // namespace VekAgent
