#include "platform/UserNotifications.h"

#include "platform/NamedObjects.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Timer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace Platform {

namespace {

constexpr wchar_t kKey[] = L"System\\Notifications";
constexpr RegistryRoot kRoot = RegistryRoot::LocalMachine;

std::wstring HandleName(uint32_t handle)
{
    wchar_t name[16];
    std::swprintf(name, std::size(name), L"%08X", handle);
    return name;
}

bool ParseHandle(const std::wstring& name, uint32_t& handle)
{
    if (name.size() != 8)
        return false;
    handle = 0;
    for (wchar_t c : name) {
        const int digit = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
        if (digit < 0)
            return false;
        handle = handle * 16 + static_cast<uint32_t>(digit);
    }
    return handle != 0;
}

bool ParseEvent(const std::wstring& text, uint32_t& event)
{
    if (text.empty() || text.size() > 9)
        return false;
    event = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        event = event * 10 + static_cast<uint32_t>(c - L'0');
    }
    return true;
}

constexpr wchar_t kTimeKind[] = L"time";

// The first handle no notification of either kind has.
Result<uint32_t> FreeHandle(Registry& registry)
{
    std::set<uint32_t> taken;
    auto names = registry.EnumerateValues(kRoot, kKey);
    if (!names && names.GetError() != Error::FileNotFound)
        return names.GetError();
    if (names) {
        for (const std::wstring& name : names.Value()) {
            uint32_t handle = 0;
            if (ParseHandle(name, handle))
                taken.insert(handle);
        }
    }
    uint32_t handle = 1;
    while (taken.count(handle) != 0)
        ++handle;
    return handle;
}

Result<uint32_t> AddNotification(std::vector<std::wstring> texts)
{
    Registry registry;
    auto handle = FreeHandle(registry);
    if (!handle)
        return handle;
    RegistryValue value;
    value.Type = RegistryType::MultiText;
    value.Texts = std::move(texts);
    if (Status status = registry.SetValue(kRoot, kKey, HandleName(*handle), value); !status)
        return status.GetError();
    return handle;
}

bool ParseTimeNotification(const RegistryValue& value, TimeNotification& notification)
{
    if (value.Type != RegistryType::MultiText || value.Texts.size() != 3 || value.Texts[0] != kTimeKind
        || value.Texts[1].empty() || value.Texts[1].size() > 20)
        return false;
    const std::string digits = WideToUtf8(value.Texts[1]);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), notification.StartEpochMs);
    if (error != std::errc() || end != digits.data() + digits.size())
        return false;
    notification.Application = value.Texts[2];
    return true;
}

// Sets the named event an application text names; false when it names none
// or nobody holds the event open.
bool SetNamedEventOf(std::wstring_view application)
{
    const std::wstring_view prefix = kNamedEventsApplication;
    if (application.size() <= prefix.size() || CompareNoCase(application.substr(0, prefix.size()), prefix) != 0)
        return false;
    auto named = NamedEvent::Open(WideToUtf8(application.substr(prefix.size())));
    if (!named)
        return false;
    named.Value()->Set();
    return true;
}

// The timers of the time notifications this process set, by handle.
struct TimeWatch {
    std::mutex Lock;
    std::map<uint32_t, std::unique_ptr<Timer>> Timers; // guarded by Lock
};

TimeWatch& Watch()
{
    static TimeWatch* watch = new TimeWatch; // outlives every timer thread at exit
    return *watch;
}

// On the timer thread: the notification, when it is still registered, sets
// its event.
void FireTimeNotification(uint32_t handle)
{
    Registry registry;
    auto value = registry.GetValue(kRoot, kKey, HandleName(handle));
    TimeNotification notification;
    if (value && ParseTimeNotification(value.Value(), notification))
        (void)SetNamedEventOf(notification.Application);
}

} // namespace

Result<uint32_t> SetUserNotification(uint32_t event, std::wstring_view application)
{
    return AddNotification({ std::to_wstring(event), std::wstring(application) });
}

Result<uint32_t> SetTimeNotification(const LocalTime& start, std::wstring_view application)
{
    int64_t startEpochMs = 0;
    if (!LocalTimeToEpochMs(start, startEpochMs))
        return Error::InvalidParameter;
    auto handle = AddNotification({ kTimeKind, std::to_wstring(startEpochMs), std::wstring(application) });
    if (!handle)
        return handle;
    TimeWatch& watch = Watch();
    std::lock_guard lock(watch.Lock);
    // The delay is taken from the clock as it is now, after the registry
    // write: an advance of a manual clock before it is counted.
    const int64_t delayMs = std::clamp<int64_t>(startEpochMs - TerminalEpochMs(), 0, 0x7FFFFFFF);
    const uint32_t id = *handle;
    auto timer = Timer::Start(static_cast<uint32_t>(delayMs), Timer::Kind::OneShot, [id] { FireTimeNotification(id); });
    if (!timer) {
        (void)ClearUserNotification(id);
        return timer.GetError();
    }
    watch.Timers[id] = std::move(timer.Value());
    return handle;
}

Result<std::vector<TimeNotification>> GetTimeNotifications()
{
    Registry registry;
    std::vector<TimeNotification> notifications;
    auto names = registry.EnumerateValues(kRoot, kKey);
    if (!names)
        return names.GetError() == Error::FileNotFound ? Result<std::vector<TimeNotification>>(notifications)
                                                       : names.GetError();
    for (const std::wstring& name : names.Value()) {
        TimeNotification notification;
        if (!ParseHandle(name, notification.Handle))
            continue;
        auto value = registry.GetValue(kRoot, kKey, name);
        if (value && ParseTimeNotification(value.Value(), notification))
            notifications.push_back(std::move(notification));
    }
    return notifications;
}

Result<std::vector<UserNotification>> GetUserNotifications()
{
    Registry registry;
    std::vector<UserNotification> notifications;
    auto names = registry.EnumerateValues(kRoot, kKey);
    if (!names)
        return names.GetError() == Error::FileNotFound ? Result<std::vector<UserNotification>>(notifications)
                                                       : names.GetError();
    for (const std::wstring& name : names.Value()) {
        UserNotification notification;
        if (!ParseHandle(name, notification.Handle))
            continue;
        auto value = registry.GetValue(kRoot, kKey, name);
        if (!value || value.Value().Type != RegistryType::MultiText || value.Value().Texts.size() != 2 ||
            !ParseEvent(value.Value().Texts[0], notification.Event))
            continue;
        notification.Application = value.Value().Texts[1];
        notifications.push_back(std::move(notification));
    }
    return notifications;
}

Status ClearUserNotification(uint32_t handle)
{
    std::unique_ptr<Timer> timer;
    {
        TimeWatch& watch = Watch();
        std::lock_guard lock(watch.Lock);
        if (auto found = watch.Timers.find(handle); found != watch.Timers.end()) {
            timer = std::move(found->second);
            watch.Timers.erase(found);
        }
    }
    // Cancelled outside the lock: a firing callback is waited for.
    if (timer)
        timer->Cancel();
    Registry registry;
    return registry.DeleteValue(kRoot, kKey, HandleName(handle));
}

size_t SignalNotificationEvent(uint32_t event)
{
    auto notifications = GetUserNotifications();
    if (!notifications)
        return 0;
    size_t count = 0;
    for (const UserNotification& notification : notifications.Value()) {
        if (notification.Event == event && SetNamedEventOf(notification.Application))
            ++count;
    }
    return count;
}

} // namespace Platform
