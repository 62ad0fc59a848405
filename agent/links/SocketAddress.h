// Socket addresses of the agent's socket devices and their targets: a
// "host:port" text resolved to the first address the resolver gives, the
// numeric "host:port" form of an address, host comparison without the port,
// and the port of an address read and rewritten. IPv4 and IPv6 layouts.
// Free functions, any thread.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace VekAgent {

// Splits text at its first ':' into host and port ("host" alone: no port).
void SplitHostAndPort(std::wstring_view text, std::wstring& host, std::wstring& port);

// Resolves host and port (port may be empty) for a socket of socketType and
// protocol, any family; the first result goes into address. The length, or
// -1 when nothing was found.
int32_t ResolveAddress(const std::wstring& host, const std::wstring& port, int socketType, int protocol,
    sockaddr_storage& address);

// "host:port" with the numeric host and port; empty when the address cannot
// be shown.
std::wstring FormatAddress(const sockaddr_storage& address, int32_t length);

// Same family and host address (IPv4: 4 bytes, IPv6: 16); ports are not
// compared; other families are never the same.
bool IsSameHost(const sockaddr_storage& a, int32_t aLength, const sockaddr_storage& b, int32_t bLength);

// The port of an IPv4 or IPv6 address in host order (0 for other families).
uint16_t GetAddressPort(const sockaddr_storage& address);
// Writes port into an IPv4 or IPv6 address; other families stay as they are.
void SetAddressPort(sockaddr_storage& address, uint16_t port);

// A port number text ("5001"): its value, or 0 when it is not a number of
// 1..65535.
uint16_t ParsePort(std::wstring_view text);

} // namespace VekAgent
