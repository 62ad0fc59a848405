// Map: backlight settings; storage names; platform check; desktop
// synchronisation; beep volume and beeps; power; LEDs.
#include "THal.h"

#include "../common/CoreServices.h"
#include "../common/RegistryAccess.h"
#include "../common/VendorBinding.h"

#include "platform/NamedObjects.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cwchar>

using RegistryAccess::Root;

namespace {
constexpr const wchar_t* kBacklightKey = L"ControlPanel\\backlight";
constexpr const wchar_t* kCommKey = L"ControlPanel\\Comm";
constexpr const wchar_t* kTimeoutsKey = L"System\\CurrentControlSet\\Control\\Power\\Timeouts";
constexpr const char* kBacklightEvent = "BackLightChangeEvent";
constexpr size_t kCallerChars = 260;

// The display driver owns the backlight key: a terminal without it has no
// settings to change, and the setters fail rather than invent the key.
bool WriteBacklightValue(const wchar_t* value, int number)
{
    return RegistryAccess::WriteNumberToExistingKey(Root::CurrentUser, kBacklightKey, value,
        static_cast<uint32_t>(number));
}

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
    // Opened, not created: an event nobody holds is not made (and its file
    // removed again) just to learn that nobody waits on it.
    auto event = Platform::NamedEvent::Open(name);
    if (!event.Ok())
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

THal::~THal()
{
    m_beeper.reset(); // stops the beep thread
}

int THal::Initialize()
{
    // The MC9090's own beeper always plays its beeps.
    std::wstring oem = CoreServices::GetOemText();
    auto begins = [&](std::wstring_view prefix) {
        return oem.size() >= prefix.size() && Platform::EqualsNoCase(std::wstring_view(oem).substr(0, prefix.size()), prefix);
    };
    if (!m_beeper && !begins(L"SYMBOL MC9090") && !begins(L"MOTOROLA MC9090"))
        m_beeper = SoftwareBeeper::Start();
    m_softwareBeeper = m_beeper != nullptr;
    return 1;
}

int THal::Uninitialize()
{
    m_beeper.reset(); // a beep now plays nothing, until Initialize again
    return 1;
}

int THal::SetBacklight(int on)
{
    (void)WriteBacklightValue(L"OnOff", on ? 1 : 0);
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
    if (!WriteBacklightValue(L"Brightness", level))
        return 0;
    return SignalEvent(kBacklightEvent) ? 1 : 0;
}

int THal::SetBacklightTimeOut(int timeout)
{
    if (!WriteBacklightValue(L"ACTimeout", timeout) || !WriteBacklightValue(L"BatteryTimeout", timeout))
        return 0;
    return SignalEvent(kBacklightEvent) ? 1 : 0;
}

int THal::SetACBacklightTimeOut(int timeout)
{
    if (!WriteBacklightValue(L"ACTimeout", timeout))
        return 0;
    return SignalEvent(kBacklightEvent) ? 1 : 0;
}

int THal::SetBatteryBacklightTimeOut(int timeout)
{
    if (!WriteBacklightValue(L"BatteryTimeout", timeout))
        return 0;
    return SignalEvent(kBacklightEvent) ? 1 : 0;
}

int THal::SetFullScreen(uintptr_t window, int full)
{
    (void)window;
    (void)full;
    // FIXME: stretching the window over the whole screen (its size from the
    // screen's width and height) is done with the window system, which is
    // being built; until then the window stays as it is and the call reports
    // success, as callers expect of a terminal that can go full screen.
    return 1;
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

int THal::SetAudioVolume(int percent, int /*kind*/)
{
    // Past 100 the value would run into the right channel's word (101 %
    // left the speaker nearly silent), below 0 it has no meaning: both are
    // held to the scale's ends.
    const int held = std::clamp(percent, 0, 100);
    return CoreServices::SetWaveOutVolume(static_cast<uint32_t>(held * 655.35 + 0.5)) ? 1 : 0;
}

int THal::GetAudioVolume(int /*kind*/)
{
    const std::optional<uint32_t> volume = CoreServices::GetWaveOutVolume();
    if (!volume)
        return -1;
    return static_cast<int>(std::lround((*volume & 0xFFFF) * 100.0 / 65535.0));
}

int THal::Beep(int frequencyHz, int durationMs, int repeats, uint8_t asynchronous)
{
    return BeepSequence(&frequencyHz, &durationMs, &repeats, 1, asynchronous);
}

int THal::BeepSequence(const int* frequencies, const int* durations, const int* repeats, int count,
    uint8_t asynchronous)
{
    if (!m_beeper || !frequencies || !durations || !repeats || count <= 0)
        return 0;
    std::vector<SoftwareBeeper::Tone> tones;
    // Bounded: a script's sequence is a handful of tones, never minutes of sound.
    for (int i = 0; i < std::min(count, 64); ++i)
        tones.push_back({ frequencies[i], std::clamp(durations[i], 0, 10000), std::clamp(repeats[i], 0, 100), m_beepVolume });
    if (asynchronous)
        return m_beeper->PostSequence(std::move(tones)) ? 1 : 0;
    m_beeper->PlaySequence(tones);
    return 1;
}

int THal::GetPlatformName(wchar_t* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    return CoreServices::CopyToBuffer(CoreServices::GetOemText(), buffer, static_cast<size_t>(size)) ? 1 : 0;
}

int THal::SetBatterySuspendTimeout(int seconds)
{
    const Platform::Library& core = CoreServices::CoreLibrary();
    auto parameters = BindVendor<CoreSystemParametersFunction>(core, "SystemParametersInfoW");
    return parameters && parameters(kSpiSetBatteryIdleTimeout, static_cast<uint32_t>(seconds), nullptr, 0) == 1 ? 1 : 0;
}

int THal::GetBatterySuspendTimeout()
{
    const Platform::Library& core = CoreServices::CoreLibrary();
    auto parameters = BindVendor<CoreSystemParametersFunction>(core, "SystemParametersInfoW");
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
    const Platform::Library& core = CoreServices::CoreLibrary();
    auto setLed = BindVendor<CoreLedSetFunction>(core, "NLedSetDevice");
    if (!setLed)
        return 0;
    CoreLedSettings settings { static_cast<uint32_t>(number), static_cast<uint32_t>(mode), (onMs + offMs) * 1000,
        onMs * 1000, offMs * 1000, 1, 1 };
    return setLed(2, &settings) == 1 ? 1 : 0;
}
