// Stand-in for the terminal's IP helper library ("iphlpapi.dll"): the network
// adapter list of the profile ([Network] Adapters) and, when the profile gives
// the terminal a WLAN radio, its adapter (platform/terminal/WlanAdapter.h),
// records linked inside the caller's block; the interface table of the same
// adapters.
#include "StandIn.h"
#include "platform/terminal/CoreApi.h"
#include "platform/Text.h"
#include "platform/terminal/TerminalProfile.h"
#include "platform/terminal/WlanAdapter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// One entry of the adapter list; Type stays Ethernet unless the entry is the WLAN adapter, which
// takes its interface type from the WLAN settings.
struct Adapter {
    std::string Name;
    std::string Description;
    uint32_t Type = Platform::kInterfaceTypeEthernet;
};

// Builds the list again from the profile on every call: the profile's adapters first, in the order
// the profile iterates them, then the WLAN adapter last when the profile has one. Both exported
// calls use it, so their lists have the same order.
std::vector<Adapter> Adapters()
{
    const auto profile = Platform::TerminalProfile::Load();
    std::vector<Adapter> adapters;
    for (const auto& [name, description] : profile.NetworkAdapters)
        adapters.push_back(Adapter { name, description, Platform::kInterfaceTypeEthernet });
    if (profile.WlanPresent) {
        const Platform::WlanAdapterSettings wlan = Platform::LoadWlanAdapter();
        adapters.push_back(Adapter { wlan.Name, "Wireless LAN adapter", wlan.InterfaceType });
    }
    return adapters;
}

} // namespace

// Size is in bytes. A null size gives 87, no adapters gives 232, and a null or too-small list
// gives the overflow code with *size set to what is needed. Nothing is written in any of these
// cases.
STANDIN_EXPORT uint32_t GetAdaptersInfo(CoreAdapterInfo* list, uint32_t* size)
{
    constexpr uint32_t kNoData = 232;
    constexpr uint32_t kInvalidParameter = 87;
    if (!size)
        return kInvalidParameter;
    const auto adapters = Adapters();
    if (adapters.empty())
        return kNoData;
    // One record per adapter, with no header; for example, three adapters need 3 *
    // sizeof(CoreAdapterInfo).
    uint32_t needed = static_cast<uint32_t>(adapters.size() * sizeof(CoreAdapterInfo));
    if (!list || *size < needed) {
        *size = needed;
        return kErrorBufferOverflow;
    }
    for (size_t i = 0; i < adapters.size(); ++i) {
        CoreAdapterInfo& record = list[i];
        // Zeroing first leaves every unfilled field empty. Because each copy stops one byte short
        // of its field, both strings always end in a zero, even when the text is cut.
        std::memset(&record, 0, sizeof record);
        const std::string& name = adapters[i].Name;
        const std::string& description = adapters[i].Description;
        std::memcpy(record.Name, name.data(), std::min(name.size(), sizeof record.Name - 1));
        std::memcpy(record.Description, description.data(), std::min(description.size(), sizeof record.Description - 1));
        // Records are linked in order inside the caller's block; the last one points to null.
        record.Next = i + 1 < adapters.size() ? &list[i + 1] : nullptr;
    }
    return 0;
}

STANDIN_EXPORT uint32_t GetIfTable(CoreIfTable* table, uint32_t* size, int32_t /*order*/)
{
    constexpr uint32_t kInvalidParameter = 87;
    if (!size)
        return kInvalidParameter;
    const auto adapters = Adapters();
    // Room for one row is asked even when there are no adapters; in that case NumEntries is
    // written as 0 and no row is filled.
    const size_t rowCount = std::max<size_t>(adapters.size(), 1);
    // Header up to the row array plus the rows; for example, two adapters need offsetof(CoreIfRow
    // array) + 2 * sizeof(CoreIfRow).
    const auto needed = static_cast<uint32_t>(offsetof(CoreIfTable, Table) + rowCount * sizeof(CoreIfRow));
    if (!table || *size < needed) {
        *size = needed;
        return kErrorInsufficientBuffer;
    }
    table->NumEntries = static_cast<uint32_t>(adapters.size());
    CoreIfRow* rows = table->Table; // as many as the caller made room for
    for (size_t i = 0; i < adapters.size(); ++i) {
        CoreIfRow& row = rows[i];
        std::memset(&row, 0, sizeof row);
        // The UTF-8 name is widened, then cut one element short of the field, so the zeroed last
        // element ends it.
        const std::wstring name = Platform::Utf8ToWide(adapters[i].Name);
        name.copy(row.Name, std::min(name.size(), std::size(row.Name) - 1));
        // Indexes count from 1 in list order, so the WLAN adapter, when present, has the highest
        // index.
        row.Index = static_cast<uint32_t>(i + 1);
        row.Type = adapters[i].Type;
    }
    return 0;
}
