/*
 * Gathers platform queries and actions for the runtime: power, disk space, platform name, clock,
 * reboot, audio, Bluetooth, the soft input panel, processes and network adapters. Hardware queries
 * go through BindHalLibrary and fall back to a default. The core and Bluetooth libraries, the
 * pairing event and two handlers share one Bindings object under one mutex. Libraries are loaded
 * the first time one of their exports is needed. Handlers are copied under the lock and called
 * outside it. ReleasePlatformBindings drops the loaded libraries and the pairing event, so the
 * next use loads again.
 */
#include "shell/PlatformFunctions.h"

#include "shell/HalLibrary.h"
#include "shell/ShellLibraries.h"

#include "foundation/CVekTime.h"
#include "platform/Clock.h"
#include "platform/NamedObjects.h"
#include "platform/NetStack.h"
#include "platform/Process.h"
#include "platform/SystemInfo.h"
#include "platform/TerminalPath.h"
#include "platform/Registry.h"
#include "platform/terminal/CoreApi.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr char kCoreLibrary[] = "coredll.dll";
constexpr char kBluetoothLibrary[] = "CustomerDLL.dll";
constexpr char kPairingEvent[] = "VekBTExpPair";
// After a successful change of the scan service, the caller waits this long, which blocks the
// calling thread for 10 seconds.
constexpr uint32_t kScanServiceSettleMs = 10000;
// Counted in wchar_t, and the last element is always kept for the terminator.
constexpr int kPlatformNameChars = 256;

using BtInitFunction = int32_t (*)();
using BtCloseFunction = int32_t (*)();
using BtFindLocalDeviceFunction = int32_t (*)(uint8_t* address);

// The libraries and objects bound on first use, kept until released.
struct Bindings {
    std::mutex Lock;
    // An empty optional means no load has been tried yet. A Library that is not loaded means the
    // load failed, and it is not tried again until release.
    std::optional<Platform::Library> Core;      // guarded by Lock; tried once
    std::optional<Platform::Library> Bluetooth; // guarded by Lock; tried once
    std::unique_ptr<Platform::NamedEvent> Pairing; // guarded by Lock
    RebootHandler Reboot;                          // guarded by Lock
    std::function<void()> RepaintStatusBar;        // guarded by Lock
};

Bindings& GetBindings()
{
    static Bindings bindings;
    return bindings;
}

// The export of a library bound once (under the bindings' lock).
void* BoundFunction(std::optional<Platform::Library>& library, const char* dllName, const char* name)
{
    // The caller holds bindings.Lock, because the optional is read and filled here.
    if (!library) {
        auto loaded = LoadShellLibrary(dllName);
        // A failed load is stored as an unloaded Library, so each later call skips the loader.
        library.emplace(loaded.Ok() ? std::move(loaded.Value()) : Platform::Library());
    }
    return FindShellFunction(*library, name);
}

std::wstring SystemText(uint32_t action)
{
    Bindings& bindings = GetBindings();
    std::lock_guard lock(bindings.Lock);
    auto query = reinterpret_cast<CoreSystemParametersFunction>(
        BoundFunction(bindings.Core, kCoreLibrary, "SystemParametersInfoW"));
    wchar_t text[kPlatformNameChars] = {};
    // A missing export or a zero answer gives empty text.
    if (query == nullptr || query(action, kPlatformNameChars, text, 0) == 0)
        return {};
    text[kPlatformNameChars - 1] = L'\0';
    return text;
}

} // namespace

// --- Power and storage ----------------------------------------------------------------

int GetBatteryLevelCode()
{
    const std::optional<Platform::PowerStatus> power = Platform::GetPowerStatus();
    if (!power)
        return 0;
    // No power status counts as 0, the same as a high battery. Any flag not listed gives 3.
    switch (power->BatteryFlag) {
    case kBatteryFlagHigh: return 0;
    case kBatteryFlagLow: return 1;
    case kBatteryFlagCritical: return 2;
    default: return 3;
    }
}

bool IsOnAcPower()
{
    const std::optional<Platform::PowerStatus> power = Platform::GetPowerStatus();
    // When no power status is available, the code assumes AC power.
    return !power || power->AcOnline;
}

int64_t GetDiskFreeBytes(std::wstring_view terminalPath)
{
    const Platform::Result<std::filesystem::path> host = Platform::ToHostPath(terminalPath);
    // Gives -1 when the terminal path does not map to a host path or when the disk query fails.
    if (!host)
        return -1;
    const Platform::Result<uint64_t> free = Platform::GetFreeDiskBytes(host.Value());
    return free ? static_cast<int64_t>(free.Value()) : -1;
}

// --- The platform ---------------------------------------------------------------------

std::wstring GetPlatformName()
{
    Platform::Registry registry;
    // Only a non-empty text value is used. When there is none, the code asks the hardware library,
    // and after that the OEM information.
    if (auto name = registry.GetValue(Platform::RegistryRoot::LocalMachine, L"Platform", L"Name");
        name && name.Value().Type == Platform::RegistryType::Text && !name.Value().Text.empty()) {
        std::wstring text = name.Value().Text;
        // Cut to 255 characters, the same limit the buffers of the other two sources have.
        if (text.size() >= kPlatformNameChars)
            text.resize(kPlatformNameChars - 1);
        return text;
    }
    if (BindHalLibrary()) {
        if (auto halName = GetHalEntries().VEKHAL_GetPlatformName) {
            wchar_t text[kPlatformNameChars] = {};
            if (halName(text, kPlatformNameChars) != 0) {
                text[kPlatformNameChars - 1] = L'\0';
                return text;
            }
        }
    }
    return SystemText(kSpiGetOemInfo);
}

bool IsPocketPcPlatform()
{
    Bindings& bindings = GetBindings();
    // The lock is held only while getting the version and is released before SystemText.
    // SystemText takes the same std::mutex, which is not recursive, so calling it inside the lock
    // would deadlock.
    CoreOsVersion version{};
    {
        std::lock_guard lock(bindings.Lock);
        auto getVersion =
            reinterpret_cast<CoreGetVersionFunction>(BoundFunction(bindings.Core, kCoreLibrary, "GetVersionExW"));
        if (getVersion == nullptr || getVersion(&version) == 0)
            return false;
    }
    // Both conditions must hold: version 3 or later and a platform type of exactly "PocketPC".
    return version.Major >= 3 && SystemText(kSpiGetPlatformType) == L"PocketPC";
}

// --- The clock and reboot ---------------------------------------------------------------

bool SetLocalClock(const CVekTime& time)
{
    // The status bar is repainted only when the clock was really set.
    if (!Platform::SetLocalTime(time.ToLocalTime()))
        return false;
    RepaintStatusBar(); // its clock
    return true;
}

void SetStatusBarRepaintHandler(std::function<void()> handler)
{
    Bindings& bindings = GetBindings();
    std::lock_guard lock(bindings.Lock);
    bindings.RepaintStatusBar = std::move(handler);
}

void RepaintStatusBar()
{
    // The handler is copied under the lock and called after it is released, so a handler that
    // calls SetStatusBarRepaintHandler or RepaintStatusBar does not deadlock.
    std::function<void()> handler;
    {
        Bindings& bindings = GetBindings();
        std::lock_guard lock(bindings.Lock);
        handler = bindings.RepaintStatusBar;
    }
    if (handler)
        handler();
}

void SetRebootHandler(RebootHandler handler)
{
    Bindings& bindings = GetBindings();
    std::lock_guard lock(bindings.Lock);
    bindings.Reboot = std::move(handler);
}

bool RebootTerminal(bool clean)
{
    // Copied outside the call for the same reason as in RepaintStatusBar, so the reboot handler
    // runs without the lock held.
    RebootHandler handler;
    {
        Bindings& bindings = GetBindings();
        std::lock_guard lock(bindings.Lock);
        handler = bindings.Reboot;
    }
    // Gives false when no handler is set, and true once a handler has been called.
    if (!handler)
        return false;
    handler(clean);
    return true;
}

// --- Audio and Bluetooth ------------------------------------------------------------------

int HalSetAudioVolume(int volume, int kind)
{
    // Gives 0 when the library or export is missing.
    if (!BindHalLibrary() || GetHalEntries().VEKHAL_SetAudioVolume == nullptr)
        return 0;
    return GetHalEntries().VEKHAL_SetAudioVolume(volume, kind);
}

int HalGetAudioVolume(int kind)
{
    // Gives -1 when the library or export is missing, so it can be told apart from a real volume
    // of 0.
    if (!BindHalLibrary() || GetHalEntries().VEKHAL_GetAudioVolume == nullptr)
        return -1;
    return GetHalEntries().VEKHAL_GetAudioVolume(kind);
}

namespace {

int GetBluetoothScanService()
{
    if (!BindHalLibrary() || GetHalEntries().VEKHAL_GetStatusBluetoothScanSVC == nullptr)
        return -1;
    return GetHalEntries().VEKHAL_GetStatusBluetoothScanSVC();
}

} // namespace

int SetBluetoothScanService(int wantedState)
{
    // When the service is already in the wanted state, the code answers 1 without calling the
    // export. A missing export reads as -1, which matches no wanted state of 0 or 1.
    if (GetBluetoothScanService() == wantedState)
        return 1;
    if (!BindHalLibrary() || GetHalEntries().VEKHAL_SetStatusBluetoothScanSVC == nullptr)
        return 0;
    const int answer = GetHalEntries().VEKHAL_SetStatusBluetoothScanSVC(static_cast<uint8_t>(wantedState));
    // The code waits only after a non-zero answer, which gives the service time to settle.
    if (answer != 0)
        Platform::Sleep(kScanServiceSettleMs);
    return answer;
}

std::string GetLocalBluetoothAddress()
{
    // The address is read only while the scan service reports state 1.
    if (GetBluetoothScanService() != 1)
        return "?";
    Bindings& bindings = GetBindings();
    std::lock_guard lock(bindings.Lock);
    auto init = reinterpret_cast<BtInitFunction>(BoundFunction(bindings.Bluetooth, kBluetoothLibrary, "BTPInitAPI"));
    // The call above has filled bindings.Bluetooth, so it holds a value here even when the load
    // failed.
    auto close = reinterpret_cast<BtCloseFunction>(FindShellFunction(*bindings.Bluetooth, "BTPCloseAPI"));
    auto find = reinterpret_cast<BtFindLocalDeviceFunction>(FindShellFunction(*bindings.Bluetooth, "BTPFindLocalDevice"));
    if (init == nullptr || close == nullptr || find == nullptr || init() != 1)
        return "?";
    uint8_t address[6] = {};
    const bool found = find(address) == 1;
    (void)close();
    if (!found)
        return "?";
    char text[24];
    // The bytes are printed from last to first, each as two upper-case hexadecimal digits. The 17
    // characters and their terminator fit in 24.
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", address[5], address[4], address[3],
        address[2], address[1], address[0]);
    return text;
}

std::string WaitBtExpPairing()
{
    Bindings& bindings = GetBindings();
    std::lock_guard lock(bindings.Lock);
    // The event is made on the first call. It is manual-reset and starts unsignalled.
    if (!bindings.Pairing) {
        auto made = Platform::NamedEvent::Create(kPairingEvent, Platform::ResetMode::Manual, false);
        // On failure the answer is "0", and the next call tries to create the event again.
        if (!made)
            return "0";
        bindings.Pairing = std::move(made.Value());
    }
    // A wait of 0 only polls. Because the event is manual-reset, it keeps answering "1" while it
    // stays signalled.
    return bindings.Pairing->Wait(0) == Platform::WaitResult::Signaled ? "1" : "0";
}

// --- The core library and the soft input panel ---------------------------------------

bool BindCoreLibrary()
{
    Bindings& bindings = GetBindings();
    std::lock_guard lock(bindings.Lock);
    (void)BoundFunction(bindings.Core, kCoreLibrary, "SystemParametersInfoW");
    return bindings.Core->IsLoaded();
}

int SipGetInfoBound(void* info)
{
    Bindings& bindings = GetBindings();
    std::lock_guard lock(bindings.Lock);
    auto getInfo = reinterpret_cast<CoreSipGetInfoFunction>(BoundFunction(bindings.Core, kCoreLibrary, "SipGetInfo"));
    // Gives 0 when the export is missing, without calling anything.
    return getInfo != nullptr ? getInfo(static_cast<CoreSipInfo*>(info)) : 0;
}

int SipShowImBound(uint32_t flags)
{
    Bindings& bindings = GetBindings();
    std::lock_guard lock(bindings.Lock);
    auto showIm = reinterpret_cast<CoreSipShowImFunction>(BoundFunction(bindings.Core, kCoreLibrary, "SipShowIM"));
    return showIm != nullptr ? showIm(flags) : 0;
}

// --- Processes and adapters -------------------------------------------------------------

int RunProcess(std::wstring_view program, std::wstring_view commandLine, bool wait)
{
    const auto started = Platform::StartProcess(
        program, commandLine, wait ? Platform::ProcessWait::UntilExit : Platform::ProcessWait::None);
    // Gives 1 when the process started and 0 otherwise. With wait set, it answers only after the
    // process exits.
    return started ? 1 : 0;
}

bool FindAdapterIpAddress(std::string_view text)
{
    const Platform::Result<std::vector<Platform::NetAdapter>> adapters = Platform::GetNetStack().GetAdapters();
    if (!adapters)
        return false;
    for (const Platform::NetAdapter& adapter : adapters.Value()) {
        // The first adapter whose name contains text decides the answer, and later adapters are
        // not checked.
        if (adapter.Name.find(text) == std::string::npos)
            continue;
        for (const std::string& dotted : adapter.Addresses) {
            uint32_t address = 0;
            if (Platform::ParseDottedAddress(dotted, address) && address != 0)
                return true;
        }
        return false;
    }
    return false;
}

void ReleasePlatformBindings()
{
    Bindings& bindings = GetBindings();
    std::lock_guard lock(bindings.Lock);
    // After this reset, the next call that needs a library loads it again, and the next
    // WaitBtExpPairing creates a new event.
    bindings.Pairing.reset();
    bindings.Bluetooth.reset();
    bindings.Core.reset();
}
