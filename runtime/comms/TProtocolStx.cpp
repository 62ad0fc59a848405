/*
 * Builds and parses the STX frames of both host layouts. BuildFrame writes an optional link
 * header, STX, the address pairs, command, sequence, in 3.x the version and check byte, escaped
 * data, ETX, the CRC and in 1.x a SYN, advancing the send sequence on data frames. ParseAck and
 * ParseData drive one state machine whose state lives in each buffer, so a frame may arrive over
 * many reads: hunt STX, check destination, check or learn the source, check the header, hunt ETX,
 * check the CRC. Data frames then update the received sequence and CRC that reveal repeats, and
 * ExtractFrame copies out the command and unescaped data.
 */
#include "comms/TProtocolStx.h"

#include "comms/ProtocolEscaping.h"
#include "comms/TCommFrame.h"

#include "foundation/Checksums.h"
#include "foundation/TException.h"

#include <cstring>

namespace {

// Parser states.
enum : int32_t {
    kHuntStx = 0,
    kDestination,
    kSource,
    kHeader,
    kHuntEtx,
    kCrc,
    kJudged, // parses no further until reset
};

// One character per nibble of the 16-bit CRC.
constexpr uint32_t kCrcLength = 4;

uint16_t FrameCrc(const uint8_t* from, uint32_t length)
{
    return Crc16(from, length, 0xFFFF, 0);
}

void WriteCrc(uint8_t* out, uint16_t crc)
{
    // Each nibble becomes 0x30 plus its value, most significant first: 0x1A2F is written as "1",
    // ":", "2", "?".
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(0x30 + ((crc >> (12 - 4 * i)) & 0xF));
}

uint16_t ReadCrc(const uint8_t* field)
{
    uint16_t crc = 0;
    for (int i = 0; i < 4; ++i)
        crc = static_cast<uint16_t>((crc << 4) | ((field[i] - 0x30) & 0xF));
    return crc;
}

// Upper-case hexadecimal pair; a character that is no digit ends the number.
uint32_t ReadHexPair(const uint8_t* field)
{
    uint32_t value = 0;
    for (int i = 0; i < 2; ++i) {
        const uint8_t c = field[i];
        uint32_t digit = 0;
        // "1A" gives 26; "1x" stops at the "x" and gives 1.
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return value;
        value = value * 16 + digit;
    }
    return value;
}

bool IsPair(const uint8_t* field, std::array<char, 2> pair)
{
    return field[0] == static_cast<uint8_t>(pair[0]) && field[1] == static_cast<uint8_t>(pair[1]);
}

bool IsAny(const uint8_t* field)
{
    return field[0] == '*' && field[1] == '*';
}

char NextSequence(char current)
{
    // Both "?" and "9" go on to "0", so the run is "?", "0" ... "9", "0" and "?" never comes back.
    return current == '?' || current == '9' ? '0' : static_cast<char>(current + 1);
}

} // namespace

TProtocolStx::TProtocolStx(Layout layout, uint32_t terminalId, uint32_t subNetId, uint32_t packetSize)
    : TProtocol(terminalId, subNetId, packetSize, 2, 1500)
    , m_layout(layout)
{
}

uint32_t TProtocolStx::HeaderLength(FrameKind kind) const
{
    // 3.x headers are always 15 bytes, STX through check byte; 1.x data frames have 8, the
    // sequence included, and answers 7.
    if (m_layout == Layout::V3)
        return 15;
    return kind == FrameKind::Data ? 8 : 7;
}

uint8_t TProtocolStx::CheckByte(const uint8_t* frame) const
{
    uint8_t check = 0;
    // XOR of everything between STX and the check byte: addresses, command, sequence and the
    // version pair.
    for (int i = 1; i <= 13; ++i)
        check ^= frame[i];
    if (m_minor >= 1)
        check |= 0x80;
    return check;
}

bool TProtocolStx::AddressMatches(const uint8_t* field, uint32_t id) const
{
    if (m_layout == Layout::V1)
        return IsPair(field, HexPair(id)) || IsAny(field);
    // "****" matches any sub-network and address; otherwise the sub-network must be ours and the
    // address id's or "**".
    if (IsAny(field) && IsAny(field + 2))
        return true;
    return IsPair(field, HexPair(m_subNetId)) && (IsPair(field + 2, HexPair(id)) || IsAny(field + 2));
}

void TProtocolStx::BuildFrame(std::string_view command, const uint8_t* data, uint32_t length, FrameKind kind)
{
    std::string_view header = GetLinkHeader();
    if (header.empty())
        header = GetHardwareLinkHeader();
    const bool withData = data != nullptr && length != 0;
    // Worst case from link header to SYN, the SYN counted in 3.x too; a 1.x data frame without
    // data or link header reserves 15 bytes and writes 14.
    const uint32_t most = static_cast<uint32_t>(header.size()) + HeaderLength(kind) + 1
        + (withData ? MaxEscapedLength(length) : 0) + 1 + kCrcLength + 1;
    Buffer& buffer = PrepareBuffer(kind, most);
    uint8_t* out = buffer.Bytes.data();
    uint32_t at = 0;
    for (char c : header)
        out[at++] = static_cast<uint8_t>(c);
    // The check byte and the CRC are counted from STX, not from the start of the buffer.
    const uint32_t stx = at;
    out[at++] = kStx;
    auto put = [&](std::array<char, 2> pair) {
        out[at++] = static_cast<uint8_t>(pair[0]);
        out[at++] = static_cast<uint8_t>(pair[1]);
    };
    if (m_layout == Layout::V3)
        put(HexPair(m_subNetId));
    put(HexPair(m_peerAddress));
    if (m_layout == Layout::V3)
        put(HexPair(m_subNetId));
    put(HexPair(m_terminalId));
    out[at++] = static_cast<uint8_t>(command.size() > 0 ? command[0] : ' ');
    out[at++] = static_cast<uint8_t>(command.size() > 1 ? command[1] : ' ');
    if (kind == FrameKind::Data) {
        // The sequence sent is remembered so that a 3.x answer can be matched against it.
        out[at++] = static_cast<uint8_t>(m_nextSequence);
        m_lastSent = m_nextSequence;
        m_nextSequence = NextSequence(m_nextSequence);
    } else if (m_layout == Layout::V3) {
        // 3.x answers echo the sequence of the last data frame received.
        out[at++] = static_cast<uint8_t>(m_lastReceived);
    }
    if (m_layout == Layout::V3) {
        out[at++] = '1';
        out[at++] = static_cast<uint8_t>('0' + m_minor);
        out[at] = CheckByte(out + stx);
        ++at;
    }
    if (withData) {
        out[at++] = '|';
        at += EscapeFrameData(data, length, out + at);
    }
    const uint32_t etx = at;
    out[at++] = kEtx;
    // The CRC covers the bytes after STX up to, not including, ETX.
    WriteCrc(out + at, FrameCrc(out + stx + 1, etx - stx - 1));
    at += kCrcLength;
    if (m_layout == Layout::V1)
        out[at++] = kSyn;
    buffer.Fill = at;
}

bool TProtocolStx::ParseAck(uint32_t newBytes, int32_t& outcome)
{
    return Parse(m_ack, FrameKind::Ack, newBytes, outcome);
}

bool TProtocolStx::ParseData(uint32_t newBytes, int32_t& outcome)
{
    return Parse(m_data, FrameKind::Data, newBytes, outcome);
}

bool TProtocolStx::Parse(Buffer& buffer, FrameKind kind, uint32_t newBytes, int32_t& outcome)
{
    buffer.Add(newBytes);
    const uint8_t* bytes = buffer.Bytes.data();
    const uint32_t width = AddressWidth();
    for (;;) {
        const uint8_t* frame = bytes + buffer.FrameStart;
        const uint32_t have = buffer.Fill - buffer.FrameStart;
        switch (buffer.State) {
        case kHuntStx: {
            const void* found = buffer.Position < buffer.Fill
                ? std::memchr(bytes + buffer.Position, kStx, buffer.Fill - buffer.Position)
                : nullptr;
            if (found == nullptr) {
                buffer.Reset(); // nothing worth keeping
                return false;
            }
            // Whatever came before STX, link header or noise, is skipped.
            buffer.FrameStart = static_cast<uint32_t>(static_cast<const uint8_t*>(found) - bytes);
            buffer.Position = buffer.FrameStart + 1;
            buffer.State = kDestination;
            break;
        }
        case kDestination:
            if (have < 1 + width)
                return false;
            if (!AddressMatches(frame + 1, m_terminalId)) {
                buffer.Reset();
                return false;
            }
            buffer.State = kSource;
            break;
        case kSource:
            if (have < 1 + 2 * width)
                return false;
            // Either the source must be the known peer, or the peer is learnt from the source
            // address pair: bytes 3-4 in 1.x (width 2) and 7-8 in 3.x (width 4).
            if (m_checkPeer) {
                if (!AddressMatches(frame + 1 + width, m_peerAddress)) {
                    buffer.Reset();
                    return false;
                }
            } else {
                SetPeerAddress(ReadHexPair(frame + 2 * width - 1));
            }
            buffer.State = kHeader;
            break;
        case kHeader: {
            const uint32_t header = HeaderLength(kind);
            // Nothing in the header is judged until all of it has come.
            if (have < header)
                return false;
            const uint8_t* command = frame + 1 + 2 * width;
            if (kind == FrameKind::Ack) {
                static constexpr const char* kAnswers[] = { "AK", "NK", "BS", "RJ" };
                bool known = false;
                for (int32_t i = 0; i < 4; ++i) {
                    if (std::memcmp(command, kAnswers[i], 2) == 0) {
                        buffer.Outcome = i;
                        known = true;
                    }
                }
                // "RY" passes without an outcome of its own: the caller's
                // preset (no answer) stands.
                const bool ready = m_layout == Layout::V3 && std::memcmp(command, "RY", 2) == 0;
                if (!known && !ready) {
                    buffer.Reset();
                    return false;
                }
            }
            // The sequence follows the command: byte 7 in 1.x data frames, byte 11 in 3.x frames.
            if (kind == FrameKind::Data || m_layout == Layout::V3)
                buffer.Sequence = static_cast<char>(command[2]);
            // A 3.x answer must echo the sequence last sent, or "?".
            if (kind == FrameKind::Ack && m_layout == Layout::V3 && buffer.Sequence != m_lastSent
                && buffer.Sequence != '?') {
                buffer.Reset();
                return false;
            }
            if (m_layout == Layout::V3 && frame[14] != CheckByte(frame)) {
                buffer.Reset();
                return false;
            }
            // The ETX hunt starts past the header, so that no header byte, such as the check byte,
            // is taken for ETX.
            buffer.Position = buffer.FrameStart + header;
            buffer.State = kHuntEtx;
            break;
        }
        case kHuntEtx: {
            const void* found = buffer.Position < buffer.Fill
                ? std::memchr(bytes + buffer.Position, kEtx, buffer.Fill - buffer.Position)
                : nullptr;
            if (found == nullptr) {
                // The next call scans only the bytes that come after these.
                buffer.Position = buffer.Fill;
                return false;
            }
            buffer.End = static_cast<uint32_t>(static_cast<const uint8_t*>(found) - bytes);
            buffer.State = kCrc;
            break;
        }
        case kCrc: {
            // All four CRC characters after ETX must have come.
            if (buffer.Fill < buffer.End + 1 + kCrcLength)
                return false;
            const uint16_t crc = FrameCrc(frame + 1, buffer.End - buffer.FrameStart - 1);
            const bool match = crc == ReadCrc(bytes + buffer.End + 1);
            buffer.Position = buffer.End + 1 + kCrcLength;
            buffer.State = kJudged;
            if (kind == FrameKind::Ack) {
                // A bad CRC outranks the answer read; an answer with no outcome of its own leaves
                // the caller's value.
                if (!match)
                    outcome = kFrameBadCrc;
                else if (buffer.Outcome >= 0)
                    outcome = buffer.Outcome;
                return true;
            }
            const char sequence = buffer.Sequence;
            if (!match) {
                outcome = kFrameBadCrc;
                // Even a frame with a bad CRC sets the last sequence received, which 3.x answers
                // echo.
                m_lastReceived = sequence;
            } else if (sequence != '?' && sequence == m_lastReceived && crc == m_lastCrc) {
                outcome = kFrameRepeat;
            } else {
                outcome = kFrameGood;
                m_lastReceived = sequence;
                m_lastCrc = crc;
            }
            return true;
        }
        case kJudged:
            return false;
        default:
            // Only the states above are ever set; any other value throws.
            throw TException();
        }
    }
}

int32_t TProtocolStx::ExtractFrame(char command[2], uint8_t* data, uint32_t room, FrameKind kind)
{
    const Buffer& buffer = BufferOf(kind);
    const uint8_t* frame = buffer.Bytes.data() + buffer.FrameStart;
    const uint32_t width = AddressWidth();
    // The command follows the two address fields: bytes 5-6 in 1.x, 9-10 in 3.x.
    command[0] = static_cast<char>(frame[1 + 2 * width]);
    command[1] = static_cast<char>(frame[2 + 2 * width]);
    const uint32_t header = HeaderLength(kind);
    const uint32_t end = buffer.End - buffer.FrameStart;
    // A "|" straight before ETX gives no data: in a 1.x data frame "|" at 8 and ETX at 9 make end
    // 9, no more than header plus one.
    if (end <= header + 1 || frame[header] != '|') {
        data[0] = 0;
        return 0;
    }
    return UnescapeFrameData(frame + header + 1, end - header - 1, data, room);
}
