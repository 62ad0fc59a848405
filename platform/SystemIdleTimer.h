// The terminal's system idle timer: how long since the terminal was last
// used. Power management counts it from the last reset; the programs of the
// terminal reset it when they see use (the agent for every message a host
// sends). It is terminal-wide: kept in the run folder ("idle.state"), so a
// reset in one process shows in every other.
//
// Times are real monotonic milliseconds of the host, the same for every
// process of the terminal (a process's manual clock does not move it).
// Thread-safe.
#pragma once

#include <cstdint>
#include <optional>

namespace Platform {

void ResetSystemIdleTimer();
// Milliseconds since the last reset; none before the first.
[[nodiscard]] std::optional<uint64_t> GetSystemIdleMs();

} // namespace Platform
