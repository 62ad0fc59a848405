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
// A time notification names a start time instead of an event: when the
// terminal's local time (platform/Clock.h, so a test's manual clock drives
// it) reaches it, its named event is set, once. The process that sets it
// watches for the time (a one-shot timer on the one clock); it is kept in
// the registry like the others (the multi-text "time", the start as
// milliseconds since 1970 on the terminal's clock, the application) until
// cleared. A notification left behind by a process that ended fires no more.
// A terminal clock set after the notification was made does not move it.
//
// Thread-safe (each call goes through the registry's locks).
#pragma once

#include "platform/Clock.h"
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
// FileNotFound (2) for a handle that is not registered. Clears event and
// time notifications alike.
[[nodiscard]] Status ClearUserNotification(uint32_t handle);

struct TimeNotification {
    uint32_t Handle = 0;
    int64_t StartEpochMs = 0; // the terminal's clock
    std::wstring Application;
};

// Registers a time notification for the local time start; its handle.
// InvalidParameter (87) for fields that name no time.
[[nodiscard]] Result<uint32_t> SetTimeNotification(const LocalTime& start, std::wstring_view application);
// Every time notification of the terminal, by handle.
[[nodiscard]] Result<std::vector<TimeNotification>> GetTimeNotifications();

// The event happened: sets the named event of every notification of that
// event that names one and is held open by some program. The number set.
size_t SignalNotificationEvent(uint32_t event);

} // namespace Platform
