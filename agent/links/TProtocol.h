// The agent's framing of host conversations, as connections and listeners see
// it: a protocol writes and reads frames, classifies received answers and
// makes the per-peer session state; a packet is one two-letter command with
// its data, the unit that travels through a connection's queues.
//
// TProtocol31 is the host protocol, TProtocolCustom a protocol that frames
// nothing. Protocol objects belong to the core's TProtocols list and are only
// read once configured (settings never change after construction); sessions
// belong to their listener or connection and are used by one thread at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace VekAgent {

// A two-letter command or answer code, first character first on the wire.
// Code() forms the 16-bit value with the first character in the high byte
// ("AK" is 0x414B), the form every comparison with a constant uses.
struct TCommand {
    char First = ' ';
    char Second = ' ';

    constexpr TCommand() = default;
    constexpr TCommand(char first, char second)
        : First(first)
        , Second(second)
    {
    }
    constexpr TCommand(const char (&text)[3])
        : First(text[0])
        , Second(text[1])
    {
    }

    [[nodiscard]] constexpr uint16_t Code() const
    {
        return static_cast<uint16_t>(static_cast<uint8_t>(First) << 8 | static_cast<uint8_t>(Second));
    }
    friend constexpr bool operator==(TCommand a, TCommand b) { return a.Code() == b.Code(); }
};

// What a received frame is to the receiving end (stored in the packet by the
// classification). The numbers are the protocol's own.
enum class TReplyKind : int32_t {
    Request = 0, // a new request for a host plug-in
    Acknowledge = 1, // "AK"
    Negative = 2, // "NK"
    Reject = 3, // "RJ"
    Busy = 4, // "BS"
    Stray = 5, // an answer to another frame than the pending one
    CheckError = 6, // the frame's CRC does not match
    Repeat = 7, // the peer sent its last request again
    Ready = 8, // "RD"
};

class TProtocol {
public:
    class TPacket;
    class TSession;

    TProtocol(std::wstring_view name, uint32_t version);
    virtual ~TProtocol();
    TProtocol(const TProtocol&) = delete;
    TProtocol& operator=(const TProtocol&) = delete;

    // Same protocol: by default IsSameSettings.
    [[nodiscard]] virtual bool IsSame(const TProtocol& other) const;
    // The buffer size that holds a frame with dataSize bytes in the worst case,
    // link header not included (GetLinkHeaderLength adds to it).
    [[nodiscard]] virtual size_t GetFrameSize(size_t dataSize) const = 0;
    // The first acceptable frame in bytes as a new packet, or null.
    [[nodiscard]] virtual std::unique_ptr<TPacket> Decode(
        const uint8_t* bytes, size_t count, TSession* session)
        = 0;
    // Writes one frame into buffer: its length, 0 when nothing is to be sent,
    // or -1 when it does not fit (nothing is cut). length -1 means data is a
    // zero-terminated byte text; null data means a frame without data.
    [[nodiscard]] virtual int32_t Encode(uint8_t* buffer, size_t size, TSession* session, TCommand command,
        bool isReply, const uint8_t* data, int32_t length)
        = 0;
    // Classifies a received packet, stores the kind in it and answers it.
    virtual TReplyKind GetReplyKind(TPacket& packet, TSession* session);
    // The per-peer state for the own and the peer's (first, second) ids, or
    // null when the protocol keeps none or refuses the ids.
    [[nodiscard]] virtual std::unique_ptr<TSession> CreateSession(
        int32_t firstId, int32_t secondId, int32_t peerFirstId, int32_t peerSecondId)
        = 0;
    // A packet with a copy of the data (see TPacket's second constructor);
    // null when memory runs out.
    [[nodiscard]] virtual std::unique_ptr<TPacket> NewPacket(
        TCommand command, const uint8_t* data, int32_t length, bool synchronous);

    // Encode of the packet's command and data as a request.
    [[nodiscard]] int32_t EncodePacket(
        uint8_t* buffer, size_t size, TSession* session, const TPacket& packet);
    // Encode into a buffer sized from this frame's own data length and link
    // header, so no frame is ever refused or cut for want of a fixed buffer.
    // frame holds exactly the written bytes (empty when nothing is sent).
    [[nodiscard]] int32_t EncodeFrame(std::vector<uint8_t>& frame, TSession* session, TCommand command,
        bool isReply, const uint8_t* data, int32_t length);

    // The base classification by command alone.
    static TReplyKind ClassifyCommand(TCommand command);

    // True when both names are set and equal ignoring case; otherwise true
    // only when version, frame timeout, retries, block size and both flags
    // are all equal.
    [[nodiscard]] bool IsSameSettings(const TProtocol& other) const;

    // The stored link header that precedes every frame this end writes. Null
    // bytes or a zero length leave it empty. A protocol is shared by every
    // connection that uses it: a connect may set the header while other
    // threads write frames, and each frame gets the old or the new header
    // whole.
    void SetLinkHeader(const uint8_t* bytes, size_t length);
    // Copies the stored header to buffer (room for GetLinkHeaderLength bytes);
    // answers its length, 0 when none.
    size_t CopyLinkHeader(uint8_t* buffer) const;
    [[nodiscard]] size_t GetLinkHeaderLength() const;

    [[nodiscard]] const std::wstring& GetName() const { return m_name; }
    [[nodiscard]] uint32_t GetVersion() const { return m_version; }
    // A frame goes out at most retries + 1 times.
    [[nodiscard]] int32_t GetRetries() const { return m_retries; }
    // Milliseconds to wait for each answer.
    [[nodiscard]] int32_t GetFrameTimeout() const { return m_frameTimeoutMs; }
    // Clear: a fully written frame counts as delivered without waiting.
    [[nodiscard]] bool ExpectsReply() const { return m_replyExpected; }
    [[nodiscard]] int32_t GetBlockSize() const { return m_blockSize; }
    [[nodiscard]] bool IsNackable() const { return m_nackable; }

protected:
    using TLinkHeader = std::shared_ptr<const std::vector<uint8_t>>;
    // The stored header as it is now (null: none); it never changes once
    // handed out: a new header replaces it.
    [[nodiscard]] TLinkHeader GetLinkHeader() const;

    std::wstring m_name;
    uint32_t m_version = 0;
    int32_t m_frameTimeoutMs = 0;
    int32_t m_retries = 0;
    int32_t m_blockSize = 0;
    bool m_nackable = true;
    bool m_replyExpected = true;

private:
    mutable std::mutex m_linkHeaderLock; // guards m_linkHeader
    TLinkHeader m_linkHeader; // null: none
    std::atomic<size_t> m_linkHeaderRoom { 0 }; // the longest header ever stored
};

// One command with its data. The protocol-3.1 reader also fills the frame's
// sequence character and both CRC values; other packets keep their "not set"
// values ('?' and 0xFFFF).
class TProtocol::TPacket {
public:
    static constexpr uint16_t kNoCrc = 0xFFFF;

    // Empty data of the given capacity, not synchronous.
    TPacket(TCommand command, size_t capacity);
    // A copy of data; length -1 takes the zero-terminated byte text without
    // its zero; null data or a zero length gives an empty packet.
    TPacket(TCommand command, const uint8_t* data, int32_t length, bool synchronous);
    TPacket(const TPacket&) = default;
    TPacket& operator=(const TPacket&) = default;

    [[nodiscard]] TCommand GetCommand() const { return m_command; }
    // The data; writes the data length when length is given.
    // Inline: plug-in libraries read packets without linking the agent.
    [[nodiscard]] const uint8_t* GetData(size_t* length = nullptr) const
    {
        if (length)
            *length = m_length;
        return m_buffer.data();
    }
    [[nodiscard]] size_t GetLength() const { return m_length; }
    [[nodiscard]] size_t GetCapacity() const { return m_buffer.size(); }
    // The sender waits for the outcome.
    [[nodiscard]] bool IsSynchronous() const { return m_synchronous; }
    [[nodiscard]] TReplyKind GetKind() const { return m_kind; }
    void SetKind(TReplyKind kind) { m_kind = kind; }

    // Appends one byte within the capacity; false when full.
    bool Append(uint8_t byte);

    // Room for size bytes of new data, grown when smaller: the old contents
    // are discarded and the length is 0 until SetLength says how many bytes
    // were written. A plug-in fills outgoing blocks this way. Inline, as
    // GetData.
    [[nodiscard]] uint8_t* ReserveData(size_t size)
    {
        if (m_buffer.size() < size)
            m_buffer.resize(size);
        m_length = 0;
        return m_buffer.data();
    }
    // The data's length after writing into the reserved room; never beyond
    // the capacity.
    void SetLength(size_t length) { m_length = length < m_buffer.size() ? length : m_buffer.size(); }

    [[nodiscard]] char GetSequence() const { return m_sequence; }
    void SetSequence(char sequence) { m_sequence = sequence; }
    [[nodiscard]] uint16_t GetComputedCrc() const { return m_computedCrc; }
    [[nodiscard]] uint16_t GetReceivedCrc() const { return m_receivedCrc; }
    void SetCrcs(uint16_t computed, uint16_t received)
    {
        m_computedCrc = computed;
        m_receivedCrc = received;
    }

private:
    TCommand m_command;
    std::vector<uint8_t> m_buffer; // the capacity
    size_t m_length = 0; // bytes of m_buffer in use
    bool m_synchronous = false;
    TReplyKind m_kind = TReplyKind::Request;
    char m_sequence = '?';
    uint16_t m_computedCrc = kNoCrc;
    uint16_t m_receivedCrc = kNoCrc;
};

// The abstract per-peer state of a protocol.
class TProtocol::TSession {
public:
    virtual ~TSession() = default;
    [[nodiscard]] virtual std::unique_ptr<TSession> Clone() const = 0;
    [[nodiscard]] virtual bool IsSame(const TSession& other) const = 0;
    virtual void Assign(const TSession& other) = 0;
    // The command of the last answer this end sent (to repeat it).
    [[nodiscard]] virtual TCommand GetLastReply() const = 0;
    virtual void MarkBusy() = 0;
};

} // namespace VekAgent
