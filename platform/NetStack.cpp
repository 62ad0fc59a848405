/*
 * Implements the system NetStack over the host's resolver, getifaddrs, /proc/net/route, the
 * routing ioctls and an ICMP datagram socket, and chooses between it and an installed stack.
 * Resolver results pass through ResolverError to become the terminal's socket error numbers.
 * GetAdapters merges interface entries by name, attaches gateways from the kernel's routes, then
 * appends the USB and dial-up adapters. GetBestRoute scans the same routes for the longest
 * matching mask. GetNetStack reads an atomic pointer and falls back to one system stack made on
 * first use.
 */
#include "platform/NetStack.h"

#include "platform/Ras.h"
#include "platform/UsbLink.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace Platform {
namespace {

// Maps a getaddrinfo or getnameinfo code to the socket error number the header lists; any code not
// named here becomes 10022.
int ResolverError(int code)
{
    switch (code) {
    case 0:
        return 0;
    // EAI_NODATA and EAI_ADDRFAMILY are not defined by every C library, so they are added only
    // where they exist.
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
    case EAI_FAIL:
        return 10014;
    case EAI_AGAIN:
        return 11002;
    case EAI_FAMILY:
        return 10047;
    case EAI_SERVICE:
    case EAI_SOCKTYPE:
        return 10109;
    case EAI_MEMORY:
        return 8;
    default:
        return 10022;
    }
}

// One line of /proc/net/route: interface, destination, gateway, flags, mask
// (addresses as the kernel prints them: network order in host-order hex).
struct KernelRoute {
    std::string Interface;
    uint32_t Destination = 0;
    uint32_t Gateway = 0;
    uint32_t Flags = 0;
    uint32_t Mask = 0;
};

// A missing or unreadable file gives an empty list, and a line with fewer than eight fields is
// skipped.
std::vector<KernelRoute> ReadKernelRoutes()
{
    std::vector<KernelRoute> routes;
    std::ifstream file("/proc/net/route");
    std::string line;
    std::getline(file, line); // the column titles
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        KernelRoute route;
        std::string destination, gateway, flags, refCount, use, metric, mask;
        // The reference count, use and metric columns are read only to reach the mask column after
        // them.
        if (!(fields >> route.Interface >> destination >> gateway >> flags >> refCount >> use >> metric
                >> mask))
            continue;
        auto hex = [](const std::string& text) {
            // Parsing the hex back gives the same 32-bit value as the address's s_addr, so results
            // compare directly with network-order addresses.
            return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
        };
        route.Destination = hex(destination);
        route.Gateway = hex(gateway);
        route.Flags = hex(flags);
        route.Mask = hex(mask);
        routes.push_back(route);
    }
    return routes;
}

// A routing ioctl for one host route through the interface of the record.
Status RouteRequest(unsigned long request, const NetRoute& route)
{
    char name[IF_NAMESIZE] = {};
    // An index with no interface is reported as InvalidParameter.
    if (!::if_indextoname(route.InterfaceIndex, name))
        return Error::InvalidParameter;
    rtentry entry {};
    auto setAddress = [](sockaddr& target, uint32_t address) {
        sockaddr_in in {};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = address;
        std::memcpy(&target, &in, sizeof in);
    };
    setAddress(entry.rt_dst, route.Destination);
    setAddress(entry.rt_genmask, route.Mask);
    setAddress(entry.rt_gateway, route.NextHop);
    // RTF_HOST only for a full mask (0xFFFFFFFF reads the same in either byte order); RTF_GATEWAY
    // only when a next hop is given.
    entry.rt_flags = RTF_UP | (route.Mask == 0xFFFFFFFFu ? RTF_HOST : 0) | (route.NextHop ? RTF_GATEWAY : 0);
    // rt_dev points at the local name buffer, which lives until the ioctl returns.
    entry.rt_dev = name;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return ErrorFromErrno(errno);
    const int result = ::ioctl(fd, request, &entry);
    // errno is saved first because close may change it.
    const int error = errno;
    ::close(fd);
    return result == 0 ? Status() : Status(ErrorFromErrno(error));
}

// The internet checksum: big-endian 16-bit words summed, an odd last byte taken as a high byte
// padded with zero, carries folded back and the result inverted. The value is in host order; the
// caller stores it with htons.
uint16_t IcmpChecksum(const uint8_t* bytes, size_t count)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < count; i += 2)
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (count % 2)
        sum += static_cast<uint32_t>(bytes[count - 1] << 8);
    // Example: a sum of 0x1FFFE folds to 0xFFFE + 1 = 0xFFFF, whose complement is 0.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

NetStack& SystemStack()
{
    // Allocated and never deleted, so the stack stays usable however late in the program's end it
    // is asked for.
    static NetStack* stack = new NetStack(); // used until the program ends
    return *stack;
}

// Null selects the system stack; SetNetStack stores the installed one here.
std::atomic<NetStack*> g_stack { nullptr };

} // namespace

int NetStack::GetAddressInfo(const char* host, const char* service, const addrinfo* hints, addrinfo** result)
{
    return ResolverError(::getaddrinfo(host, service, hints, result));
}

void NetStack::FreeAddressList(addrinfo* list)
{
    if (list)
        ::freeaddrinfo(list);
}

int NetStack::GetNameInfo(const sockaddr* address, socklen_t addressLength, char* host, size_t hostSize,
    char* service, size_t serviceSize, int flags)
{
    return ResolverError(::getnameinfo(address, addressLength, host, static_cast<socklen_t>(hostSize),
        service, static_cast<socklen_t>(serviceSize), flags));
}

Result<std::vector<NetAdapter>> NetStack::GetAdapters()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return ErrorFromErrno(errno);
    std::vector<NetAdapter> adapters;
    std::map<std::string, size_t> byName;
    // getifaddrs yields one entry per address and family of each interface; byName maps a name to
    // its adapter's index, so only the first entry of a name creates the adapter.
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name)
            continue;
        auto [found, added] = byName.emplace(entry->ifa_name, adapters.size());
        if (added) {
            NetAdapter adapter;
            adapter.Name = entry->ifa_name;
            // The type comes from the first entry's flags; an interface neither loopback nor
            // point-to-point keeps the Ethernet default.
            if (entry->ifa_flags & IFF_LOOPBACK)
                adapter.Type = kAdapterTypeLoopback;
            else if (entry->ifa_flags & IFF_POINTOPOINT)
                adapter.Type = kAdapterTypePpp;
            adapters.push_back(std::move(adapter));
        }
        // Only IPv4 entries add an address, and each adds exactly one mask (empty when unknown),
        // so Masks[i] belongs to Addresses[i].
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET) {
            sockaddr_in in {};
            std::memcpy(&in, entry->ifa_addr, sizeof in);
            adapters[found->second].Addresses.push_back(FormatDottedAddress(in.sin_addr.s_addr));
            std::string mask;
            if (entry->ifa_netmask && entry->ifa_netmask->sa_family == AF_INET) {
                sockaddr_in netmask {};
                std::memcpy(&netmask, entry->ifa_netmask, sizeof netmask);
                mask = FormatDottedAddress(netmask.sin_addr.s_addr);
            }
            adapters[found->second].Masks.push_back(std::move(mask));
        }
    }
    ::freeifaddrs(list);
    // The gateway of an adapter: its default route's, else any gateway route's.
    for (const KernelRoute& route : ReadKernelRoutes()) {
        const auto found = byName.find(route.Interface);
        // Routes of interfaces that getifaddrs did not list, and routes without a gateway, are
        // ignored.
        if (found == byName.end() || !(route.Flags & RTF_GATEWAY))
            continue;
        NetAdapter& adapter = adapters[found->second];
        // The first gateway route fills an empty gateway and any default route (destination 0)
        // overwrites it, so a default route wins over others.
        if (adapter.Gateway.empty() || route.Destination == 0)
            adapter.Gateway = FormatDottedAddress(route.Gateway);
    }
    // The terminal's USB link, while its network adapter is up.
    for (NetAdapter& adapter : GetUsbAdapters())
        adapters.push_back(std::move(adapter));
    // The simulated dial-up connections that are up.
    for (NetAdapter& adapter : GetRasAdapters())
        adapters.push_back(std::move(adapter));
    return adapters;
}

Result<uint32_t> NetStack::GetAdapterIndex(std::string_view name)
{
    // if_nametoindex answers 0 for an unknown name.
    const unsigned index = ::if_nametoindex(std::string(name).c_str());
    if (index == 0)
        return Error::FileNotFound;
    return static_cast<uint32_t>(index);
}

Status NetStack::CreateRoute(const NetRoute& route)
{
    return RouteRequest(SIOCADDRT, route);
}

Status NetStack::DeleteRoute(const NetRoute& route)
{
    return RouteRequest(SIOCDELRT, route);
}

Result<NetRoute> NetStack::GetBestRoute(uint32_t destination)
{
    const KernelRoute* best = nullptr;
    const std::vector<KernelRoute> routes = ReadKernelRoutes();
    for (const KernelRoute& route : routes) {
        // A route matches when the destination masked by the route's mask equals the route's
        // destination; the default route, mask 0, matches every destination.
        if (!(route.Flags & RTF_UP) || (destination & route.Mask) != route.Destination)
            continue;
        if (!best || ntohl(route.Mask) > ntohl(best->Mask))
            best = &route;
    }
    if (!best)
        return Error::FileNotFound;
    NetRoute route;
    route.Destination = best->Destination;
    route.Mask = best->Mask;
    route.NextHop = best->Gateway;
    // The index is 0 when the interface has vanished since the file was read.
    route.InterfaceIndex = ::if_nametoindex(best->Interface.c_str());
    // A route through a gateway is indirect (4), one on the link direct (3); the other NetRoute
    // fields keep their defaults.
    route.Type = best->Gateway ? 4 : 3;
    return route;
}

EchoOutcome NetStack::SendEcho(uint32_t destination, const std::vector<uint8_t>& payload, uint32_t timeoutMs)
{
    // An ICMP datagram socket needs no privilege where the system allows it
    // (net.ipv4.ping_group_range); the kernel fills in the identifier.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return EchoOutcome::Failed;
    // The request is the ICMP header followed by the payload.
    std::vector<uint8_t> request(sizeof(icmphdr) + payload.size());
    icmphdr header {};
    header.type = ICMP_ECHO;
    // The identifier stays 0 for the kernel to fill; the sequence is always 1 since one request is
    // sent per socket.
    header.un.echo.sequence = htons(1);
    std::memcpy(request.data(), &header, sizeof header);
    std::memcpy(request.data() + sizeof header, payload.data(), payload.size());
    // The header was zeroed, so the checksum is computed with its own field at 0, then stored in
    // network order.
    const uint16_t checksum = htons(IcmpChecksum(request.data(), request.size()));
    std::memcpy(request.data() + offsetof(icmphdr, checksum), &checksum, sizeof checksum);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    EchoOutcome outcome = EchoOutcome::Failed;
    if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0) {
        pollfd wait { fd, POLLIN, 0 };
        // A failed poll (negative) leaves the outcome Failed.
        const int ready = ::poll(&wait, 1, static_cast<int>(timeoutMs));
        if (ready == 0) {
            outcome = EchoOutcome::TimedOut;
        } else if (ready > 0) {
            // The buffer holds the echoed request plus room to spare.
            std::vector<uint8_t> reply(request.size() + 64);
            const ssize_t got = ::recv(fd, reply.data(), reply.size(), 0);
            // On an ICMP datagram socket the received data starts at the ICMP header, so byte 0 is
            // the message type; any other type leaves Failed.
            if (got >= static_cast<ssize_t>(sizeof(icmphdr)) && reply[0] == ICMP_ECHOREPLY)
                outcome = EchoOutcome::Reply;
        }
    }
    ::close(fd);
    return outcome;
}

NetStack& GetNetStack()
{
    NetStack* stack = g_stack.load();
    return stack ? *stack : SystemStack();
}

void SetNetStack(NetStack* stack)
{
    g_stack.store(stack);
}

bool ParseDottedAddress(std::string_view text, uint32_t& address)
{
    if (text.size() > 15)
        return false;
    in_addr parsed {};
    if (::inet_pton(AF_INET, std::string(text).c_str(), &parsed) != 1)
        return false;
    // address is written only on success.
    address = parsed.s_addr;
    return true;
}

std::string FormatDottedAddress(uint32_t address)
{
    // INET_ADDRSTRLEN holds the longest dotted text and its terminator.
    char text[INET_ADDRSTRLEN] = {};
    in_addr in {};
    in.s_addr = address;
    ::inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

} // namespace Platform
