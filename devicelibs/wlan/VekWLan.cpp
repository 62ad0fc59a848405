// VekWLanSBL: the WLAN status exports over the one TWLanSymbol of the process.
#include "TWLanSymbol.h"

#include <cstring>
#include <memory>

#define VEK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::unique_ptr<TWLanSymbol> g_wlan;

// Library load and unload stand for process attach and detach.
__attribute__((constructor)) void Attach()
{
    g_wlan = std::make_unique<TWLanSymbol>();
}

__attribute__((destructor)) void Detach()
{
    g_wlan.reset();
}

} // namespace

VEK_EXPORT int VEKWLAN_IsAssociated()
{
    return g_wlan ? g_wlan->IsAssociated() : 0;
}

VEK_EXPORT int VEKWLAN_GetAdapterMacAddress(char* buffer)
{
    return g_wlan ? g_wlan->GetAdapterMacAddress(buffer) : 0;
}

VEK_EXPORT int VEKWLAN_GetSignalStrength()
{
    return g_wlan ? g_wlan->GetSignalStrength() : -1;
}

VEK_EXPORT char* GetDllVersion(char* buffer)
{
    static const char kVersion[] = "3.30.00-001 w5 SBL";
    if (buffer)
        std::memcpy(buffer, kVersion, sizeof kVersion);
    return buffer;
}
