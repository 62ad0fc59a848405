/*
 * Shared socket work of the network devices: address texts parsed and resolved to IPv4, datagram
 * sockets bound, sent on and drained, peers learned from senders, and a host route added through
 * the adapter of a chosen local address and removed later. The socket lock guards the subclasses'
 * socket slots: SetSocket swaps a slot under it, and Interrupt and CancelWaits cancel under it, so
 * a socket set while an interrupt runs is cancelled by one side or the other. Socket errors become
 * exceptions through ThrowSocketError.
 */
#include "comms/TDeviceNet.h"

#include "foundation/TException.h"
#include "platform/Text.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

namespace {

std::string Narrow(std::wstring_view text, size_t most)
{
    // Cut before the conversion, and again after it because one wide character may become several
    // bytes.
    std::string out = Platform::WideToAnsi(text.substr(0, most));
    return out.substr(0, most);
}

} // namespace

TDeviceNet::~TDeviceNet()
{
    // Only an active device is deactivated; the qualified call runs this class's Deactivate.
    if (IsActive())
        TDeviceNet::Deactivate();
}

void TDeviceNet::Interrupt()
{
    TDevice::Interrupt();
    // The flag is set before the lock is taken, and SetSocket checks it under the same lock, so a
    // socket stored during the interrupt is cancelled either here or by SetSocket.
    std::lock_guard lock(m_socketLock);
    CancelSockets();
}

void TDeviceNet::CancelWaits()
{
    std::lock_guard lock(m_socketLock);
    CancelSockets();
}

void TDeviceNet::SetSocket(std::unique_ptr<Platform::Socket>& slot, std::unique_ptr<Platform::Socket> socket)
{
    // The replaced socket is moved into gone and freed as the call returns, after the lock is
    // released, so its destruction never runs under the lock.
    std::unique_ptr<Platform::Socket> gone;
    {
        std::lock_guard lock(m_socketLock);
        if (socket && IsInterrupted())
            socket->Cancel();
        gone = std::exchange(slot, std::move(socket));
    }
}

uint32_t TDeviceNet::MapError(uint32_t systemError) const
{
    return KindOfSocketError(systemError);
}

// Static; this class's MapError forwards to it.
uint32_t TDeviceNet::KindOfSocketError(uint32_t systemError)
{
    switch (systemError) {
    case 10048:
        return 0; // address in use: the device is busy
    case 10038:
    case 10053:
    case 10054:
    case 10057:
        return 1; // the connection went away
    case 10047:
    case 10049:
    case 10050:
    case 10060:
    case 10061:
    case 10065:
    case 11001:
        return 2; // unreachable
    default:
        return 6;
    }
}

TDeviceNet::Address TDeviceNet::ParseAddress(std::wstring_view text, uint16_t defaultPort)
{
    const std::string narrow = Narrow(text, 80);
    Address address;
    const size_t colon = narrow.find(':');
    // No colon, or a colon with nothing after it: the text before any colon is the host and
    // defaultPort the port. Example: "host" and "host:" both give host "host".
    if (colon == std::string::npos || colon + 1 >= narrow.size()) {
        address.Host = narrow.substr(0, colon);
        address.Port = defaultPort;
        return address;
    }
    address.Host = narrow.substr(0, colon);
    uint32_t port = 0;
    const char* digits = narrow.data() + colon + 1;
    (void)std::from_chars(digits, narrow.data() + narrow.size(), port);
    address.Port = static_cast<uint16_t>(port);
    return address;
}

std::optional<uint32_t> TDeviceNet::Resolve(std::string_view host)
{
    uint32_t address = 0;
    // A dotted address is taken as it is, without a lookup.
    if (Platform::ParseDottedAddress(host, address))
        return address;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    Platform::NetStack& stack = Platform::GetNetStack();
    const std::string name(host);
    if (stack.GetAddressInfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr)
        return std::nullopt;
    std::optional<uint32_t> found;
    for (addrinfo* entry = list; entry != nullptr && !found; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET)
            found = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
    }
    // The list is freed also when it held no IPv4 entry, and nullopt comes back then.
    stack.FreeAddressList(list);
    return found;
}

std::string TDeviceNet::GetLocalAddress()
{
    char name[129] = {};
    // Failures throw kind 6 with errno or the lookup's code and no source name.
    if (::gethostname(name, sizeof name - 1) != 0)
        throw TXCeptNetwork(6, static_cast<uint32_t>(errno), nullptr, 0);
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    Platform::NetStack& stack = Platform::GetNetStack();
    const int failed = stack.GetAddressInfo(name, nullptr, &hints, &list);
    if (failed != 0)
        throw TXCeptNetwork(6, static_cast<uint32_t>(failed), nullptr, 0);
    std::string joined;
    for (addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET)
            continue;
        const std::string dotted = Platform::FormatDottedAddress(
            reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
        if (joined.find(dotted) != std::string::npos)
            continue; // one entry per address, whatever the socket types
        if (!joined.empty())
            joined += ';';
        joined += dotted;
    }
    stack.FreeAddressList(list);
    // Empty when the host name has no IPv4 entry.
    return joined;
}

bool TDeviceNet::AddHostRoute(std::wstring_view localAddress, std::wstring_view hostText)
{
    const std::string local = Narrow(localAddress, 16);
    std::string host = Narrow(hostText, 128);
    // Any ":port" is cut off the host text before it is resolved.
    host = host.substr(0, host.find(':'));
    Platform::NetStack& stack = Platform::GetNetStack();
    auto adapters = stack.GetAdapters();
    if (!adapters)
        return false;
    const Platform::NetAdapter* owner = nullptr;
    for (const Platform::NetAdapter& adapter : *adapters) {
        for (const std::string& address : adapter.Addresses) {
            // The first adapter holding the local address is the owner; later matches are skipped.
            if (address == local && owner == nullptr)
                owner = &adapter;
        }
    }
    if (owner == nullptr)
        return false;
    uint32_t index = 0;
    // An adapter without a name keeps interface index 0.
    if (!owner->Name.empty()) {
        auto found = stack.GetAdapterIndex(owner->Name);
        if (!found)
            return false;
        index = *found;
    }
    const std::optional<uint32_t> destination = Resolve(host);
    if (!destination)
        return false;
    Platform::NetRoute route;
    route.Destination = *destination;
    route.Mask = 0xFFFFFFFF;
    uint32_t gateway = 0;
    // A gateway text that does not parse counts as no gateway, 0.
    if (!owner->Gateway.empty() && !Platform::ParseDottedAddress(owner->Gateway, gateway))
        gateway = 0;
    route.NextHop = gateway;
    route.InterfaceIndex = index;
    route.Type = owner->Type == Platform::kAdapterTypePpp ? 3 : 4;
    route.Protocol = 3;
    if (!stack.CreateRoute(route))
        return false;
    // Only the last route made is remembered, and RemoveHostRoute takes this one.
    m_route = route;
    return true;
}

bool TDeviceNet::RemoveHostRoute()
{
    if (!m_route)
        return false;
    const Platform::NetRoute added = *m_route;
    // Forgotten before the check, so a route that cannot be removed now is not tried again.
    m_route.reset();
    Platform::NetStack& stack = Platform::GetNetStack();
    auto best = stack.GetBestRoute(added.Destination);
    // Only while the route in use is still the host route we made.
    if (!best || best->Destination != added.Destination || best->Mask != 0xFFFFFFFF
        || best->InterfaceIndex != added.InterfaceIndex)
        return false;
    return static_cast<bool>(stack.DeleteRoute(*best));
}

void TDeviceNet::RouteThrough(const std::wstring_view* option, std::wstring_view address)
{
    // A route is added only when the option text is non-empty; its failure is ignored.
    if (option != nullptr && !option->empty())
        (void)AddHostRoute(*option, address);
}

void TDeviceNet::ThrowSocketError(Platform::Error error, int32_t line) const
{
    ThrowSystemError(static_cast<uint32_t>(error), line);
}

bool TDeviceNet::IsNothingPending(Platform::Error error)
{
    // The Platform error is read as a socket error number.
    const auto socketError = static_cast<Platform::SocketError>(static_cast<uint32_t>(error));
    return socketError == Platform::SocketError::TimedOut || socketError == Platform::SocketError::WouldBlock
        || socketError == Platform::SocketError::MessageSize;
}

sockaddr_in TDeviceNet::ResolveHost(const Address& parsed, uint16_t port, const char* emptyHost) const
{
    const std::string host
        = parsed.Host.empty() && emptyHost != nullptr ? std::string(emptyHost) : parsed.Host;
    const std::optional<uint32_t> resolved = Resolve(host);
    // An unresolved host throws 11001, which KindOfSocketError counts as unreachable (kind 2).
    if (!resolved)
        ThrowSystemError(11001, __LINE__);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = *resolved;
    address.sin_port = htons(port);
    return address;
}

uint16_t TDeviceNet::ParseDatagramAddress(std::wstring_view address, uint32_t subNetId, const char* emptyHost,
    uint16_t& configuredPort, sockaddr_in& host) const
{
    const Address parsed = ParseAddress(address, 5000);
    configuredPort = parsed.Port;
    // The working port is the configured port plus subNetId, wrapping within 16 bits. Example:
    // "host" with subNetId 2 gives configured port 5000 and working port 5002.
    const auto working = static_cast<uint16_t>(parsed.Port + subNetId);
    host = ResolveHost(parsed, working, emptyHost);
    return working;
}

std::unique_ptr<Platform::Socket> TDeviceNet::BindDatagramSocket(uint16_t port, PortUse use) const
{
    auto socket = Platform::Socket::Create(Platform::Socket::Kind::Udp);
    if (!socket)
        ThrowSocketError(socket.GetError(), __LINE__);
    // Reuse of the address has to be set before Bind to take effect.
    if (use == PortUse::SharedBroadcast) {
        if (Platform::Status reuse = (*socket)->SetReuseAddress(true); !reuse)
            ThrowSocketError(reuse.GetError(), __LINE__);
        if (Platform::Status broadcast = (*socket)->SetBroadcast(true); !broadcast)
            ThrowSocketError(broadcast.GetError(), __LINE__);
    }
    if (Platform::Status bound = (*socket)->Bind("", port); !bound)
        ThrowSocketError(bound.GetError(), __LINE__);
    return std::move(socket.Value());
}

void TDeviceNet::SendDatagrams(
    Platform::Socket* socket, const uint8_t* data, uint32_t length, const sockaddr_in& to)
{
    if (socket == nullptr)
        ThrowSystemError(static_cast<uint32_t>(Platform::SocketError::NotConnected), __LINE__);
    // Sends repeat until every byte is taken; a partial send moves data on by what went.
    while (length > 0) {
        auto sent = socket->SendToAddress(data, length, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (!sent)
            ThrowSocketError(sent.GetError(), __LINE__);
        data += *sent;
        length -= static_cast<uint32_t>(*sent);
    }
    // Activity is signalled here directly, since this send does not pass through TDevice::Write.
    SignalSystemActivity();
}

void TDeviceNet::DrainDatagrams(Platform::Socket* socket) const
{
    if (socket == nullptr)
        return;
    std::array<uint8_t, 4096> scratch {};
    for (;;) {
        sockaddr_in from {};
        uint32_t fromLength = sizeof from;
        auto received = socket->ReceiveFromAddress(
            scratch.data(), scratch.size(), reinterpret_cast<sockaddr*>(&from), &fromLength, 0);
        if (!received) {
            // Timed out, would-block and message-size count as nothing pending and end the drain
            // quietly; each datagram received before is thrown away.
            if (IsNothingPending(received.GetError()))
                return;
            ThrowSocketError(received.GetError(), __LINE__);
        }
    }
}

void TDeviceNet::LearnPeer(const sockaddr_in& from, const sockaddr_in& host, uint16_t configuredPort)
{
    // Datagrams from the host itself leave the peer address as it was.
    if (from.sin_addr.s_addr == host.sin_addr.s_addr)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "%s:%d", Platform::FormatDottedAddress(from.sin_addr.s_addr).c_str(),
        static_cast<int>(configuredPort));
    SetPeerAddress(Platform::AnsiToWide(text));
}
