// Stand-in for the terminal's Wireless Zero Config service library
// ("wzcsapi.dll"): the simulated WLAN adapter (platform/terminal/WlanAdapter.h)
// is its one wireless interface; a query reports its association, signal
// quality and network name; a set with kWzcFlagSsid associates it with the
// given network. Only the simulated terminal's state changes.
#include "StandIn.h"
#include "platform/Text.h"
#include "platform/terminal/TerminalProfile.h"
#include "platform/terminal/WlanAdapter.h"
#include "platform/terminal/WzcApi.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace {

// Windows-style error codes returned by the exported calls; 0 is success.
constexpr uint32_t kErrorNotFound = 2;
constexpr uint32_t kErrorNotEnoughMemory = 8;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorGenFailure = 31;

// A malloc'ed copy the caller frees.
wchar_t* Copy(const std::wstring& text)
{
    auto* copy = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy) {
        text.copy(copy, text.size());
        copy[text.size()] = L'\0';
    }
    return copy;
}

// The interface's Guid field carries the adapter's name. At most kMaxNameBytes + 1 characters are
// read, and case is ignored.
bool IsOurInterface(const wchar_t* guid, const Platform::WlanAdapterSettings& adapter)
{
    if (guid == nullptr)
        return false;
    const size_t length = wcsnlen(guid, Platform::WlanAdapterSettings::kMaxNameBytes + 1);
    return Platform::EqualsNoCase(std::wstring_view(guid, length), Platform::Utf8ToWide(adapter.Name));
}

} // namespace

// The table is cleared first, so every return except a success with a WLAN radio leaves Count 0
// and Keys null. On success the caller owns the key array and both of its strings, all allocated
// with calloc or malloc.
STANDIN_EXPORT uint32_t WZCEnumInterfaces(const wchar_t* /*server*/, WzcInterfaceKeyTable* table)
{
    if (table == nullptr)
        return kErrorInvalidParameter;
    *table = {};
    if (!Platform::TerminalProfile::Load().WlanPresent)
        return 0; // no wireless interface: an empty list
    const Platform::WlanAdapterSettings adapter = Platform::LoadWlanAdapter();
    // calloc zeroes the key, so any field not set below stays null.
    auto* keys = static_cast<WzcInterfaceKey*>(std::calloc(1, sizeof(WzcInterfaceKey)));
    if (keys == nullptr)
        return kErrorNotEnoughMemory;
    keys[0].Guid = Copy(Platform::Utf8ToWide(adapter.Name));
    keys[0].Description = Copy(L"Wireless LAN adapter");
    // If either copy failed, all three blocks are freed and the table stays empty. Freeing a null
    // pointer does nothing.
    if (keys[0].Guid == nullptr || keys[0].Description == nullptr) {
        std::free(keys[0].Guid);
        std::free(keys[0].Description);
        std::free(keys);
        return kErrorNotEnoughMemory;
    }
    table->Count = 1;
    table->Keys = keys;
    return 0;
}

// The input flags are echoed unchanged. Description is a new malloc'ed copy on each successful
// call, which the caller frees.
STANDIN_EXPORT uint32_t WZCQueryInterface(
    const wchar_t* /*server*/, uint32_t inFlags, WzcInterfaceEntry* entry, uint32_t* outFlags)
{
    if (entry == nullptr)
        return kErrorInvalidParameter;
    const Platform::WlanAdapterSettings adapter = Platform::LoadWlanAdapter();
    auto control = StandIn::Simulator();
    if (!control || !Platform::TerminalProfile::Load().WlanPresent || !IsOurInterface(entry->Guid, adapter))
        return kErrorNotFound;
    const bool associated = control->IsWlanAssociated();
    entry->Description = Copy(L"Wireless LAN adapter");
    if (entry->Description == nullptr)
        return kErrorNotEnoughMemory;
    // 0 when associated, 1 when not, the same meaning as the NDIS media connect status.
    entry->MediaState = associated ? 0 : 1;
    entry->Quality = static_cast<uint32_t>(control->GetWlanQuality());
    // When not associated, an empty SSID is reported. The whole SSID field is zeroed and the
    // length is clamped to it before copying.
    const std::string ssid = associated ? adapter.Ssid : std::string();
    entry->SsidLength = static_cast<uint32_t>(std::min(ssid.size(), sizeof entry->Ssid));
    std::fill(std::begin(entry->Ssid), std::end(entry->Ssid), uint8_t { 0 });
    std::copy_n(ssid.data(), entry->SsidLength, entry->Ssid);
    if (outFlags)
        *outFlags = inFlags;
    return 0;
}

STANDIN_EXPORT uint32_t WZCSetInterface(
    const wchar_t* /*server*/, uint32_t inFlags, WzcInterfaceEntry* entry, uint32_t* outFlags)
{
    // SsidLength is checked before anything uses it, so no copy reads past the Ssid field.
    if (entry == nullptr || entry->SsidLength > sizeof entry->Ssid)
        return kErrorInvalidParameter;
    Platform::WlanAdapterSettings adapter = Platform::LoadWlanAdapter();
    auto control = StandIn::Simulator();
    if (!control || !Platform::TerminalProfile::Load().WlanPresent || !IsOurInterface(entry->Guid, adapter))
        return kErrorNotFound;
    // Only the SSID flag has an effect. Other flags are accepted but ignored, and outFlags reports
    // only whether the SSID bit was acted on.
    if (inFlags & kWzcFlagSsid) {
        adapter.Ssid.assign(reinterpret_cast<const char*>(entry->Ssid), entry->SsidLength);
        // Saving comes first, so a failed save neither changes the SSID nor associates.
        if (!Platform::SaveWlanAdapter(adapter).Ok())
            return kErrorGenFailure;
        control->SetWlanAssociated(true);
    }
    if (outFlags)
        *outFlags = inFlags & kWzcFlagSsid;
    return 0;
}
