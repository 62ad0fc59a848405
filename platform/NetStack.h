// The terminal's IP stack as the agent's links see it: the name resolver, the
// adapters with their addresses, the routing table and ICMP echo.
//
// Every call goes through one replaceable NetStack object, the system's by
// default (over getaddrinfo, getifaddrs and the USB link's adapter,
// platform/UsbLink.h, /proc/net/route, the routing
// ioctls and an ICMP datagram socket). Tests install a recording stand-in
// with SetNetStack, so the callers' logic is checked without the privileges
// that changing routes needs; a real route change fails with AccessDenied
// (5) where the process may not change routes.
//
// Addresses are IPv4 in network byte order. Adapter types keep the terminal's
// numbers: 6 Ethernet, 23 PPP (point-to-point links), 24 loopback.
//
// Thread-safe as far as the system's calls are; SetNetStack is for tests
// and is called while nothing else uses the stack.
#pragma once

#include "platform/Result.h"

#include <netdb.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

inline constexpr uint32_t kAdapterTypeEthernet = 6;
inline constexpr uint32_t kAdapterTypePpp = 23;
inline constexpr uint32_t kAdapterTypeLoopback = 24;

struct NetAdapter {
    std::string Name; // the adapter's (interface's) name
    uint32_t Type = kAdapterTypeEthernet;
    std::vector<std::string> Addresses; // its IPv4 addresses, dotted
    std::string Gateway; // dotted; empty when it has none
    std::vector<std::string> Masks; // the mask of each address, dotted ("" when unknown)
};

// A route of the routing table (the terminal's forward-entry record).
struct NetRoute {
    uint32_t Destination = 0; // network byte order
    uint32_t Mask = 0; // network byte order
    uint32_t Policy = 0;
    uint32_t NextHop = 0; // network byte order; 0: on the link
    uint32_t InterfaceIndex = 0;
    uint32_t Type = 0; // 3 direct, 4 indirect
    uint32_t Protocol = 0; // 3: set by network management
    uint32_t Age = 0;
    uint32_t NextHopSystem = 0;
    int32_t Metrics[5] = { -1, -1, -1, -1, -1 };
};

// The outcome of one ICMP echo request.
enum class EchoOutcome {
    Reply, // an echo reply came back
    TimedOut, // none within the time-out (the terminal's 11010)
    Failed, // the request could not be sent or the reply was an error
};

class NetStack {
public:
    virtual ~NetStack() = default;

    // getaddrinfo with its result codes as the terminal's socket error
    // numbers: 0, 10014 (no such host or no address for it), 11002 (try
    // again), 10047 (family), 10109 (service), 8 (memory), 10022 (flags or
    // anything else). A list is released with FreeAddressList.
    [[nodiscard]] virtual int GetAddressInfo(
        const char* host, const char* service, const addrinfo* hints, addrinfo** result);
    virtual void FreeAddressList(addrinfo* list);
    // getnameinfo, with the same error numbers.
    [[nodiscard]] virtual int GetNameInfo(const sockaddr* address, socklen_t addressLength, char* host,
        size_t hostSize, char* service, size_t serviceSize, int flags);

    [[nodiscard]] virtual Result<std::vector<NetAdapter>> GetAdapters();
    [[nodiscard]] virtual Result<uint32_t> GetAdapterIndex(std::string_view name);
    [[nodiscard]] virtual Status CreateRoute(const NetRoute& route);
    // The route that traffic to destination takes (longest prefix).
    [[nodiscard]] virtual Result<NetRoute> GetBestRoute(uint32_t destination);
    [[nodiscard]] virtual Status DeleteRoute(const NetRoute& route);
    // Sends one echo request with payload and waits up to timeoutMs.
    [[nodiscard]] virtual EchoOutcome SendEcho(
        uint32_t destination, const std::vector<uint8_t>& payload, uint32_t timeoutMs);
};

// The stack in use.
[[nodiscard]] NetStack& GetNetStack();
// Replaces the stack (null: the system's again). The caller keeps ownership.
void SetNetStack(NetStack* stack);

// A dotted IPv4 text as an address in network byte order.
[[nodiscard]] bool ParseDottedAddress(std::string_view text, uint32_t& address);
[[nodiscard]] std::string FormatDottedAddress(uint32_t address);

} // namespace Platform
