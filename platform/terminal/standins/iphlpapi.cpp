// Stand-in for the terminal's IP helper library ("iphlpapi.dll"): the network
// adapter list of the profile ([Network] Adapters), records linked inside the
// caller's block.
#include "StandIn.h"
#include "platform/terminal/CoreApi.h"
#include "platform/terminal/TerminalProfile.h"

#include <algorithm>
#include <cstring>

STANDIN_EXPORT uint32_t GetAdaptersInfo(CoreAdapterInfo* list, uint32_t* size)
{
    constexpr uint32_t kNoData = 232;
    constexpr uint32_t kInvalidParameter = 87;
    if (!size)
        return kInvalidParameter;
    auto adapters = Platform::TerminalProfile::Load().NetworkAdapters;
    if (adapters.empty())
        return kNoData;
    uint32_t needed = static_cast<uint32_t>(adapters.size() * sizeof(CoreAdapterInfo));
    if (!list || *size < needed) {
        *size = needed;
        return kErrorBufferOverflow;
    }
    for (size_t i = 0; i < adapters.size(); ++i) {
        CoreAdapterInfo& record = list[i];
        std::memset(&record, 0, sizeof record);
        const auto& [name, description] = adapters[i];
        std::memcpy(record.Name, name.data(), std::min(name.size(), sizeof record.Name - 1));
        std::memcpy(record.Description, description.data(), std::min(description.size(), sizeof record.Description - 1));
        record.Next = i + 1 < adapters.size() ? &list[i + 1] : nullptr;
    }
    return 0;
}
