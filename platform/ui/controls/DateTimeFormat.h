// Date and time formats of the date-time picker, and the calendar rules.
//
// A format is a pattern of fields and literal text:
//   d dd        day (dd: two digits)        ddd dddd   day name (Mon, Monday)
//   M MM        month                       MMM MMMM   month name (Jan, January)
//   y yy        year, last one or two digits            yyy yyyy  the whole year
//   h hh        hour 1-12                   H HH       hour 0-23
//   m mm        minute                      s ss       second
//   t tt        A or P, AM or PM
//   'text'      literal text ('' is a quote); any other character is literal.
// Longer runs of a letter count as its longest form. Years run from 1601 to 9999.
#pragma once

#include "platform/Clock.h"

#include <string>
#include <string_view>
#include <vector>

namespace Ui {

enum class DateField { Literal, Day, DayName, Month, Year, Hour12, Hour24, Minute, Second, AmPm };

struct FormatToken {
    DateField Field = DateField::Literal;
    int Letters = 0;   // how many letters the field was written with
    std::wstring Text; // Literal only
};

[[nodiscard]] std::vector<FormatToken> ParseDateTimeFormat(std::wstring_view format);
[[nodiscard]] std::wstring FormatDateField(const FormatToken& token, const Platform::LocalTime& time);
[[nodiscard]] std::wstring FormatDateTime(const std::vector<FormatToken>& tokens, const Platform::LocalTime& time);

inline constexpr int kMinYear = 1601;
inline constexpr int kMaxYear = 9999;

[[nodiscard]] bool IsLeapYear(int year);
[[nodiscard]] int DaysInMonth(int year, int month);
// 0 Sunday .. 6 Saturday.
[[nodiscard]] int DayOfWeek(int year, int month, int day);
// Year, month, day, hour, minute and second within their ranges.
[[nodiscard]] bool IsValidDateTime(const Platform::LocalTime& time);
// Moves the date by days (crossing months and years), keeping the time; the
// day of the week follows.
[[nodiscard]] Platform::LocalTime AddDays(Platform::LocalTime time, int days);
// Moves by months, the day cut to the new month's last day.
[[nodiscard]] Platform::LocalTime AddMonths(Platform::LocalTime time, int months);

[[nodiscard]] std::wstring_view MonthName(int month, bool abbreviated);
[[nodiscard]] std::wstring_view DayName(int dayOfWeek, bool abbreviated);

} // namespace Ui
