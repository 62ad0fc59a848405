// A terminal side and a host side on loopback for the connection and
// listener tests: a UDP device with its listener, the core's collections and
// a connection to the host, as the core builds them; the host is a datagram
// socket that speaks protocol 3.1 with a session of its own.
#pragma once

#include "links/TConnection.h"
#include "links/TDeviceListener.h"
#include "links/TDeviceUDP.h"
#include "links/TProtocol31.h"

#include "core/THostPlugin.h"
#include "core/TSortedList.h"

#include "platform/Clock.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace LinkTest {

using namespace VekAgent;

// The terminal's application is (3, 4) and the host (1, 2).
constexpr int32_t kAppId = 3;
constexpr int32_t kAppGroup = 4;
constexpr int32_t kHostId = 1;
constexpr int32_t kHostGroup = 2;

inline std::string Text(const TProtocol::TPacket& packet)
{
    size_t length = 0;
    const uint8_t* data = packet.GetData(&length);
    return length ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
}

inline const uint8_t* Bytes(const std::string& text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

// The host: a datagram socket on a loopback port of its own.
class Host {
public:
    explicit Host(const std::wstring& settings = L"", int32_t hostId = kHostId, int32_t hostGroup = kHostGroup)
        : m_protocol(L"Host", 31, settings)
        , m_session(m_protocol.CreateSession(hostId, hostGroup, kAppId, kAppGroup))
    {
        auto made = Platform::Socket::Create(Platform::Socket::Kind::Udp);
        EXPECT_TRUE(made.Ok());
        m_socket = std::move(made.Value());
        EXPECT_TRUE(m_socket->Bind("127.0.0.1", 0));
    }

    uint16_t Port() const { return m_socket->GetLocalPort(); }
    void SetTerminalPort(uint16_t port) { m_terminalPort = port; }

    // The next frame from the terminal, decoded and classified (null when
    // the socket is cancelled, or after 10 s on the one clock: a test that
    // waits for a frame that never comes fails instead of hanging).
    std::unique_ptr<TProtocol::TPacket> Receive()
    {
        std::vector<uint8_t> buffer(20000);
        for (;;) {
            auto got = m_socket->ReceiveFrom(buffer.data(), buffer.size(), nullptr, nullptr, 10000);
            if (!got.Ok())
                return nullptr;
            std::lock_guard lock(m_lock);
            auto packet = m_protocol.Decode(buffer.data(), *got, m_session.get());
            if (!packet)
                continue;
            m_protocol.GetReplyKind(*packet, m_session.get());
            return packet;
        }
    }
    // The command of the next frame; "--" when none came.
    TCommand NextCommand()
    {
        auto packet = Receive();
        return packet ? packet->GetCommand() : TCommand("--");
    }
    // Encodes and sends a frame to the terminal; the frame's bytes.
    std::vector<uint8_t> Send(TCommand command, bool isReply, const std::string& data = {})
    {
        std::vector<uint8_t> frame;
        {
            std::lock_guard lock(m_lock);
            (void)m_protocol.EncodeFrame(frame, m_session.get(), command, isReply,
                data.empty() ? nullptr : Bytes(data), static_cast<int32_t>(data.size()));
        }
        SendRaw(frame);
        return frame;
    }
    void SendRaw(const std::vector<uint8_t>& frame)
    {
        if (!frame.empty()) {
            auto sent = m_socket->SendTo(frame.data(), frame.size(), "127.0.0.1", m_terminalPort);
            // A host answering on its own thread may be cancelled by its owner
            // between a late request and the answer to it.
            if (!m_cancelled.load() || sent.GetError() != Platform::ToError(Platform::SocketError::Cancelled)) {
                EXPECT_TRUE(sent.Ok()) << static_cast<uint32_t>(sent.GetError());
            }
        }
    }
    void Cancel()
    {
        m_cancelled = true;
        m_socket->Cancel();
    }

private:
    std::atomic<bool> m_cancelled { false };
    std::mutex m_lock; // the host's session, for hosts answering from two threads
    TProtocol31 m_protocol;
    std::unique_ptr<TProtocol::TSession> m_session;
    std::unique_ptr<Platform::Socket> m_socket;
    uint16_t m_terminalPort = 0;
};

// The terminal: a UDP device, its listener, the core's collections.
class Terminal {
public:
    // An open device of the caller's.
    explicit Terminal(std::shared_ptr<TDevice> device)
        : m_protocol(std::make_shared<TProtocol31>(L"Default", 31, L""))
        , m_device(std::move(device))
    {
    }
    // A UDP device on a free port.
    explicit Terminal(const std::wstring& protocolSettings = L"")
        : m_protocol(std::make_shared<TProtocol31>(L"Default", 31, protocolSettings))
    {
        // A port found free may be taken by another process before the
        // device binds it: then another one is tried.
        bool opened = false;
        for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
            auto probe = Platform::Socket::Create(Platform::Socket::Kind::Udp);
            EXPECT_TRUE(probe.Ok() && probe.Value()->Bind("127.0.0.1", 0));
            const std::wstring port = std::to_wstring(probe.Value()->GetLocalPort());
            probe.Value().reset();
            m_device = TDevice::Share(new TDeviceUDP(port));
            opened = m_device->Open(port.c_str());
        }
        EXPECT_TRUE(opened);
    }
    ~Terminal()
    {
        m_listeners.Clear();
        m_incoming.Close();
        m_connections.Clear();
    }

    uint16_t Port() const
    {
        const auto* udp = dynamic_cast<const TDeviceUDP*>(m_device.get());
        return udp ? udp->GetLocalPort() : 0;
    }

    void Listen()
    {
        TDeviceListener::TParts parts;
        parts.Connections = &m_connections;
        parts.Incoming = &m_incoming;
        parts.Plugins = &m_plugins;
        parts.Device = m_device;
        parts.Protocol = m_protocol;
        parts.OwnerId = kAppId;
        parts.OwnerGroup = kAppGroup;
        m_listeners.AddAndStart(std::make_shared<TDeviceListener>(std::move(parts)));
    }

    // The connection to the host as the core's connect makes it.
    std::shared_ptr<TConnection> Connect(uint16_t hostPort, const std::wstring& name = L"Host")
    {
        return Connect(L"127.0.0.1:" + std::to_wstring(hostPort), name);
    }
    // The same to an address text (empty: the device's one peer).
    std::shared_ptr<TConnection> Connect(const std::wstring& address, const std::wstring& name = L"Host")
    {
        TConnection::TParts parts;
        parts.Name = name;
        parts.OwnerId = kAppId;
        parts.OwnerGroup = kAppGroup;
        parts.Device = m_device;
        parts.Target = m_device->CreateTarget(address.empty() ? nullptr : address.c_str(), nullptr);
        parts.Protocol = m_protocol;
        parts.Session = m_protocol->CreateSession(kAppId, kAppGroup, kHostId, kHostGroup);
        parts.Plugins = &m_plugins;
        auto connection = m_connections.FindOrAdd(std::make_shared<TConnection>(std::move(parts)));
        connection->Open();
        return connection;
    }

    std::shared_ptr<TProtocol31> m_protocol;
    std::shared_ptr<TDevice> m_device;
    TSortedList<THostPlugin*> m_plugins;
    TConnections m_connections;
    TIncomingQueue m_incoming;
    TDeviceListeners m_listeners;
};

// Advances the manual clock in steps until done() holds; the steps give the
// other threads the time their waits need to start. Answers the time moved.
template <typename Done> uint64_t AdvanceUntil(Done done, uint64_t stepMs = 100, uint64_t limitMs = 600000)
{
    uint64_t moved = 0;
    std::mutex lock;
    std::condition_variable never;
    while (!done() && moved < limitMs) {
        Platform::AdvanceClock(stepMs);
        moved += stepMs;
        std::unique_lock held(lock);
        never.wait_for(held, std::chrono::milliseconds(5)); // lets the woken threads run
    }
    return moved;
}

} // namespace LinkTest
