/*
 * Reads and writes host protocol 3.1 frames and keeps the per-peer sequence state they need.
 * Encode writes the link header, the checked frame header, the escaped data and the CRC trailer.
 * For a request it advances the session's send sequence; for an answer it echoes the last received
 * sequence. Decode finds the first STX, checks the header and the destination, copies the source
 * into the session as peer address, and unescapes data up to ETX, storing both CRCs in the packet.
 * GetReplyKind then compares those CRCs and the session's sequences, so a received packet goes
 * through Decode and then GetReplyKind with the same session.
 */
#include "links/TProtocol31.h"

#include "core/Crc16Update.h"
#include "links/TerminalLibrary.h"

#include <cstring>
#include <cwctype>
#include <new>

namespace VekAgent {
namespace {

// All three markers lie below 0x20, while every shifted byte is 0x20 or more, so shifted data can
// never be read as a marker, STX or ETX.
constexpr uint8_t kOneMarker = 0x1F; // one shifted byte follows
constexpr uint8_t kTwoMarker = 0x1D; // two shifted bytes follow
constexpr uint8_t kRunMarker = 0x1E; // opens and closes a run of shifted bytes
constexpr uint8_t kShift = 0x20;
constexpr uint8_t kDataMark = '|';
// The writer stops filling data with fewer bytes of room than ETX and CRC need.
constexpr size_t kTailRoom = 6;

// A number field: its value, or 0 when it holds anything but digits.
int32_t ParseNumber(std::wstring_view field)
{
    // The value grows in 64 bits so the INT32_MAX test sees it before it overflows; "12a" and
    // "99999999999" both give 0.
    int64_t value = 0;
    for (wchar_t c : field) {
        if (c < L'0' || c > L'9')
            return 0;
        value = value * 10 + (c - L'0');
        if (value > INT32_MAX)
            return 0;
    }
    return static_cast<int32_t>(value);
}

char HexDigit(int value)
{
    return "0123456789ABCDEF"[value & 0x0F];
}

// A negative id gives the wildcard half "**"; otherwise the low eight bits become two upper-case
// digits, e.g. 10 gives "0A".
void WriteHalf(char* out, int32_t id)
{
    if (id < 0) {
        out[0] = out[1] = '*';
        return;
    }
    out[0] = HexDigit(id >> 4);
    out[1] = HexDigit(id);
}

// XOR of the 13 bytes from the first address character up to the check itself; bit 7 is set, so
// the check never equals STX, ETX or a marker.
uint8_t HeaderCheck(const uint8_t* afterStx)
{
    uint8_t check = 0;
    for (size_t i = 0; i < TProtocol31::kHeaderBytes - 1; ++i)
        check ^= afterStx[i];
    return check | 0x80;
}

// A frame half matches when it is the wildcard "**" or equals the own half exactly.
bool HalfMatches(const uint8_t* frameHalf, const char* own)
{
    return (frameHalf[0] == '*' && frameHalf[1] == '*')
        || (frameHalf[0] == static_cast<uint8_t>(own[0]) && frameHalf[1] == static_cast<uint8_t>(own[1]));
}

// Writes data escaped into out[at..limit); false when the room runs below
// kTailRoom before the data is done.
bool WriteEscaped(uint8_t* out, size_t limit, size_t& at, const uint8_t* data, size_t length)
{
    size_t i = 0;
    while (i < length) {
        // Each plain byte still keeps room for ETX and the CRC after it.
        if (limit - at < kTailRoom)
            return false;
        if (data[i] >= kShift) {
            out[at++] = data[i++];
            continue;
        }
        // Gathers the whole run of consecutive bytes below 0x20 so that three or more cost only
        // two markers; e.g. 02 03 04 becomes 1E 22 23 24 1E, and a lone 05 becomes 1F 25.
        size_t run = 1;
        while (i + run < length && data[i + run] < kShift)
            ++run;
        // A marked run takes run + 1 (one, two) or run + 2 bytes.
        const size_t need = run == 1 ? 2 : run == 2 ? 3 : run + 2;
        if (limit - at < need + kTailRoom)
            return false;
        if (run == 1)
            out[at++] = kOneMarker;
        else if (run == 2)
            out[at++] = kTwoMarker;
        else
            out[at++] = kRunMarker;
        for (size_t k = 0; k < run; ++k)
            out[at++] = static_cast<uint8_t>(data[i + k] + kShift);
        if (run > 2)
            out[at++] = kRunMarker;
        i += run;
    }
    return true;
}

} // namespace

// Defaults are set first, so empty or missing fields keep them; e.g. "1024;;2000" sets block size
// 1024 and timeout 2000 and keeps 3 retries and Y.
TProtocol31::TProtocol31(std::wstring_view name, uint32_t version, std::wstring_view settings)
    : TProtocol(name, version)
{
    m_blockSize = 512;
    m_retries = 3;
    m_frameTimeoutMs = 1500;
    m_nackable = true;
    m_replyExpected = true;

    // Each pass takes the text up to the next ';' as the field at index, then drops it and its
    // separator; fields after the fourth are ignored.
    for (size_t index = 0;; ++index) {
        const size_t end = settings.find(L';');
        const std::wstring_view field = settings.substr(0, end);
        if (!field.empty()) {
            switch (index) {
            case 0:
                m_blockSize = ParseNumber(field);
                break;
            case 1:
                m_retries = ParseNumber(field);
                break;
            case 2:
                m_frameTimeoutMs = ParseNumber(field);
                break;
            case 3:
                // Only the first character counts: "y" or "Yes" means nackable, anything else not.
                m_nackable = std::towupper(field[0]) == L'Y';
                break;
            default:
                break;
            }
        }
        if (end == std::wstring_view::npos)
            break;
        settings.remove_prefix(end + 1);
    }
}

bool TProtocol31::IsSame(const TProtocol& other) const
{
    // The cast rejects every other protocol type before the settings are compared.
    return dynamic_cast<const TProtocol31*>(&other) != nullptr && IsSameSettings(other);
}

size_t TProtocol31::GetFrameSize(size_t dataSize) const
{
    // Worst case, each data byte doubles (a lone control byte between plain ones takes a marker
    // plus its shifted byte), plus STX, the 14 header bytes, '|', ETX and four CRC characters: 2n
    // + 21.
    return 2 * dataSize + 21;
}

std::wstring TProtocol31::Describe() const
{
    return std::to_wstring(m_blockSize) + L';' + std::to_wstring(m_retries) + L';'
        + std::to_wstring(m_frameTimeoutMs) + L';' + (m_nackable ? L'Y' : L'N');
}

uint16_t TProtocol31::FrameCrc(const uint8_t* bytes, size_t count)
{
    return Crc16Update(bytes, count, 0xFFFF, false);
}

// --- Writer --------------------------------------------------------------------------

int32_t TProtocol31::Encode(uint8_t* buffer, size_t size, TSession* session, TCommand command, bool isReply,
    const uint8_t* data, int32_t length)
{
    // Fails without a 3.1 session, because the addresses and sequences live there; a length below
    // -1 is refused.
    auto* own = dynamic_cast<TSession31*>(session);
    if (size <= 20 || !buffer || !own || length < -1)
        return -1;
    size_t dataLength = 0;
    // Null data writes no data part at all, while non-null data with length 0 still writes the '|'
    // mark.
    if (data)
        dataLength
            = length == -1 ? std::strlen(reinterpret_cast<const char*>(data)) : static_cast<size_t>(length);

    // The link header: the protocol's own, else the terminal's.
    uint8_t header[kLinkLiteHeaderMax] = {};
    size_t headerLength = 0;
    const uint8_t* headerBytes = header;
    // Holding the shared pointer keeps this header whole, even if another thread stores a new one
    // during the write.
    const TLinkHeader stored = GetLinkHeader(); // kept whole while this frame is written
    if (stored) {
        headerBytes = stored->data();
        headerLength = stored->size();
    } else {
        // With no stored header, the terminal library fills the local array and its answer becomes
        // the header length.
        headerLength = TerminalGetLinkLiteHeader(header);
    }
    // Refuses a buffer that cannot hold the link header, STX, the frame header and the trailer
    // even without data.
    if (headerLength + 1 + kHeaderBytes + kTrailerBytes > size)
        return -1;

    size_t at = 0;
    std::memcpy(buffer, headerBytes, headerLength);
    at += headerLength;
    buffer[at++] = kStx;
    const size_t afterStx = at;
    std::memcpy(buffer + at, own->m_peer.data(), 4);
    at += 4;
    std::memcpy(buffer + at, own->m_own.data(), 4);
    at += 4;
    buffer[at++] = static_cast<uint8_t>(command.First);
    buffer[at++] = static_cast<uint8_t>(command.Second);

    // A request's sequence is '?' the first time, then '0' to '9' in turn: '/' steps to '0' and
    // '9' wraps to '0'.
    char sequence = '?';
    // An answer carries the sequence of the request it answers and becomes the session's last
    // reply; an "AK" gives 0, nothing to send, when the peer asked for no acknowledgement.
    if (isReply) {
        sequence = own->m_lastReceived;
        own->m_lastReply = command;
        if (!own->m_acknowledgeRequested && command == TCommand("AK"))
            return 0;
    } else if (own->m_lastSent == '?') {
        own->m_lastSent = '/'; // the next request carries '0'
    } else {
        own->m_lastSent
            = own->m_lastSent >= '9' || own->m_lastSent < '/' ? '0' : static_cast<char>(own->m_lastSent + 1);
        sequence = own->m_lastSent;
    }
    buffer[at++] = static_cast<uint8_t>(sequence);
    // Flag '1' asks the peer to acknowledge: answers always set it, requests only when this
    // protocol expects replies.
    buffer[at++] = isReply || m_replyExpected ? '1' : '0';
    buffer[at++] = '1';
    // Here at is afterStx + 13, so the check covers exactly the bytes written since STX.
    buffer[at] = HeaderCheck(buffer + afterStx);
    ++at;

    if (data) {
        // Needs room for '|' plus the tail before any data is written.
        if (size - at < kTailRoom + 1)
            return -1;
        buffer[at++] = kDataMark;
        if (!WriteEscaped(buffer, size, at, data, dataLength))
            return -1;
    }
    if (size - at < kTailRoom)
        return -1;
    // The CRC covers the bytes from the first address character to the last data byte, as escaped.
    const uint16_t crc = FrameCrc(buffer + afterStx, at - afterStx);
    buffer[at++] = kEtx;
    // Four characters, high nibble first, each '0' plus the nibble: 0x1A2F gives "1:2?".
    for (int shift = 12; shift >= 0; shift -= 4)
        buffer[at++] = static_cast<uint8_t>(0x30 + ((crc >> shift) & 0x0F));
    return static_cast<int32_t>(at);
}

// --- Reader --------------------------------------------------------------------------

std::unique_ptr<TProtocol::TPacket> TProtocol31::Decode(const uint8_t* bytes, size_t count, TSession* session)
{
    auto* own = dynamic_cast<TSession31*>(session);
    if (!bytes || !own)
        return nullptr;
    // Bytes before the first STX are skipped; if this frame fails, the result is null and no later
    // STX is tried.
    const auto* stx = static_cast<const uint8_t*>(std::memchr(bytes, kStx, count));
    if (!stx)
        return nullptr;
    const uint8_t* frame = stx + 1;
    const size_t available = count - static_cast<size_t>(frame - bytes);
    // Fewer than the 14 header bytes after STX means the frame is cut short.
    if (available < kHeaderBytes)
        return nullptr;
    if (HeaderCheck(frame) != frame[kHeaderBytes - 1])
        return nullptr;
    // Both halves of the destination (the first four bytes) must be the own half or "**".
    if (!HalfMatches(frame, own->m_own.data()) || !HalfMatches(frame + 2, own->m_own.data() + 2))
        return nullptr;
    // The frame's source address becomes the peer address, so answers go back to whoever wrote
    // this frame.
    std::memcpy(own->m_peer.data(), frame + 4, 4);

    std::unique_ptr<TPacket> packet;
    try {
        // Escaped data is never shorter than its unescaped form, so this capacity holds every data
        // byte the frame can carry; a failed allocation gives null.
        packet = std::make_unique<TPacket>(TCommand(static_cast<char>(frame[8]), static_cast<char>(frame[9])),
            available > 15 ? available - 15 : 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    packet->SetSequence(static_cast<char>(frame[10]));
    // Any other flag character leaves the session's acknowledge request as it was.
    if (frame[11] == '0')
        own->m_acknowledgeRequested = false;
    else if (frame[11] == '1')
        own->m_acknowledgeRequested = true;

    // Data up to ETX. Every read is checked against count, and a marker whose
    // shifted bytes are cut off by ETX or by the end of the bytes means the
    // frame is cut short.
    size_t at = kHeaderBytes;
    // The '|' is optional: without it, data starts right after the header.
    if (at < available && frame[at] == kDataMark)
        ++at;
    bool shifted = false;
    for (;;) {
        if (at >= available)
            return nullptr;
        const uint8_t byte = frame[at];
        if (byte == kEtx)
            break;
        ++at;
        size_t take = 0;
        if (byte == kTwoMarker)
            take = 2;
        else if (byte == kOneMarker)
            take = 1;
        else if (byte == kRunMarker) {
            // A run marker switches shifting on or off; bytes between two of them lose 0x20.
            shifted = !shifted;
            continue;
        } else {
            packet->Append(shifted ? static_cast<uint8_t>(byte - kShift) : byte);
            continue;
        }
        // After 0x1D two bytes, and after 0x1F one byte, are unshifted whatever the run state.
        for (size_t k = 0; k < take; ++k) {
            if (at >= available || frame[at] == kEtx)
                return nullptr;
            packet->Append(static_cast<uint8_t>(frame[at++] - kShift));
        }
    }
    const size_t etx = at;
    // ETX must be followed by four CRC characters within count.
    if (available - etx < kTrailerBytes)
        return nullptr;
    uint16_t received = 0;
    // The inverse of the writer's form: each character minus '0', low four bits kept.
    for (size_t k = 1; k <= 4; ++k)
        received = static_cast<uint16_t>(received << 4 | ((frame[etx + k] - 0x30) & 0x0F));
    // The computed CRC spans the same bytes the writer covered, from after STX up to ETX as
    // received.
    packet->SetCrcs(FrameCrc(frame, etx), received);
    return packet;
}

// --- Classification ------------------------------------------------------------------

TReplyKind TProtocol31::GetReplyKind(TPacket& packet, TSession* session)
{
    auto* own = dynamic_cast<TSession31*>(session);
    // Without a 3.1 session, only the CRC and the command decide.
    TReplyKind kind;
    // A CRC mismatch outranks every other kind and leaves the session untouched.
    if (packet.GetComputedCrc() != packet.GetReceivedCrc()) {
        kind = TReplyKind::CheckError;
    } else if (own && packet.GetComputedCrc() == own->m_lastReceivedCheck
        && packet.GetSequence() == own->m_lastReceived && packet.GetSequence() != '?'
        && own->m_lastReply.First != 'B' && own->m_lastReply.Second != 'S') {
        // A request whose CRC and sequence equal the last accepted ones is the peer's resend (its
        // sequence not '?' and the tests on the last reply's characters passed); it is not
        // recorded again.
        kind = TReplyKind::Repeat;
    } else {
        kind = ClassifyCommand(packet.GetCommand());
        // A new request is remembered so its resend is recognised; an answer is stray when its
        // sequence is neither the last sent one nor '?', e.g. '3' after this end sent '4'.
        if (kind == TReplyKind::Request && own) {
            own->m_lastReceived = packet.GetSequence();
            own->m_lastReceivedCheck = packet.GetComputedCrc();
        } else if (kind != TReplyKind::Request && own && packet.GetSequence() != own->m_lastSent
            && packet.GetSequence() != '?') {
            kind = TReplyKind::Stray;
        }
    }
    packet.SetKind(kind);
    return kind;
}

// --- Sessions ------------------------------------------------------------------------

std::unique_ptr<TProtocol::TSession> TProtocol31::CreateSession(
    int32_t deviceId, int32_t groupId, int32_t peerDeviceId, int32_t peerGroupId)
{
    // Every id must give two hexadecimal digits; a negative peer id stands
    // for "any" and gives "**".
    if (deviceId < 0 || deviceId > 255 || groupId < 0 || groupId > 255 || peerDeviceId > 255
        || peerGroupId > 255)
        return nullptr;
    // The group half comes before the device half, e.g. group 10 and device 255 give "0AFF"; a
    // peer with both ids negative gives "****".
    TSession31::Address own {};
    TSession31::Address peer {};
    WriteHalf(own.data(), groupId);
    WriteHalf(own.data() + 2, deviceId);
    WriteHalf(peer.data(), peerGroupId);
    WriteHalf(peer.data() + 2, peerDeviceId);
    return std::make_unique<TSession31>(own, peer);
}

std::unique_ptr<TProtocol::TSession> TProtocol31::TSession31::Clone() const
{
    return std::make_unique<TSession31>(*this);
}

bool TProtocol31::TSession31::IsSame(const TSession& other) const
{
    const auto* session = dynamic_cast<const TSession31*>(&other);
    if (!session || session->m_own != m_own)
        return false;
    constexpr Address kAny = { '*', '*', '*', '*' };
    // The "****" wildcard on either side matches any peer, provided the own addresses agree.
    return session->m_peer == m_peer || session->m_peer == kAny || m_peer == kAny;
}

// Nothing is copied: this session keeps its own addresses and sequences.
void TProtocol31::TSession31::Assign(const TSession&)
{
}

} // namespace VekAgent
