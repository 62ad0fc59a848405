/*
 * Implements the UDP datagram links. TDeviceUDP owns one bound socket, which targets and readers
 * share by reference. TDeviceUDPDual adds a second socket on the same local address. A TTargetUDP
 * turns its address text into m_peer: either a host and port, or, for a bare port, the local
 * adapter's directed broadcast. Receive fills a target from each datagram's sender, and Send
 * pushes data to m_peer in chunks. m_lock guards the device's socket pointers, and each reader or
 * sender copies the shared pointer first, so a Close from another thread only cancels a socket in
 * use. IsSame and Assign let a target made for a broadcast keep the subnet address until one host
 * answers.
 */
#include "links/TDeviceUDP.h"

#include "links/NameResolution.h"
#include "links/TDeviceUSB.h"
#include "links/SocketAddress.h"

#include "platform/NetStack.h"
#include "platform/Registry.h"
#include "platform/Socket.h"
#include "platform/Text.h"

#include <netdb.h>

#include <algorithm>
#include <cstring>

namespace VekAgent {

namespace {

// Errors of one datagram that leave the socket usable: the listener reads on.
bool IsPassingError(Platform::Error error)
{
    using Platform::SocketError;
    // ReadDatagram answers 0 for these only while the socket is not cancelled, so the same error
    // after Close still ends the listener with -1.
    return error == Platform::ToError(SocketError::MessageSize)
        || error == static_cast<Platform::Error>(10052) // network reset
        || error == Platform::ToError(SocketError::ConnectionReset)
        || error == Platform::ToError(SocketError::ConnectionRefused);
}

// The terminal has the USB network function's driver.
bool HasNetworkFunctionDriver()
{
    Platform::Registry registry;
    // Only the existence of the key counts; no value under it is read.
    return registry.OpenKey(Platform::RegistryRoot::LocalMachine, L"Drivers\\USB\\FunctionDrivers\\RNDIS").Ok();
}

// A device name or port text as a port number; 0 when it is none.
uint16_t PortOf(const wchar_t* text)
{
    // A null text gives 0, which Conflicts treats as no port.
    return text ? ParsePort(text) : 0;
}

} // namespace

// --- TTargetUDP ---

TDeviceUDP::TTargetUDP::TTargetUDP(const wchar_t* address, const wchar_t* localAddress)
{
    if (address)
        m_address = address;
    if (localAddress)
        m_localAddress = localAddress;
    // Resolved at once, so IsResolved holds for a usable address; a failed resolve leaves m_length
    // at -1, and Send tries again.
    Resolve();
    // The host route is added only when both texts are given, and its result is not checked.
    if (address && localAddress)
        AddHostRoute(localAddress, address);
}

bool TDeviceUDP::TTargetUDP::Resolve()
{
    // A target learnt from datagrams has no text and cannot resolve; ReadDatagram or Assign fills
    // its m_peer instead.
    if (!m_address)
        return false;
    std::wstring host;
    std::wstring port;
    SplitHostAndPort(*m_address, host, port);
    // A colon marks host:port; without one the broadcast branch below reads the port number from
    // host.
    if (m_address->find(L':') != std::wstring::npos) {
        sockaddr_storage found {};
        const int32_t length = ResolveAddress(host, port, SOCK_DGRAM, IPPROTO_UDP, found);
        // A failed lookup keeps any earlier peer, so the result says whether an address is held,
        // not whether this lookup worked.
        if (length > 0) {
            m_peer = found;
            m_length = length;
        }
        return m_length > 0;
    }
    // A port alone: the local subnet's broadcast address.
    sockaddr_in broadcast {};
    broadcast.sin_family = AF_INET;
    broadcast.sin_port = htons(ParsePort(host));
    // kNoBroadcast is the limited broadcast address, so a failed adapter lookup still yields an
    // address that can be sent to.
    broadcast.sin_addr.s_addr = GetBroadcastAddress();
    m_peer = {};
    // m_peer is cleared first, so the bytes past the sockaddr_in hold nothing of an earlier,
    // longer peer.
    std::memcpy(&m_peer, &broadcast, sizeof broadcast);
    m_length = sizeof broadcast;
    return true;
}

uint32_t TDeviceUDP::TTargetUDP::GetBroadcastAddress() const
{
    // Only a found address is cached; kNoBroadcast makes the next call read the adapters again.
    if (m_broadcast != kNoBroadcast)
        return m_broadcast;
    std::string local;
    if (m_localAddress) {
        local = Platform::WideToUtf8(*m_localAddress);
        if (local.size() > 15)
            local.resize(15);
    }
    auto adapters = Platform::GetNetStack().GetAdapters();
    if (!adapters.Ok())
        return kNoBroadcast;
    for (const Platform::NetAdapter& adapter : adapters.Value()) {
        // Without a local address the first adapter is chosen; with one, the first adapter whose
        // first address equals it.
        const bool chosen = m_localAddress ? !adapter.Addresses.empty() && adapter.Addresses.front() == local
                                           : true;
        if (!chosen)
            continue;
        uint32_t address = 0;
        uint32_t mask = 0;
        // The chosen adapter decides: if its address or mask cannot be read, the search ends with
        // kNoBroadcast instead of trying later adapters.
        if (adapter.Addresses.empty() || adapter.Masks.empty()
            || !Platform::ParseDottedAddress(adapter.Addresses.front(), address)
            || !Platform::ParseDottedAddress(adapter.Masks.front(), mask))
            return kNoBroadcast;
        m_broadcast = address | ~mask;
        return m_broadcast;
    }
    return kNoBroadcast;
}

std::wstring TDeviceUDP::TTargetUDP::Format() const
{
    return FormatAddress(m_peer, m_length);
}

bool TDeviceUDP::TTargetUDP::IsSame(const TTarget& other) const
{
    const auto* udp = dynamic_cast<const TTargetUDP*>(&other);
    if (!udp)
        return false;
    // Only resolved peers of equal length and family compare by address. Ports are never compared,
    // so a reply from any port of the host matches.
    if (IsResolved() && m_length == udp->m_length && m_peer.ss_family == udp->m_peer.ss_family) {
        if (m_peer.ss_family == AF_INET) {
            const uint32_t mine = reinterpret_cast<const sockaddr_in&>(m_peer).sin_addr.s_addr;
            const uint32_t theirs = reinterpret_cast<const sockaddr_in&>(udp->m_peer).sin_addr.s_addr;
            const uint32_t broadcast = GetBroadcastAddress();
            // A broadcast address on either side matches any IPv4 host, so an answer from one host
            // of the subnet counts as the peer of a broadcast target.
            return mine == theirs || mine == broadcast || theirs == broadcast;
        }
        return IsSameHost(m_peer, m_length, udp->m_peer, udp->m_length);
    }
    // Unresolved or mismatched peers fall back to the address texts; a learnt target has none and
    // matches nothing here.
    return m_address && udp->m_address && Platform::EqualsNoCase(*m_address, *udp->m_address);
}

void TDeviceUDP::TTargetUDP::Assign(const TTarget& other)
{
    const auto* udp = dynamic_cast<const TTargetUDP*>(&other);
    if (!udp || udp == this)
        return;
    // The socket is always taken, so later sends go out on the socket the peer was last heard on.
    m_socket = udp->m_socket;
    // The address is taken when the lengths differ or the other is IPv6. For two IPv4 peers of
    // equal length it is taken unless the other is this target's broadcast address.
    bool take = m_length != udp->m_length || udp->m_peer.ss_family == AF_INET6;
    if (!take && IsResolved() && m_peer.ss_family == AF_INET && udp->m_peer.ss_family == AF_INET)
        take = reinterpret_cast<const sockaddr_in&>(udp->m_peer).sin_addr.s_addr != GetBroadcastAddress();
    if (take) {
        m_peer = udp->m_peer;
        m_length = udp->m_length;
    }
}

std::unique_ptr<TDevice::TTarget> TDeviceUDP::TTargetUDP::Clone() const
{
    // The copy shares the socket pointer and keeps the cached broadcast address.
    return std::make_unique<TTargetUDP>(*this);
}

// --- TDeviceUDP ---

TDeviceUDP::TDeviceUDP(std::wstring_view name)
    : TDevice(name)
{
}

TDeviceUDP::~TDeviceUDP()
{
    // TDeviceUDPDual closes its second socket in its own destructor, which runs before this one;
    // this call closes only m_socket.
    TDeviceUDP::Close();
}

std::unique_ptr<TDevice::TTarget> TDeviceUDP::CreateTarget(const wchar_t* address, const wchar_t* localAddress)
{
    return std::make_unique<TTargetUDP>(address, localAddress);
}

bool TDeviceUDP::IsSame(const TDevice& other) const
{
    return dynamic_cast<const TDeviceUDP*>(&other) && Platform::EqualsNoCase(GetName(), other.GetName());
}

bool TDeviceUDP::Open(const wchar_t* portText)
{
    std::lock_guard lock(m_lock);
    // An open device answers true without binding again, and the port text of a later call is
    // ignored.
    if (m_socket)
        return true;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    // AI_PASSIVE with no host gives wildcard addresses to bind on.
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (ResolveHost(nullptr, portText, &hints, &found) != 0)
        return false;
    for (addrinfo* at = found; at && !m_socket; at = at->ai_next) {
        // IPv6 results are skipped, so only an IPv4 address is bound.
        if (at->ai_family == AF_INET6)
            continue;
        auto made = Platform::Socket::Create(Platform::Socket::Kind::Udp, at->ai_family);
        if (!made)
            continue;
        std::shared_ptr<Platform::Socket> socket(std::move(made.Value()));
        (void)socket->SetBroadcast(true);
        // The loop ends at the first socket that binds; a socket that fails to bind is released at
        // the end of its pass.
        if (socket->BindAddress(at->ai_addr, at->ai_addrlen))
            m_socket = std::move(socket);
    }
    // Freed on every path that got past a successful lookup.
    FreeHostList(found);
    return m_socket != nullptr;
}

bool TDeviceUDP::Close()
{
    std::shared_ptr<Platform::Socket> socket;
    {
        std::lock_guard lock(m_lock);
        // Moved out under the lock, so a second Close finds null and answers false.
        socket = std::move(m_socket);
    }
    if (!socket)
        return false;
    // Shut down and cancelled, not destroyed. A listener blocked in ReceiveFromAddress holds its
    // own reference; it returns with an error and sees IsCancelled.
    socket->ShutdownBoth();
    socket->Cancel();
    return true;
}

bool TDeviceUDP::IsOpen() const
{
    return GetSocket() != nullptr;
}

std::shared_ptr<Platform::Socket> TDeviceUDP::GetSocket() const
{
    std::lock_guard lock(m_lock);
    return m_socket;
}

uint16_t TDeviceUDP::GetLocalPort() const
{
    std::shared_ptr<Platform::Socket> socket = GetSocket();
    return socket ? socket->GetLocalPort() : 0;
}

int32_t TDeviceUDP::ReadDatagram(
    const std::shared_ptr<Platform::Socket>& socket, uint8_t* buffer, size_t size, TTargetUDP* target)
{
    sockaddr_storage from {};
    uint32_t fromLength = sizeof from;
    auto received = socket->ReceiveFromAddress(
        buffer, size, reinterpret_cast<sockaddr*>(&from), &fromLength, Platform::kSocketWaitForever);
    if (!received.Ok())
        return IsPassingError(received.GetError()) && !socket->IsCancelled() ? 0 : -1;
    // An empty datagram carries no frame and one that did not fit lost its
    // end: both are dropped, and the listener reads on.
    if (*received == 0 || *received > size)
        return 0;
    // The target is filled only for a datagram that is returned, so a dropped one leaves the
    // previous peer in place.
    if (target) {
        target->m_socket = socket;
        target->m_peer = from;
        target->m_length = static_cast<int32_t>(fromLength);
    }
    return static_cast<int32_t>(*received);
}

int32_t TDeviceUDP::Receive(uint8_t* buffer, size_t size, TTarget* target)
{
    std::shared_ptr<Platform::Socket> socket = GetSocket();
    if (!socket)
        return -1;
    // The size is capped at INT32_MAX so a length always fits the int32_t result.
    return ReadDatagram(socket, buffer, std::min<size_t>(size, INT32_MAX), dynamic_cast<TTargetUDP*>(target));
}

int32_t TDeviceUDP::Send(TTarget* target, const uint8_t* data, size_t length)
{
    auto* udp = dynamic_cast<TTargetUDP*>(target);
    // An unresolved target gets one more Resolve here, for example once the network has come up.
    if (!udp || length > INT32_MAX || (!udp->IsResolved() && !udp->Resolve()))
        return -1;
    // A target made from text takes the device socket on its first send and keeps it; a target
    // filled by a receive uses the socket its datagram came on.
    if (!udp->m_socket) {
        udp->m_socket = GetSocket();
        if (!udp->m_socket)
            return -1;
    }
    size_t sent = 0;
    while (sent < length) {
        // For example, 150000 bytes go out as 65507, 65507 and 18986.
        const size_t chunk = std::min<size_t>(length - sent, kLargestDatagram);
        auto result = udp->m_socket->SendToAddress(data + sent, chunk,
            reinterpret_cast<const sockaddr*>(&udp->m_peer), static_cast<uint32_t>(udp->m_length));
        if (!result.Ok())
            return -1;
        // The count grows by what the socket reports, so after a short send the next chunk starts
        // at the first unsent byte.
        sent += *result;
    }
    return static_cast<int32_t>(sent);
}

int32_t TDeviceUDP::SendToCopy(TTargetUDP& copy, const uint8_t* data, size_t length)
{
    // The port is rewritten only in the copy, so the caller's target keeps the port it learnt from
    // the datagram.
    if (copy.m_length != 0) {
        uint16_t port = 0;
        if (copy.m_address) {
            std::wstring host;
            std::wstring portText;
            SplitHostAndPort(*copy.m_address, host, portText);
            // The same colon rule as Resolve: both "host:5000" and "5000" give 5000.
            port = ParsePort(copy.m_address->find(L':') != std::wstring::npos ? portText : host);
        } else {
            // A target learnt from a datagram is answered on the device's own bound port, not on
            // the sender's source port.
            port = GetLocalPort();
        }
        // A port of 0 leaves the peer's port unchanged.
        if (port != 0)
            SetAddressPort(copy.m_peer, port);
    }
    return Send(&copy, data, length);
}

int32_t TDeviceUDP::SendTo(TTarget* target, const uint8_t* data, size_t length)
{
    const auto* udp = dynamic_cast<const TTargetUDP*>(target);
    if (!udp)
        return -1;
    // A copy, so the caller's target and its port stay as they were received.
    TTargetUDP copy(*udp);
    return SendToCopy(copy, data, length);
}

bool TDeviceUDP::Conflicts(const TDevice& other, const wchar_t* localPort) const
{
    // A closed device conflicts with nothing.
    if (!IsOpen())
        return false;
    const uint16_t mine = PortOf(GetName().c_str());
    // Two UDP devices conflict on equal, non-zero port numbers read from their names.
    if (dynamic_cast<const TDeviceUDP*>(&other))
        return mine != 0 && mine == PortOf(other.GetName().c_str());
    // A USB link only where the terminal has the USB network function: on
    // the port it is about to use.
    if (!dynamic_cast<const TDeviceUSB*>(&other) || !HasNetworkFunctionDriver())
        return false;
    return mine != 0 && localPort && mine == PortOf(localPort);
}

// --- TDeviceUDPDual ---

TDeviceUDPDual::~TDeviceUDPDual()
{
    // Closes both sockets; the base destructor then finds m_socket null.
    TDeviceUDPDual::Close();
}

bool TDeviceUDPDual::IsSame(const TDevice& other) const
{
    return dynamic_cast<const TDeviceUDPDual*>(&other) && Platform::EqualsNoCase(GetName(), other.GetName());
}

bool TDeviceUDPDual::Open(const wchar_t* portText)
{
    // IsOpen needs both sockets. A device whose second socket is missing comes past here, the base
    // Open answers true for the open first socket, and the second is made again.
    if (IsOpen())
        return true;
    if (!TDeviceUDP::Open(portText))
        return false;
    // The base Open released m_lock, and a Close in between may have cleared m_socket; this check
    // catches that.
    std::lock_guard lock(m_lock);
    if (!m_socket)
        return false;
    // Made in the first socket's family, so the local address read from it can be bound.
    auto made = Platform::Socket::Create(Platform::Socket::Kind::Udp, m_socket->GetAddressFamily());
    if (!made)
        return false;
    std::shared_ptr<Platform::Socket> second(std::move(made.Value()));
    (void)second->SetBroadcast(true);
    // The first socket's local address on an ephemeral port; a failure here
    // leaves the second socket unbound (it binds on its first send).
    sockaddr_storage local {};
    uint32_t localLength = sizeof local;
    if (m_socket->GetLocalAddress(reinterpret_cast<sockaddr*>(&local), &localLength)) {
        // Port 0 lets the stack choose the ephemeral port, which GetSecondPort reads back.
        SetAddressPort(local, 0);
        (void)second->BindAddress(reinterpret_cast<const sockaddr*>(&local), localLength);
    }
    m_second = std::move(second);
    // True even when the bind failed.
    return true;
}

bool TDeviceUDPDual::Close()
{
    std::shared_ptr<Platform::Socket> second;
    {
        std::lock_guard lock(m_lock);
        // Taken out under the lock and shut down outside it, as in the base Close.
        second = std::move(m_second);
    }
    if (second) {
        second->ShutdownBoth();
        second->Cancel();
    }
    const bool first = TDeviceUDP::Close();
    // For example, an open first socket with a null second gives false, even though the first
    // socket was closed.
    return second && first;
}

bool TDeviceUDPDual::IsOpen() const
{
    std::lock_guard lock(m_lock);
    // Both pointers are read under one lock, so the answer reflects one consistent pair.
    return m_socket && m_second;
}

uint16_t TDeviceUDPDual::GetSecondPort() const
{
    std::lock_guard lock(m_lock);
    return m_second ? m_second->GetLocalPort() : 0;
}

int32_t TDeviceUDPDual::Receive(uint8_t* buffer, size_t size, TTarget* target)
{
    auto* caller = dynamic_cast<TTargetUDP*>(target);
    std::shared_ptr<Platform::Socket> first;
    std::shared_ptr<Platform::Socket> second;
    {
        std::lock_guard lock(m_lock);
        first = m_socket;
        second = m_second;
    }
    // A target that is not a TTargetUDP cannot take the sender, so the receive is refused.
    if (!first || !caller)
        return -1;
    Platform::Socket* sockets[2] = { first.get(), second.get() };
    // The second socket is waited on only while it exists; a ready index of 0 means the first
    // socket.
    auto ready = Platform::Socket::WaitForAnyReadable(sockets, second ? 2 : 1);
    if (!ready.Ok())
        return -1;
    const bool fromFirst = *ready == 0;
    // The datagram fills a fresh target, not the caller's, so the choice to take the sender can
    // follow a comparison.
    TTargetUDP fresh(nullptr, nullptr);
    const int32_t received
        = ReadDatagram(fromFirst ? first : second, buffer, std::min<size_t>(size, INT32_MAX), &fresh);
    // A received count above 0 leaves out dropped and failed reads. IsSame with a broadcast caller
    // holds for any IPv4 sender, so such answers leave the caller untouched, socket included.
    if (received > 0 && (fromFirst || !fresh.IsSame(*caller)))
        caller->Assign(fresh);
    return received;
}

int32_t TDeviceUDPDual::SendTo(TTarget* target, const uint8_t* data, size_t length)
{
    const auto* udp = dynamic_cast<const TTargetUDP*>(target);
    if (!udp)
        return -1;
    TTargetUDP copy(*udp);
    {
        std::lock_guard lock(m_lock);
        // The copy always sends from the second socket, whatever socket the target last used.
        copy.m_socket = m_second;
    }
    if (!copy.m_socket)
        return -1;
    return SendToCopy(copy, data, length);
}

} // namespace VekAgent
