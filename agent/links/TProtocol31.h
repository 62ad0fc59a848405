// Host protocol 3.1: the frame that carries every request and answer between
// the agent and a host, over any device.
//
// Frame (offsets from STX; this end writes a link header before STX):
//   0      1  STX 0x02
//   1      4  destination address (the writer's peer address)
//   5      4  source address (the writer's own address)
//   9      2  command, first character first
//   11     1  sequence character ('?' first, then '0'..'9' round)
//   12     1  acknowledge-request flag '1' or '0'
//   13     1  '1'
//   14     1  header check: XOR of offsets 1..13, bit 7 set
//   15     1  '|', only when the frame has data
//   16     n  escaped data
//   then      ETX 0x03 and the CRC as four characters '0' + nibble, most
//             significant first (so 10..15 are ':' ';' '<' '=' '>' '?').
// The CRC (CRC-16/USB: initial 0xFFFF, complemented) covers every byte after
// STX up to ETX, as sent. Addresses are two upper-case hexadecimal digits of
// the group id, then two of the device id; "**" in a half addresses every
// terminal in that half.
//
// Escaping: bytes from 0x20 up pass as they are; a run of bytes below 0x20 is
// sent shifted by 0x20: one byte after 0x1F, two after 0x1D, three or more
// between two 0x1E. So STX, ETX and the markers never appear raw in data.
//
// Thread use: the protocol object is read-only once built; a session is used
// by its owner's thread only.
#pragma once

#include "links/TProtocol.h"

#include <array>

namespace VekAgent {

class TProtocol31 : public TProtocol {
public:
    class TSession31;

    static constexpr uint8_t kStx = 0x02;
    static constexpr uint8_t kEtx = 0x03;
    // Bytes after STX of a frame without data: header 14, ETX, CRC 4.
    static constexpr size_t kHeaderBytes = 14;
    static constexpr size_t kTrailerBytes = 5;

    // settings: "block size;retries;frame timeout ms;Y or N" (nackable); a
    // missing or empty field keeps its default (512;3;1500;Y), a number
    // field with anything but digits counts as 0.
    TProtocol31(std::wstring_view name, uint32_t version, std::wstring_view settings);

    [[nodiscard]] bool IsSame(const TProtocol& other) const override;
    // 2 n + 21: a frame of n data bytes in the worst case of escaping.
    [[nodiscard]] size_t GetFrameSize(size_t dataSize) const override;
    // The first frame in bytes that passes the header check and addresses
    // this end (its source becomes the session's peer address), or null.
    // Nothing is read past count; a frame cut short gives null. The CRCs are
    // stored in the packet, not compared (GetReplyKind does).
    [[nodiscard]] std::unique_ptr<TPacket> Decode(
        const uint8_t* bytes, size_t count, TSession* session) override;
    // Writes the link header (the stored one, else the terminal's) and the
    // frame. 0 when an "AK" answer is suppressed because the peer asked for
    // no acknowledgement; -1 when it does not fit (or without a session).
    [[nodiscard]] int32_t Encode(uint8_t* buffer, size_t size, TSession* session, TCommand command,
        bool isReply, const uint8_t* data, int32_t length) override;
    // Check error, repeat, the command's kind, or stray (an answer whose
    // sequence is neither the last sent one nor '?'); a request is recorded
    // in the session as the last one received.
    TReplyKind GetReplyKind(TPacket& packet, TSession* session) override;
    // Null when an own id lies outside 0..255 or a peer id above 255 (a
    // negative peer id makes that half "**").
    [[nodiscard]] std::unique_ptr<TSession> CreateSession(
        int32_t deviceId, int32_t groupId, int32_t peerDeviceId, int32_t peerGroupId) override;

    // The settings text in the constructor's form.
    [[nodiscard]] std::wstring Describe() const;

    // The frame's CRC of bytes (CRC-16/USB).
    [[nodiscard]] static uint16_t FrameCrc(const uint8_t* bytes, size_t count);
};

// The state kept per peer.
class TProtocol31::TSession31 : public TProtocol::TSession {
public:
    using Address = std::array<char, 4>;

    TSession31(const Address& own, const Address& peer)
        : m_own(own)
        , m_peer(peer)
    {
    }

    [[nodiscard]] std::unique_ptr<TSession> Clone() const override;
    // Own addresses equal, peer addresses equal or either "****".
    [[nodiscard]] bool IsSame(const TSession& other) const override;
    // Nothing to take over for this protocol.
    void Assign(const TSession& other) override;
    [[nodiscard]] TCommand GetLastReply() const override { return m_lastReply; }
    void MarkBusy() override { m_lastReply = TCommand("BS"); }

    [[nodiscard]] const Address& GetOwnAddress() const { return m_own; }
    [[nodiscard]] const Address& GetPeerAddress() const { return m_peer; }
    [[nodiscard]] char GetLastSentSequence() const { return m_lastSent; }
    [[nodiscard]] char GetLastReceivedSequence() const { return m_lastReceived; }
    [[nodiscard]] bool IsAcknowledgeRequested() const { return m_acknowledgeRequested; }

private:
    friend class TProtocol31;

    Address m_own;
    Address m_peer; // "****" until the first accepted frame
    char m_lastSent = '?'; // of the last request this end sent
    char m_lastReceived = '?'; // of the last request accepted from the peer
    bool m_acknowledgeRequested = true;
    uint16_t m_lastReceivedCheck = 0xFFFF; // CRC of that request
    TCommand m_lastReply = TCommand("BS");
};

} // namespace VekAgent
