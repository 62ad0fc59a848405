/*
 * Runs a TCP, UDP or TCP-server socket as an auxiliary device. The constructor parses protocol,
 * local port and remote host:port, resolves the host to IPv4 and rewrites the settings text. Open
 * either starts a listener thread, takes over the socket of another open device with the same
 * settings text, or binds and connects a new socket. The data socket is a shared_ptr guarded by
 * m_socketLock. Reads and writes take their own reference, while the server thread or Close
 * replace or drop it.
 */
#include "comms/CVekAuxSocket.h"

#include "comms/CVekAuxDeviceList.h"
#include "comms/ParamText.h"

#include "platform/Clock.h"
#include "platform/NetStack.h"
#include "platform/Text.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

// A port number of digits only, or fallback.
bool ReadPort(const std::string& text, uint16_t fallback, uint16_t& port)
{
    // An empty field takes the fallback; a local port of 0 means no bind.
    if (text.empty()) {
        port = fallback;
        return true;
    }
    // At most five digits, so "65536" passes here and is rejected below; signs and spaces fail
    // here.
    if (text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// The IPv4 address of a dotted text or a host name; empty when none.
std::string ResolveHost(const std::string& host)
{
    in_addr dotted {};
    // A dotted IPv4 text is returned as given, without a lookup.
    if (inet_pton(AF_INET, host.c_str(), &dotted) == 1)
        return host;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    Platform::NetStack& stack = Platform::GetNetStack();
    // An empty host resolves to nothing, which leaves the device invalid.
    if (host.empty() || stack.GetAddressInfo(host.c_str(), nullptr, &hints, &list) != 0 || list == nullptr)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    // Only the first address of the lookup is used.
    const auto* address = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    stack.FreeAddressList(list);
    return ok ? std::string(text) : std::string();
}

} // namespace

CVekAuxSocket::CVekAuxSocket(std::wstring_view name, std::wstring_view settings)
    : CVekAuxDevice(name, L"SOCKET", settings)
{
    std::string fields[3];
    ForEachParam(Platform::WideToAnsi(settings), [&](uint32_t index, std::string_view piece) {
        // Fields past the third are ignored.
        if (index <= 3)
            fields[index - 1] = std::string(piece);
    });
    const std::string& protocol = fields[0];
    if (protocol != "TCP" && protocol != "UDP" && protocol != "TCPSERVER")
        return;
    // TCPSERVER is a stream too.
    m_stream = protocol != "UDP";
    m_server = protocol == "TCPSERVER";
    if (!ReadPort(fields[1], 0, m_localPort))
        return;
    const std::string& target = fields[2];
    const size_t colon = target.find(':');
    const std::string host = target.substr(0, colon);
    // Without a colon, or with an empty port after it, the remote port is kDefaultRemotePort.
    if (!ReadPort(colon == std::string::npos ? std::string() : target.substr(colon + 1), kDefaultRemotePort,
            m_remotePort))
        return;
    m_remoteAddress = ResolveHost(host);
    // An unresolved host leaves m_valid false, so Create discards the device.
    if (m_remoteAddress.empty())
        return;
    char rebuilt[160];
    // Keeps the host as written, not the resolved address: "TCP;;host" becomes "TCP;0;host:" plus
    // the default remote port, the text Open compares for a handover.
    std::snprintf(rebuilt, sizeof rebuilt, "%s;%d;%s:%d", protocol.c_str(), m_localPort, host.c_str(),
        m_remotePort);
    SetParamText(Platform::AnsiToWide(rebuilt));
    m_valid = true;
}

CVekAuxSocket::~CVekAuxSocket()
{
    DropSocket();
}

void CVekAuxSocket::DropSocket()
{
    // The server thread is joined first, so it cannot install a new client after the socket is
    // taken.
    StopServing();
    std::shared_ptr<Platform::Socket> gone;
    {
        std::lock_guard lock(m_socketLock);
        // Moved out under the lock; the shutdown runs outside it.
        gone = std::move(m_socket);
    }
    if (gone && m_stream)
        gone->ShutdownBoth();
}

std::shared_ptr<Platform::Socket> CVekAuxSocket::GetDataSocket()
{
    std::lock_guard lock(m_socketLock);
    return m_socket;
}

bool CVekAuxSocket::Listen()
{
    auto created = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    if (!created)
        return false;
    std::unique_ptr<Platform::Socket> listener = std::move(*created);
    (void)listener->SetReuseAddress(true);
    // A backlog of one pending client.
    if (!listener->Bind("", m_localPort).Ok() || !listener->Listen(1).Ok())
        return false;
    m_listener = std::move(listener);
    // Reset before the thread starts, so an earlier signal does not wake a read.
    m_clientArrived.Reset();
    m_serverThread = std::thread([this] { Serve(); });
    return true;
}

// The server thread: each client that connects replaces the one before;
// ends when the listening socket is cancelled.
void CVekAuxSocket::Serve()
{
    for (;;) {
        // Accept blocks until a client comes or StopServing cancels the listener; failure ends the
        // thread.
        auto accepted = m_listener->Accept();
        if (!accepted)
            return;
        std::shared_ptr<Platform::Socket> client(std::move(*accepted));
        (void)client->SetNoDelay(true);
        std::shared_ptr<Platform::Socket> previous;
        {
            std::lock_guard lock(m_socketLock);
            // The newest client becomes the data socket.
            previous = std::exchange(m_socket, client);
        }
        if (previous) {
            previous->ShutdownBoth();
            previous->Cancel(); // a read still on it ends and takes the new one
        }
        m_clientArrived.Set();
    }
}

void CVekAuxSocket::StopServing()
{
    // Only a serving device has the thread; for others this does nothing.
    if (!m_serverThread.joinable())
        return;
    m_listener->Cancel();
    m_serverThread.join();
    m_listener.reset();
}

bool CVekAuxSocket::Open()
{
    if (IsActive())
        return true;
    if (m_server) {
        m_abort = false;
        if (!Listen()) {
            DropSocket();
            return false;
        }
        return CVekAuxDevice::Open();
    }
    // An open device of the same settings hands its socket over.
    if (CVekAuxDeviceList* list = GetOwner()) {
        for (CVekAuxDevice* other : list->GetOpenDevices()) {
            auto* socket = dynamic_cast<CVekAuxSocket*>(other);
            // Matches on the rebuilt settings text and on a socket the other device still holds.
            if (socket == nullptr || socket == this || socket->GetParamText() != GetParamText() || !socket->m_socket)
                continue;
            std::lock_guard lock(m_socketLock);
            // The other device is closed with the base Close only, so its DropSocket does not shut
            // down the socket handed over.
            m_socket = std::move(socket->m_socket);
            socket->CVekAuxDevice::Close();
            return CVekAuxDevice::Open();
        }
    }
    auto created = Platform::Socket::Create(m_stream ? Platform::Socket::Kind::Tcp : Platform::Socket::Kind::Udp);
    if (!created)
        return false;
    std::unique_ptr<Platform::Socket> socket = std::move(*created);
    // Local port 0 skips the bind.
    if (m_localPort != 0 && !socket->Bind("", m_localPort).Ok())
        return false;
    if (!socket->Connect(m_remoteAddress, m_remotePort).Ok())
        return false;
    if (m_stream)
        (void)socket->SetNoDelay(true);
    {
        std::lock_guard lock(m_socketLock);
        m_socket = std::move(socket);
    }
    m_abort = false;
    return CVekAuxDevice::Open();
}

bool CVekAuxSocket::Close()
{
    DropSocket();
    return CVekAuxDevice::Close();
}

bool CVekAuxSocket::Write(std::span<const uint8_t> data)
{
    const std::shared_ptr<Platform::Socket> socket = GetDataSocket();
    if (!socket)
        return false;
    // An empty write succeeds without touching the socket.
    if (data.empty())
        return true;
    if (m_stream)
        return socket->SendAll(data.data(), data.size()).Ok();
    // A datagram must go out whole.
    auto sent = socket->Send(data.data(), data.size());
    return sent.Ok() && *sent == data.size();
}

int32_t CVekAuxSocket::Read(std::span<uint8_t> buffer, int32_t timeoutMs)
{
    // A device that is not active may still read from a socket it holds.
    if (!IsActive() && !GetDataSocket())
        return -1;
    if (buffer.empty())
        return 0;
    const bool limited = timeoutMs >= 0;
    const uint64_t deadline = Platform::ClockNowMs() + static_cast<uint64_t>(limited ? timeoutMs : 0);
    for (;;) {
        if (m_abort.exchange(false))
            return 0;
        uint32_t slice = kReadSliceMs;
        if (limited) {
            const uint64_t now = Platform::ClockNowMs();
            if (now >= deadline)
                return 0;
            // Each wait is bounded by the time left and by kReadSliceMs; 7 ms left gives a 7 ms
            // slice.
            slice = static_cast<uint32_t>(std::min<uint64_t>(deadline - now, kReadSliceMs));
        }
        const std::shared_ptr<Platform::Socket> socket = GetDataSocket();
        if (!socket) {
            if (!m_server)
                return -1;
            (void)m_clientArrived.Wait(slice); // a server waits for its client
            continue;
        }
        auto received = socket->Receive(buffer.data(), buffer.size(), slice);
        if (received.Ok() && *received > 0)
            return static_cast<int32_t>(std::min(*received, buffer.size()));
        // A zero-byte stream receive means the peer closed; it falls through to the handling
        // below.
        if (received.Ok() && !m_stream)
            continue; // an empty datagram
        // A timed-out slice loops back to check abort and the deadline.
        if (!received.Ok() && received.GetError() == Platform::ToError(Platform::SocketError::TimedOut))
            continue;
        if (m_server) {
            // The client left (or a new one replaced it): wait for the next.
            std::lock_guard lock(m_socketLock);
            // Cleared only if Serve has not already installed a newer client.
            if (m_socket == socket) {
                socket->ShutdownBoth();
                m_socket.reset();
            }
            continue;
        }
        // The peer closed the stream, or the socket failed: the device ends.
        Close();
        return -1;
    }
}

bool CVekAuxSocket::Flush()
{
    const std::shared_ptr<Platform::Socket> socket = GetDataSocket();
    if (!socket)
        return !m_server || IsActive();
    std::array<uint8_t, 1024> scratch {};
    for (;;) {
        auto pending = socket->GetBytesAvailable();
        // Stops when nothing is queued or the count cannot be read.
        if (!pending || *pending == 0)
            return true;
        // A zero time-out takes only bytes already queued.
        auto received = socket->Receive(scratch.data(), scratch.size(), 0);
        if (!received || *received == 0)
            return true;
    }
}

void CVekAuxSocket::Abort()
{
    m_abort = true;
    // Also wakes a server read waiting for its client.
    m_clientArrived.Set();
}
