// Stand-in for the terminal's audio input library ("audexapi.dll"): gains and
// microphone boost kept in this process.
#include "StandIn.h"
#include "platform/terminal/SymbolApi.h"

#include <mutex>

namespace {
constexpr uint32_t kFailed = 1;
std::mutex g_lock;
// The level values used by Get and Set; one record is shared by every caller in the process.
AudioExGain g_gain { {}, 8, 8, 0, {} }; // guarded by g_lock
// Counts Open calls not yet matched by Close. GetGain and SetGain fail while it is zero, and Close
// fails rather than going below zero.
int g_opened = 0;                        // guarded by g_lock
}

STANDIN_EXPORT uint32_t AUDIOEX_Open()
{
    std::lock_guard guard(g_lock);
    ++g_opened;
    return 0;
}

STANDIN_EXPORT uint32_t AUDIOEX_Close()
{
    std::lock_guard guard(g_lock);
    if (g_opened == 0)
        return kFailed;
    --g_opened;
    return 0;
}

STANDIN_EXPORT uint32_t AUDIOEX_GetGain(AudioExGain* gain)
{
    std::lock_guard guard(g_lock);
    if (!gain || gain->Head.AllocatedSize < sizeof(AudioExGain) || g_opened == 0)
        return kFailed;
    // The copy below also overwrites the header, so the caller's AllocatedSize is saved first and
    // the header is rebuilt with the size actually written.
    AdcRecordHead head = gain->Head;
    *gain = g_gain;
    gain->Head = { head.AllocatedSize, sizeof(AudioExGain) };
    return 0;
}

STANDIN_EXPORT uint32_t AUDIOEX_SetGain(AudioExGain* gain)
{
    std::lock_guard guard(g_lock);
    // Accepted ranges are 0 to 15 for each gain and 0 or 1 for boost; anything else leaves the
    // stored gains unchanged.
    if (!gain || gain->Head.AllocatedSize < sizeof(AudioExGain) || g_opened == 0 || gain->Gain1 > 15
        || gain->Gain2 > 15 || gain->Boost > 1)
        return kFailed;
    g_gain = *gain;
    return 0;
}
