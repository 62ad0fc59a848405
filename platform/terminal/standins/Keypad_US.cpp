// Stand-in for the MC35's keypad driver ("Keypad_US.dll"): the key map mode
// kept in the simulator (0 alpha; 0x8020 numeric). The driver answers only
// between SWControl(1) and SWControl(0), as the terminal's does.
#include "StandIn.h"

#include <atomic>

namespace {
std::atomic<bool> g_controlled { false };
}

STANDIN_EXPORT int32_t SWControl(uint32_t on)
{
    g_controlled = on != 0;
    return 1;
}

STANDIN_EXPORT int32_t PutKeyMapMode(uint32_t mode)
{
    auto simulator = StandIn::Simulator();
    if (!g_controlled || !simulator)
        return 0;
    simulator->SetKeyMapMode(static_cast<int32_t>(mode));
    simulator->SetAlphaMode((mode & 0x8020) != 0x8020);
    return 1;
}

STANDIN_EXPORT uint32_t GetKeyMapMode()
{
    auto simulator = StandIn::Simulator();
    return g_controlled && simulator ? static_cast<uint32_t>(simulator->GetKeyMapMode()) : 0;
}
