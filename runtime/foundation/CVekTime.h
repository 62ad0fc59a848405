// The runtime's calendar date and time.
//
// A broken-down value in the proleptic Gregorian calendar with milliseconds:
// instructions, dynamic variables, expression built-ins, data-file fields,
// file times and the logs all carry dates as CVekTime. Besides the fields it
// owns an optional pattern: the pattern the value was parsed with, which is
// its default output pattern, so a date read as "2024-03-05" writes back with
// the same separators.
//
// Divisions:
//   - values and arithmetic (CVekTime.cpp): validity, Julian days, Add by
//     unit, day of week / year, ISO week, month and day names, duration parts;
//   - text forms (CVekTimeFormat.cpp): Format by pattern, parse by pattern,
//     automatic recognition, numbered formats, the stored-pattern table,
//     FormatDuration.
//
// Unset value: milliseconds 999, second to month 99, year 9999. Every
// constructor that cannot produce a valid value leaves all seven fields unset.
//
// Thread: a plain value, used by one thread at a time. Reads the process-wide
// DateTimeSettings (language, separators, date-format code, month-first) and
// the platform clock; both are thread-safe.
//
// Not for: time zones, durations (those are day counts in a double, see
// FormatDuration), or timers.
#pragma once

#include "platform/Clock.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class CVekTime {
public:
    static constexpr int32_t kUnsetMilliseconds = 999;
    static constexpr int32_t kUnsetField = 99; // second, minute, hour, day, month
    static constexpr int32_t kUnsetYear = 9999;

    // Units of Add.
    enum class Unit : int32_t {
        Days = 0,
        Months = 1,
        Years = 2,
        Quarters = 3,
        Weeks = 4,
        Hours = 5,
        Minutes = 6,
        Seconds = 7,
        Milliseconds = 8,
    };

    enum class JulianKind { Plain, Modified };

    // The current local time of the terminal clock, no pattern.
    CVekTime();
    // From fields; unset when they do not form a valid value.
    CVekTime(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0,
             int32_t second = 0, int32_t milliseconds = 0);
    // From text (length -1: up to the terminating zero) by a pattern (null:
    // recognised automatically). Unset when the text does not parse to a
    // valid value. A null text counts as empty.
    CVekTime(const char* text, int32_t textLength, const char* pattern = nullptr,
             int32_t patternLength = -1);
    explicit CVekTime(std::string_view text);
    CVekTime(std::string_view text, std::string_view pattern);

    CVekTime(const CVekTime& other) = default;
    CVekTime(CVekTime&& other) noexcept = default;
    CVekTime& operator=(const CVekTime& other) = default;
    CVekTime& operator=(CVekTime&& other) noexcept = default;
    virtual ~CVekTime() = default;

    [[nodiscard]] static CVekTime GetCurrentTime();
    [[nodiscard]] static CVekTime Unset();

    // Fields. Setters store as given; IsValid tells whether they form a date.
    [[nodiscard]] int32_t GetMilliseconds() const { return m_milliseconds; }
    [[nodiscard]] int32_t GetSecond() const { return m_second; }
    [[nodiscard]] int32_t GetMinute() const { return m_minute; }
    [[nodiscard]] int32_t GetHour() const { return m_hour; }
    [[nodiscard]] int32_t GetDay() const { return m_day; }
    [[nodiscard]] int32_t GetMonth() const { return m_month; }
    [[nodiscard]] int32_t GetYear() const { return m_year; }
    void SetMilliseconds(int32_t value) { m_milliseconds = value; }
    void SetSecond(int32_t value) { m_second = value; }
    void SetMinute(int32_t value) { m_minute = value; }
    void SetHour(int32_t value) { m_hour = value; }
    void SetDay(int32_t value) { m_day = value; }
    void SetMonth(int32_t value) { m_month = value; }
    void SetYear(int32_t value) { m_year = value; }

    // The seven fields as the platform's broken-down time, to set a clock,
    // a file time or a picker with (day of week left 0: none of them reads it).
    [[nodiscard]] Platform::LocalTime ToLocalTime() const;

    // The pattern the value was parsed with (its default output pattern).
    [[nodiscard]] const std::optional<std::string>& GetPattern() const { return m_pattern; }
    void SetPattern(std::optional<std::string> pattern) { m_pattern = std::move(pattern); }

    // Sets the seven fields to the unset value (the pattern stays).
    void SetUnset();
    [[nodiscard]] bool IsUnset() const;

    // Milliseconds 0..999, second and minute 0..59, hour 0..23, month 1..12,
    // day 0 (accepted, as the terminal did) up to the month's length.
    [[nodiscard]] bool IsValid() const;

    [[nodiscard]] static bool IsLeapYear(int32_t year);
    // 28..31; 0 for a month outside 1..12.
    [[nodiscard]] static int32_t DaysInMonth(int32_t month, int32_t year);

    // Julian day of the value with the day fraction; Modified subtracts
    // 2400000.5.
    [[nodiscard]] double ToJulianDay(JulianKind kind = JulianKind::Plain) const;
    // Sets all seven fields from a Julian day. A day that is not a finite
    // number within the calendar's reach leaves the value unset.
    void FromJulianDay(double julianDay);

    // Calendar arithmetic; a unit outside the table changes nothing.
    void Add(int32_t amount, Unit unit);
    void Add(int32_t amount, int32_t unit) { Add(amount, static_cast<Unit>(unit)); }

    // 0 Sunday .. 6 Saturday; 9 for an invalid value.
    [[nodiscard]] int32_t GetDayOfWeek() const;
    // 1..366; 999 for an invalid value.
    [[nodiscard]] int32_t GetDayOfYear() const;
    // ISO 8601 week 1..53; 99 for an invalid value.
    [[nodiscard]] int32_t GetWeekNumber() const;

    // Names in Windows-1252 single-byte text. Language 1 French, 2 Dutch,
    // 3 English, 0 the current language; any language without a table
    // (0 and 4 are accepted by the runtime) gives English. "?" outside range.
    [[nodiscard]] static std::string MonthName(int32_t month, int32_t language = 0);
    [[nodiscard]] static std::string DayName(int32_t weekday, int32_t language = 0);
    // DayName of the value's day of week ("?" for an invalid value).
    [[nodiscard]] std::string GetDayName(int32_t language = 0) const;

    // --- Text forms (CVekTimeFormat.cpp) ---

    // The text of the value by a pattern (length -1: up to the terminating
    // zero). No pattern: the value's own; neither: "%04d%02d%02d" of year,
    // month and day. A pattern of exactly "%#nn" stands for stored pattern nn.
    [[nodiscard]] std::string Format(const char* pattern = nullptr, int32_t patternLength = -1) const;
    // Into a caller's buffer: the text is cut after the last item that fits
    // together with the terminating zero. Returns the bytes written before
    // the terminator. A buffer size of 0 (or a null buffer) writes nothing.
    size_t Format(const char* pattern, int32_t patternLength, char* buffer, size_t bufferSize) const;

    // Reads a date by a numbered fixed-position format (codes 1-16; 0 = the
    // current date-format code); time of day 00:00:00.000. Unset on any
    // failure. Returns IsValid(). The pattern is left as it is.
    bool FromNumberedFormat(int32_t code, const char* text, int32_t length = -1);

private:
    bool ParseByPattern(std::string_view text, std::string_view pattern);
    void Recognise(std::string_view text);
    void ParseText(std::string_view text, const char* pattern, int32_t patternLength);

    int32_t m_milliseconds = kUnsetMilliseconds;
    int32_t m_second = kUnsetField;
    int32_t m_minute = kUnsetField;
    int32_t m_hour = kUnsetField;
    int32_t m_day = kUnsetField;
    int32_t m_month = kUnsetField;
    int32_t m_year = kUnsetYear;
    std::optional<std::string> m_pattern; // bytes as given; nullopt = no pattern
};

// Slot of the stored-pattern table for a date-format code (0 = current code;
// unknown codes use slot 1).
[[nodiscard]] int32_t DateFormatIndex(int32_t code);
// The stored pattern of a date-format code.
[[nodiscard]] std::string_view StoredDatePattern(int32_t code);

// Duration parts of a day count. Totals are rounded to the nearest with
// halves away from zero; parts are |trunc(total)| modulo the unit above.
// Values beyond 64 bits saturate; a NaN counts as 0.
[[nodiscard]] int64_t DaysToMilliseconds(double days);
[[nodiscard]] int64_t DaysToSeconds(double days);
[[nodiscard]] int64_t DaysToMinutes(double days);
[[nodiscard]] int64_t DaysToHours(double days);
[[nodiscard]] int64_t DaysToWholeDays(double days);
[[nodiscard]] int64_t DurationMillisecondPart(double days);
[[nodiscard]] int64_t DurationSecondPart(double days);
[[nodiscard]] int64_t DurationMinutePart(double days);
[[nodiscard]] int64_t DurationHourPart(double days);

// The text of a duration by a pattern (null: total seconds; empty: empty).
[[nodiscard]] std::string FormatDuration(double days, const char* pattern, int32_t patternLength = -1);
