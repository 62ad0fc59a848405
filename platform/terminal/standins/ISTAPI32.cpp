// Stand-in for the terminal's motion sensor library ("ISTAPI32.dll"): one
// sensor "IST1:" with a configuration word.
#include "StandIn.h"
#include "platform/terminal/SymbolApi.h"

#include <atomic>
#include <cwchar>

namespace {
constexpr uint32_t kFailed = 1;
// Only one sensor exists, so every call compares the caller's handle against this fixed value.
constexpr uintptr_t kSensor = 0x157;
// The configuration is kept for the life of the process and survives closing and reopening the
// sensor.
std::atomic<uint32_t> g_config { 0x3 };
std::atomic<bool> g_open { false };
}

// Only the device name "IST1:" opens. Opening it again while it is open also succeeds and hands
// out the same handle.
STANDIN_EXPORT uint32_t IST_Open(const wchar_t* device, uintptr_t* sensor)
{
    if (!device || !sensor || std::wcscmp(device, L"IST1:") != 0)
        return kFailed;
    g_open = true;
    *sensor = kSensor;
    return 0;
}

STANDIN_EXPORT uint32_t IST_Close(uintptr_t sensor)
{
    // The exchange clears the open flag. Only the first close after an open returns 0, and a
    // second close returns 1.
    return sensor == kSensor && g_open.exchange(false) ? 0 : kFailed;
}

STANDIN_EXPORT uint32_t IST_GetSystemConfig(uintptr_t sensor, uint32_t* config)
{
    if (sensor != kSensor || !g_open || !config)
        return kFailed;
    *config = g_config;
    return 0;
}

STANDIN_EXPORT uint32_t IST_SetSystemConfig(uintptr_t sensor, uint32_t config)
{
    if (sensor != kSensor || !g_open)
        return kFailed;
    g_config = config;
    return 0;
}
