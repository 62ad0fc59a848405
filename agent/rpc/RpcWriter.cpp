/*
 * Builds one outgoing record in a fixed buffer the caller owns: a placeholder mark, then a call or
 * reply header, then the values, and FinishRecord last to put the real body length into the mark.
 * Each Put reserves its whole size before writing, and a refusal sets a failure flag that later
 * Puts also obey.
 */
#include "rpc/RpcWriter.h"

#include "platform/Text.h"

#include <atomic>
#include <cstring>

namespace VekAgent {

namespace {
// Shared by every writer in the process and atomic, so calls built on different threads get
// distinct ids, starting at 1.
std::atomic<uint32_t> g_nextTransactionId{1};
}

uint32_t RpcWriter::NextTransactionId()
{
    return g_nextTransactionId.fetch_add(1);
}

RpcWriter::RpcWriter(uint8_t* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}

bool RpcWriter::Reserve(size_t count)
{
    // The failure is sticky: after one Put does not fit, later small ones are refused too, so no
    // value lands after a gap.
    if (m_failed || count > GetSpaceLeft()) {
        m_failed = true;
        return false;
    }
    return true;
}

void RpcWriter::WordAt(size_t offset, uint32_t value)
{
    StoreWord(m_buffer + offset, value);
}

size_t RpcWriter::PutRecordMark()
{
    if (!Reserve(4))
        return 0;
    // A placeholder length; FinishRecord overwrites this word.
    WordAt(m_position, kRpcLastFragment | 4);
    m_position += 4;
    return 4;
}

size_t RpcWriter::PutCallHeader(int32_t procedure, uint32_t flavour)
{
    const bool withAuthArea = flavour == 1 || flavour == 2;
    const size_t size = kRpcCallHeaderSize + (withAuthArea ? kRpcAuthAreaSize : 0);
    if (!Reserve(size))
        return 0;
    m_transactionId = NextTransactionId();
    uint8_t* at = m_buffer + m_position;
    // Zeroing first clears the 400-byte area for flavours 1 and 2, and both flavour words get the
    // same value.
    std::memset(at, 0, size);
    StoreWord(at + 0, m_transactionId);
    StoreWord(at + 4, kRpcMessageCall);
    StoreWord(at + 8, kRpcVersion);
    StoreWord(at + 12, VekAgentRpcProgram);
    StoreWord(at + 16, kRpcProgramVersion);
    StoreWord(at + 20, static_cast<uint32_t>(procedure));
    StoreWord(at + 24, flavour);
    StoreWord(at + 28, flavour);
    m_position += size;
    return size;
}

size_t RpcWriter::PutInt(uint32_t value)
{
    if (!Reserve(4))
        return 0;
    WordAt(m_position, value);
    m_position += 4;
    return 4;
}

size_t RpcWriter::PutByte(uint8_t value)
{
    return PutInt(value);
}

size_t RpcWriter::PutString(std::wstring_view text)
{
    // The length word then counts UTF-16LE bytes, two per code unit, not characters.
    const std::string bytes = Platform::WideToUtf16Le(text);
    return PutBuffer(bytes.data(), bytes.size());
}

size_t RpcWriter::PutBuffer(const void* bytes, size_t length)
{
    // 64-bit sums: a length near the top of size_t cannot wrap past the check.
    // A length past the space left is refused before the sum is formed, so
    // no length can wrap the check.
    if (length > GetSpaceLeft()) {
        m_failed = true;
        return 0;
    }
    // For 5 bytes the total is 4 + 5 + 3 = 12. The 3 padding bytes are zeroed below, so the next
    // value starts on a 4-byte boundary.
    const size_t total = 4 + length + RpcPadding(length);
    if (!Reserve(total))
        return 0;
    uint8_t* at = m_buffer + m_position;
    StoreWord(at, static_cast<uint32_t>(length));
    if (length > 0)
        std::memcpy(at + 4, bytes, length);
    std::memset(at + 4 + length, 0, RpcPadding(length));
    m_position += total;
    return total;
}

size_t RpcWriter::PutDeniedReply(uint32_t rejectState)
{
    if (!Reserve(kRpcDeniedReplySize))
        return 0;
    uint8_t* at = m_buffer + m_position;
    // The transaction id is left 0 here; the caller fills it in with SetTransactionId.
    StoreWord(at + 0, 0);
    StoreWord(at + 4, kRpcMessageReply);
    StoreWord(at + 8, kRpcReplyDenied);
    StoreWord(at + 12, rejectState);
    m_position += kRpcDeniedReplySize;
    return kRpcDeniedReplySize;
}

size_t RpcWriter::PutAcceptedReply(RpcAcceptState acceptState)
{
    if (!Reserve(kRpcAcceptedHeaderSize))
        return 0;
    uint8_t* at = m_buffer + m_position;
    StoreWord(at + 0, 0);
    StoreWord(at + 4, kRpcMessageReply);
    StoreWord(at + 8, kRpcReplyAccepted);
    StoreWord(at + 12, 0);
    StoreWord(at + 16, static_cast<uint32_t>(acceptState));
    m_position += kRpcAcceptedHeaderSize;
    return kRpcAcceptedHeaderSize;
}

void RpcWriter::SetTransactionId(uint32_t transactionId)
{
    // Offset 4 is the body's first word, right after the mark. It is only written once the header
    // has reached it.
    if (m_position >= 8)
        WordAt(4, transactionId);
}

size_t RpcWriter::FinishRecord()
{
    // With only a call header, m_position is 36, so the mark becomes 0x80000000 | 32.
    if (m_position >= 4)
        WordAt(0, kRpcLastFragment | static_cast<uint32_t>((m_position - 4) & kRpcLengthMask));
    return m_position;
}

} // namespace VekAgent
