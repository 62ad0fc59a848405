/*
 * Builds and reads host-protocol frames. EncodeFrame writes the header, its XOR check, the escaped
 * data and the CRC trailer; FrameReader::Feed collects bytes from STX through ETX and four more,
 * then hands the whole frame to Parse. Feed keeps the partial frame in m_raw and m_trailer between
 * calls, so a frame split across reads is joined. Parse drops a frame whose header check fails but
 * returns one with a bad CRC, marking CrcOk false.
 */
#include "HostFrame.h"

#include <cstdio>

namespace VekHost {

uint16_t Crc16Usb(const uint8_t* bytes, size_t count)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return static_cast<uint16_t>(~crc);
}

std::string HexPair(int id)
{
    // Three chars hold the two digits and the terminating NUL; the mask keeps only the low byte,
    // so 300 (0x12C) gives "2C".
    char text[3] = {};
    std::snprintf(text, sizeof text, "%02X", id & 0xFF);
    return text;
}

std::vector<uint8_t> EncodeFrame(const Frame& frame)
{
    std::vector<uint8_t> out;
    out.push_back(kStx);
    const std::string header = frame.Destination.substr(0, 4) + frame.Source.substr(0, 4)
        + frame.Command.substr(0, 2) + frame.Sequence + (frame.AcknowledgeRequested ? '1' : '0') + '1';
    uint8_t check = 0;
    for (const char c : header) {
        out.push_back(static_cast<uint8_t>(c));
        check ^= static_cast<uint8_t>(c);
    }
    // Bit 7 set keeps the check byte from ever equalling STX or ETX; Parse ORs its own XOR with
    // 0x80 the same way before comparing.
    out.push_back(check | 0x80);
    if (!frame.Data.empty()) {
        out.push_back('|');
        // Control bytes travel shifted by 0x20 in runs: one after 0x1F, two
        // after 0x1D, more between two 0x1E.
        const auto& data = frame.Data;
        for (size_t i = 0; i < data.size();) {
            const auto byte = static_cast<uint8_t>(data[i]);
            if (byte >= 0x20) {
                out.push_back(byte);
                ++i;
                continue;
            }
            size_t run = i;
            while (run < data.size() && static_cast<uint8_t>(data[run]) < 0x20)
                ++run;
            const size_t length = run - i;
            // Example: data "A\x01B" becomes 'A', 0x1F, 0x21, 'B'; a run 00 01 02 becomes 0x1E
            // 0x20 0x21 0x22 0x1E, the closing 0x1E switching Parse's shifted mode off again.
            if (length == 1) {
                out.push_back(0x1F);
            } else if (length == 2) {
                out.push_back(0x1D);
            } else {
                out.push_back(0x1E);
            }
            for (size_t k = i; k < run; ++k)
                out.push_back(static_cast<uint8_t>(static_cast<uint8_t>(data[k]) + 0x20));
            if (length >= 3)
                out.push_back(0x1E);
            i = run;
        }
    }
    // The CRC covers every byte after STX written so far and is taken before ETX is appended,
    // matching the span Parse checks.
    const uint16_t crc = Crc16Usb(out.data() + 1, out.size() - 1);
    out.push_back(kEtx);
    // Four nibbles, most significant first, each written as '0' plus its value, so 0xA..0xF come
    // out as ':' through '?'; 0x1F3A gives "1?3:".
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(static_cast<uint8_t>('0' + ((crc >> shift) & 0xF)));
    return out;
}

std::optional<Frame> FrameReader::Parse(const std::vector<uint8_t>& raw)
{
    // raw: STX, 14 header bytes, [ '|' data ], ETX, 4 CRC characters.
    if (raw.size() < 20 || raw[0] != kStx)
        return std::nullopt;
    uint8_t check = 0;
    for (size_t i = 1; i <= 13; ++i)
        check ^= raw[i];
    if ((check | 0x80) != raw[14])
        return std::nullopt;
    Frame frame;
    frame.Destination.assign(raw.begin() + 1, raw.begin() + 5);
    frame.Source.assign(raw.begin() + 5, raw.begin() + 9);
    frame.Command.assign(raw.begin() + 9, raw.begin() + 11);
    frame.Sequence = static_cast<char>(raw[11]);
    frame.AcknowledgeRequested = raw[12] == '1';
    // ETX sits just before the four CRC characters; a minimal 20-byte frame puts it at index 15,
    // leaving no data.
    const size_t etx = raw.size() - 5;
    size_t at = 15;
    if (at < etx && raw[at] == '|')
        ++at;
    bool shifted = false;
    while (at < etx) {
        const uint8_t byte = raw[at++];
        if (byte == 0x1E) {
            shifted = !shifted;
        } else if (byte == 0x1F && at < etx) {
            frame.Data += static_cast<char>(raw[at++] - 0x20);
        } else if (byte == 0x1D && at + 1 < etx) {
            frame.Data += static_cast<char>(raw[at++] - 0x20);
            frame.Data += static_cast<char>(raw[at++] - 0x20);
        } else {
            frame.Data += static_cast<char>(shifted ? byte - 0x20 : byte);
        }
    }
    uint16_t received = 0;
    for (size_t i = etx + 1; i < raw.size(); ++i)
        received = static_cast<uint16_t>(received << 4 | ((raw[i] - '0') & 0xF));
    frame.CrcOk = received == Crc16Usb(raw.data() + 1, etx - 1);
    return frame;
}

void FrameReader::Feed(const uint8_t* bytes, size_t count, std::vector<Frame>& frames)
{
    constexpr size_t kLongest = 2 * 4096 + 64;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        // STX restarts the frame only before ETX has been seen; while the trailer is being counted
        // every byte is taken as a CRC character.
        if (byte == kStx && m_trailer < 0) {
            m_raw.assign(1, byte);
            m_inFrame = true;
            continue;
        }
        if (!m_inFrame)
            continue;
        m_raw.push_back(byte);
        // Past 8256 bytes the frame is dropped and bytes are ignored until the next STX.
        if (m_raw.size() > kLongest) {
            m_inFrame = false;
            m_trailer = -1;
            continue;
        }
        if (m_trailer < 0) {
            // Requiring more than 15 bytes means ETX counts only once STX, the 13 header bytes and
            // the check byte are in.
            if (byte == kEtx && m_raw.size() > 15)
                m_trailer = 4;
            continue;
        }
        if (--m_trailer == 0) {
            if (auto frame = Parse(m_raw))
                frames.push_back(std::move(*frame));
            m_inFrame = false;
            m_trailer = -1;
        }
    }
}

} // namespace VekHost
