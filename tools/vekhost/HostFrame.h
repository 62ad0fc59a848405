// The test host's own reading and writing of host-protocol frames, kept
// apart from the agent's code on purpose: the host checks the agent against
// the protocol as written, not against the agent's own understanding of it.
//
// Frame: STX, destination (4), source (4), command (2), sequence (1),
// acknowledge flag ('0'/'1'), '1', header check (XOR of the 13 bytes after
// STX, bit 7 set), then optionally '|' and the escaped data, ETX and the
// CRC-16/USB of everything between STX and ETX as four characters
// '0' + nibble, most significant first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VekHost {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;

struct Frame {
    std::string Destination = "****"; // 4 characters
    std::string Source = "****";
    std::string Command = "??"; // 2 characters
    char Sequence = '?';
    bool AcknowledgeRequested = true;
    std::string Data; // unescaped
    bool CrcOk = true; // as read
};

// CRC-16/USB (reflected polynomial 0xA001, initial 0xFFFF, complemented).
uint16_t Crc16Usb(const uint8_t* bytes, size_t count);

// The bytes of a frame.
std::vector<uint8_t> EncodeFrame(const Frame& frame);

// Cuts whole frames out of a byte stream (noise skipped, a new STX restarts).
class FrameReader {
public:
    // Feeds bytes; every whole frame goes to the output list.
    void Feed(const uint8_t* bytes, size_t count, std::vector<Frame>& frames);

private:
    static std::optional<Frame> Parse(const std::vector<uint8_t>& raw);
    std::vector<uint8_t> m_raw; // from STX on
    bool m_inFrame = false;
    int m_trailer = -1; // CRC characters still to come after ETX; -1 before ETX
};

// The two hexadecimal digits of a byte id, upper case.
std::string HexPair(int id);

} // namespace VekHost
