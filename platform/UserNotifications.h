// The terminal's user notifications: what the system does when one of its
// events happens (the terminal wakes up, a serial cable is plugged in ...).
// A notification names an event number and an application text; one whose
// text is "\\.\Notifications\NamedEvents\NAME" sets the named event NAME
// (platform/NamedObjects.h) when its event happens.
//
// The notifications of a terminal are kept in a store of their own in its
// run folder ("notifications.state": a value per handle, the multi-text event
// number, application, written as the registry writes it), so they outlive
// the program that set them, as the terminal's did: a program that crashed
// leaves its notification behind for its next run to clear. Every call locks
// the store (flock: shared to read, exclusive to change) and reads it again,
// so every process of the terminal sees the others' changes. The store holds
// two copies: a change writes the older one in place, with a higher sequence
// number and a check of its bytes, and a read takes the latest copy that
// checks out, so a program killed at any moment leaves the last change or
// the one before, never a mix. The simulated terminal raises its events with
// SignalNotificationEvent.
//
// The store is never flushed to the disk and never renamed: a notification
// fires only while a program holds its named event open, and after a power
// cut none does (the named objects are gone with the processes), so a
// notification that a power cut takes away would never have fired, and the
// next run of its program clears what it left behind anyway. A store that a
// power cut left unreadable counts as empty. The registry and its durable
// saves are not involved: a change of a notification costs no flush, and the
// registry's own values cannot be lost with one. Terminal
// roots of earlier versions kept them in the registry (HKEY_LOCAL_MACHINE
// "System\Notifications"): the first call on such a root moves them to the
// store, so they are seen and cleared as before.
//
// A time notification names a start time instead of an event: when the
// terminal's local time (platform/Clock.h, so a test's manual clock drives
// it) reaches it, its named event is set, once. The process that sets it
// watches for the time (a one-shot timer on the one clock); it is kept in
// the store like the others (the multi-text "time", the start as
// milliseconds since 1970 on the terminal's clock, the application) until
// cleared. A notification left behind by a process that ended fires no more.
// A terminal clock set after the notification was made does not move it.
//
// Thread-safe (each call takes the store's lock).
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
