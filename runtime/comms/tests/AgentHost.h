// A host of the tests' own for the agent's host protocol 3.1 over UDP on
// loopback: one datagram per frame, the frames built and read with the
// tests' own codec (the escaping and check field of ClassicHost.h), not the
// agent's. Waits are in real time: the agent runs on the real clock.
//
// Frame: STX, destination (4), source (4), command (2), sequence, the
// acknowledge flag, "1", the XOR of the 13 bytes after STX with bit 7 set,
// optionally "|" and the escaped data, ETX, the check field.
#pragma once

#include "comms/tests/ClassicHost.h"

#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace AgentHost {

inline std::string Encode(std::string_view destination, std::string_view source, std::string_view command,
    char sequence, std::string_view data, bool hasData = true)
{
    std::string body = std::string(destination) + std::string(source) + std::string(command) + sequence + "11";
    unsigned check = 0;
    for (unsigned char c : body)
        check ^= c;
    body += static_cast<char>(check | 0x80);
    if (hasData && !data.empty())
        body += "|" + ClassicHost::Escape(data);
    return "\x02" + body + "\x03" + ClassicHost::CrcField(body);
}

struct Frame {
    std::string Raw; // the whole datagram
    std::string Destination;
    std::string Source;
    std::string Command;
    char Sequence = 0;
    std::string Data; // unescaped
    bool CrcOk = false;
};

// None when the datagram holds no whole frame.
inline std::optional<Frame> Decode(std::string_view raw)
{
    const size_t stx = raw.find('\x02');
    const size_t etx = raw.rfind('\x03');
    if (stx == std::string_view::npos || etx == std::string_view::npos || etx < stx + 15 || raw.size() < etx + 5)
        return std::nullopt;
    const std::string_view body = raw.substr(stx + 1, etx - stx - 1);
    Frame frame;
    frame.Raw = raw;
    frame.Destination = body.substr(0, 4);
    frame.Source = body.substr(4, 4);
    frame.Command = body.substr(8, 2);
    frame.Sequence = body[10];
    if (body.size() > 14 && body[14] == '|')
        frame.Data = ClassicHost::Unescape(body.substr(15));
    frame.CrcOk = ClassicHost::CrcField(body) == raw.substr(etx + 1, 4);
    return frame;
}

class DatagramHost {
public:
    // own: the host's address ("GGII", group then id), bound at port.
    DatagramHost(std::string own, uint16_t port)
        : m_own(std::move(own))
    {
        auto made = Platform::Socket::Create(Platform::Socket::Kind::Udp);
        EXPECT_TRUE(made);
        m_socket = std::move(made.Value());
        EXPECT_TRUE(m_socket->Bind("127.0.0.1", port));
    }

    // The terminal's next frame, waiting up to timeoutMs of real time; its
    // sender becomes the peer that SendRequest and Answer write to.
    // A send of ours that met no socket (the agent between two of its
    // own) leaves an error that the next receive reports at once: that is
    // no frame, so the wait goes on until its time is up.
    std::optional<Frame> Read(uint32_t timeoutMs = 30000)
    {
        char buffer[8192];
        std::string from;
        uint16_t fromPort = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        Platform::Result<size_t> got = size_t{0};
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return std::nullopt;
            got = m_socket->ReceiveFrom(buffer, sizeof buffer, &from, &fromPort, static_cast<uint32_t>(left));
            if (got && *got != 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_peer = from;
        m_peerPort = fromPort;
        auto frame = Decode(std::string_view(buffer, *got));
        if (frame) {
            m_terminal = frame->Source;
            m_lastSequence = frame->Sequence;
        }
        return frame;
    }
    // The next frame whose command is not an answer.
    std::optional<Frame> ReadRequest(uint32_t timeoutMs = 30000)
    {
        for (;;) {
            auto frame = Read(timeoutMs);
            if (!frame || !IsAnswer(frame->Command))
                return frame;
        }
    }

    // An answer to the terminal's last frame.
    void Answer(std::string_view command, std::string_view data = {})
    {
        Send(Encode(m_terminal, m_own, command, m_lastSequence, data));
    }
    // A request of the host's own: "?" first, then "0" to "9" round.
    void SendRequest(std::string_view command, std::string_view data, std::string_view destination = {})
    {
        Send(Encode(destination.empty() ? std::string_view(m_terminal) : destination, m_own, command, m_sequence,
            data));
        m_sequence = m_sequence == '?' || m_sequence == '9' ? '0' : static_cast<char>(m_sequence + 1);
    }
    // Sends to the terminal at an address of the test's choice.
    void SetPeer(std::string address, uint16_t port)
    {
        m_peer = std::move(address);
        m_peerPort = port;
    }

    static bool IsAnswer(std::string_view command)
    {
        return command == "AK" || command == "NK" || command == "BS" || command == "RJ" || command == "RD";
    }

private:
    void Send(const std::string& bytes)
    {
        EXPECT_TRUE(m_socket->SendTo(bytes.data(), bytes.size(), m_peer, m_peerPort));
    }

    std::string m_own;
    std::string m_terminal = "****";
    std::unique_ptr<Platform::Socket> m_socket;
    std::string m_peer = "127.0.0.1";
    uint16_t m_peerPort = 0;
    char m_lastSequence = '?';
    char m_sequence = '?';
};

} // namespace AgentHost
