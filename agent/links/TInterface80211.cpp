/*
 * Takes a found WLAN adapter when none is named and talks to it through NDIS requests. The link
 * check reads the media state and the network name, Disassociate sends a set request, and
 * GetNetworkName sends a query request.
 */
#include "links/TInterface80211.h"

#include "links/WlanAdapters.h"

#include <algorithm>
#include <array>

namespace VekAgent {

namespace {

// The longest adapter name taken from the search.
constexpr size_t kMaxFoundNameChars = 32;

std::wstring FoundAdapterName()
{
    // The array is zero-filled, so the returned text ends at the first character the search left
    // unwritten.
    std::array<wchar_t, kMaxFoundNameChars + 1> found {};
    if (!FindWlanAdapter(found.data(), found.size()))
        return {};
    return found.data();
}

} // namespace

TInterface80211::TInterface80211(std::wstring_view name, std::wstring_view adapterName)
    : TInterfaceNDIS(name, adapterName)
{
    // Without an adapter the interface keeps no name and every request fails.
    if (adapterName.empty())
        SetAdapterName(FoundAdapterName());
}

bool TInterface80211::CheckLink()
{
    if (!IsMediaConnected())
        return false;
    (void)GetNetworkName();
    return true;
}

bool TInterface80211::Disassociate()
{
    Platform::NdisRequest request {};
    request.Oid = Platform::kNdisOidDisassociate;
    return Request(Platform::kNdisSetControlCode, request, sizeof request);
}

std::optional<std::string> TInterface80211::GetNetworkName()
{
    Platform::NdisNetworkNameRequest request {};
    request.Head.Oid = Platform::kNdisOidNetworkName;
    if (!Request(Platform::kNdisQueryControlCode, request.Head, sizeof request))
        return std::nullopt;
    // The length the driver reports is capped at the name buffer, so an oversized length copies
    // only the buffer.
    const size_t length = std::min<size_t>(request.Data.Length, sizeof request.Data.Name);
    return std::string(reinterpret_cast<const char*>(request.Data.Name), length);
}

} // namespace VekAgent
