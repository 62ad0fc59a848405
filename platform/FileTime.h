// File times as the terminal counts them.
//
// A FileTime is a count of 100-nanosecond intervals since 1601-01-01 00:00 UTC,
// the unit of the terminal's file times, which stored listings and scripts
// compare. Host file times (nanoseconds since 1970) convert to it exactly down
// to 100 ns.
//
// Broken-down forms reuse Platform::LocalTime (Clock.h) as a plain calendar
// record: "UTC" conversions take and give UTC fields; "terminal local"
// conversions go through the terminal clock, so a file written now shows the
// terminal's local time now, whatever offset the terminal clock has from the
// host clock. Years 1601 to 30827 are representable, as on the terminal.
//
// Plain values; every function is thread-safe.
#pragma once

#include "platform/Clock.h"

#include <cstdint>

namespace Platform {

struct FileTime {
    uint64_t Value = 0; // 100-ns intervals since 1601-01-01 00:00 UTC

    // 100-ns intervals from 1601-01-01 to 1970-01-01.
    static constexpr uint64_t kUnixEpochOffset = 116444736000000000ull;

    // From host time (seconds and nanoseconds since 1970, UTC); times before
    // 1601 clamp to 0.
    [[nodiscard]] static FileTime FromUnix(int64_t seconds, int64_t nanoseconds);
    // Host seconds and nanoseconds since 1970 (negative before 1970).
    void ToUnix(int64_t& seconds, int64_t& nanoseconds) const;
    [[nodiscard]] int64_t ToUnixMs() const;
    [[nodiscard]] static FileTime FromUnixMs(int64_t milliseconds);

    friend bool operator==(FileTime a, FileTime b) { return a.Value == b.Value; }
};

// UTC fields of a file time (milliseconds truncated, DayOfWeek filled).
// False when the year lies beyond 30827.
bool FileTimeToUtc(FileTime time, LocalTime& utc);
// A file time from UTC fields; false when a field is out of range (month 1-12,
// day 1 to the month's length, hour, minute, second, milliseconds; year
// 1601-30827). DayOfWeek is ignored.
bool UtcToFileTime(const LocalTime& utc, FileTime& time);

// The terminal's local time of a file time, and back.
bool FileTimeToTerminalLocal(FileTime time, LocalTime& local);
bool TerminalLocalToFileTime(const LocalTime& local, FileTime& time);

} // namespace Platform
