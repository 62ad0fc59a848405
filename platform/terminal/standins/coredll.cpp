// Stand-in for the terminal's core system library ("coredll.dll"), answering
// from the terminal profile and recording LEDs in the simulator.
#include "StandIn.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"
#include "platform/terminal/CoreApi.h"
#include "platform/terminal/TelephonyApi.h"
#include "platform/terminal/TerminalProfile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

using Platform::TerminalProfile;

namespace {

// Read and written only by SystemParametersInfoW without a lock, hence atomic.
std::atomic<uint32_t> g_batteryIdleTimeout { 180 }; // seconds

// Copies the text as a zero-terminated wide string. size counts wide characters, so "ABC" needs
// size 4; a smaller or null buffer returns 0 without writing.
int32_t WriteText(const std::string& text, uint32_t size, void* value)
{
    if (!value || size == 0)
        return 0;
    std::wstring wide = Platform::AnsiToWide(text);
    if (wide.size() + 1 > size)
        return 0;
    std::wmemcpy(static_cast<wchar_t*>(value), wide.c_str(), wide.size() + 1);
    return 1;
}

// A 20-byte identifier from the device id and the caller's data, stable per
// terminal and caller (FNV-1a in five lanes).
void DeriveUniqueId(const TerminalProfile& profile, const uint8_t* appData, uint32_t appDataSize, uint8_t* out)
{
    // Each lane seeds the hash with the offset basis XOR its index, so the five 4-byte results
    // differ for the same input and together fill 20 bytes, copied in host byte order.
    for (uint32_t lane = 0; lane < 5; ++lane) {
        uint32_t hash = 2166136261u ^ lane;
        auto mix = [&](uint8_t byte) { hash = (hash ^ byte) * 16777619u; };
        for (uint8_t b : profile.PresetId)
            mix(b);
        for (uint8_t b : profile.PlatformId)
            mix(b);
        for (uint32_t i = 0; i < appDataSize; ++i)
            mix(appData[i]);
        std::memcpy(out + lane * 4, &hash, 4);
    }
}

} // namespace

// The power of the simulated terminal: the simulator's battery and AC, which
// the profile seeds and veksim changes. Levels: above 66 % high, below 33 %
// low, below 5 % critical; on AC below 100 % the battery also charges.
STANDIN_EXPORT int32_t GetSystemPowerStatusEx(CorePowerStatus* status, int32_t update)
{
    (void)update; // every answer is fresh
    // Both battery values come from the simulator on each call; without a simulator the call fails
    // and status is left unwritten.
    auto simulator = StandIn::Simulator();
    if (!status || !simulator)
        return 0;
    const int32_t percent = simulator->GetBatteryPercent();
    const bool ac = simulator->IsAcOnline();
    *status = {};
    status->AcLineStatus = ac ? 1 : 0;
    status->BatteryLifePercent = static_cast<uint8_t>(percent);
    // Thresholds are checked in order: 70 gives high, 4 critical and 20 low, while 66, 50 and 33
    // fall through to 0 and exactly 5 counts as low.
    status->BatteryFlag = percent > 66 ? kBatteryFlagHigh
        : percent < 5                  ? kBatteryFlagCritical
        : percent < 33                 ? kBatteryFlagLow
                                       : 0;
    // Charging is added to the level bit, so 50 % on AC gives only the charging flag and 20 % on
    // AC gives low plus charging.
    if (ac && percent < 100)
        status->BatteryFlag |= kBatteryFlagCharging;
    status->BatteryLifeTime = status->BatteryFullLifeTime = 0xFFFFFFFF;
    status->BackupBatteryFlag = 128;
    status->BackupBatteryLifePercent = 255;
    status->BackupBatteryLifeTime = status->BackupBatteryFullLifeTime = 0xFFFFFFFF;
    return 1;
}

STANDIN_EXPORT int32_t SystemParametersInfoW(uint32_t action, uint32_t size, void* value, uint32_t flags)
{
    (void)flags;
    switch (action) {
    case kSpiGetOemInfo:
        // The profile is loaded on each call, and both text answers fail on a null or short buffer
        // through WriteText.
        return WriteText(TerminalProfile::LoadWithoutHostFacts().OemText, size, value);
    case kSpiGetPlatformType:
        return WriteText(TerminalProfile::LoadWithoutHostFacts().PlatformType, size, value);
    case kSpiGetBatteryIdleTimeout:
        if (!value)
            return 0;
        *static_cast<uint32_t*>(value) = g_batteryIdleTimeout.load();
        return 1;
    case kSpiSetBatteryIdleTimeout:
        // The new timeout arrives in the size argument, not through value, and is stored as given.
        g_batteryIdleTimeout = size;
        return 1;
    default:
        return 0;
    }
}

STANDIN_EXPORT int32_t GetVersionExW(CoreOsVersion* version)
{
    if (!version)
        return 0;
    // Only the three version numbers come from the profile, written in major, minor, build order.
    TerminalProfile profile = TerminalProfile::LoadWithoutHostFacts();
    *version = { profile.OsMajor, profile.OsMinor, profile.OsBuild };
    return 1;
}

STANDIN_EXPORT int32_t KernelIoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
    uint32_t* returned)
{
    // The profile is loaded for every code, including ones that end in the default case.
    TerminalProfile profile = TerminalProfile::Load();
    // Copies a fixed-size result only when out holds at least count bytes, then reports count
    // through returned if a pointer was given.
    auto answer = [&](const void* bytes, size_t count) -> int32_t {
        if (!out || outSize < count)
            return 0;
        std::memcpy(out, bytes, count);
        if (returned)
            *returned = static_cast<uint32_t>(count);
        return 1;
    };
    switch (code) {
    case kIoctlHalGetDeviceId: {
        // Checked before the ids are measured, so a buffer too small even for the header fails
        // early; either failure leaves returned untouched.
        if (!out || outSize < sizeof(CoreDeviceId))
            return 0;
        size_t preset = profile.PresetId.size();
        size_t platform = profile.PlatformId.size();
        // The header is followed by the preset id, then the platform id. With an 8-byte preset and
        // a 10-byte platform id, needed is sizeof(CoreDeviceId)+18 and the platform offset is
        // sizeof(CoreDeviceId)+8.
        size_t needed = sizeof(CoreDeviceId) + preset + platform;
        if (outSize < needed)
            return 0;
        CoreDeviceId head { static_cast<uint32_t>(needed), sizeof(CoreDeviceId), static_cast<uint32_t>(preset),
            static_cast<uint32_t>(sizeof(CoreDeviceId) + preset), static_cast<uint32_t>(platform) };
        auto* bytes = static_cast<uint8_t*>(out);
        std::memcpy(bytes, &head, sizeof head);
        std::memcpy(bytes + head.PresetIdOffset, profile.PresetId.data(), preset);
        std::memcpy(bytes + head.PlatformIdOffset, profile.PlatformId.data(), platform);
        if (returned)
            *returned = static_cast<uint32_t>(needed);
        return 1;
    }
    case kIoctlModelNumber: {
        if (profile.ModelNumber < 0)
            return 0;
        uint32_t model = static_cast<uint32_t>(profile.ModelNumber);
        return answer(&model, sizeof model);
    }
    case kIoctlPlatformSerial: {
        if (profile.MakerSerial.empty() || !in || inSize < 2)
            return 0;
        // Exactly 12 bytes are returned: a longer serial is cut to its first 12 characters and a
        // shorter one is padded with zeros. in must carry at least 2 bytes, but its contents are
        // not read.
        char serial[12] = {};
        std::memcpy(serial, profile.MakerSerial.data(), std::min<size_t>(12, profile.MakerSerial.size()));
        return answer(serial, sizeof serial);
    }
    case kIoctlMakerSerial:
    case kIoctlMakerSerialOld: {
        if (profile.MakerSerial.empty())
            return 0;
        // The serial is parsed as decimal, so "12345" gives 12345 and a serial starting with a
        // non-digit gives 0.
        uint32_t serial = static_cast<uint32_t>(std::strtoul(profile.MakerSerial.c_str(), nullptr, 10));
        return answer(&serial, sizeof serial);
    }
    default:
        return 0;
    }
}

STANDIN_EXPORT int32_t GetDeviceUniqueID(const uint8_t* appData, uint32_t appDataSize, uint32_t version,
    uint8_t* out, uint32_t* outSize)
{
    if (version != 1 || !appData || appDataSize < 8 || !out || !outSize || *outSize < 20)
        return -1;
    TerminalProfile profile = TerminalProfile::Load();
    // A 20-byte UniqueId in the profile wins and ignores appData, though appData is still checked
    // above; otherwise the id is derived and changes with appData.
    if (profile.UniqueId.size() == 20)
        std::memcpy(out, profile.UniqueId.data(), 20);
    else
        DeriveUniqueId(profile, appData, appDataSize, out);
    *outSize = 20;
    return 0;
}

STANDIN_EXPORT int32_t NLedSetDevice(uint32_t id, const CoreLedSettings* settings)
{
    auto simulator = StandIn::Simulator();
    // Only device id 2 is handled, and OffOnBlink must be 0, 1 or 2.
    if (id != 2 || !settings || !simulator || settings->OffOnBlink > 2)
        return 0;
    // Both times are divided by 1000 with truncation, so 1500 becomes 1 and anything under 1000
    // becomes 0.
    simulator->SetLed(static_cast<int>(settings->LedNumber),
        { static_cast<int32_t>(settings->OffOnBlink), settings->OnTime / 1000, settings->OffTime / 1000 });
    return 1;
}

STANDIN_EXPORT int32_t UnregisterFunc1(uint32_t modifiers, uint32_t key)
{
    (void)modifiers;
    (void)key;
    // Reports success without doing anything; both arguments are ignored.
    return 1;
}

STANDIN_EXPORT void keybd_event(uint8_t virtualKey, uint8_t scanCode, uint32_t flags, uintptr_t extra)
{
    (void)scanCode;
    (void)extra;
    // Only the virtual key and flags reach the simulator; with no simulator the event is dropped.
    if (auto simulator = StandIn::Simulator())
        simulator->RecordKeyEvent(virtualKey, flags);
}

// Attributes of a terminal path; a folder of the root named among the
// profile's storage volumes is a mounted volume (directory + temporary).
STANDIN_EXPORT uint32_t GetFileAttributesW(const wchar_t* terminalPath)
{
    constexpr uint32_t kInvalid = 0xFFFFFFFF;
    if (!terminalPath)
        return kInvalid;
    auto host = Platform::ToHostPath(terminalPath);
    // A path that cannot be mapped to the host, and a missing or unreadable host entry, all give
    // the invalid value.
    if (!host.Ok())
        return kInvalid;
    std::error_code error;
    auto status = std::filesystem::status(host.Value(), error);
    if (error || !std::filesystem::exists(status))
        return kInvalid;
    // Any existing entry that is not a directory gets 0x20; only directories can gain the volume
    // bit below.
    if (!std::filesystem::is_directory(status))
        return 0x20;
    uint32_t attributes = 0x10;
    std::wstring_view path(terminalPath);
    while (!path.empty() && (path.front() == L'\\' || path.front() == L'/'))
        path.remove_prefix(1);
    if (!path.empty() && path.find_first_of(L"\\/") == std::wstring_view::npos) {
        for (const std::string& volume : TerminalProfile::Load().Volumes) {
            if (Platform::EqualsNoCase(Platform::AnsiToWide(volume), path))
                attributes |= 0x100;
        }
    }
    return attributes;
}

// --- Display context and escapes ------------------------------------------------
// One display context stands for the screen; the escapes read and write the
// simulated display's settings words and power.

namespace {
// The one handle GetDC hands out; ReleaseDC and ExtEscape accept only this value.
constexpr uintptr_t kScreenDc = 0x5C2EE7;
}

STANDIN_EXPORT uintptr_t GetDC(uintptr_t window)
{
    // Only window 0, the whole screen, has a context; any other window gets 0.
    return window == 0 ? kScreenDc : 0;
}

STANDIN_EXPORT int32_t ReleaseDC(uintptr_t window, uintptr_t dc)
{
    return window == 0 && dc == kScreenDc ? 1 : 0;
}

STANDIN_EXPORT int32_t ExtEscape(uintptr_t dc, int32_t escape, int32_t inSize, const void* in, int32_t outSize,
    void* out)
{
    auto simulator = StandIn::Simulator();
    if (dc != kScreenDc || !simulator)
        return -1;
    // Results are -1 for a wrong context, a missing simulator or a bad buffer, 0 for an escape not
    // handled here, and 1 on success.
    switch (escape) {
    case kEscapeGetDisplaySettings: {
        if (!out || outSize < 12)
            return -1;
        // The settings are three 32-bit words, copied raw as 12 bytes in both directions.
        std::array<uint32_t, 3> words = simulator->GetDisplaySettings();
        std::memcpy(out, words.data(), 12);
        return 1;
    }
    case kEscapeSetDisplaySettings: {
        if (!in || inSize < 12)
            return -1;
        std::array<uint32_t, 3> words {};
        std::memcpy(words.data(), in, 12);
        simulator->SetDisplaySettings(words);
        return 1;
    }
    case kEscapeGetPowerState: {
        if (!out || outSize < static_cast<int32_t>(sizeof(CoreVideoPower)))
            return -1;
        // State reports 1 when the simulated display is on and 4 when it is off, the same two
        // values the set escape accepts.
        CoreVideoPower power { sizeof power, 1, simulator->IsDisplayPowerOn() ? 1u : 4u };
        std::memcpy(out, &power, sizeof power);
        return 1;
    }
    case kEscapeSetPowerState: {
        CoreVideoPower power {};
        if (!in || inSize < static_cast<int32_t>(sizeof power))
            return -1;
        std::memcpy(&power, in, sizeof power);
        // Size must equal the structure size exactly, and any state other than 1 or 4 is refused
        // rather than mapped.
        if (power.Size != sizeof power || (power.State != 1 && power.State != 4))
            return -1;
        simulator->SetDisplayPowerOn(power.State == 1);
        return 1;
    }
    default:
        return 0; // not an escape of this display
    }
}

// --- Telephony ------------------------------------------------------------------
// Line 0 is a plain modem line; line 1 the cellular line when the profile
// gives its serial number ([Phone] Serial). Line handles are the device
// number plus one.

namespace {

// The only application handle lineInitializeEx hands out; the other line calls compare against it.
constexpr uintptr_t kLineApp = 0x7A91;

// The list is rebuilt from the profile on every call, so the device count and valid device numbers
// follow the profile as it is at each call; the index is the device number.
std::vector<std::wstring> LineNames()
{
    std::vector<std::wstring> names { L"Modem Line" };
    if (!TerminalProfile::Load().PhoneSerial.empty())
        names.push_back(L"Cellular Line");
    return names;
}

} // namespace

STANDIN_EXPORT int32_t lineInitializeEx(uintptr_t* lineApp, uint32_t* deviceCount, uint32_t* apiVersion,
    uint32_t options)
{
    // options must be exactly the use-event flag and the requested version at least kLineApiLow;
    // on success the version is lowered to kLineApiHigh when above it.
    if (!lineApp || !deviceCount || !apiVersion || options != kLineInitializeUseEvent || *apiVersion < kLineApiLow)
        return kLineErrorNoDriver;
    *lineApp = kLineApp;
    *deviceCount = static_cast<uint32_t>(LineNames().size());
    *apiVersion = std::min(*apiVersion, kLineApiHigh);
    return 0;
}

STANDIN_EXPORT int32_t lineNegotiateAPIVersion(uintptr_t lineApp, uint32_t device, uint32_t low, uint32_t high,
    uint32_t* version)
{
    // Fails unless the caller's low to high range overlaps the supported one; the result is the
    // caller's high capped at kLineApiHigh.
    if (lineApp != kLineApp || device >= LineNames().size() || !version || low > kLineApiHigh || high < kLineApiLow)
        return kLineErrorBadDevice;
    *version = std::min(high, kLineApiHigh);
    return 0;
}

STANDIN_EXPORT int32_t lineGetDevCaps(uintptr_t lineApp, uint32_t device, uint32_t version, LineDevCaps* caps)
{
    std::vector<std::wstring> names = LineNames();
    if (lineApp != kLineApp || device >= names.size() || version < kLineApiLow)
        return kLineErrorBadDevice;
    if (!caps || caps->TotalSize < sizeof(LineDevCaps))
        return kLineErrorStructTooSmall;
    std::string name = Platform::WideToUtf16Le(names[device]);
    name.append(2, '\0');
    // The name is UTF-16LE plus a two-byte terminator placed right after the structure; "Modem
    // Line" has 10 characters, so needed is sizeof(LineDevCaps)+22.
    uint32_t needed = static_cast<uint32_t>(sizeof(LineDevCaps) + name.size());
    caps->NeededSize = needed;
    caps->UsedSize = sizeof(LineDevCaps);
    caps->LineNameSize = caps->LineNameOffset = 0;
    // A buffer that fits the structure but not the name still returns 0, with NeededSize set and
    // no name, so the caller can retry with a larger TotalSize.
    if (caps->TotalSize >= needed) {
        std::memcpy(reinterpret_cast<uint8_t*>(caps) + sizeof(LineDevCaps), name.data(), name.size());
        caps->LineNameSize = static_cast<uint32_t>(name.size());
        caps->LineNameOffset = sizeof(LineDevCaps);
        caps->UsedSize = needed;
    }
    return 0;
}

STANDIN_EXPORT int32_t lineOpen(uintptr_t lineApp, uint32_t device, uintptr_t* line, uint32_t version)
{
    if (lineApp != kLineApp || device >= LineNames().size() || !line || version < kLineApiLow)
        return kLineErrorBadDevice;
    *line = device + 1;
    return 0;
}

STANDIN_EXPORT int32_t lineClose(uintptr_t line)
{
    // Any nonzero handle closes successfully; nothing is kept per line.
    return line != 0 ? 0 : kLineErrorBadDevice;
}

STANDIN_EXPORT int32_t lineShutdown(uintptr_t lineApp)
{
    return lineApp == kLineApp ? 0 : kLineErrorNoDriver;
}

// The soft input panel of a terminal whose profile gives it one ([Display]
// SoftInputPanel=1): a keyboard of kSipHeight pixels along the bottom of the
// screen, up or down as the simulator says. Without one SipGetInfo fails, as
// on a terminal without a panel.
namespace {
constexpr int32_t kSipHeight = 80;
}

STANDIN_EXPORT int32_t SipGetInfo(CoreSipInfo* info)
{
    // The caller must set Size to exactly sizeof(CoreSipInfo) before the call.
    if (info == nullptr || info->Size != sizeof(CoreSipInfo))
        return 0;
    const TerminalProfile profile = TerminalProfile::LoadWithoutHostFacts();
    auto simulator = StandIn::Simulator();
    if (!profile.SoftInputPanel || !simulator)
        return 0;
    const bool shown = simulator->IsSoftInputShown();
    const int32_t width = profile.ScreenWidth;
    const int32_t height = profile.ScreenHeight;
    // On a 240x320 screen the panel spans rows 240 to 320, and the visible desktop stops at 240
    // when shown and reaches 320 when hidden. A screen under 80 pixels tall puts the panel top at
    // 0.
    const int32_t top = std::max(0, height - kSipHeight);
    *info = {};
    info->Size = sizeof(CoreSipInfo);
    info->Flags = shown ? kSipFlagOn : 0;
    const int32_t visible[4] = {0, 0, width, shown ? top : height};
    const int32_t panel[4] = {0, top, width, height};
    std::copy(std::begin(visible), std::end(visible), info->VisibleDesktop);
    std::copy(std::begin(panel), std::end(panel), info->SipRect);
    return 1;
}

STANDIN_EXPORT int32_t SipShowIM(uint32_t flags)
{
    auto simulator = StandIn::Simulator();
    if (!TerminalProfile::LoadWithoutHostFacts().SoftInputPanel || !simulator)
        return 0;
    // Any flags with kSipFlagOn set show the panel; all other flags hide it.
    simulator->SetSoftInputShown((flags & kSipFlagOn) != 0);
    return 1;
}

// The panel's input method (the keyboard or a recogniser): every method is
// taken; the simulated panel looks the same with each.
STANDIN_EXPORT int32_t SipSetCurrentIM(const CoreGuid* methodClass)
{
    // Succeeds for any non-null class, with no check of the profile or the simulator.
    return methodClass != nullptr ? 1 : 0;
}

// The sound device's volume, kept by the simulated terminal (veksim status
// shows it). Only the device itself is known here: an open playback's own
// volume is the platform's wave device's.
STANDIN_EXPORT uint32_t waveOutSetVolume(uintptr_t device, uint32_t volume)
{
    auto simulator = StandIn::Simulator();
    // Only the wave mapper device is accepted, and the volume value is passed on unchanged.
    if (device != kWaveMapper || !simulator)
        return kWaveErrorNoDevice;
    simulator->SetWaveOutVolume(volume);
    return 0;
}

STANDIN_EXPORT uint32_t waveOutGetVolume(uintptr_t device, uint32_t* volume)
{
    // The null check comes first, so a null volume gives invalid-parameter even when the device or
    // simulator check would also fail.
    if (volume == nullptr)
        return kWaveErrorInvalidParameter;
    auto simulator = StandIn::Simulator();
    if (device != kWaveMapper || !simulator)
        return kWaveErrorNoDevice;
    *volume = simulator->GetWaveOutVolume();
    return 0;
}
