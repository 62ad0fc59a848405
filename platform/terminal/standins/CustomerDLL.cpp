// Stand-in for the Bluetooth stack's customer library ("CustomerDLL.dll"):
// the three calls through which the runtime reads the local radio's address.
//
// The simulated terminal's Bluetooth radio sits on the WLAN module, so its
// address is the profile's WLAN MAC with the last byte one higher. The stack
// must be initialised (BTPInitAPI) before the radio answers; it counts its
// users.
#include "StandIn.h"

#include "platform/terminal/TerminalProfile.h"

#include <cstdint>
#include <mutex>

namespace {
constexpr int32_t kSucceeded = 1;
constexpr int32_t kFailed = 0;
constexpr size_t kAddressBytes = 6;
std::mutex g_lock;
int g_users = 0; // guarded by g_lock
} // namespace

STANDIN_EXPORT int32_t BTPInitAPI()
{
    std::lock_guard guard(g_lock);
    ++g_users;
    return kSucceeded;
}

STANDIN_EXPORT int32_t BTPCloseAPI()
{
    std::lock_guard guard(g_lock);
    if (g_users == 0)
        return kFailed;
    --g_users;
    return kSucceeded;
}

// The address in the stack's order: the last byte of the printed form first.
STANDIN_EXPORT int32_t BTPFindLocalDevice(uint8_t* address)
{
    {
        std::lock_guard guard(g_lock);
        if (address == nullptr || g_users == 0)
            return kFailed;
    }
    const Platform::TerminalProfile profile = Platform::TerminalProfile::Load();
    uint8_t printed[kAddressBytes] = {};
    if (profile.WlanMac.size() == kAddressBytes) {
        for (size_t i = 0; i < kAddressBytes; ++i)
            printed[i] = profile.WlanMac[i];
    }
    printed[kAddressBytes - 1] = static_cast<uint8_t>(printed[kAddressBytes - 1] + 1);
    for (size_t i = 0; i < kAddressBytes; ++i)
        address[i] = printed[kAddressBytes - 1 - i];
    return kSucceeded;
}
