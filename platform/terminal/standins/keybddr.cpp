// Stand-in for the terminal's keyboard driver ("keybddr.dll"): alpha mode and
// key state kept in the simulator, where tests and the window read them.
#include "StandIn.h"
#include "platform/terminal/SymbolApi.h"

STANDIN_EXPORT int32_t RegisterKeyboardNotification(VendorWindow window, uint32_t argument)
{
    (void)argument;
    return window ? 1 : 0;
}

STANDIN_EXPORT int32_t UnregisterKeyboardNotification(VendorWindow window)
{
    return window ? 1 : 0;
}

STANDIN_EXPORT int32_t RegisterKeyStateNotification(VendorWindow window, uint32_t argument)
{
    (void)argument;
    return window ? 1 : 0;
}

STANDIN_EXPORT int32_t UnregisterKeyStateNotification(VendorWindow window)
{
    return window ? 1 : 0;
}

STANDIN_EXPORT int32_t SetAlphaMode(uint32_t alpha)
{
    auto simulator = StandIn::Simulator();
    if (!simulator || alpha > 1)
        return 0;
    simulator->SetAlphaMode(alpha == 1);
    return 1;
}

STANDIN_EXPORT int32_t GetAlphaMode()
{
    auto simulator = StandIn::Simulator();
    return simulator && simulator->IsAlphaMode() ? 1 : 0;
}

STANDIN_EXPORT int32_t ReadKeyState(uint32_t* state, uint32_t* second)
{
    auto simulator = StandIn::Simulator();
    if (!simulator || !state)
        return 0;
    *state = static_cast<uint32_t>(simulator->GetKeyboardState());
    if (second)
        *second = 0;
    return 1;
}

// Sets the bits of state (flag 1) within mask; mask 0 replaces the modifier
// bits wholesale, as the device libraries call it.
STANDIN_EXPORT int32_t SetKeyState(uint32_t state, uint32_t mask, uint32_t flag)
{
    auto simulator = StandIn::Simulator();
    if (!simulator || flag != 1)
        return 0;
    uint32_t current = static_cast<uint32_t>(simulator->GetKeyboardState());
    uint32_t next = mask == 0 ? state : ((current & ~mask) | (state & mask));
    simulator->SetKeyboardState(static_cast<int32_t>(next));
    return 1;
}
