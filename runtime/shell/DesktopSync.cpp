#include "shell/DesktopSync.h"

#include "platform/Process.h"
#include "platform/ProcessControl.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/UserNotifications.h"

#include <string_view>

namespace {

constexpr wchar_t kCommKey[] = L"ControlPanel\\Comm";
constexpr wchar_t kAutoConnect[] = L"AutoCnct";

// A terminal program name ("x.exe") also names a host program "x".
bool IsProgram(std::wstring_view running, std::wstring_view name)
{
    if (Platform::EqualsNoCase(running, name))
        return true;
    return name.size() > 4 && Platform::EqualsNoCase(name.substr(name.size() - 4), L".exe") &&
        Platform::EqualsNoCase(running, name.substr(0, name.size() - 4));
}

void EndDesktopLinkPrograms()
{
    auto processes = Platform::ListProcesses();
    if (!processes)
        return;
    for (const Platform::ProcessEntry& process : processes.Value()) {
        if (IsProgram(process.ExecutableName, L"REPLLOG.EXE"))
            (void)Platform::CloseProcess(process.ProcessId);
        else if (IsProgram(process.ExecutableName, L"rapiclnt"))
            (void)Platform::TerminateProcess(process.ProcessId);
    }
}

} // namespace

int ControlActiveSync(bool enable)
{
    using Platform::RegistryRoot;
    Platform::Registry registry;
    if (!registry.CreateKey(RegistryRoot::CurrentUser, kCommKey))
        return 0;
    uint32_t autoConnect = 0;
    if (auto value = registry.GetValue(RegistryRoot::CurrentUser, kCommKey, kAutoConnect);
        value && value.Value().Type == Platform::RegistryType::Number)
        autoConnect = value.Value().Number;

    if (!enable)
        EndDesktopLinkPrograms();
    // A desktop connection that is up would also be told to hang up through
    // its status window; this platform has no such window.

    if (enable == (autoConnect == 0)) {
        Platform::RegistryValue value;
        value.Type = Platform::RegistryType::Number;
        value.Number = enable ? 1 : 0;
        (void)registry.SetValue(RegistryRoot::CurrentUser, kCommKey, kAutoConnect, value);
    }
    if (enable) {
        // The simulated terminal has no USB function bus whose client could be
        // chosen again; what remains is the serial connection's event.
        (void)Platform::SignalNotificationEvent(Platform::kNotificationEventRs232Detected);
    }
    return 1;
}
