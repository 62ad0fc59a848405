// The terminal's core system library ("coredll.dll") as far as the device
// libraries call it: system texts, version, device identity, LEDs, hot keys
// and synthesised keys. KernelIoControl and SystemParametersInfo answer 1 for
// success; GetDeviceUniqueID answers 0.
#pragma once

#include <cstdint>

extern "C" {

inline constexpr uint32_t kSpiGetPlatformType = 257;
inline constexpr uint32_t kSpiGetOemInfo = 258;
inline constexpr uint32_t kSpiGetBatteryIdleTimeout = 252;
inline constexpr uint32_t kSpiSetBatteryIdleTimeout = 251;

inline constexpr uint32_t kIoctlHalGetDeviceId = 0x01010054;
inline constexpr uint32_t kIoctlModelNumber = 0x01012404;     // 4-byte model number
inline constexpr uint32_t kIoctlPlatformSerial = 0x010122C4;  // 12-byte serial
inline constexpr uint32_t kIoctlMakerSerial = 0x01012418;     // 4-byte serial
inline constexpr uint32_t kIoctlMakerSerialOld = 0x010123F4;  // 4-byte serial

// Head of the device identifier record; the identifier bytes follow within Size.
struct CoreDeviceId {
    uint32_t Size;
    uint32_t PresetIdOffset;
    uint32_t PresetIdBytes;
    uint32_t PlatformIdOffset;
    uint32_t PlatformIdBytes;
};

struct CoreOsVersion {
    uint32_t Major;
    uint32_t Minor;
    uint32_t Build;
};

// LED settings as the LED service takes them (times in microseconds).
struct CoreLedSettings {
    uint32_t LedNumber;
    uint32_t OffOnBlink; // 0 off, 1 on, 2 blink
    int32_t TotalCycleTime;
    int32_t OnTime;
    int32_t OffTime;
    int32_t MetaCycleOn;
    int32_t MetaCycleOff;
};

// The power status record of GetSystemPowerStatusEx (the terminal's layout,
// 24 bytes). The runtime reads it through Platform::GetPowerStatus.
struct CorePowerStatus {
    uint8_t AcLineStatus;        // 0 offline, 1 online, 255 unknown
    uint8_t BatteryFlag;         // 1 high, 2 low, 4 critical, 8 charging (combined), 128 no battery
    uint8_t BatteryLifePercent;  // 0..100; 255 unknown
    uint8_t Reserved1;
    uint32_t BatteryLifeTime;     // seconds; 0xFFFFFFFF unknown
    uint32_t BatteryFullLifeTime; // seconds; 0xFFFFFFFF unknown
    uint8_t Reserved2;
    uint8_t BackupBatteryFlag;
    uint8_t BackupBatteryLifePercent;
    uint8_t Reserved3;
    uint32_t BackupBatteryLifeTime;
    uint32_t BackupBatteryFullLifeTime;
};
static_assert(sizeof(CorePowerStatus) == 24);
inline constexpr uint8_t kBatteryFlagHigh = 1;
inline constexpr uint8_t kBatteryFlagLow = 2;
inline constexpr uint8_t kBatteryFlagCritical = 4;
inline constexpr uint8_t kBatteryFlagCharging = 8;
// GetSystemPowerStatusEx: 1 and the record filled, 0 on failure; update asks
// for fresh values rather than cached ones.
typedef int32_t (*CoreGetPowerStatusFunction)(CorePowerStatus* status, int32_t update);

// SystemParametersInfoW: texts are written as wide text into at most size characters, zero included.
typedef int32_t (*CoreSystemParametersFunction)(uint32_t action, uint32_t size, void* value, uint32_t flags);
typedef int32_t (*CoreGetVersionFunction)(CoreOsVersion* version);
typedef int32_t (*CoreKernelIoControlFunction)(uint32_t code, const void* in, uint32_t inSize, void* out,
    uint32_t outSize, uint32_t* returned);
typedef int32_t (*CoreGetDeviceUniqueIdFunction)(const uint8_t* appData, uint32_t appDataSize, uint32_t version,
    uint8_t* out, uint32_t* outSize);
typedef int32_t (*CoreLedSetFunction)(uint32_t id, const CoreLedSettings* settings);
typedef int32_t (*CoreUnregisterHotKeyFunction)(uint32_t modifiers, uint32_t key);
typedef void (*CoreKeyEventFunction)(uint8_t virtualKey, uint8_t scanCode, uint32_t flags, uintptr_t extra);

} // extern "C"

extern "C" {
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeTemporary = 0x100; // with Directory: a mounted volume
inline constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF;
typedef uint32_t (*CoreGetFileAttributesFunction)(const wchar_t* terminalPath);
}

// Display escapes (ExtEscape on a display context; a result above 0 is success).
extern "C" {
inline constexpr int32_t kEscapeSetDisplaySettings = 100017;
inline constexpr int32_t kEscapeGetDisplaySettings = 100018; // 12 bytes: three 32-bit words
inline constexpr int32_t kEscapeSetPowerState = 6147;
inline constexpr int32_t kEscapeGetPowerState = 6148;

// The display's power record (12 bytes).
struct CoreVideoPower {
    uint32_t Size;  // 12
    uint32_t One;   // 1
    uint32_t State; // 1 on, 4 off
};

typedef uintptr_t (*CoreGetDcFunction)(uintptr_t window);
typedef int32_t (*CoreReleaseDcFunction)(uintptr_t window, uintptr_t dc);
typedef int32_t (*CoreExtEscapeFunction)(uintptr_t dc, int32_t escape, int32_t inSize, const void* in,
    int32_t outSize, void* out);

// One network adapter of the adapter list ("iphlpapi.dll" GetAdaptersInfo):
// records linked through Next inside the caller's block. The call answers 0,
// or 111 (buffer overflow) with the size needed written back.
struct CoreAdapterInfo {
    CoreAdapterInfo* Next;
    char Name[260];
    char Description[132];
};
inline constexpr uint32_t kErrorBufferOverflow = 111;
typedef uint32_t (*CoreGetAdaptersInfoFunction)(CoreAdapterInfo* list, uint32_t* size);

// The interface table ("iphlpapi.dll" GetIfTable): a count, then one row per
// interface; the caller asks for the size first (122: buffer too small).
struct CoreIfRow {
    wchar_t Name[256];
    uint32_t Index;
    uint32_t Type; // 6 Ethernet, 71 IEEE 802.11
};
struct CoreIfTable {
    uint32_t NumEntries;
    CoreIfRow Table[1];
};
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
typedef uint32_t (*CoreGetIfTableFunction)(CoreIfTable* table, uint32_t* size, int32_t order);

// The keypad driver of the MC35 ("Keypad_US.dll").
typedef int32_t (*KeypadControlFunction)(uint32_t on);
typedef int32_t (*KeypadPutModeFunction)(uint32_t mode); // 1 done
typedef uint32_t (*KeypadGetModeFunction)();
}

static_assert(sizeof(CoreVideoPower) == 12);

extern "C" {

// The soft input panel's record of SipGetInfo (48 bytes; Size set by the
// caller). Flags bit 0: the panel is up. Rectangles in screen pixels, right
// and bottom exclusive.
struct CoreSipInfo {
    uint32_t Size;
    uint32_t Flags;
    int32_t VisibleDesktop[4]; // left, top, right, bottom: the screen above the panel
    int32_t SipRect[4];        // the panel itself
    uint32_t ImDataSize;
    uint32_t ImData;
};
static_assert(sizeof(CoreSipInfo) == 48);
inline constexpr uint32_t kSipFlagOn = 1;
// SipGetInfo: 1 and the record filled, 0 when Size is not 48.
typedef int32_t (*CoreSipGetInfoFunction)(CoreSipInfo* info);
// SipShowIM: flags 1 shows the panel, 0 hides it; 1 done.
typedef int32_t (*CoreSipShowImFunction)(uint32_t flags);
// A class identifier (of the panel's input methods).
struct CoreGuid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
// SipSetCurrentIM: makes the method the panel's; 1 done.
typedef int32_t (*CoreSipSetCurrentImFunction)(const CoreGuid* method);

// The wave output's volume (waveOutSetVolume, waveOutGetVolume): device
// kWaveMapper is the sound device itself; volume as the simulator keeps it
// (left in the low 16 bits, right in the high 16). 0 done, else an error.
inline constexpr uintptr_t kWaveMapper = ~uintptr_t{0};
inline constexpr uint32_t kWaveErrorNoDevice = 2;
inline constexpr uint32_t kWaveErrorInvalidParameter = 11;
typedef uint32_t (*CoreWaveOutSetVolumeFunction)(uintptr_t device, uint32_t volume);
typedef uint32_t (*CoreWaveOutGetVolumeFunction)(uintptr_t device, uint32_t* volume);
}
