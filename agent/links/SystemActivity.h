// Keeping the terminal awake while hosts talk to it: every message a device
// listener receives signals the power manager's activity event
// "PowerManager/ActivityTimer/SystemActivity" (a named event of the terminal,
// created when missing), which the terminal's power management watches.
//
// Any thread. The event is opened at the first call and kept while the
// terminal's root stays where it is; opening it is guarded, so listeners may
// call at once.
#pragma once

namespace VekAgent {

void SignalSystemActivity();

} // namespace VekAgent
