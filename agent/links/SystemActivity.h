// Keeping the terminal awake while hosts talk to it: every message a device
// listener receives signals the power manager's activity event
// "PowerManager/ActivityTimer/SystemActivity" (a named event of the terminal,
// created when missing), which the terminal's power management watches, and
// resets the system idle timer (platform/SystemIdleTimer.h). Also the
// agent's module directory, where "agent.ini" and its files are found, and
// the wait until a time of day.
//
// Any thread. The event is opened at the first call and kept while the
// terminal's root stays where it is; opening it is guarded, so listeners may
// call at once.
#pragma once

#include <cstddef>
#include <ctime>

namespace VekAgent {

void SignalSystemActivity();

// The folder of the agent's program as a terminal path
// ("\Program Files\VEK\Agent"), into buffer of size characters with its
// terminator; null when it does not fit. The byte-text form is in the
// system code page.
wchar_t* GetModuleDirectory(wchar_t* buffer, size_t size);
char* GetModuleDirectory(char* buffer, size_t size);

// Blocks the calling thread until the terminal's local time reaches the
// calendar time (its year, month, day, hour, minute and second; a time past
// fires at once), through a time notification that sets the named event
// "VekAgentNotify"; the notification is cleared afterwards. The wait has no
// limit; false at once when the notification cannot be set (fields that name
// no time). Runs on the one clock: a manual clock drives it. Nothing in the
// agent calls it.
bool WaitUntilTime(const std::tm& time);

} // namespace VekAgent
