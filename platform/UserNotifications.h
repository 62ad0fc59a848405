// The terminal's user notifications: what the system does when one of its
// events happens (the terminal wakes up, a serial cable is plugged in ...).
// A notification names an event number and an application text; one whose
// text is "\\.\Notifications\NamedEvents\NAME" sets the named event NAME
// (platform/NamedObjects.h) when its event happens.
//
// The notifications of a terminal are kept in its registry, under
// HKEY_LOCAL_MACHINE "System\Notifications" (a value per handle, named by
// the handle in hexadecimal: the multi-text event number, application), so they
// outlive the program that set them, as the terminal's did: a program that
// crashed leaves its notification behind for its next run to clear. The
// simulated terminal raises its events with SignalNotificationEvent.
//
// Thread-safe (each call goes through the registry's locks).
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

inline constexpr uint32_t kNotificationEventWakeUp = 11;
inline constexpr uint32_t kNotificationEventRs232Detected = 9;
inline constexpr wchar_t kNamedEventsApplication[] = L"\\\\.\\Notifications\\NamedEvents\\";

struct UserNotification {
    uint32_t Handle = 0; // never 0
    uint32_t Event = 0;
    std::wstring Application;
};

// Registers a notification; its handle.
[[nodiscard]] Result<uint32_t> SetUserNotification(uint32_t event, std::wstring_view application);
// Every notification of the terminal, by handle.
[[nodiscard]] Result<std::vector<UserNotification>> GetUserNotifications();
// FileNotFound (2) for a handle that is not registered.
[[nodiscard]] Status ClearUserNotification(uint32_t handle);

// The event happened: sets the named event of every notification of that
// event that names one and is held open by some program. The number set.
size_t SignalNotificationEvent(uint32_t event);

} // namespace Platform
