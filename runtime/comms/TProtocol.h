// A framing of the host protocols: puts a message (a two-character command
// and optional data) on the wire and takes it off again. Three framings
// derive from it: host protocol 1.x (TProtocol10), 3.x (TProtocol30) and the
// radio protocol (TProtocolRF); the wire layouts are in their headers.
//
// A protocol object owns two buffers: the data buffer, through which data
// frames travel in both directions, and the 128-byte acknowledgement buffer
// for acknowledgement frames. A frame is built into its buffer and sent from
// it; the same buffer then receives: the caller reads device bytes into it at
// its fill count and hands the number read to ParseAck or ParseData, which
// resume where they stopped and answer true once a frame is judged. A buffer
// that fills up without a frame is discarded by the caller's reset.
//
// Outcomes are TFrameOutcome values (comms/TCommFrame.h). Malformed or
// foreign bytes never surface as errors: they are dropped and parsing goes
// on, so silence becomes the caller's time-out.
//
// Owned by the communication thread, one per open link; no lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TProtocol {
public:
    enum class FrameKind { Ack, Data };

    static constexpr uint32_t kAckBufferSize = 128;

    // The framing of a configured version: 10-19 1.x, 20-29 radio, 30-39 3.x;
    // TException for any other.
    [[nodiscard]] static std::unique_ptr<TProtocol> Create(
        uint32_t version, uint32_t terminalId, uint32_t subNetId);

    virtual ~TProtocol() = default;
    TProtocol(const TProtocol&) = delete;
    TProtocol& operator=(const TProtocol&) = delete;

    void ResetAckParser() { m_ack.Reset(); }
    void ResetDataParser() { m_data.Reset(); }
    // Adds newBytes (just read at the buffer's fill count) and parses on;
    // true once a frame is judged, its outcome in outcome.
    virtual bool ParseAck(uint32_t newBytes, int32_t& outcome) = 0;
    virtual bool ParseData(uint32_t newBytes, int32_t& outcome) = 0;
    // The sequence character of the last data frame received.
    [[nodiscard]] virtual char GetLastSequence() const { return ' '; }
    [[nodiscard]] uint32_t GetPacketSize() const { return m_packetSize; }
    // Builds a frame into the data buffer (data frames) or the
    // acknowledgement buffer; data null: a frame without data field.
    virtual void BuildFrame(std::string_view command, const uint8_t* data, uint32_t length, FrameKind kind)
        = 0;
    // Copies the judged frame's command and decoded data (room bytes, and a
    // terminating zero after them): the data length, kDecodeInvalid for a
    // bad escape, kDecodeTooLong when the data does not fit.
    [[nodiscard]] virtual int32_t ExtractFrame(char command[2], uint8_t* data, uint32_t room, FrameKind kind)
        = 0;
    [[nodiscard]] uint32_t GetDataBufferSize() const { return static_cast<uint32_t>(m_data.Bytes.size()); }
    [[nodiscard]] uint32_t GetAckBufferSize() const { return kAckBufferSize; }
    [[nodiscard]] uint32_t GetRetries() const { return m_retries; }
    [[nodiscard]] uint32_t GetTimeout() const { return m_timeoutMs; }
    virtual void SetTerminalID(uint32_t id) { m_terminalId = id; }
    [[nodiscard]] uint32_t GetTerminalID() const { return m_terminalId; }
    [[nodiscard]] uint32_t GetSubNetID() const { return m_subNetId; }
    virtual void SetSubNetID(uint32_t id) { m_subNetId = id; }
    virtual void SetPeerAddress(uint32_t address) { m_peerAddress = address; }
    [[nodiscard]] uint32_t GetPeerAddress() const { return m_peerAddress; }
    virtual void SetMinorVersion(uint32_t) { }
    [[nodiscard]] virtual uint32_t GetVersion() const = 0;
    // 1 packet size (1-4096), 2 retries (0-99), 3 time-out in ms
    // (1-120000); other values and indexes are ignored.
    virtual void SetParam(uint32_t index, std::string_view text);
    // Forgets the duplicate memory (3.x only).
    virtual void ResetSequence() { }
    // A link header of up to 4 bytes before STX (3.x only).
    virtual void SetLinkHeader(std::string_view) { }
    // The terminal's own link header (the 4 bytes the hardware library
    // hands out; empty: none): 1.x and 3.x frames carry it when no header
    // was set with SetLinkHeader.
    void SetHardwareLinkHeader(std::string_view header)
    {
        m_hardwareLinkHeader = std::string(header.substr(0, 4));
    }
    [[nodiscard]] const std::string& GetHardwareLinkHeader() const { return m_hardwareLinkHeader; }
    // Splits text at ";" into SetParam calls numbered from 1.
    void ApplyParams(std::string_view text);

    // While set, received frames must come from the peer address; while
    // clear, the peer address is learnt from each frame's source field.
    void SetPeerAddressCheck(bool check) { m_checkPeer = check; }
    [[nodiscard]] bool GetPeerAddressCheck() const { return m_checkPeer; }

    [[nodiscard]] uint8_t* GetDataBuffer() { return m_data.Bytes.data(); }
    [[nodiscard]] uint32_t GetDataFill() const { return m_data.Fill; }
    [[nodiscard]] uint8_t* GetAckBuffer() { return m_ack.Bytes.data(); }
    [[nodiscard]] uint32_t GetAckFill() const { return m_ack.Fill; }

protected:
    // One buffer with its parser's place.
    struct Buffer {
        std::vector<uint8_t> Bytes;
        uint32_t Fill = 0; // bytes received or built
        uint32_t Position = 0; // where the parser goes on
        uint32_t FrameStart = 0; // the frame's first byte (STX)
        uint32_t End = 0; // ETX (1.x, 3.x) or CR (radio) of a judged frame
        int32_t State = 0;
        char Sequence = '?'; // the judged frame's sequence character
        int32_t Outcome = -1; // an answer's outcome once its command is read; -1 none

        void Reset()
        {
            Fill = Position = FrameStart = End = 0;
            State = 0;
            Outcome = -1;
        }
        // Adds newBytes to the fill count (never past the buffer).
        void Add(uint32_t newBytes)
        {
            const auto size = static_cast<uint32_t>(Bytes.size());
            Fill = newBytes > size - Fill ? size : Fill + newBytes;
        }
    };

    TProtocol(
        uint32_t terminalId, uint32_t subNetId, uint32_t packetSize, uint32_t retries, uint32_t timeoutMs);

    // The data buffer's size for a packet size.
    [[nodiscard]] virtual uint32_t DataBufferSizeFor(uint32_t packetSize) const = 0;
    void ResizeDataBuffer();
    // Makes the buffer of kind at least size bytes (a frame larger than the
    // configured packet); the parsers' places are kept.
    Buffer& PrepareBuffer(FrameKind kind, uint32_t size);
    Buffer& BufferOf(FrameKind kind) { return kind == FrameKind::Data ? m_data : m_ack; }

    Buffer m_data;
    Buffer m_ack;
    uint32_t m_terminalId;
    uint32_t m_subNetId;
    uint32_t m_peerAddress = 0;
    bool m_checkPeer = true;
    uint32_t m_packetSize;
    uint32_t m_retries;
    uint32_t m_timeoutMs;
    std::string m_hardwareLinkHeader;
};

// The low byte of an identifier as two upper-case hexadecimal digits.
[[nodiscard]] std::array<char, 2> HexPair(uint32_t id);
