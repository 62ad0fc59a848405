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
