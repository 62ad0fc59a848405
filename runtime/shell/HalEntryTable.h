// The entry points of the hardware abstraction library ("VekHAL.dll"), bound
// by name, in the library's table order. Each is null until bound and stays
// null when the library lacks it; every caller checks its entry and takes its
// own default when it is null.
#pragma once

#include "platform/terminal/HalMessage.h"

#include <cstdint>

// X(export name, result, parameter list)
#define VEK_HAL_EXPORTS(X)                                                                     \
    X(VEKHAL_Initialize, int, ())                                                              \
    X(VEKHAL_Uninitialize, int, ())                                                            \
    X(VEKHAL_SetBacklight, int, (int on))                                                      \
    X(VEKHAL_SetBacklightTimeOut, int, (int timeout))                                          \
    X(VEKHAL_SetACBacklightTimeOut, int, (int timeout))                                        \
    X(VEKHAL_SetBatteryBacklightTimeOut, int, (int timeout))                                   \
    X(VEKHAL_GetACBacklightTimeOut, int, ())                                                   \
    X(VEKHAL_GetBatteryBacklightTimeOut, int, ())                                              \
    X(VEKHAL_SetFullScreen, int, (uintptr_t window, int full))                                 \
    X(VEKHAL_GetKeyboardMode, int, ())                                                         \
    X(VEKHAL_SetKeyboardMode, int, (int mode))                                                 \
    X(VEKHAL_RegisterKeyboardNotification, int, (uintptr_t window, uint32_t argument))         \
    X(VEKHAL_UnregisterKeyboardNotification, int, (uintptr_t window))                          \
    X(VEKHAL_GetSerialNumber, int, (wchar_t * buffer))                                         \
    X(VEKHAL_GetSerialNumberV2, int, (wchar_t * buffer, int size))                             \
    X(VEKHAL_GetESN, int, (wchar_t * buffer, int size))                                        \
    X(VEKHAL_GetInternalModem, int, (wchar_t * buffer))                                        \
    X(VEKHAL_SetActiveSyncAutoConnect, int, (int on))                                          \
    X(VEKHAL_RestoreActiveSyncAutoConnect, int, ())                                            \
    X(VEKHAL_CheckSupportedPlatform, int, (uintptr_t parent))                                  \
    X(VEKHAL_GetProductVersion, int, (wchar_t * buffer))                                       \
    X(VEKHAL_Beep, int, (int frequencyHz, int durationMs, int repeats, uint8_t asynchronous))  \
    X(VEKHAL_BeepSequence, int,                                                                \
        (const int* frequencies, const int* durations, const int* repeats, int count,          \
            uint8_t asynchronous))                                                             \
    X(VEKHAL_GetStorageCardName, int, (wchar_t * buffer))                                      \
    X(VEKHAL_GetFlashCardName, int, (wchar_t * buffer))                                        \
    X(VEKHAL_GetRamDiskName, int, (wchar_t * buffer))                                          \
    X(VEKHAL_SetVoiceCapable, int, (int capable))                                              \
    X(VEKHAL_SetAudioInputGain, int, (int percent, int which))                                 \
    X(VEKHAL_GetAudioInputGain, int, (int which))                                              \
    X(VEKHAL_EnableMicBoost, int, (int on))                                                    \
    X(VEKHAL_IsMicBoostEnabled, int, ())                                                       \
    X(VEKHAL_GetPlatformName, int, (wchar_t * buffer, int size))                               \
    X(VEKHAL_SetAudioVolume, int, (int percent, int kind))                                     \
    X(VEKHAL_GetAudioVolume, int, (int kind))                                                  \
    X(VEKHAL_SetDefaultBeepVolume, int, (int percent))                                         \
    X(VEKHAL_GetDefaultBeepVolume, int, ())                                                    \
    X(VEKHAL_SetBatterySuspendTimeout, int, (int seconds))                                     \
    X(VEKHAL_GetBatterySuspendTimeout, int, ())                                                \
    X(VEKHAL_GetLinkLitePacketHeader, const uint8_t*, ())                                      \
    X(VEKHAL_TerminalPreTranslateMessage, int, (const HalMessage* message))                    \
    X(VEKHAL_Led, int, (int number, int mode, int onMs, int offMs))                            \
    X(VEKHAL_Led2, int, (const wchar_t* name, int mode, int onMs, int offMs))                  \
    X(VEKHAL_SetBacklightBrightness, int, (int level))                                         \
    X(VEKHAL_GetBacklightBrightness, int, ())                                                  \
    X(VEKHAL_GetWLANAdapterName, int, (wchar_t * buffer))                                      \
    X(VEKHAL_RegisterKeyStateNotification, int, (uintptr_t window, uint32_t argument))         \
    X(VEKHAL_UnregisterKeyStateNotification, int, (uintptr_t window))                          \
    X(VEKHAL_ReadKeyState, int, (uint32_t * state, uint32_t * second))                         \
    X(VEKHAL_SetKeyState, int, (uint32_t state, uint32_t mask, uint32_t flag))                 \
    X(VEKHAL_GetConnectionsMask, int, ())                                                      \
    X(VEKHAL_GetConnectionStatus, int, (int* status))                                          \
    X(VEKHAL_SetOEMParameter, int, (const wchar_t* name, const wchar_t* value))                \
    X(VEKHAL_GetOEMParameter, int, (const wchar_t* name, wchar_t* buffer, int size))           \
    X(VEKHAL_SetStatusBluetoothScanSVC, int, (uint8_t state))                                  \
    X(VEKHAL_GetStatusBluetoothScanSVC, int, ())                                               \
    X(VEKHAL_GetPhoneSignal, int, (uintptr_t first, uintptr_t second))

// One function-pointer field per VEK_HAL_EXPORTS row, in row order, each defaulting to null. A
// default-built or value-initialised table therefore has every entry null until something binds
// it, and copying the table copies only the pointers. The field name is the export name itself,
// prefix included, so code that walks the same list can turn the name into its lookup string with
// the # operator. It need not write a separate string for each export.
struct HalEntryTable {
// Each row becomes one declaration. For example, the VEKHAL_Beep row yields a pointer named
// VEKHAL_Beep, returning int and taking (int frequencyHz, int durationMs, int repeats, uint8_t
// asynchronous), set to nullptr. The VEKHAL_GetLinkLitePacketHeader row yields a pointer returning
// const uint8_t* with no parameters. The result type is pasted before the pointer declarator, so a
// row's result may be any type that can precede it, as that pointer result shows.
#define VEK_HAL_ENTRY(name, result, parameters) result(*name) parameters = nullptr;
    // Adding a row to VEK_HAL_EXPORTS adds a field here at that position with no further change to
    // this struct. kHalEntryCount is a separate literal, not derived from the list. The list has
    // 56 rows and matches it now, so adding or removing a row means changing that constant by
    // hand. The helper macro is undefined right after use so that includers never see it, and the
    // name can be defined again elsewhere.
    VEK_HAL_EXPORTS(VEK_HAL_ENTRY)
#undef VEK_HAL_ENTRY
};

// Number of VEKHAL_ entries of the table.
inline constexpr int kHalEntryCount = 56;
