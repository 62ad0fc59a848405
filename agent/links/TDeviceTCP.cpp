#include "links/TDeviceTCP.h"

#include "links/NameResolution.h"
#include "links/SocketAddress.h"

#include "platform/Socket.h"
#include "platform/Text.h"

#include <netdb.h>

#include <algorithm>
#include <cstring>

namespace VekAgent {

namespace {

// A connect that hears nothing back gives up after this long (a refused or
// unreachable peer answers at once).
constexpr uint32_t kConnectTimeoutMs = 20000;
constexpr uint32_t kFirstBackoffMs = 100;
constexpr uint32_t kLongestBackoffMs = 3200;
constexpr int32_t kNetworkDown = 10050;

// The stream connected to itself: a socket bound to the port it connects to
// on its own host meets itself instead of a peer, which is no link.
bool IsConnectedToItself(const Platform::Socket& socket, const sockaddr* peer)
{
    sockaddr_storage local {};
    uint32_t length = sizeof local;
    if (!socket.GetLocalAddress(reinterpret_cast<sockaddr*>(&local), &length).Ok() || local.ss_family != peer->sa_family)
        return false;
    if (peer->sa_family == AF_INET) {
        sockaddr_in mine {};
        sockaddr_in theirs {};
        std::memcpy(&mine, &local, sizeof mine);
        std::memcpy(&theirs, peer, sizeof theirs);
        return mine.sin_port == theirs.sin_port && mine.sin_addr.s_addr == theirs.sin_addr.s_addr;
    }
    if (peer->sa_family == AF_INET6) {
        sockaddr_in6 mine {};
        sockaddr_in6 theirs {};
        std::memcpy(&mine, &local, sizeof mine);
        std::memcpy(&theirs, peer, sizeof theirs);
        return mine.sin6_port == theirs.sin6_port && std::memcmp(&mine.sin6_addr, &theirs.sin6_addr, 16) == 0;
    }
    return false;
}

} // namespace

// --- TTargetTCP ---

TDeviceTCP::TTargetTCP::TTargetTCP(const wchar_t* address, const wchar_t* localAddress)
    : m_address(address ? address : L"")
{
    Resolve();
    if (address && localAddress)
        AddHostRoute(localAddress, address);
}

bool TDeviceTCP::TTargetTCP::Resolve()
{
    if (m_address.empty())
        return false;
    std::wstring host;
    std::wstring port;
    SplitHostAndPort(m_address, host, port);
    sockaddr_storage found {};
    const int32_t length = ResolveAddress(host, port, SOCK_STREAM, IPPROTO_TCP, found);
    if (length <= 0)
        return false;
    m_peer = found;
    m_length = length;
    return true;
}

std::wstring TDeviceTCP::TTargetTCP::Format() const
{
    return FormatAddress(m_peer, m_length);
}

bool TDeviceTCP::TTargetTCP::IsSame(const TTarget& other) const
{
    const auto* tcp = dynamic_cast<const TTargetTCP*>(&other);
    return tcp && IsSameHost(m_peer, m_length, tcp->m_peer, tcp->m_length);
}

void TDeviceTCP::TTargetTCP::Assign(const TTarget& other)
{
    if (const auto* tcp = dynamic_cast<const TTargetTCP*>(&other); tcp && tcp != this) {
        m_address = tcp->m_address;
        m_peer = tcp->m_peer;
        m_length = tcp->m_length;
    }
}

std::unique_ptr<TDevice::TTarget> TDeviceTCP::TTargetTCP::Clone() const
{
    return std::make_unique<TTargetTCP>(*this);
}

// --- TDeviceTCP ---

TDeviceTCP::TDeviceTCP(std::wstring_view name)
    : TDevice(name)
{
}

TDeviceTCP::~TDeviceTCP()
{
    TDeviceTCP::Close();
}

std::unique_ptr<TDevice::TTarget> TDeviceTCP::CreateTarget(const wchar_t* address, const wchar_t* localAddress)
{
    return std::make_unique<TTargetTCP>(address, localAddress);
}

bool TDeviceTCP::IsSame(const TDevice& other) const
{
    const auto* tcp = dynamic_cast<const TDeviceTCP*>(&other);
    if (!tcp)
        return false;
    if (tcp == this)
        return true;
    if (!Platform::EqualsNoCase(GetName(), tcp->GetName()))
        return false;
    // Two distinct devices never share a socket; both closed counts as equal.
    std::scoped_lock lock(m_lock, tcp->m_lock);
    return m_socket == tcp->m_socket;
}

std::shared_ptr<Platform::Socket> TDeviceTCP::MakeSocket(int family) const
{
    auto made = Platform::Socket::Create(Platform::Socket::Kind::Tcp, family);
    if (!made)
        return nullptr;
    std::shared_ptr<Platform::Socket> socket(std::move(made.Value()));
    (void)socket->SetKeepAlive(true);
    (void)socket->SetNoDelay(true);
    return socket;
}

bool TDeviceTCP::Open(const wchar_t* settings)
{
    std::lock_guard lock(m_lock);
    if (m_socket)
        return true;
    if (settings && *settings) {
        // The first local passive address of that port that binds; IPv6 ones
        // are skipped.
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        hints.ai_flags = AI_PASSIVE;
        addrinfo* found = nullptr;
        if (ResolveHost(nullptr, settings, &hints, &found) != 0)
            return false;
        for (addrinfo* at = found; at && !m_socket; at = at->ai_next) {
            if (at->ai_family == AF_INET6)
                continue;
            std::shared_ptr<Platform::Socket> socket = MakeSocket(at->ai_family);
            if (socket && socket->BindAddress(at->ai_addr, at->ai_addrlen))
                m_socket = std::move(socket);
        }
        FreeHostList(found);
    } else {
        m_socket = MakeSocket(AF_INET);
    }
    if (!m_socket)
        return false;
    m_connected = false;
    m_backoffMs = 0;
    m_linkEvent.Reset();
    return true;
}

bool TDeviceTCP::Close()
{
    std::shared_ptr<Platform::Socket> socket;
    {
        std::lock_guard lock(m_lock);
        socket = std::move(m_socket);
        m_connected = false;
        m_linkEvent.Set(); // a receive backing off sees the device closed
    }
    if (!socket)
        return false;
    socket->ShutdownBoth();
    socket->Cancel();
    return true;
}

bool TDeviceTCP::IsOpen() const
{
    std::lock_guard lock(m_lock);
    return m_socket != nullptr;
}

bool TDeviceTCP::IsConnected() const
{
    std::lock_guard lock(m_lock);
    return m_connected;
}

std::shared_ptr<Platform::Socket> TDeviceTCP::ConnectLocked(TTarget* target, TUse use)
{
    if (!m_socket)
        return nullptr;
    if (m_connected) {
        // A peer that closed its side (or a failed stream): a writer starts
        // over before it writes; a receiver reads the end of the stream.
        if (use == TUse::Write && m_socket->IsPeerClosed()) {
            m_connected = false;
            m_linkEvent.Reset();
            m_socket->Cancel();
            m_socket = MakeSocket(m_socket->GetAddressFamily());
            if (!m_socket)
                return nullptr;
        } else {
            return m_socket;
        }
    }
    auto* tcp = dynamic_cast<TTargetTCP*>(target);
    if (!tcp || !tcp->Resolve())
        return nullptr;
    if (tcp->GetAddress()->sa_family != m_socket->GetAddressFamily()) {
        std::shared_ptr<Platform::Socket> socket = MakeSocket(tcp->GetAddress()->sa_family);
        if (!socket)
            return nullptr;
        m_socket->Cancel();
        m_socket = std::move(socket);
    }
    if (!m_socket->ConnectAddress(
            tcp->GetAddress(), static_cast<uint32_t>(tcp->GetAddressLength()), kConnectTimeoutMs)
        || IsConnectedToItself(*m_socket, tcp->GetAddress())) {
        // A stream socket whose connect failed is not used again.
        std::shared_ptr<Platform::Socket> fresh = MakeSocket(m_socket->GetAddressFamily());
        if (fresh) {
            m_socket->Cancel();
            m_socket = std::move(fresh);
        }
        return nullptr;
    }
    m_connected = true;
    m_peer = std::make_unique<TTargetTCP>(*tcp);
    m_backoffMs = 0;
    m_linkEvent.Set();
    return m_socket;
}

std::shared_ptr<Platform::Socket> TDeviceTCP::Connect(TTarget* target, TUse use)
{
    uint32_t waitMs = 0;
    {
        std::lock_guard lock(m_lock);
        if (std::shared_ptr<Platform::Socket> socket = ConnectLocked(target, use))
            return socket;
        if (use == TUse::Write || !m_socket)
            return nullptr;
        m_backoffMs = m_backoffMs == 0 ? kFirstBackoffMs : std::min(m_backoffMs * 2, kLongestBackoffMs);
        waitMs = m_backoffMs;
    }
    // Woken early when a send connects the device or the device is closed.
    m_linkEvent.Wait(waitMs);
    return nullptr;
}

void TDeviceTCP::ResetSocket(const std::shared_ptr<Platform::Socket>& failed)
{
    std::lock_guard lock(m_lock);
    if (!m_socket || m_socket != failed)
        return; // closed, or another thread started over already
    m_connected = false;
    m_linkEvent.Reset();
    m_socket->Cancel();
    m_socket = MakeSocket(failed->GetAddressFamily());
}

void TDeviceTCP::LearnPeer(TTarget* target) const
{
    auto* tcp = dynamic_cast<TTargetTCP*>(target);
    if (!tcp || tcp->IsResolved())
        return;
    std::lock_guard lock(m_lock);
    if (m_peer)
        tcp->Assign(*m_peer);
}

int32_t TDeviceTCP::Receive(uint8_t* buffer, size_t size, TTarget* target)
{
    std::shared_ptr<Platform::Socket> socket = Connect(target, TUse::Read);
    if (!socket)
        return IsOpen() ? 0 : -1;
    LearnPeer(target);
    auto received = socket->Receive(buffer, std::min<size_t>(size, INT32_MAX));
    if (received.Ok() && *received > 0)
        return static_cast<int32_t>(*received);
    return EndOfStream(socket, received.Ok());
}

int32_t TDeviceTCP::EndOfStream(const std::shared_ptr<Platform::Socket>& socket, bool peerClosed)
{
    ResetSocket(socket);
    // Close shuts the socket down, which a blocked read sees as the end of
    // the stream: a device closed meanwhile ends the receive, whatever woke it.
    if (!IsOpen())
        return -1;
    if (peerClosed)
        return 0;
    // A socket that a sender replaced (its peer had gone) cancels this
    // receive: the device is still there, so the listener reads on.
    return socket->IsCancelled() && IsOpen() ? 0 : -1;
}

int32_t TDeviceTCP::ReceiveExact(const std::shared_ptr<Platform::Socket>& socket, uint8_t* buffer, size_t length)
{
    size_t done = 0;
    while (done < length) {
        auto received = socket->Receive(buffer + done, length - done);
        if (!received.Ok() || *received == 0)
            return EndOfStream(socket, received.Ok());
        done += *received;
    }
    return static_cast<int32_t>(done);
}

int32_t TDeviceTCP::Send(TTarget* target, const uint8_t* data, size_t length)
{
    std::shared_ptr<Platform::Socket> socket = Connect(target, TUse::Write);
    if (!socket)
        return 0;
    if (length > INT32_MAX)
        return -1;
    // A stream write is whole or failed: a part of a frame on the stream
    // would garble what follows it.
    if (!socket->SendAll(data, length)) {
        ResetSocket(socket);
        return -1;
    }
    return static_cast<int32_t>(length);
}

void TDeviceTCP::OnError(int32_t errorCode)
{
    if (errorCode != kNetworkDown)
        return;
    std::shared_ptr<Platform::Socket> socket;
    {
        std::lock_guard lock(m_lock);
        socket = m_socket;
    }
    if (socket)
        ResetSocket(socket);
}

} // namespace VekAgent
