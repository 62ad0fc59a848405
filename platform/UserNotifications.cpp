#include "platform/UserNotifications.h"

#include "platform/NamedObjects.h"
#include "platform/Registry.h"
#include "platform/Text.h"

#include <cstdio>
#include <cwchar>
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

} // namespace

Result<uint32_t> SetUserNotification(uint32_t event, std::wstring_view application)
{
    auto existing = GetUserNotifications();
    if (!existing)
        return existing.GetError();
    std::set<uint32_t> taken;
    for (const UserNotification& notification : existing.Value())
        taken.insert(notification.Handle);
    uint32_t handle = 1;
    while (taken.count(handle) != 0)
        ++handle;

    RegistryValue value;
    value.Type = RegistryType::MultiText;
    value.Texts = {std::to_wstring(event), std::wstring(application)};
    Registry registry;
    if (Status status = registry.SetValue(kRoot, kKey, HandleName(handle), value); !status)
        return status.GetError();
    return handle;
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
    Registry registry;
    return registry.DeleteValue(kRoot, kKey, HandleName(handle));
}

size_t SignalNotificationEvent(uint32_t event)
{
    auto notifications = GetUserNotifications();
    if (!notifications)
        return 0;
    const std::wstring_view prefix = kNamedEventsApplication;
    size_t count = 0;
    for (const UserNotification& notification : notifications.Value()) {
        if (notification.Event != event || notification.Application.size() <= prefix.size() ||
            CompareNoCase(std::wstring_view(notification.Application).substr(0, prefix.size()), prefix) != 0)
            continue;
        auto named = NamedEvent::Open(WideToUtf8(std::wstring_view(notification.Application).substr(prefix.size())));
        if (!named)
            continue;
        named.Value()->Set();
        ++count;
    }
    return count;
}

} // namespace Platform
