// Stand-in for the terminal's beeper library ("AudioAPI32.dll"): beeps are
// recorded in the simulator (no sound is made); four volume levels.
#include "StandIn.h"
#include "platform/terminal/SymbolApi.h"

namespace {
constexpr uint32_t kFailed = 1;
constexpr uint32_t kVolumeLevels = 4;
}

// Returns 1, and records nothing, when the simulator is unavailable or info is null. Success is 0.
STANDIN_EXPORT uint32_t AUDIO_PlayBeeper(AudioBeeperInfo* info)
{
    auto simulator = StandIn::Simulator();
    if (!simulator || !info)
        return kFailed;
    simulator->RecordBeep({ static_cast<int32_t>(info->FrequencyHz), static_cast<int32_t>(info->DurationMs) });
    return 0;
}

// The level count is the constant 4, so this answers without a simulator.
STANDIN_EXPORT uint32_t AUDIO_GetBeeperVolumeLevels(uint32_t* levels)
{
    if (!levels)
        return kFailed;
    *levels = kVolumeLevels;
    return 0;
}

STANDIN_EXPORT uint32_t AUDIO_GetBeeperVolume(uint32_t* volume)
{
    auto simulator = StandIn::Simulator();
    if (!simulator || !volume)
        return kFailed;
    *volume = static_cast<uint32_t>(simulator->GetBeeperVolume());
    return 0;
}

// Only volumes 0 through 3 are accepted. For example, 4 returns 1 and leaves the stored volume
// unchanged.
STANDIN_EXPORT uint32_t AUDIO_SetBeeperVolume(uint32_t volume)
{
    auto simulator = StandIn::Simulator();
    if (!simulator || volume >= kVolumeLevels)
        return kFailed;
    simulator->SetBeeperVolume(static_cast<int32_t>(volume));
    return 0;
}
