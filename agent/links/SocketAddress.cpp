/*
 * Turns "host:port" text into a socket address and back, and reads, compares or rewrites the host
 * and port of IPv4 and IPv6 addresses held in a sockaddr_storage. Text is split at its first
 * colon, resolved through ResolveHost with only the first result copied out, and shown again in
 * numeric form through ReverseLookup. A length travels with each address, and -1 or 0 marks that
 * there is none. The functions keep no state.
 */
#include "links/SocketAddress.h"

#include "links/NameResolution.h"

#include <netdb.h>

#include <cstring>

namespace VekAgent {

void SplitHostAndPort(std::wstring_view text, std::wstring& host, std::wstring& port)
{
    // Only the first colon splits: "a:b:c" gives host "a" and port "b:c". With no colon, npos
    // makes the host the whole text and the port empty.
    const size_t colon = text.find(L':');
    host.assign(text.substr(0, colon));
    port.assign(colon == std::wstring_view::npos ? std::wstring_view() : text.substr(colon + 1));
}

int32_t ResolveAddress(const std::wstring& host, const std::wstring& port, int socketType, int protocol,
    sockaddr_storage& address)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socketType;
    hints.ai_protocol = protocol;
    addrinfo* found = nullptr;
    // An empty port is passed as null, so the resolver looks up the host alone.
    if (ResolveHost(host.c_str(), port.empty() ? nullptr : port.c_str(), &hints, &found) != 0 || !found)
        return -1;
    int32_t length = -1;
    // A result longer than sockaddr_storage is not copied, and the call returns -1. The list is
    // still freed.
    if (found->ai_addr && found->ai_addrlen > 0 && found->ai_addrlen <= sizeof address) {
        address = {};
        std::memcpy(&address, found->ai_addr, found->ai_addrlen);
        length = static_cast<int32_t>(found->ai_addrlen);
    }
    FreeHostList(found);
    return length;
}

std::wstring FormatAddress(const sockaddr_storage& address, int32_t length)
{
    if (length <= 0)
        return {};
    wchar_t host[NI_MAXHOST] = {};
    wchar_t service[NI_MAXSERV] = {};
    if (ReverseLookup(reinterpret_cast<const sockaddr*>(&address), static_cast<socklen_t>(length), host,
            NI_MAXHOST, service, NI_MAXSERV, NI_NUMERICHOST | NI_NUMERICSERV)
        != 0)
        return {};
    return std::wstring(host) + L":" + service;
}

bool IsSameHost(const sockaddr_storage& a, int32_t aLength, const sockaddr_storage& b, int32_t bLength)
{
    // Addresses of different lengths never match, even when their families are equal.
    if (aLength != bLength || aLength <= 0 || a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr
            == reinterpret_cast<const sockaddr_in&>(b).sin_addr.s_addr;
    if (a.ss_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                   &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr, 16)
            == 0;
    return false;
}

uint16_t GetAddressPort(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

void SetAddressPort(sockaddr_storage& address, uint16_t port)
{
    if (address.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in&>(address).sin_port = htons(port);
    else if (address.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(port);
}

uint16_t ParsePort(std::wstring_view text)
{
    // Texts longer than five digits are refused first, so value stays below 100000 and cannot
    // overflow. "65536" gets through the loop but fails the range check, and "0" also yields 0.
    if (text.empty() || text.size() > 5)
        return 0;
    uint32_t value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return 0;
        value = value * 10 + static_cast<uint32_t>(c - L'0');
    }
    return value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

} // namespace VekAgent
