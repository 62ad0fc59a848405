// Ending other processes of the terminal: asking one to close (what closing
// its windows does) or terminating it at once. Processes are found with
// ListProcesses (platform/Process.h).
//
// Thread-safe.
#pragma once

#include "platform/Result.h"

#include <cstdint>

namespace Platform {

// Asks the process to end (it may clean up first). FileNotFound (2) when
// no such process runs, AccessDenied (5) when it is not ours to end.
[[nodiscard]] Status CloseProcess(uint32_t processId);
// Ends the process at once, as the terminal's terminate call did.
[[nodiscard]] Status TerminateProcess(uint32_t processId);

} // namespace Platform
