// VekHAL: the hardware abstraction exports over the one THalSymbol of the
// process. Each export answers its documented default when there is no object.
#include "HalResources.h"
#include "THalSymbol.h"

#include "platform/ProcessExit.h"

#include <cstring>
#include <utility>

// Gives every export C linkage, so its symbol carries the plain function name, and default
// visibility, so it stays exported even when the rest of the library is built with hidden symbols.
#define VEK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Owned by the load and unload functions below, nothing else: a static object
// with a destructor of its own would be destroyed a second time at exit.
THal* g_hal = nullptr;

// Library load and unload stand for process attach and detach. When the
// process exits, the object is left to the end of the process: the libraries
// it calls may be torn down already (platform/ProcessExit.h).
__attribute__((constructor)) void Attach()
{
    // Runs at library load, before the object exists; Detach relies on Platform::IsProcessExiting
    // to choose how it disposes of the object.
    Platform::WatchProcessExit();
    // Every export below reads g_hal, so from here on the exports forward to this object instead
    // of answering their defaults.
    g_hal = new THalSymbol();
}

// std::exchange clears g_hal before the object is handed off or deleted, so any export called
// after this point finds null and answers its default instead of reaching an object being torn
// down.
__attribute__((destructor)) void Detach()
{
    // On process exit the object goes to Platform::LeaveToProcessEnd and is not deleted here, so
    // its destructor does not run on that path; on a plain unload it is deleted at once.
    if (Platform::IsProcessExiting())
        Platform::LeaveToProcessEnd(std::exchange(g_hal, nullptr));
    else
        delete std::exchange(g_hal, nullptr);
}

} // namespace

// Every export body is this one return. With an object it forwards the arguments unchanged and
// returns the object's answer; with g_hal null it returns defaultValue without calling anything.
#define HAL_FORWARD(defaultValue, call) return g_hal ? g_hal->call : (defaultValue)

// clang-format off
VEK_EXPORT int VEKHAL_Initialize() { HAL_FORWARD(1, Initialize()); }
// Defaults without an object are 1 for Initialize and Uninitialize. They are -1 for brightness,
// both backlight timeouts, beep volume, input gain, both mic boost exports, audio volume, suspend
// timeout and Bluetooth scan status, and null for GetLinkLitePacketHeader. Every other export
// answers 0, including GetKeyboardMode and GetConnectionsMask, where that 0 looks the same as a
// real answer.
VEK_EXPORT int VEKHAL_Uninitialize() { HAL_FORWARD(1, Uninitialize()); }
VEK_EXPORT int VEKHAL_SetBacklight(int on) { HAL_FORWARD(0, SetBacklight(on)); }
VEK_EXPORT int VEKHAL_GetBacklightBrightness() { HAL_FORWARD(-1, GetBacklightBrightness()); }
VEK_EXPORT int VEKHAL_SetBacklightBrightness(int level) { HAL_FORWARD(0, SetBacklightBrightness(level)); }
VEK_EXPORT int VEKHAL_SetBacklightTimeOut(int timeout) { HAL_FORWARD(0, SetBacklightTimeOut(timeout)); }
VEK_EXPORT int VEKHAL_SetACBacklightTimeOut(int timeout) { HAL_FORWARD(0, SetACBacklightTimeOut(timeout)); }
VEK_EXPORT int VEKHAL_SetBatteryBacklightTimeOut(int timeout) { HAL_FORWARD(0, SetBatteryBacklightTimeOut(timeout)); }
VEK_EXPORT int VEKHAL_GetACBacklightTimeOut() { HAL_FORWARD(-1, GetACBacklightTimeOut()); }
VEK_EXPORT int VEKHAL_GetBatteryBacklightTimeOut() { HAL_FORWARD(-1, GetBatteryBacklightTimeOut()); }
// Window and parent handles travel as uintptr_t, an integer as wide as a pointer, so they pass
// through the C interface unchanged.
VEK_EXPORT int VEKHAL_SetFullScreen(uintptr_t window, int full) { HAL_FORWARD(0, SetFullScreen(window, full)); }
VEK_EXPORT int VEKHAL_GetKeyboardMode() { HAL_FORWARD(0, GetKeyboardMode()); }
VEK_EXPORT int VEKHAL_SetKeyboardMode(int mode) { HAL_FORWARD(0, SetKeyboardMode(mode)); }
VEK_EXPORT int VEKHAL_RegisterKeyboardNotification(uintptr_t window, uint32_t argument) { HAL_FORWARD(0, RegisterKeyboardNotification(window, argument)); }
VEK_EXPORT int VEKHAL_UnregisterKeyboardNotification(uintptr_t window) { HAL_FORWARD(0, UnregisterKeyboardNotification(window)); }
// GetESN, GetPlatformName and GetOEMParameter take a size with the buffer. The name, modem and
// adapter getters take a buffer alone, so how much they write is decided by the object and not
// checked here.
VEK_EXPORT int VEKHAL_GetESN(wchar_t* buffer, int size) { HAL_FORWARD(0, GetESN(buffer, size)); }
VEK_EXPORT int VEKHAL_GetStorageCardName(wchar_t* buffer) { HAL_FORWARD(0, GetStorageCardName(buffer)); }
VEK_EXPORT int VEKHAL_GetFlashCardName(wchar_t* buffer) { HAL_FORWARD(0, GetFlashCardName(buffer)); }
VEK_EXPORT int VEKHAL_GetRamDiskName(wchar_t* buffer) { HAL_FORWARD(0, GetRamDiskName(buffer)); }
VEK_EXPORT int VEKHAL_CheckSupportedPlatform(uintptr_t parent) { HAL_FORWARD(0, CheckSupportedPlatform(parent)); }
VEK_EXPORT int VEKHAL_GetInternalModem(wchar_t* buffer) { HAL_FORWARD(0, GetInternalModem(buffer)); }
VEK_EXPORT int VEKHAL_SetActiveSyncAutoConnect(int on) { HAL_FORWARD(0, SetActiveSyncAutoConnect(on)); }
VEK_EXPORT int VEKHAL_RestoreActiveSyncAutoConnect() { HAL_FORWARD(0, RestoreActiveSyncAutoConnect()); }
VEK_EXPORT int VEKHAL_GetConnectionsMask() { HAL_FORWARD(0, GetConnectionsMask()); }
VEK_EXPORT int VEKHAL_GetConnectionStatus(int* status) { HAL_FORWARD(0, GetConnectionStatus(status)); }
VEK_EXPORT int VEKHAL_SetDefaultBeepVolume(int percent) { HAL_FORWARD(0, SetDefaultBeepVolume(percent)); }
VEK_EXPORT int VEKHAL_GetDefaultBeepVolume() { HAL_FORWARD(-1, GetDefaultBeepVolume()); }
VEK_EXPORT int VEKHAL_Beep(int frequencyHz, int durationMs, int repeats, uint8_t asynchronous) { HAL_FORWARD(0, Beep(frequencyHz, durationMs, repeats, asynchronous)); }
// frequencies, durations and repeats are parallel arrays of count entries; the pointers reach the
// object as they are.
VEK_EXPORT int VEKHAL_BeepSequence(const int* frequencies, const int* durations, const int* repeats, int count, uint8_t asynchronous) { HAL_FORWARD(0, BeepSequence(frequencies, durations, repeats, count, asynchronous)); }
VEK_EXPORT int VEKHAL_SetAudioInputGain(int percent, int which) { HAL_FORWARD(0, SetAudioInputGain(percent, which)); }
VEK_EXPORT int VEKHAL_GetAudioInputGain(int which) { HAL_FORWARD(-1, GetAudioInputGain(which)); }
VEK_EXPORT int VEKHAL_EnableMicBoost(int on) { HAL_FORWARD(-1, EnableMicBoost(on)); }
VEK_EXPORT int VEKHAL_IsMicBoostEnabled() { HAL_FORWARD(-1, IsMicBoostEnabled()); }
VEK_EXPORT int VEKHAL_GetPlatformName(wchar_t* buffer, int size) { HAL_FORWARD(0, GetPlatformName(buffer, size)); }
VEK_EXPORT int VEKHAL_SetAudioVolume(int percent, int kind) { HAL_FORWARD(0, SetAudioVolume(percent, kind)); }
VEK_EXPORT int VEKHAL_GetAudioVolume(int kind) { HAL_FORWARD(-1, GetAudioVolume(kind)); }
VEK_EXPORT int VEKHAL_SetBatterySuspendTimeout(int seconds) { HAL_FORWARD(0, SetBatterySuspendTimeout(seconds)); }
VEK_EXPORT int VEKHAL_GetBatterySuspendTimeout() { HAL_FORWARD(-1, GetBatterySuspendTimeout()); }
VEK_EXPORT const uint8_t* VEKHAL_GetLinkLitePacketHeader() { HAL_FORWARD(nullptr, GetLinkLitePacketHeader()); }
VEK_EXPORT int VEKHAL_TerminalPreTranslateMessage(const HalMessage* message) { HAL_FORWARD(0, TerminalPreTranslateMessage(message)); }
VEK_EXPORT int VEKHAL_Led(int number, int mode, int onMs, int offMs) { HAL_FORWARD(0, Led(number, mode, onMs, offMs)); }
VEK_EXPORT int VEKHAL_Led2(const wchar_t* name, int mode, int onMs, int offMs) { HAL_FORWARD(0, Led2(name, mode, onMs, offMs)); }
VEK_EXPORT int VEKHAL_RegisterKeyStateNotification(uintptr_t window, uint32_t argument) { HAL_FORWARD(0, RegisterKeyStateNotification(window, argument)); }
VEK_EXPORT int VEKHAL_UnregisterKeyStateNotification(uintptr_t window) { HAL_FORWARD(0, UnregisterKeyStateNotification(window)); }
VEK_EXPORT int VEKHAL_ReadKeyState(uint32_t* state, uint32_t* second) { HAL_FORWARD(0, ReadKeyState(state, second)); }
VEK_EXPORT int VEKHAL_SetKeyState(uint32_t state, uint32_t mask, uint32_t flag) { HAL_FORWARD(0, SetKeyState(state, mask, flag)); }
VEK_EXPORT int VEKHAL_SetOEMParameter(const wchar_t* name, const wchar_t* value) { HAL_FORWARD(0, SetOEMParameter(name, value)); }
VEK_EXPORT int VEKHAL_GetOEMParameter(const wchar_t* name, wchar_t* buffer, int size) { HAL_FORWARD(0, GetOEMParameter(name, buffer, size)); }
VEK_EXPORT int VEKHAL_GetWLANAdapterName(wchar_t* buffer) { HAL_FORWARD(0, GetWLANAdapterName(buffer)); }
VEK_EXPORT int VEKHAL_SetStatusBluetoothScanSVC(uint8_t state) { HAL_FORWARD(0, SetStatusBluetoothScanSVC(state)); }
VEK_EXPORT int VEKHAL_GetStatusBluetoothScanSVC() { HAL_FORWARD(-1, GetStatusBluetoothScanSVC()); }
VEK_EXPORT int VEKHAL_GetPhoneSignal(uintptr_t a, uintptr_t b) { HAL_FORWARD(0, GetPhoneSignal(a, b)); }
// clang-format on

VEK_EXPORT char* GetDllVersion(char* buffer)
{
    // sizeof kVersion counts the terminating null, so the copy below writes the whole text and its
    // terminator.
    static const char kVersion[] = "3.30.24-045 w5 SBL";
    // A null buffer is returned as null with nothing written. Any other buffer must hold at least
    // sizeof kVersion bytes, since no size is passed in.
    if (buffer)
        std::memcpy(buffer, kVersion, sizeof kVersion);
    return buffer;
}

// The library's resources (HalResources.h): the bytes of resource id of kind
// ("BITMAP", "STRING", "JPEG") and their count in size; null (size 0) when
// there is no such resource.
VEK_EXPORT const uint8_t* VekFindResource(const char* kind, uint32_t id, uint32_t* size)
{
    // A null kind yields an empty span without any lookup.
    const std::span<const uint8_t> bytes = kind != nullptr ? HalResources::Find(kind, id) : std::span<const uint8_t>();
    // size is optional: a null pointer just skips reporting the count.
    if (size != nullptr)
        *size = static_cast<uint32_t>(bytes.size());
    // An empty span becomes null whatever data() holds, so a missing resource and a zero-byte one
    // both give null with size 0. A 40-byte resource gives its pointer and size 40.
    return bytes.empty() ? nullptr : bytes.data();
}
