/*
 * Data travel as length-prefixed records over TDeviceTCP's connect-on-demand socket. Receive
 * connects (or backs off) through Connect, reads the 4-byte word, then the body through
 * ReceiveExact, which resets the socket when the stream ends early. Send builds word and body into
 * one buffer for TDeviceTCP::Send.
 */
#include "links/TDeviceTCPFrame.h"

#include "platform/Socket.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace VekAgent {

int32_t TDeviceTCPFrame::Receive(uint8_t* buffer, size_t size, TTarget* target)
{
    std::shared_ptr<Platform::Socket> socket = Connect(target, TUse::Read);
    if (!socket)
        return IsOpen() ? 0 : -1;
    LearnPeer(target);
    uint8_t word[4];
    // A short read answers its own 0 or -1; ReceiveExact has already reset the socket.
    if (const int32_t got = ReceiveExact(socket, word, sizeof word); got < static_cast<int32_t>(sizeof word))
        return got;
    uint32_t header = 0;
    std::memcpy(&header, word, sizeof header);
    // The flag bit is masked off, not checked: 0x80000010 gives a 16-byte body.
    const size_t bodyLength = header & kLengthMask;
    const size_t kept = std::min(bodyLength, size);
    if (kept > 0) {
        if (const int32_t got = ReceiveExact(socket, buffer, kept); got < static_cast<int32_t>(kept))
            return got;
    }
    // The rest of an oversize body is read and dropped in small pieces.
    uint8_t scratch[128];
    // For example, a 300-byte body into a 100-byte buffer leaves 200 bytes, dropped as 128 then
    // 72.
    for (size_t left = bodyLength - kept; left > 0;) {
        const size_t piece = std::min(left, sizeof scratch);
        if (const int32_t got = ReceiveExact(socket, scratch, piece); got < static_cast<int32_t>(piece))
            return got;
        left -= piece;
    }
    return static_cast<int32_t>(kept);
}

int32_t TDeviceTCPFrame::Send(TTarget* target, const uint8_t* data, size_t length)
{
    if (length > kLengthMask)
        return -1;
    // Word and body in one write: the record reaches the stream whole.
    std::vector<uint8_t> record(4 + length);
    const uint32_t header = kRecordFlag | static_cast<uint32_t>(length);
    std::memcpy(record.data(), &header, sizeof header);
    if (length > 0)
        std::memcpy(record.data() + 4, data, length);
    const int32_t sent = TDeviceTCP::Send(target, record.data(), record.size());
    // On success the base send gives 4 + length, which is mapped back to length; 0 and -1 pass
    // through.
    return sent > 0 ? static_cast<int32_t>(length) : sent;
}

} // namespace VekAgent
