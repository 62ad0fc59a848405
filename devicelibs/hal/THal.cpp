// Map: backlight settings; storage names; platform check; desktop
// synchronisation; beep volume and beeps; power; LEDs.
#include "THal.h"

#include "../common/CoreServices.h"
#include "../common/RegistryAccess.h"
#include "../common/VendorLibrary.h"

#include "platform/NamedObjects.h"
#include "platform/Text.h"

#include <cmath>
#include <cwchar>

using RegistryAccess::Root;

namespace {
constexpr const wchar_t* kBacklightKey = L"ControlPanel\\backlight";
constexpr const wchar_t* kCommKey = L"ControlPanel\\Comm";
constexpr const wchar_t* kTimeoutsKey = L"System\\CurrentControlSet\\Control\\Power\\Timeouts";
constexpr const char* kBacklightEvent = "BackLightChangeEvent";
constexpr size_t kCallerChars = 260;

int ReadBacklightValue(const wchar_t* value)
{
    if (!RegistryAccess::KeyExists(Root::CurrentUser, kBacklightKey))
        return 0;
    std::optional<uint32_t> number = RegistryAccess::ReadNumber(Root::CurrentUser, kBacklightKey, value);
    return number ? static_cast<int>(*number) : -1;
}

} // namespace

THal::THal()
{
    std::optional<uint32_t> autoConnect = RegistryAccess::ReadNumber(Root::CurrentUser, kCommKey, L"AutoCnct");
    m_initialAutoConnect = autoConnect && *autoConnect == 0 ? 0 : 1;
}

bool THal::SignalExistingEvent(const char* name)
{
    auto event = Platform::NamedEvent::Create(name, Platform::ResetMode::Auto, false);
    if (!event.Ok() || !event.Value()->AlreadyExisted())
        return false;
    event.Value()->Set();
    return true;
}

bool THal::SignalEvent(const char* name)
{
    auto event = Platform::NamedEvent::Create(name, Platform::ResetMode::Auto, false);
    if (!event.Ok())
        return false;
    event.Value()->Set();
    return true;
}

int THal::Initialize()
{
    // The terminal's wave output does not offer 22.05 kHz mono 8-bit tones
    // here, so the software beeper stays unavailable; the terminal's own
    // beeper plays instead.
    m_softwareBeeper = false;
    return 1;
}

int THal::SetBacklight(int on)
{
    (void)RegistryAccess::WriteNumber(Root::CurrentUser, kBacklightKey, L"OnOff", on ? 1 : 0);
    return SignalExistingEvent(kBacklightEvent) ? 1 : 0;
}

int THal::GetBacklightBrightness()
{
    return ReadBacklightValue(L"Brightness");
}

int THal::SetBacklightBrightness(int level)
{
    if (level < 0 || level > 5)
        return 0;
    if (level == 0) {
        SetBacklight(0);
        return 1;
    }
    if (!RegistryAccess::WriteNumber(Root::CurrentUser, kBacklightKey, L"Brightness", static_cast<uint32_t>(level)))
        return 0;
    return SignalEvent(kBacklightEvent) ? 1 : 0;
}

int THal::SetBacklightTimeOut(int timeout)
{
    if (!RegistryAccess::WriteNumber(Root::CurrentUser, kBacklightKey, L"ACTimeout", static_cast<uint32_t>(timeout))
        || !RegistryAccess::WriteNumber(Root::CurrentUser, kBacklightKey, L"BatteryTimeout", static_cast<uint32_t>(timeout)))
        return 0;
    return SignalEvent(kBacklightEvent) ? 1 : 0;
}

int THal::SetACBacklightTimeOut(int timeout)
{
    if (!RegistryAccess::WriteNumber(Root::CurrentUser, kBacklightKey, L"ACTimeout", static_cast<uint32_t>(timeout)))
        return 0;
    return SignalEvent(kBacklightEvent) ? 1 : 0;
}

int THal::SetBatteryBacklightTimeOut(int timeout)
{
    if (!RegistryAccess::WriteNumber(Root::CurrentUser, kBacklightKey, L"BatteryTimeout", static_cast<uint32_t>(timeout)))
        return 0;
    return SignalEvent(kBacklightEvent) ? 1 : 0;
}

int THal::GetACBacklightTimeOut()
{
    return ReadBacklightValue(L"ACTimeout");
}

int THal::GetBatteryBacklightTimeOut()
{
    return ReadBacklightValue(L"BatteryTimeout");
}

int THal::GetStorageCardName(wchar_t* buffer)
{
    for (const wchar_t* candidate : { L"Storage Card", L"MMC Card" }) {
        if (CoreServices::IsMountedVolume(candidate))
            return CoreServices::CopyToBuffer(candidate, buffer, kCallerChars) ? 1 : 0;
    }
    return 0;
}

int THal::GetFlashCardName(wchar_t* buffer)
{
    for (const wchar_t* candidate : { L"On-Board IDE", L"Application", L"Platform" }) {
        if (CoreServices::IsMountedVolume(candidate))
            return CoreServices::CopyToBuffer(candidate, buffer, kCallerChars) ? 1 : 0;
    }
    return 0;
}

int THal::GetRamDiskName(wchar_t* buffer)
{
    if (!buffer)
        return 0;
    buffer[0] = 0;
    std::optional<std::wstring> folder
        = RegistryAccess::ReadText(Root::LocalMachine, L"System\\StorageManager\\Profiles\\RAMDisk", L"Folder", 256);
    if (!folder || CoreServices::GetFileAttributes(L"\\" + *folder) == kInvalidFileAttributes)
        return 0;
    return CoreServices::CopyToBuffer(*folder, buffer, kCallerChars) ? 1 : 0;
}

int THal::CheckSupportedPlatform(uintptr_t parent)
{
    (void)parent;
    wchar_t name[256] = {};
    GetPlatformName(name, 256);
    std::wstring upper = Platform::ToUpper(name);
    for (const wchar_t* mark : { L"MOTOROLA", L"SYMBOL", L"APOLLO", L"MC35" }) {
        if (upper.find(mark) != std::wstring::npos)
            return 1;
    }
    // FIXME: the warning box ("This VEK Client Engine is not designed for this
    // device") needs the window system; until then an unknown terminal stops.
    return 0;
}

int THal::SetActiveSyncAutoConnect(int on)
{
    return RegistryAccess::WriteNumber(Root::CurrentUser, kCommKey, L"AutoCnct", on ? 1 : 0) ? 1 : 0;
}

int THal::RestoreActiveSyncAutoConnect()
{
    SetActiveSyncAutoConnect(m_initialAutoConnect);
    return 1;
}

int THal::SetDefaultBeepVolume(int percent)
{
    m_beepVolume = percent > 99 ? 127 : static_cast<int>(std::max(percent, 0) * 1.27);
    return 0;
}

int THal::GetDefaultBeepVolume()
{
    return static_cast<int>(std::lround(m_beepVolume / 1.27));
}

int THal::Beep(int frequencyHz, int durationMs, int repeats, uint8_t asynchronous)
{
    return BeepSequence(&frequencyHz, &durationMs, &repeats, 1, asynchronous);
}

int THal::BeepSequence(const int*, const int*, const int*, int, uint8_t)
{
    return 0; // no software beeper (see Initialize)
}

int THal::GetPlatformName(wchar_t* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    return CoreServices::CopyToBuffer(CoreServices::GetOemText(), buffer, static_cast<size_t>(size)) ? 1 : 0;
}

int THal::SetBatterySuspendTimeout(int seconds)
{
    VendorLibrary core("coredll.dll");
    auto parameters = core.Bind<CoreSystemParametersFunction>("SystemParametersInfoW");
    return parameters && parameters(kSpiSetBatteryIdleTimeout, static_cast<uint32_t>(seconds), nullptr, 0) == 1 ? 1 : 0;
}

int THal::GetBatterySuspendTimeout()
{
    VendorLibrary core("coredll.dll");
    auto parameters = core.Bind<CoreSystemParametersFunction>("SystemParametersInfoW");
    uint32_t seconds = 0;
    if (!parameters || parameters(kSpiGetBatteryIdleTimeout, 0, &seconds, 0) != 1)
        return -1; // the callers' "not available"
    if (seconds == 0
        && RegistryAccess::ReadNumber(Root::LocalMachine, L"System\\CurrentControlSet\\Control\\Power", L"DisableGwesPowerOff")
            .value_or(0)
            != 0)
        return static_cast<int>(RegistryAccess::ReadNumber(Root::LocalMachine, kTimeoutsKey, L"BattSuspendTimeout").value_or(0));
    return static_cast<int>(seconds);
}

int THal::Led(int number, int mode, int onMs, int offMs)
{
    VendorLibrary core("COREDLL.DLL");
    auto setLed = core.Bind<CoreLedSetFunction>("NLedSetDevice");
    if (!setLed)
        return 0;
    CoreLedSettings settings { static_cast<uint32_t>(number), static_cast<uint32_t>(mode), (onMs + offMs) * 1000,
        onMs * 1000, offMs * 1000, 1, 1 };
    return setLed(2, &settings) == 1 ? 1 : 0;
}
