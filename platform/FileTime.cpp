/*
 * Converts between FileTime tick counts, host Unix seconds or milliseconds, and broken-down
 * calendar fields. Host conversions shift by the fixed 1601-to-1970 tick offset. Calendar
 * conversions go through day counts since 1970 with proleptic Gregorian arithmetic, moved by
 * 134774 days to count from 1601. Terminal-local conversions add or subtract the terminal clock's
 * local offset in Unix milliseconds and reuse the Clock.h field conversions.
 */
#include "platform/FileTime.h"

namespace Platform {
namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerMs = 10000;
// These bound the years UtcToFileTime accepts and the years FileTimeToUtc gives out.
constexpr int kMinYear = 1601;
constexpr int kMaxYear = 30827;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (the usual
// era-based civil calendar arithmetic; exact for any year).
int64_t DaysFromCivil(int64_t year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int& month, int& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

bool IsLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

} // namespace

FileTime FileTime::FromUnix(int64_t seconds, int64_t nanoseconds)
{
    // Seconds from 1601 fit 64 bits of ticks up to about the year 60000;
    // clamp beyond the terminal's range so that nothing overflows.
    constexpr int64_t kEpochSeconds = static_cast<int64_t>(kUnixEpochOffset / kTicksPerSecond);
    constexpr int64_t kMaxSeconds = 1000000000000; // about the year 33000
    // since1601 counts whole seconds from 1601; the zero check with negative nanoseconds catches
    // an instant just before 1601.
    int64_t since1601 = seconds + kEpochSeconds;
    if (since1601 < 0 || (since1601 == 0 && nanoseconds < 0))
        return FileTime{0};
    if (since1601 > kMaxSeconds)
        since1601 = kMaxSeconds;
    const int64_t ticks = since1601 * kTicksPerSecond + nanoseconds / 100;
    // A negative nanosecond part can still drop ticks below zero: since1601 = 1 with -2000000000
    // ns gives -10000000, which clamps to 0.
    return FileTime{static_cast<uint64_t>(ticks < 0 ? 0 : ticks)};
}

void FileTime::ToUnix(int64_t& seconds, int64_t& nanoseconds) const
{
    constexpr int64_t kEpochSeconds = static_cast<int64_t>(kUnixEpochOffset / kTicksPerSecond);
    // Value is unsigned, so the division floors and the remainder is never negative: Value =
    // kUnixEpochOffset - 1 gives seconds -1 and nanoseconds 999999900.
    seconds = static_cast<int64_t>(Value / kTicksPerSecond) - kEpochSeconds;
    nanoseconds = static_cast<int64_t>(Value % kTicksPerSecond) * 100;
}

int64_t FileTime::ToUnixMs() const
{
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    ToUnix(seconds, nanoseconds);
    // The nanoseconds are never negative, so this floors too; the example above gives -1000 + 999
    // = -1 ms.
    return seconds * 1000 + nanoseconds / 1000000;
}

FileTime FileTime::FromUnixMs(int64_t milliseconds)
{
    int64_t seconds = milliseconds / 1000;
    // C++ division truncates toward zero, so a negative rest is carried into seconds: -1500 ms
    // becomes -2 s and 500000000 ns rather than -1 s and -500000000 ns.
    int64_t rest = milliseconds % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    return FromUnix(seconds, rest * 1000000);
}

bool FileTimeToUtc(FileTime time, LocalTime& utc)
{
    const int64_t totalMs = static_cast<int64_t>(time.Value / kTicksPerMs);
    const int64_t days = totalMs / 86400000;
    int64_t msOfDay = totalMs % 86400000;
    // Day 0 is 1601-01-01, which lies 134774 days before 1970-01-01.
    int64_t year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days - 134774, year, month, day);
    if (year > kMaxYear)
        return false;
    utc.Year = static_cast<int>(year);
    utc.Month = month;
    utc.Day = day;
    utc.Hour = static_cast<int>(msOfDay / 3600000);
    msOfDay %= 3600000;
    utc.Minute = static_cast<int>(msOfDay / 60000);
    msOfDay %= 60000;
    utc.Second = static_cast<int>(msOfDay / 1000);
    utc.Milliseconds = static_cast<int>(msOfDay % 1000);
    // Sunday counts as 0 here: day 0 gives 1 for Monday.
    utc.DayOfWeek = static_cast<int>((days + 1) % 7); // 1601-01-01 was a Monday
    return true;
}

bool UtcToFileTime(const LocalTime& utc, FileTime& time)
{
    // The month is checked before the day, so DaysInMonth only ever gets months 1 to 12.
    if (utc.Year < kMinYear || utc.Year > kMaxYear || utc.Month < 1 || utc.Month > 12 ||
        utc.Day < 1 || utc.Day > DaysInMonth(utc.Year, utc.Month) || utc.Hour < 0 ||
        utc.Hour > 23 || utc.Minute < 0 || utc.Minute > 59 || utc.Second < 0 || utc.Second > 59 ||
        utc.Milliseconds < 0 || utc.Milliseconds > 999)
        return false;
    const int64_t days = DaysFromCivil(utc.Year, utc.Month, utc.Day) + 134774;
    const int64_t ms = ((days * 24 + utc.Hour) * 60 + utc.Minute) * 60000 +
        static_cast<int64_t>(utc.Second) * 1000 + utc.Milliseconds;
    // Worked through: 1970-01-01 00:00:00.000 gives days 134774, ms 11644473600000, and Value
    // equal to kUnixEpochOffset.
    time.Value = static_cast<uint64_t>(ms) * kTicksPerMs;
    return true;
}

bool FileTimeToTerminalLocal(FileTime time, LocalTime& local)
{
    LocalTime utc;
    // The UTC fields are not used; the call only rejects years beyond 30827.
    if (!FileTimeToUtc(time, utc))
        return false;
    local = EpochMsToLocalTime(time.ToUnixMs() + GetLocalTimeOffsetMs());
    return true;
}

bool TerminalLocalToFileTime(const LocalTime& local, FileTime& time)
{
    int64_t epochMs = 0;
    if (!LocalTimeToEpochMs(local, epochMs))
        return false;
    // A time that lands before 1601 once the offset is taken off comes out as 0 through FromUnix.
    time = FileTime::FromUnixMs(epochMs - GetLocalTimeOffsetMs());
    return true;
}

} // namespace Platform
