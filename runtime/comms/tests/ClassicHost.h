// A host of the tests' own for the classic host protocols, with its own frame
// codec written from the protocol description (not the runtime's), so that
// the terminal is checked against the protocol and not against itself.
//
// The host listens on an ephemeral loopback TCP port, takes the terminal's
// connection, reads whole frames off the stream and writes frames back. When
// the host means to stay silent it can move the manual clock forward while
// it waits for the terminal's next frame ("pumping"), so time-outs and busy
// waits pass without real time passing.
#pragma once

#include "platform/Clock.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ClassicHost {

enum class Framing { V1, V3, Radio };

// CRC-16/USB as four characters "0" + nibble, most significant first.
inline std::string CrcField(std::string_view body)
{
    unsigned crc = 0xFFFF;
    for (unsigned char c : body) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    crc = ~crc & 0xFFFF;
    std::string field;
    for (int shift = 12; shift >= 0; shift -= 4)
        field += static_cast<char>('0' + ((crc >> shift) & 0xF));
    return field;
}

inline std::string Hex(unsigned id)
{
    static const char digits[] = "0123456789ABCDEF";
    return { digits[(id >> 4) & 0xF], digits[id & 0xF] };
}

// Control bytes in runs: one "\x1F", two "\x1D", three or more in "\x1E".
inline std::string Escape(std::string_view data)
{
    std::string out;
    size_t i = 0;
    while (i < data.size()) {
        size_t run = 0;
        while (i + run < data.size() && static_cast<unsigned char>(data[i + run]) < 0x20)
            ++run;
        if (run == 0) {
            out += data[i++];
            continue;
        }
        out += run == 1 ? '\x1F' : run == 2 ? '\x1D' : '\x1E';
        for (size_t k = 0; k < run; ++k)
            out += static_cast<char>(data[i + k] + 0x20);
        if (run >= 3)
            out += '\x1E';
        i += run;
    }
    return out;
}

inline std::string Unescape(std::string_view field)
{
    std::string out;
    bool shifted = false;
    for (size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\x1E') {
            shifted = !shifted;
        } else if (c == '\x1F' && i + 1 < field.size()) {
            out += static_cast<char>(field[++i] - 0x20);
        } else if (c == '\x1D' && i + 2 < field.size()) {
            out += static_cast<char>(field[++i] - 0x20);
            out += static_cast<char>(field[++i] - 0x20);
        } else {
            out += shifted ? static_cast<char>(c - 0x20) : c;
        }
    }
    return out;
}

// The host's identity on the link and the terminal's it talks to.
struct Addresses {
    unsigned SubNet = 1;
    unsigned Host = 0x63;
    unsigned Terminal = 5;
    unsigned Minor = 1;
};

// A frame the host sends: sequence is the data frame's sequence character
// or, for a 3.x answer, the sequence it answers; 1.x answers carry none.
inline std::string Encode(Framing framing, const Addresses& a, std::string_view command,
    std::string_view data, char sequence, bool answer = false)
{
    if (framing == Framing::Radio) {
        std::string frame(command);
        if (!data.empty() || command == "TF")
            frame += "|" + std::string(data);
        return frame + "\r\n";
    }
    std::string body;
    if (framing == Framing::V1) {
        body = Hex(a.Terminal) + Hex(a.Host) + std::string(command);
        if (!answer)
            body += sequence;
    } else {
        body = Hex(a.SubNet) + Hex(a.Terminal) + Hex(a.SubNet) + Hex(a.Host) + std::string(command) + sequence
            + "1" + static_cast<char>('0' + a.Minor);
        unsigned check = 0;
        for (unsigned char c : body)
            check ^= c;
        if (a.Minor >= 1)
            check |= 0x80;
        body += static_cast<char>(check);
    }
    if (!data.empty())
        body += "|" + Escape(data);
    std::string frame = "\x02" + body + "\x03" + CrcField(body);
    if (framing == Framing::V1)
        frame += '\x16';
    return frame;
}

// What the host read of one terminal frame.
struct Frame {
    std::string Raw; // every byte, from STX (or the command) on
    std::string Command;
    char Sequence = 0; // 0 when the frame has none
    std::string Data; // unescaped
    bool CrcOk = true;
    std::string Before; // what came before STX since the last frame (a link header)
};

inline Frame Decode(Framing framing, std::string_view raw, bool answer)
{
    Frame frame;
    frame.Raw = raw;
    if (framing == Framing::Radio) {
        frame.Command = std::string(raw.substr(0, 2));
        if (raw.size() > 4 && raw[2] == '|')
            frame.Data = std::string(raw.substr(3, raw.size() - 5));
        return frame;
    }
    const size_t etx = raw.find('\x03');
    const std::string_view body = raw.substr(1, etx - 1);
    frame.CrcOk = CrcField(body) == raw.substr(etx + 1, 4);
    const size_t command = framing == Framing::V1 ? 4 : 8;
    frame.Command = std::string(body.substr(command, 2));
    size_t header = command + 2;
    if (framing == Framing::V3 || !answer)
        frame.Sequence = body[header++];
    if (framing == Framing::V3)
        header += 3;
    if (body.size() > header && body[header] == '|')
        frame.Data = Unescape(body.substr(header + 1));
    return frame;
}

// Learns the terminal's identifiers from its first 3.x frame (the sub-net
// and terminal fields that address the host), so that the host's answers go
// back to that terminal.
inline void LearnTerminal(Addresses& addresses, const Frame& frame)
{
    addresses.SubNet = static_cast<unsigned>(std::stoul(frame.Raw.substr(5, 2), nullptr, 16));
    addresses.Terminal = static_cast<unsigned>(std::stoul(frame.Raw.substr(7, 2), nullptr, 16));
}

class StreamHost {
public:
    explicit StreamHost(Framing framing)
        : m_framing(framing)
    {
        auto made = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
        EXPECT_TRUE(made);
        m_listener = std::move(made.Value());
        EXPECT_TRUE(m_listener->Bind("127.0.0.1", 0));
        EXPECT_TRUE(m_listener->Listen(4));
    }

    [[nodiscard]] uint16_t GetPort() const { return m_listener->GetLocalPort(); }
    [[nodiscard]] std::wstring GetAddress() const { return L"127.0.0.1:" + std::to_wstring(GetPort()); }
    void SetFraming(Framing framing) { m_framing = framing; }
    Addresses& GetAddresses() { return m_addresses; }

    // Takes the terminal's connection (it has connected, or does within
    // timeoutMs of real time); false when none comes.
    bool Accept(uint32_t timeoutMs = 60000)
    {
        auto waiting = m_listener->PollReadable(timeoutMs);
        if (!waiting || !*waiting)
            return false;
        auto accepted = m_listener->Accept();
        if (!accepted)
            return false;
        m_stream = std::move(accepted.Value());
        m_pending.clear();
        return true;
    }
    void Drop() { m_stream.reset(); }

    void SendRaw(std::string_view bytes) { ASSERT_TRUE(m_stream->SendAll(bytes.data(), bytes.size())); }
    // A data frame with the host's next sequence character.
    void SendData(std::string_view command, std::string_view data)
    {
        SendRaw(Encode(m_framing, m_addresses, command, data, m_nextSequence));
        m_nextSequence
            = m_nextSequence == '?' || m_nextSequence == '9' ? '0' : static_cast<char>(m_nextSequence + 1);
    }
    // An answer to the terminal's last data frame.
    void Answer(std::string_view command, std::string_view data = {})
    {
        SendRaw(Encode(m_framing, m_addresses, command, data, m_lastSequence, true));
    }

    // The terminal's next frame, waiting up to timeoutMs of real time; with
    // pumpMs the manual clock moves that far every millisecond of waiting.
    std::optional<Frame> Read(bool answer = false, uint32_t pumpMs = 0, uint32_t timeoutMs = 20000)
    {
        for (uint32_t waited = 0; waited < timeoutMs;) {
            if (std::optional<std::string> raw = Cut()) {
                Frame frame = Decode(m_framing, *raw, answer);
                frame.Before = m_before;
                if (frame.Sequence != 0 && !answer)
                    m_lastSequence = frame.Sequence;
                return frame;
            }
            const uint32_t slice = pumpMs != 0 ? 2 : 50;
            char buffer[4096];
            auto ready = m_stream->PollReadable(0);
            if (ready && *ready) {
                auto got = m_stream->Receive(buffer, sizeof buffer, 0);
                if (got && *got == 0)
                    return std::nullopt; // the terminal closed the link
                if (got)
                    m_pending.append(buffer, *got);
                continue;
            }
            if (pumpMs != 0)
                Platform::AdvanceClock(pumpMs);
            WaitReal(slice);
            waited += slice;
        }
        return std::nullopt;
    }
    // True when nothing more comes within a short real wait.
    bool Quiet(uint32_t waitMs = 200)
    {
        WaitReal(waitMs);
        auto ready = m_stream->PollReadable(0);
        return m_pending.empty() && !(ready && *ready);
    }

private:
    // Yields for a moment of real time while polling, whatever the platform
    // clock does (the manual clock would never end a platform wait).
    static void WaitReal(uint32_t ms)
    {
        struct timespec pause {
            0, static_cast<long>(ms) * 1000000L
        };
        nanosleep(&pause, nullptr);
    }

    // One whole frame out of what came, or nothing yet.
    std::optional<std::string> Cut()
    {
        if (m_framing == Framing::Radio) {
            const size_t end = m_pending.find("\r\n");
            if (end == std::string::npos)
                return std::nullopt;
            std::string raw = m_pending.substr(0, end + 2);
            m_pending.erase(0, end + 2);
            return raw;
        }
        const size_t stx = m_pending.find('\x02');
        if (stx == std::string::npos)
            return std::nullopt;
        const size_t etx = m_pending.find('\x03', stx);
        const size_t trailer = m_framing == Framing::V1 ? 5 : 4;
        if (etx == std::string::npos || m_pending.size() < etx + 1 + trailer)
            return std::nullopt;
        std::string raw = m_pending.substr(stx, etx + 1 + trailer - stx);
        m_before = m_pending.substr(0, stx);
        m_pending.erase(0, etx + 1 + trailer);
        return raw;
    }

    Framing m_framing;
    Addresses m_addresses;
    std::unique_ptr<Platform::Socket> m_listener;
    std::unique_ptr<Platform::Socket> m_stream;
    std::string m_pending;
    std::string m_before; // the bytes before the last frame's STX
    char m_nextSequence = '?';
    char m_lastSequence = '?';
};

} // namespace ClassicHost
