// The one clock of the system.
//
// Tick counts, local time, sleeps, timed waits and timers all read this clock,
// so a test can switch it to manual mode and advance it instead of sleeping.
//
// - Tick count: milliseconds, 32 bits, wrapping like the terminal's did.
// - Local time: the host's local time plus a terminal offset. Setting the
//   terminal clock moves the offset only; the host clock is never touched.
// - Manual mode: time stands still until AdvanceClock moves it. Timed waits
//   wake when an advance reaches their deadline.
//
// Thread-safe; every function may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>

namespace Platform {

// Milliseconds on the one clock since an arbitrary start (monotonic).
[[nodiscard]] uint64_t ClockNowMs();

// The tick count: the low 32 bits of ClockNowMs().
[[nodiscard]] uint32_t GetTickCount();

// The tick count read cheaply, for marks taken very often (every statement):
// the real clock as of its last timer interrupt, a few milliseconds behind
// GetTickCount() at most and never ahead of it; in manual mode exactly
// GetTickCount().
[[nodiscard]] uint32_t GetCoarseTickCount();

// A broken-down local time; Month 1..12, DayOfWeek 0 (Sunday)..6.
struct LocalTime {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Milliseconds = 0;
    int DayOfWeek = 0;
};

// The terminal's local time (host local time + terminal offset).
[[nodiscard]] LocalTime GetLocalTime();

// Sets the terminal's local time by moving the terminal offset. False when the
// fields do not name a valid time.
bool SetLocalTime(const LocalTime& time);

// Terminal offset from host local time, in milliseconds.
[[nodiscard]] int64_t GetLocalTimeOffsetMs();
void SetLocalTimeOffsetMs(int64_t offsetMs);

// Milliseconds since 1970-01-01 00:00 UTC as the terminal sees it (host time
// plus the terminal offset; advances with the manual clock in manual mode).
[[nodiscard]] int64_t TerminalEpochMs();

// Converts between terminal epoch milliseconds and broken-down local time in
// the host's time zone. LocalTimeToEpochMs returns false for invalid fields.
[[nodiscard]] LocalTime EpochMsToLocalTime(int64_t epochMs);
bool LocalTimeToEpochMs(const LocalTime& time, int64_t& epochMs);

// Manual mode, for tests. startMs is the value ClockNowMs() answers right
// after the switch (so a test can start near the 32-bit tick wrap).
void UseManualClock(uint64_t startMs);
void UseRealClock();
[[nodiscard]] bool IsManualClock();
// Moves the manual clock forward and wakes every timed wait; ignored in real mode.
void AdvanceClock(uint64_t ms);

// Sleeps for ms on the one clock (in manual mode: until the clock has been
// advanced by ms).
void Sleep(uint32_t ms);

// Wake-up hooks for waits that must notice manual-clock advances. A wait
// registers a hook for its duration; AdvanceClock calls every hook, on its
// own thread and with no lock of the clock held. Returns an id for
// UnregisterClockHook, which waits until no call of that hook is running, so
// a hook may refer to the wait's stack. A hook may unregister itself; it must
// not be unregistered under a lock the hook takes.
uint64_t RegisterClockHook(std::function<void()> hook);
void UnregisterClockHook(uint64_t id);

} // namespace Platform
