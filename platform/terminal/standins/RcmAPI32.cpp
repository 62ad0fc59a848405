// Stand-in for the terminal's remote control module library ("RcmAPI32.dll"):
// unit id, ESN, trigger registration and configuration items from the profile.
#include "StandIn.h"
#include "platform/Text.h"
#include "platform/terminal/SymbolApi.h"
#include "platform/terminal/TerminalProfile.h"

#include <algorithm>
#include <atomic>
#include <cstring>

using Platform::TerminalProfile;

namespace {
constexpr uint32_t kFailed = 1;
std::atomic<uint32_t> g_nextTrigger { 1 };
} // namespace

STANDIN_EXPORT uint32_t RCM_GetUniqueUnitIdEx(RcmUnitIdEx* record)
{
    TerminalProfile profile = TerminalProfile::Load();
    if (!record || record->Head.AllocatedSize < sizeof(RcmUnitIdEx) || profile.UnitId.empty())
        return kFailed;
    size_t count = std::min(profile.UnitId.size(), sizeof record->Id);
    std::memcpy(record->Id, profile.UnitId.data(), count);
    record->Head.UsedSize = static_cast<uint32_t>(8 + count);
    return 0;
}

STANDIN_EXPORT uint32_t RCM_GetUniqueUnitId(uint8_t* id8)
{
    TerminalProfile profile = TerminalProfile::Load();
    if (!id8 || profile.UnitId.size() < 8)
        return kFailed;
    std::memcpy(id8, profile.UnitId.data(), 8);
    return 0;
}

STANDIN_EXPORT uint32_t RCM_GetESN(RcmEsn* record)
{
    TerminalProfile profile = TerminalProfile::Load();
    if (!record || record->Head.AllocatedSize < sizeof(RcmEsn) || profile.Esn.empty())
        return kFailed;
    std::string utf16 = Platform::WideToUtf16Le(Platform::AnsiToWide(profile.Esn));
    std::memset(record->Text, 0, sizeof record->Text);
    std::memcpy(record->Text, utf16.data(), std::min(utf16.size(), sizeof record->Text - 2));
    record->Head.UsedSize = sizeof(RcmEsn);
    return 0;
}

STANDIN_EXPORT uint32_t RCM_RegisterTriggerMessage(uint32_t triggers, uint32_t flags, VendorWindow window,
    uint32_t message, uint32_t* handle)
{
    (void)triggers;
    (void)flags;
    (void)message;
    if (!window || !handle)
        return kFailed;
    *handle = g_nextTrigger++;
    return 0;
}

STANDIN_EXPORT uint32_t RCM_DeregisterTrigger(uint32_t handle)
{
    return handle != 0 ? 0 : kFailed;
}

STANDIN_EXPORT uint32_t RCM_GetConfigurationData(uint32_t item, uint32_t* value)
{
    if (!value || item != 2)
        return kFailed;
    *value = static_cast<uint32_t>(TerminalProfile::Load().ConfigurationItem2);
    return 0;
}
