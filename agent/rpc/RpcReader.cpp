/*
 * Walks a received body front to back with one cursor. GetMessageHeader must come first, then
 * CheckCallHeader on the server or GetReplyStatus on the client, each needing the cursor exactly
 * where the step before left it, and then the typed Gets for arguments or results. Every Get
 * checks the bytes left before it loads anything.
 */
#include "rpc/RpcReader.h"

#include "platform/Text.h"
#include "rpc/RpcWriter.h"

#include <cstring>

namespace VekAgent {

RpcReader::RpcReader(const uint8_t* body, size_t length) : m_body(body), m_length(length) {}

size_t RpcReader::GetMessageHeader(uint32_t& transactionId, uint32_t& messageType)
{
    // Only valid as the first read. A body of 8 bytes or fewer holds nothing past the two words,
    // so it is refused.
    if (m_position != 0 || m_length <= 8)
        return 0;
    transactionId = LoadWord(m_body);
    messageType = LoadWord(m_body + 4);
    m_position = 8;
    return 8;
}

RpcCallCheck RpcReader::CheckCallHeader(RpcWriter& reply, int32_t& procedure)
{
    // Every field is read from bytes that arrived: a body shorter than the
    // header has no answer on the wire.
    if (m_position != 8 || m_length < kRpcCallHeaderSize)
        return RpcCallCheck::Malformed;
    // The version is checked before the program, so a call that is wrong in both gets the denied
    // reply.
    if (LoadWord(m_body + 8) != kRpcVersion) {
        reply.PutDeniedReply(kRpcRejectVersionMismatch);
        return RpcCallCheck::Answered;
    }
    if (LoadWord(m_body + 12) != VekAgentRpcProgram) {
        reply.PutAcceptedReply(RpcAcceptState::ProgramUnavailable);
        return RpcCallCheck::Answered;
    }
    if (LoadWord(m_body + 16) != kRpcProgramVersion) {
        reply.PutAcceptedReply(RpcAcceptState::ProgramMismatch);
        return RpcCallCheck::Answered;
    }
    procedure = static_cast<int32_t>(LoadWord(m_body + 20));
    // Only the credential flavour at offset 24 decides the size; the verifier flavour at 28 is not
    // read. Flavour 1 or 2 puts the arguments at 32 + 400 = 432.
    const uint32_t flavour = LoadWord(m_body + 24);
    const size_t header = kRpcCallHeaderSize + (flavour == 1 || flavour == 2 ? kRpcAuthAreaSize : 0);
    if (m_length < header)
        return RpcCallCheck::Malformed;
    m_position = header;
    return RpcCallCheck::Accepted;
}

size_t RpcReader::GetReplyStatus(uint32_t& replyState, uint32_t& acceptState)
{
    if (m_position != 8 || GetRemaining() < 4)
        return 0;
    const uint32_t state = LoadWord(m_body + 8);
    // An accepted reply takes 12 bytes (state, verifier, accept state) and a denied one 8 (state,
    // reject state). The last word of either is the state read below, at offset 16 or 12.
    const size_t size = state == kRpcReplyAccepted ? 12 : state == kRpcReplyDenied ? 8 : 0;
    if (size == 0 || GetRemaining() < size)
        return 0;
    replyState = state;
    acceptState = LoadWord(m_body + 8 + size - 4);
    m_position += size;
    return size;
}

size_t RpcReader::GetInt(uint32_t* value)
{
    if (GetRemaining() < 4)
        return 0;
    if (value)
        *value = LoadWord(m_body + m_position);
    m_position += 4;
    return 4;
}

size_t RpcReader::GetInt(int32_t* value)
{
    uint32_t word = 0;
    // Shares the unsigned read, so it consumes a full word and refuses in the same cases.
    const size_t consumed = GetInt(&word);
    if (consumed && value)
        *value = static_cast<int32_t>(word);
    return consumed;
}

size_t RpcReader::GetByte(uint8_t* value)
{
    uint32_t word = 0;
    // A byte fills a whole word on the wire, and only the low 8 bits are kept: a word of 0x1FF
    // gives 0xFF.
    const size_t consumed = GetInt(&word);
    if (consumed && value)
        *value = static_cast<uint8_t>(word);
    return consumed;
}

bool RpcReader::PeekCounted(size_t& length, size_t& total) const
{
    if (GetRemaining() < 4)
        return false;
    // The word is at most 2^32 - 1, so the sum cannot wrap in 64 bits.
    const uint64_t word = LoadWord(m_body + m_position);
    // For a word of 5 the total is 4 + 5 + 3 = 12 bytes, and the value is refused unless all 12,
    // padding included, are left.
    const uint64_t sum = 4 + word + RpcPadding(static_cast<size_t>(word));
    if (sum > GetRemaining())
        return false;
    length = static_cast<size_t>(word);
    total = static_cast<size_t>(sum);
    return true;
}

size_t RpcReader::GetString(std::wstring* text, size_t capacity)
{
    size_t length = 0;
    size_t total = 0;
    // The length is in UTF-16 bytes: with capacity 4, 6 bytes (3 characters) pass and 8 bytes are
    // refused.
    if (!PeekCounted(length, total) || length >= 2 * capacity)
        return 0;
    if (text)
        *text = Platform::Utf16LeToWide(m_body + m_position + 4, length);
    m_position += total;
    return total;
}

size_t RpcReader::GetBuffer(std::vector<uint8_t>* bytes, size_t maxLength)
{
    size_t length = 0;
    size_t total = 0;
    if (!PeekCounted(length, total) || length > maxLength)
        return 0;
    if (bytes)
        bytes->assign(m_body + m_position + 4, m_body + m_position + 4 + length);
    m_position += total;
    return total;
}

size_t RpcReader::GetBuffer(uint8_t* bytes, size_t capacity, size_t* length)
{
    size_t blockLength = 0;
    size_t total = 0;
    if (!PeekCounted(blockLength, total) || blockLength > capacity)
        return 0;
    // A zero-length block copies nothing, so bytes is not touched then.
    if (bytes && blockLength > 0)
        std::memcpy(bytes, m_body + m_position + 4, blockLength);
    if (length)
        *length = blockLength;
    m_position += total;
    return total;
}

} // namespace VekAgent
