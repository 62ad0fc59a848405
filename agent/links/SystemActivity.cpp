#include "links/SystemActivity.h"

#include "links/TerminalLibrary.h"
#include "platform/NamedObjects.h"
#include "platform/SystemIdleTimer.h"
#include "platform/Text.h"
#include "platform/TerminalRoot.h"
#include "platform/UserNotifications.h"
#include "platform/Wait.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace VekAgent {

void SignalSystemActivity()
{
    // Opened at the first call and kept, and opened again only when the
    // terminal's root has moved (the event lives under it); a failed open is
    // tried again by the next call: activity is a hint, never a condition of
    // receiving.
    static std::mutex lock;
    static std::filesystem::path openedUnder;
    static std::unique_ptr<Platform::NamedEvent> activity;
    const std::filesystem::path root = Platform::GetTerminalRoot();
    std::lock_guard guard(lock);
    if (!activity || root != openedUnder) {
        auto created = Platform::NamedEvent::Create(
            "PowerManager/ActivityTimer/SystemActivity", Platform::ResetMode::Auto, false);
        activity = created ? std::move(*created) : nullptr;
        openedUnder = root;
    }
    if (activity)
        activity->Set();
    Platform::ResetSystemIdleTimer();
}

wchar_t* GetModuleDirectory(wchar_t* buffer, size_t size)
{
    // The agent's program counts as "\Program Files\VEK\Agent\vekagent.exe"
    // on the terminal: its folder is the path cut at the last backslash.
    const std::wstring_view folder = kAgentProgramFolder;
    if (buffer == nullptr || size <= folder.size())
        return nullptr;
    folder.copy(buffer, folder.size());
    buffer[folder.size()] = L'\0';
    return buffer;
}

char* GetModuleDirectory(char* buffer, size_t size)
{
    const std::string folder = Platform::WideToAnsi(kAgentProgramFolder);
    if (buffer == nullptr || size <= folder.size())
        return nullptr;
    folder.copy(buffer, folder.size());
    buffer[folder.size()] = '\0';
    return buffer;
}

bool WaitUntilTime(const std::tm& time)
{
    auto event = Platform::NamedEvent::Create("VekAgentNotify", Platform::ResetMode::Auto, false);
    if (!event)
        return false;
    Platform::LocalTime start;
    start.Year = time.tm_year + 1900;
    start.Month = time.tm_mon + 1;
    start.DayOfWeek = time.tm_wday;
    start.Day = time.tm_mday;
    start.Hour = time.tm_hour;
    start.Minute = time.tm_min;
    start.Second = time.tm_sec;
    auto notification = Platform::SetTimeNotification(
        start, std::wstring(Platform::kNamedEventsApplication) + L"VekAgentNotify");
    if (!notification)
        return false;
    (void)(*event)->Wait(Platform::kInfinite);
    (void)Platform::ClearUserNotification(*notification);
    return true;
}

} // namespace VekAgent
