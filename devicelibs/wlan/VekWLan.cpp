// VekWLanSBL: the WLAN status exports over the one TWLanSymbol of the process.
#include "TWLanSymbol.h"

#include "platform/ProcessExit.h"

#include <cstring>
#include <utility>

#define VEK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Owned by the load and unload functions below, nothing else: a static object
// with a destructor of its own would be destroyed a second time at exit.
TWLanSymbol* g_wlan = nullptr;

// Library load and unload stand for process attach and detach. When the
// process exits, the object is left to the end of the process: the libraries
// it calls may be torn down already (platform/ProcessExit.h).
__attribute__((constructor)) void Attach()
{
    Platform::WatchProcessExit();
    g_wlan = new TWLanSymbol();
}

__attribute__((destructor)) void Detach()
{
    if (Platform::IsProcessExiting())
        Platform::LeaveToProcessEnd(std::exchange(g_wlan, nullptr));
    else
        delete std::exchange(g_wlan, nullptr);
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
