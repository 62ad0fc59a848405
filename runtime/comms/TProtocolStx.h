// What host protocols 1.x and 3.x share: frames that start with STX, carry
// hexadecimal addresses, a command and a sequence character, escaped data,
// ETX and a CRC field. The two layouts, positions from STX:
//
//   1.x (TProtocol10)                 3.x (TProtocol30)
//   0     STX                         0      STX
//   1-2   destination address         1-2    destination sub-network
//   3-4   source address              3-4    destination address
//   5-6   command                     5-6    source sub-network
//   7     sequence (data frames only) 7-8    source address
//   next  "|" and data, when any      9-10   command
//   next  ETX                         11     sequence
//   next  CRC (4)                     12     "1"
//   last  SYN                         13     minor version digit
//                                     14     check byte: XOR of 1-13, bit 7
//                                            set from minor version 1 on
//                                     15     "|" and data from 16, when any
//                                     next   ETX, CRC (4); no SYN
//
// Up to 4 bytes of link header may precede STX; parsers skip whatever comes
// before STX. Addresses are the low byte of an identifier as two upper-case
// hexadecimal digits; "**" (and "****" in 3.x) in a received address matches
// any. The CRC is CRC-16/USB (reflected 0xA001, from 0xFFFF, complemented)
// over the bytes after STX up to ETX, written as four characters 0x30 plus a
// nibble, most significant first. Sequence characters of data frames run
// "?", "0", "1" ... "9", "0" ...; 3.x acknowledgements carry the last one
// received ("?" before any).
#pragma once

#include "comms/TProtocol.h"

#include <string>

class TProtocolStx : public TProtocol {
public:
    static constexpr uint8_t kStx = 0x02;
    static constexpr uint8_t kEtx = 0x03;
    static constexpr uint8_t kSyn = 0x16;

    bool ParseAck(uint32_t newBytes, int32_t& outcome) override;
    bool ParseData(uint32_t newBytes, int32_t& outcome) override;
    [[nodiscard]] char GetLastSequence() const override { return m_lastReceived; }
    void BuildFrame(std::string_view command, const uint8_t* data, uint32_t length, FrameKind kind) override;
    [[nodiscard]] int32_t ExtractFrame(
        char command[2], uint8_t* data, uint32_t room, FrameKind kind) override;
    void SetMinorVersion(uint32_t minor) override { m_minor = minor % 10; }
    [[nodiscard]] uint32_t GetMinorVersion() const { return m_minor; }
    [[nodiscard]] char GetNextSequence() const { return m_nextSequence; }

protected:
    enum class Layout { V1, V3 };

    TProtocolStx(Layout layout, uint32_t terminalId, uint32_t subNetId, uint32_t packetSize);

    // The link header set for this protocol's frames (none by default);
    // when none, the terminal's own (SetHardwareLinkHeader).
    [[nodiscard]] virtual std::string_view GetLinkHeader() const { return {}; }

    uint32_t m_minor = 0;
    char m_nextSequence = '?';
    char m_lastSent = '?';
    char m_lastReceived = '?';
    uint16_t m_lastCrc = 0xFFFF; // of the last good data frame received

private:
    [[nodiscard]] uint32_t AddressWidth() const { return m_layout == Layout::V1 ? 2 : 4; }
    // Bytes from STX to where "|" or ETX may stand.
    [[nodiscard]] uint32_t HeaderLength(FrameKind kind) const;
    [[nodiscard]] uint8_t CheckByte(const uint8_t* frame) const;
    // Whether an address field matches id (with the sub-network in 3.x).
    [[nodiscard]] bool AddressMatches(const uint8_t* field, uint32_t id) const;
    bool Parse(Buffer& buffer, FrameKind kind, uint32_t newBytes, int32_t& outcome);

    Layout m_layout;
};
