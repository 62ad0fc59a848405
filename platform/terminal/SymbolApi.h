// The terminal's own service libraries, as the device libraries bind them by
// name: remote control module ("RcmAPI32.dll"), display ("DispAPI32.dll"),
// beeper ("AudioAPI32.dll"), audio input ("audexapi.dll"), sensor
// ("ISTAPI32.dll") and keyboard driver ("keybddr.dll").
//
// RCM, display, beeper, audio-input and sensor calls answer 0 for success;
// the keyboard driver answers 1 for success. Records start with the head
// {allocated size, used size 8}. Texts inside records are UTF-16LE.
#pragma once

#include "platform/terminal/AdcApi.h"

#include <cstdint>

extern "C" {

// A window as the terminal's services take it: the platform's window handle.
typedef uintptr_t VendorWindow;

// RCM unit id record (32 bytes): the id is the bytes after the head (used size - 8).
struct RcmUnitIdEx {
    AdcRecordHead Head;
    uint8_t Id[24];
};

// RCM ESN record (52 bytes): the ESN as UTF-16LE from byte 16, zero-terminated.
struct RcmEsn {
    AdcRecordHead Head;
    uint8_t Reserved[8];
    uint8_t Text[36];
};

// Beeper block as AUDIO_PlayBeeper takes it: 520 zero bytes, duration and frequency.
struct AudioBeeperInfo {
    uint8_t Reserved[520];
    uint32_t DurationMs;
    uint32_t FrequencyHz;
};

// Audio input gains (24 bytes): two gains 0..15 and the microphone boost.
struct AudioExGain {
    AdcRecordHead Head;
    uint8_t Gain1;
    uint8_t Gain2;
    uint8_t Boost;
    uint8_t Reserved[13];
};

typedef uint32_t (*RcmGetUniqueUnitIdExFunction)(RcmUnitIdEx* record);
typedef uint32_t (*RcmGetUniqueUnitIdFunction)(uint8_t* id8);
typedef uint32_t (*RcmGetEsnFunction)(RcmEsn* record);
typedef uint32_t (*RcmRegisterTriggerFunction)(uint32_t triggers, uint32_t flags, VendorWindow window,
    uint32_t message, uint32_t* handle);
typedef uint32_t (*RcmDeregisterTriggerFunction)(uint32_t handle);
typedef uint32_t (*RcmGetConfigurationFunction)(uint32_t item, uint32_t* value);

typedef uint32_t (*DisplaySetStateFunction)(uint32_t on);          // SetBacklightState, SetKeyLiteInfo
typedef uint32_t (*DisplayGetValueFunction)(uint32_t* value);      // levels, intensity
typedef uint32_t (*DisplaySetValueFunction)(uint32_t value);       // intensity

typedef uint32_t (*AudioPlayBeeperFunction)(AudioBeeperInfo* info);
typedef uint32_t (*AudioGetValueFunction)(uint32_t* value);        // volume, volume levels
typedef uint32_t (*AudioSetValueFunction)(uint32_t value);

typedef uint32_t (*AudioExOpenFunction)();
typedef uint32_t (*AudioExCloseFunction)();
typedef uint32_t (*AudioExGainFunction)(AudioExGain* gain);

typedef uint32_t (*IstOpenFunction)(const wchar_t* device, uintptr_t* sensor);
typedef uint32_t (*IstCloseFunction)(uintptr_t sensor);
typedef uint32_t (*IstGetConfigFunction)(uintptr_t sensor, uint32_t* config);
typedef uint32_t (*IstSetConfigFunction)(uintptr_t sensor, uint32_t config);

typedef int32_t (*KeyNotifyFunction)(VendorWindow window, uint32_t argument);   // Register... 1 done
typedef int32_t (*KeyUnnotifyFunction)(VendorWindow window);
typedef int32_t (*KeySetAlphaFunction)(uint32_t alpha);
typedef int32_t (*KeyGetAlphaFunction)();
typedef int32_t (*KeyReadStateFunction)(uint32_t* state, uint32_t* second);
typedef int32_t (*KeySetStateFunction)(uint32_t state, uint32_t mask, uint32_t flag);

} // extern "C"

static_assert(sizeof(RcmUnitIdEx) == 32);
static_assert(sizeof(RcmEsn) == 52);
static_assert(sizeof(AudioExGain) == 24);
