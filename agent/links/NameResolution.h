// Host names and addresses for the agent's socket devices and interfaces:
// resolution with the registry's static host table as a fallback, reverse
// look-up, a host route pinned to the adapter that owns a local address,
// ICMP echo, and the conversions between the agent's wide texts and the
// narrow texts of the resolver (the ANSI code page).
//
// Everything goes through the platform's NetStack (platform/NetStack.h), so
// tests replace the system's resolver and routing table with a stand-in.
// Results are the terminal's socket error numbers (0 on success); the route
// and echo functions answer true or false. Free functions, callable from any
// thread.
#pragma once

#include <netdb.h>

#include <cstddef>
#include <cstdint>

namespace VekAgent {

// The registry key under HKEY_LOCAL_MACHINE that holds one subkey per host
// name, with the host's IPv4 address as the 4-byte binary value "ipaddr".
inline constexpr wchar_t kHostTableKey[] = L"Comm\\Tcpip\\hosts\\";

// Resolves host and service (either may be null). When the resolver knows no
// such host (10014), the host table's address for the name is tried. A host
// text above 1025 bytes or service above 32 bytes is refused with 10022. The
// list is released with FreeHostList.
int ResolveHost(const wchar_t* host, const wchar_t* service, const addrinfo* hints, addrinfo** result);
void FreeHostList(addrinfo* list);

// The host and service names of an address into the caller's wide buffers
// (sizes in characters; either buffer may be null). The resolver is given
// half of each size, at most 1025 and 32 bytes.
int ReverseLookup(const sockaddr* address, socklen_t addressLength, wchar_t* host, size_t hostSize,
    wchar_t* service, size_t serviceSize, int flags);

// Adds a route for the single destination host (dotted or a name; a ":port"
// is dropped) through the adapter that holds localAddress: direct on a PPP
// adapter, else indirect through the adapter's gateway.
bool AddHostRoute(const wchar_t* localAddress, const wchar_t* destination);
// Deletes the host route of destination, when the route traffic to it takes
// is exactly that host route.
bool DeleteHostRoute(const wchar_t* destination);
// Sends echo requests of payloadSize bytes until one is answered or attempts
// requests timed out; true when one was answered.
bool PingHost(const wchar_t* host, size_t payloadSize, int attempts, uint32_t timeoutMs);

// Conversions up to and including the terminator; the buffer, or null when
// the text does not fit (or is null).
wchar_t* MultiByteToWide(wchar_t* buffer, size_t sizeChars, const char* text);
char* WideToMultiByte(char* buffer, size_t sizeBytes, const wchar_t* text);

} // namespace VekAgent
