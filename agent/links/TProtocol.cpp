/*
 * Holds protocol packets (a command plus a byte buffer) and the base protocol's shared parts.
 * These are the settings comparison, reply classification by two-letter command, and encoding of
 * packets and frames through the derived Encode and GetFrameSize. A link header can be replaced by
 * any thread: m_linkHeaderRoom only ever grows, and encoders size frames from it, retrying when it
 * grew while they encoded.
 */
#include "links/TProtocol.h"

#include "links/TerminalLibrary.h"
#include "platform/Text.h"

#include <cstring>
#include <new>

namespace VekAgent {

// --- Packets -------------------------------------------------------------------------

TProtocol::TPacket::TPacket(TCommand command, size_t capacity)
    : m_command(command)
    , m_buffer(capacity)
{
}

TProtocol::TPacket::TPacket(TCommand command, const uint8_t* data, int32_t length, bool synchronous)
    : m_command(command)
    , m_synchronous(synchronous)
{
    // Length -1 means NUL-terminated data. Null data, length 0 or anything below -1 gives an empty
    // packet.
    if (!data || length == 0 || length < -1)
        return;
    const size_t count
        = length == -1 ? std::strlen(reinterpret_cast<const char*>(data)) : static_cast<size_t>(length);
    // The buffer is exactly the data's size, so Append on such a packet fails until it has room.
    m_buffer.assign(data, data + count);
    m_length = count;
}

bool TProtocol::TPacket::Append(uint8_t byte)
{
    // Capacity is fixed by the constructor; a full packet refuses the byte.
    if (m_length >= m_buffer.size())
        return false;
    m_buffer[m_length++] = byte;
    return true;
}

// --- Protocol ------------------------------------------------------------------------

TProtocol::TProtocol(std::wstring_view name, uint32_t version)
    : m_name(name)
    , m_version(version)
{
}

TProtocol::~TProtocol() = default;

bool TProtocol::IsSame(const TProtocol& other) const
{
    return IsSameSettings(other);
}

bool TProtocol::IsSameSettings(const TProtocol& other) const
{
    // Two protocols with the same non-empty name, ignoring case, count as the same whatever their
    // settings.
    if (!m_name.empty() && !other.m_name.empty() && Platform::EqualsNoCase(m_name, other.m_name))
        return true;
    return m_version == other.m_version && m_frameTimeoutMs == other.m_frameTimeoutMs
        && m_retries == other.m_retries && m_blockSize == other.m_blockSize && m_nackable == other.m_nackable
        && m_replyExpected == other.m_replyExpected;
}

TReplyKind TProtocol::ClassifyCommand(TCommand command)
{
    switch (command.Code()) {
    case TCommand("AK").Code():
        return TReplyKind::Acknowledge;
    case TCommand("NK").Code():
        return TReplyKind::Negative;
    case TCommand("RJ").Code():
        return TReplyKind::Reject;
    case TCommand("BS").Code():
        return TReplyKind::Busy;
    case TCommand("RD").Code():
        return TReplyKind::Ready;
    default:
        // Any command not listed here is a request.
        return TReplyKind::Request;
    }
}

TReplyKind TProtocol::GetReplyKind(TPacket& packet, TSession* /*session*/)
{
    const TReplyKind kind = ClassifyCommand(packet.GetCommand());
    packet.SetKind(kind);
    return kind;
}

std::unique_ptr<TProtocol::TPacket> TProtocol::NewPacket(
    TCommand command, const uint8_t* data, int32_t length, bool synchronous)
{
    try {
        // Only allocation failure is caught, giving null.
        return std::make_unique<TPacket>(command, data, length, synchronous);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int32_t TProtocol::EncodePacket(uint8_t* buffer, size_t size, TSession* session, const TPacket& packet)
{
    size_t length = 0;
    const uint8_t* data = packet.GetData(&length);
    // Data longer than INT32_MAX cannot be passed as Encode's length, so it fails with -1.
    if (length > static_cast<size_t>(INT32_MAX))
        return -1;
    return Encode(buffer, size, session, packet.GetCommand(), false, length ? data : nullptr,
        static_cast<int32_t>(length));
}

int32_t TProtocol::EncodeFrame(std::vector<uint8_t>& frame, TSession* session, TCommand command, bool isReply,
    const uint8_t* data, int32_t length)
{
    frame.clear();
    size_t dataLength = 0;
    // Length is read as in the packet constructor: -1 uses strlen, a positive value is taken as
    // given, and anything else means no data.
    if (data && length == -1)
        dataLength = std::strlen(reinterpret_cast<const char*>(data));
    else if (data && length > 0)
        dataLength = static_cast<size_t>(length);
    // Room for the longest header ever stored; a longer one stored meanwhile
    // by another thread grows the room first, and the frame is sized again.
    int32_t written = -1;
    for (size_t room = m_linkHeaderRoom.load();;) {
        try {
            frame.resize(GetFrameSize(dataLength) + room + kLinkLiteHeaderMax);
        } catch (const std::bad_alloc&) {
            return -1;
        }
        written = Encode(frame.data(), frame.size(), session, command, isReply, data, length);
        const size_t now = m_linkHeaderRoom.load();
        // Retries only when Encode failed and the room grew meanwhile. For example, with room 10,
        // a 20-byte header stored by another thread makes Encode fail; now reads 20, so the frame
        // is resized with 20 and encoded again.
        if (written >= 0 || now == room)
            break;
        room = now;
    }
    // The frame is trimmed to the bytes written, or emptied on failure.
    frame.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return written;
}

void TProtocol::SetLinkHeader(const uint8_t* bytes, size_t length)
{
    TLinkHeader header;
    // Null bytes or zero length clear the header, but the room keeps its largest value.
    if (bytes && length > 0)
        header = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + length);
    size_t room = m_linkHeaderRoom.load();
    // A failed compare_exchange reloads room, so the loop ends once room is at least length. Room
    // is raised before the header is stored, so an encoder that sees the new header also sees the
    // larger room.
    while (length > room && !m_linkHeaderRoom.compare_exchange_weak(room, length)) {
    }
    std::lock_guard lock(m_linkHeaderLock);
    // header is declared before lock, so the old vector is released only after the lock is let go.
    m_linkHeader.swap(header); // the old one goes when its last writer lets go
}

TProtocol::TLinkHeader TProtocol::GetLinkHeader() const
{
    std::lock_guard lock(m_linkHeaderLock);
    // Readers get their own reference, so a concurrent SetLinkHeader cannot free the bytes they
    // use.
    return m_linkHeader;
}

size_t TProtocol::GetLinkHeaderLength() const
{
    const TLinkHeader header = GetLinkHeader();
    return header ? header->size() : 0;
}

size_t TProtocol::CopyLinkHeader(uint8_t* buffer) const
{
    const TLinkHeader header = GetLinkHeader();
    if (!header)
        return 0;
    // Copies the header current at this call, and the buffer must hold its whole length.
    std::memcpy(buffer, header->data(), header->size());
    return header->size();
}

} // namespace VekAgent
