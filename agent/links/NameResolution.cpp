/*
 * Converts the agent's wide texts to narrow texts of fixed byte limits for the NetStack, and
 * converts the results back. ResolveHost asks the resolver first and, only on kHostNotFound with a
 * host given, retries with the dotted address from the registry host table. DestinationAddress
 * turns a destination text into one IPv4 address for AddHostRoute, DeleteHostRoute and PingHost,
 * with kNoAddress as its failure value.
 */
#include "links/NameResolution.h"

#include "platform/NetStack.h"
#include "platform/Registry.h"
#include "platform/Text.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace VekAgent {
namespace {

constexpr size_t kHostBytes = 1025;
constexpr size_t kServiceBytes = 32;
constexpr size_t kAddressBytes = 16;
constexpr size_t kDestinationBytes = 128;
constexpr size_t kHostKeyChars = 255;
constexpr int kInvalidArgument = 10022;
constexpr int kHostNotFound = 10014;
constexpr uint32_t kNoAddress = 0xFFFFFFFFu;
constexpr uint32_t kRouteDirect = 3;
constexpr uint32_t kRouteIndirect = 4;
constexpr uint32_t kRouteByNetworkManagement = 3;

// A wide text as narrow text of at most limit bytes with its terminator.
std::optional<std::string> Narrow(const wchar_t* text, size_t limit)
{
    std::vector<char> buffer(limit);
    if (!WideToMultiByte(buffer.data(), buffer.size(), text))
        return std::nullopt;
    return std::string(buffer.data());
}

// The host table's address for a name, dotted; null when the key or a binary
// "ipaddr" of at least 4 bytes is missing.
std::optional<std::string> HostTableAddress(const std::string& host)
{
    const std::wstring key = kHostTableKey + Platform::AnsiToWide(host);
    // The length is checked on the whole key in characters (prefix plus name), so a long host name
    // fails before the registry is opened.
    if (key.size() > kHostKeyChars)
        return std::nullopt;
    Platform::Registry registry;
    if (!registry.OpenKey(Platform::RegistryRoot::LocalMachine, key).Ok())
        return std::nullopt;
    auto value = registry.GetValue(Platform::RegistryRoot::LocalMachine, key, L"ipaddr");
    if (!value.Ok() || value->Type != Platform::RegistryType::Binary || value->Bytes.size() < 4)
        return std::nullopt;
    uint32_t address = 0;
    // Only the first 4 bytes are read, so longer values are accepted as well.
    std::memcpy(&address, value->Bytes.data(), 4); // the bytes in wire order
    return Platform::FormatDottedAddress(address);
}

// A destination text as an address: dotted, else the first IPv4 address
// the resolver gives; kNoAddress when there is none. A ":port" is dropped.
uint32_t DestinationAddress(const wchar_t* destination)
{
    std::optional<std::string> text = Narrow(destination, kDestinationBytes);
    if (!text)
        return kNoAddress;
    text->erase(std::min(text->find(':'), text->size()));
    uint32_t address = kNoAddress;
    if (Platform::ParseDottedAddress(*text, address))
        return address;
    // Only IPv4 is asked for. The loop still checks each entry's family and address, and the first
    // entry that passes wins.
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    Platform::NetStack& stack = Platform::GetNetStack();
    if (stack.GetAddressInfo(text->c_str(), nullptr, &hints, &list) == 0) {
        for (addrinfo* entry = list; entry; entry = entry->ai_next) {
            if (entry->ai_family == AF_INET && entry->ai_addr) {
                sockaddr_in in {};
                std::memcpy(&in, entry->ai_addr, sizeof in);
                address = in.sin_addr.s_addr;
                break;
            }
        }
    }
    // Called whether or not the lookup succeeded.
    stack.FreeAddressList(list);
    return address;
}

} // namespace

int ResolveHost(const wchar_t* host, const wchar_t* service, const addrinfo* hints, addrinfo** result)
{
    std::optional<std::string> narrowHost;
    std::optional<std::string> narrowService;
    // A null host or service is passed through as null. A non-null one that does not fit its byte
    // limit gives kInvalidArgument before any lookup.
    if (host && !(narrowHost = Narrow(host, kHostBytes)))
        return kInvalidArgument;
    if (service && !(narrowService = Narrow(service, kServiceBytes)))
        return kInvalidArgument;
    Platform::NetStack& stack = Platform::GetNetStack();
    const char* serviceText = narrowService ? narrowService->c_str() : nullptr;
    const int code
        = stack.GetAddressInfo(narrowHost ? narrowHost->c_str() : nullptr, serviceText, hints, result);
    // Any other result, success included, is returned as is; with a null host there is never a
    // fallback.
    if (code != kHostNotFound || !narrowHost)
        return code;
    std::optional<std::string> address = HostTableAddress(*narrowHost);
    // Without a table entry the caller gets the resolver's kHostNotFound.
    if (!address)
        return code;
    // The retry uses the same service and hints, and its own result, success or error, is what the
    // caller gets.
    return stack.GetAddressInfo(address->c_str(), serviceText, hints, result);
}

void FreeHostList(addrinfo* list)
{
    Platform::GetNetStack().FreeAddressList(list);
}

int ReverseLookup(const sockaddr* address, socklen_t addressLength, wchar_t* host, size_t hostSize,
    wchar_t* service, size_t serviceSize, int flags)
{
    char narrowHost[kHostBytes] = {};
    char narrowService[kServiceBytes] = {};
    // Wide sizes are in characters, and half is given to the resolver as bytes, capped at the
    // local arrays: hostSize 100 gives 50 bytes, hostSize 4000 gives 1025. A null buffer gives 0
    // bytes and a null pointer.
    const size_t hostBytes = host ? std::min(hostSize / 2, kHostBytes) : 0;
    const size_t serviceBytes = service ? std::min(serviceSize / 2, kServiceBytes) : 0;
    const int code = Platform::GetNetStack().GetNameInfo(address, addressLength, host ? narrowHost : nullptr,
        hostBytes, service ? narrowService : nullptr, serviceBytes, flags);
    if (code != 0)
        return code;
    // The conversion back uses the full wide size; a text that still does not fit gives
    // kInvalidArgument even though the lookup succeeded.
    if (host && !MultiByteToWide(host, hostSize, narrowHost))
        return kInvalidArgument;
    if (service && !MultiByteToWide(service, serviceSize, narrowService))
        return kInvalidArgument;
    return 0;
}

bool AddHostRoute(const wchar_t* localAddress, const wchar_t* destination)
{
    std::optional<std::string> local = Narrow(localAddress, kAddressBytes);
    if (!local)
        return false;
    Platform::NetStack& stack = Platform::GetNetStack();
    auto adapters = stack.GetAdapters();
    if (!adapters.Ok())
        return false;
    const Platform::NetAdapter* holder = nullptr;
    // The first adapter that lists the local address, as exactly the same text, carries the route.
    for (const Platform::NetAdapter& adapter : adapters.Value()) {
        if (std::find(adapter.Addresses.begin(), adapter.Addresses.end(), *local)
            != adapter.Addresses.end()) {
            holder = &adapter;
            break;
        }
    }
    if (!holder)
        return false;

    Platform::NetRoute route;
    // An adapter without a name leaves InterfaceIndex at NetRoute's default.
    if (!holder->Name.empty()) {
        auto index = stack.GetAdapterIndex(holder->Name);
        if (!index.Ok())
            return false;
        route.InterfaceIndex = index.Value();
    }
    route.Destination = DestinationAddress(destination);
    // An all-ones mask makes the route match the single destination host only.
    route.Mask = kNoAddress;
    uint32_t gateway = 0;
    // NextHop is set only when the gateway text parses; otherwise it keeps its default.
    if (!holder->Gateway.empty() && Platform::ParseDottedAddress(holder->Gateway, gateway))
        route.NextHop = gateway;
    route.Type = holder->Type == Platform::kAdapterTypePpp ? kRouteDirect : kRouteIndirect;
    route.Protocol = kRouteByNetworkManagement;
    // The destination is resolved before this check, so a destination that resolves to nothing
    // creates no route.
    if (route.Destination == kNoAddress)
        return false;
    return stack.CreateRoute(route).Ok();
}

bool DeleteHostRoute(const wchar_t* destination)
{
    const uint32_t address = DestinationAddress(destination);
    if (address == kNoAddress)
        return false;
    Platform::NetStack& stack = Platform::GetNetStack();
    auto best = stack.GetBestRoute(address);
    // Only a best route for exactly this host with the all-ones mask is deleted, so a network or
    // default route that covers the address is left alone.
    if (!best.Ok() || best->Destination != address || best->Mask != kNoAddress)
        return false;
    return stack.DeleteRoute(best.Value()).Ok();
}

bool PingHost(const wchar_t* host, size_t payloadSize, int attempts, uint32_t timeoutMs)
{
    const uint32_t address = DestinationAddress(host);
    if (address == kNoAddress)
        return false;
    std::vector<uint8_t> payload(payloadSize);
    for (size_t i = 0; i < payloadSize; ++i)
        payload[i] = static_cast<uint8_t>('a' + i % 23); // "a" to "w", repeated
    Platform::NetStack& stack = Platform::GetNetStack();
    // Any outcome other than Reply or Failed moves on to the next attempt. Failed stops at once,
    // and attempts of 0 or less send nothing and return false.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const Platform::EchoOutcome outcome = stack.SendEcho(address, payload, timeoutMs);
        if (outcome == Platform::EchoOutcome::Reply)
            return true;
        if (outcome == Platform::EchoOutcome::Failed)
            return false;
    }
    return false;
}

wchar_t* MultiByteToWide(wchar_t* buffer, size_t sizeChars, const char* text)
{
    if (!buffer || !text)
        return nullptr;
    const std::wstring wide = Platform::AnsiToWide(text);
    // The size needed counts the terminator in characters: "abc" needs sizeChars of at least 4.
    if (wide.size() + 1 > sizeChars)
        return nullptr;
    std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
    return buffer;
}

char* WideToMultiByte(char* buffer, size_t sizeBytes, const wchar_t* text)
{
    if (!buffer || !text)
        return nullptr;
    const std::string narrow = Platform::WideToAnsi(text);
    // The same rule in bytes: the narrow text plus its terminator must fit in sizeBytes.
    if (narrow.size() + 1 > sizeBytes)
        return nullptr;
    std::memcpy(buffer, narrow.c_str(), narrow.size() + 1);
    return buffer;
}

} // namespace VekAgent
