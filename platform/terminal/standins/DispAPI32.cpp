// Stand-in for the terminal's display library ("DispAPI32.dll"): backlight,
// key light and intensity, kept in the simulator.
#include "StandIn.h"
#include "platform/terminal/SymbolApi.h"
#include "platform/terminal/TerminalProfile.h"

namespace {
constexpr uint32_t kFailed = 1;
}

// Only 0 and 1 are accepted, so a value of 2 fails instead of counting as on. The key light setter
// below follows the same rule.
STANDIN_EXPORT uint32_t DISPLAY_SetBacklightState(uint32_t on)
{
    auto simulator = StandIn::Simulator();
    if (!simulator || on > 1)
        return kFailed;
    simulator->SetBacklightOn(on == 1);
    return 0;
}

STANDIN_EXPORT uint32_t DISPLAY_SetKeyLiteInfo(uint32_t on)
{
    auto simulator = StandIn::Simulator();
    if (!simulator || on > 1)
        return kFailed;
    simulator->SetKeyLightOn(on == 1);
    return 0;
}

// The count comes from the profile on each call, not from the simulator. A profile level count of
// 0 is reported as 0.
STANDIN_EXPORT uint32_t DISPLAY_GetBacklightIntensityLevels(uint32_t* levels)
{
    if (!levels)
        return kFailed;
    *levels = static_cast<uint32_t>(Platform::TerminalProfile::LoadWithoutHostFacts().BacklightLevels);
    return 0;
}

STANDIN_EXPORT uint32_t DISPLAY_GetBacklightIntensity(uint32_t* intensity)
{
    auto simulator = StandIn::Simulator();
    if (!simulator || !intensity)
        return kFailed;
    *intensity = static_cast<uint32_t>(simulator->GetBacklightIntensity());
    return 0;
}

// The level count read from the profile bounds the intensity. With 8 levels, intensities 0 to 7
// are stored and 8 fails. When the count is 0, any intensity is accepted.
STANDIN_EXPORT uint32_t DISPLAY_SetBacklightIntensity(uint32_t intensity)
{
    auto simulator = StandIn::Simulator();
    int32_t levels = Platform::TerminalProfile::LoadWithoutHostFacts().BacklightLevels;
    if (!simulator || (levels > 0 && intensity >= static_cast<uint32_t>(levels)))
        return kFailed;
    simulator->SetBacklightIntensity(static_cast<int32_t>(intensity));
    return 0;
}
