// Stand-in for the terminal's NDIS user-mode I/O driver ("UIO1:"), answering
// for the simulated WLAN adapter (platform/terminal/WlanAdapter.h): its media
// connect status is the simulator's association, its network name the
// adapter's SSID. A set of the network name associates the adapter with that
// network, a disassociate request drops the association: both change only
// the simulated terminal's state, which veksim shows.
#include "StandIn.h"
#include "platform/NdisUio.h"
#include "platform/Text.h"
#include "platform/terminal/TerminalProfile.h"
#include "platform/terminal/WlanAdapter.h"

#include <algorithm>
#include <cwchar>

namespace {

// Windows-style error codes returned by the exported calls; 0 is success.
constexpr uint32_t kErrorNotFound = 2;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorSharingViolation = 32;
constexpr uint32_t kErrorNotSupported = 50;
constexpr uint32_t kErrorInvalidParameter = 87;
constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kDriverHandle = 0x5549; // the one handle of the driver ("UI")

// Guards only g_open. UioControl holds it just for its handle check, so requests themselves run
// unlocked.
std::mutex g_lock;
bool g_open = false; // guarded by g_lock: opened without sharing

// The adapter the request names, when it is the simulated one.
bool NamesOurAdapter(const Platform::NdisRequest& head, const Platform::WlanAdapterSettings& adapter)
{
    // With no adapter name the request matches nothing, and UioControl answers not found.
    if (head.AdapterName == nullptr)
        return false;
    // Reads at most kMaxNameBytes + 1 wide characters of the caller's name, then compares it to
    // the adapter's name without regard to case.
    const size_t length = wcsnlen(head.AdapterName, Platform::WlanAdapterSettings::kMaxNameBytes + 1);
    return Platform::EqualsNoCase(std::wstring_view(head.AdapterName, length), Platform::Utf8ToWide(adapter.Name));
}

// Answers two OIDs. Each checks that size covers its own record type before casting to it. Any
// other OID, or a record too small for its type, falls through to the last line.
uint32_t Query(Platform::SimulatorControl& control, const Platform::WlanAdapterSettings& adapter, void* record,
    uint32_t size)
{
    auto* head = static_cast<Platform::NdisRequest*>(record);
    if (head->Oid == Platform::kNdisOidMediaConnectStatus && size >= sizeof(Platform::NdisMediaConnectStatusRequest)) {
        // 0 when the simulator reports an association, otherwise 1.
        static_cast<Platform::NdisMediaConnectStatusRequest*>(record)->Status = control.IsWlanAssociated() ? 0 : 1;
        return 0;
    }
    if (head->Oid == Platform::kNdisOidNetworkName && size >= sizeof(Platform::NdisNetworkNameRequest)) {
        auto& name = static_cast<Platform::NdisNetworkNameRequest*>(record)->Data;
        // When not associated, an empty SSID is reported. The record is cleared and its length is
        // clamped to the Name field, so the bytes past the SSID are zero.
        const std::string ssid = control.IsWlanAssociated() ? adapter.Ssid : std::string();
        name = {};
        name.Length = static_cast<uint32_t>(std::min(ssid.size(), sizeof name.Name));
        std::copy_n(ssid.data(), name.Length, name.Name);
        return 0;
    }
    // A record smaller than the header plus a 32-bit value gives invalid parameter; anything
    // larger but unrecognised gives not supported.
    return size < sizeof(Platform::NdisRequest) + sizeof(uint32_t) ? kErrorInvalidParameter : kErrorNotSupported;
}

// Takes the adapter settings by value so the SSID can be changed in this copy before it is saved.
// A disassociate needs nothing past the header, which UioControl has already checked.
uint32_t Set(Platform::SimulatorControl& control, Platform::WlanAdapterSettings adapter, void* record, uint32_t size)
{
    auto* head = static_cast<Platform::NdisRequest*>(record);
    if (head->Oid == Platform::kNdisOidDisassociate) {
        control.SetWlanAssociated(false);
        return 0;
    }
    if (head->Oid == Platform::kNdisOidNetworkName && size >= sizeof(Platform::NdisNetworkNameRequest)) {
        const auto& name = static_cast<Platform::NdisNetworkNameRequest*>(record)->Data;
        // A length past the Name field is rejected before any byte is read.
        if (name.Length > sizeof name.Name)
            return kErrorInvalidParameter;
        adapter.Ssid.assign(reinterpret_cast<const char*>(name.Name), name.Length);
        // Saving comes first and the association is set only on success, so a failed save leaves
        // the association unchanged.
        if (!Platform::SaveWlanAdapter(adapter).Ok())
            return kErrorGenFailure;
        control.SetWlanAssociated(true);
        return 0;
    }
    return kErrorNotSupported;
}

} // namespace

// The driver opens exclusively: while it is open, any further open gives a sharing violation until
// UioClose.
STANDIN_EXPORT uint32_t UioOpen(uint32_t* handle)
{
    if (handle == nullptr)
        return kErrorInvalidParameter;
    std::lock_guard guard(g_lock);
    if (g_open)
        return kErrorSharingViolation;
    g_open = true;
    *handle = kDriverHandle;
    return 0;
}

STANDIN_EXPORT uint32_t UioClose(uint32_t handle)
{
    std::lock_guard guard(g_lock);
    // A wrong handle, or a close without an open (including a second close), gives invalid handle.
    if (handle != kDriverHandle || !g_open)
        return kErrorInvalidHandle;
    g_open = false;
    return 0;
}

STANDIN_EXPORT uint32_t UioControl(uint32_t handle, uint32_t code, void* record, uint32_t size)
{
    {
        // The lock is scoped to this check alone.
        std::lock_guard guard(g_lock);
        if (handle != kDriverHandle || !g_open)
            return kErrorInvalidHandle;
    }
    // The header must fit before its Oid and AdapterName are read.
    if (record == nullptr || size < sizeof(Platform::NdisRequest))
        return kErrorInvalidParameter;
    const Platform::WlanAdapterSettings adapter = Platform::LoadWlanAdapter();
    auto control = StandIn::Simulator();
    // Not found when there is no simulator, the profile has no WLAN radio, or the request names
    // another adapter.
    if (!control || !Platform::TerminalProfile::Load().WlanPresent
        || !NamesOurAdapter(*static_cast<const Platform::NdisRequest*>(record), adapter))
        return kErrorNotFound;
    if (code == Platform::kNdisQueryControlCode)
        return Query(*control, adapter, record, size);
    if (code == Platform::kNdisSetControlCode)
        return Set(*control, adapter, record, size);
    // Control codes other than query and set give invalid parameter.
    return kErrorInvalidParameter;
}
