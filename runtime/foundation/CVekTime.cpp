// Values and arithmetic of CVekTime; the text forms are in CVekTimeFormat.cpp.
//
// Map: construction and the unset value; validity and month lengths; Julian
// days; Add; day of week, day of year, ISO week; names; duration parts.
#include "foundation/CVekTime.h"

#include "foundation/DateTimeSettings.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Fields far beyond any calendar use are kept out of the Julian arithmetic's
// reach so that it cannot overflow; values outside are unset.
constexpr double kMaxAbsJulianDay = 1.0e9;

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int64_t FloorMod(int64_t a, int64_t b)
{
    return a - FloorDiv(a, b) * b;
}

// Julian day number of a calendar date (Fliegel and Van Flandern), integer
// divisions truncating as the terminal's did.
int64_t JulianDayNumber(int64_t year, int64_t month, int64_t day)
{
    const int64_t a = (14 - month) / 12;
    const int64_t y = year + 4800 - a;
    const int64_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// Totals and parts of durations saturate instead of overflowing.
int64_t SaturatingRound(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double kLimit = 9.2e18;
    if (value >= kLimit)
        return std::numeric_limits<int64_t>::max();
    if (value <= -kLimit)
        return std::numeric_limits<int64_t>::min();
    return std::llround(value); // halves away from zero
}

int64_t AbsTruncated(double value)
{
    if (std::isnan(value))
        return 0;
    const double magnitude = std::fabs(std::trunc(value));
    if (magnitude >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(magnitude);
}

// Fixed tables of 1-byte Windows-1252 texts, languages 1..3.
constexpr const char* kMonthNames[3][12] = {
    {"Janvier", "F\xE9vrier", "Mars", "Avril", "Mai", "Juin", "Juillet.", "Ao\xFBt", "Septembre",
     "Octobre", "Novembre", "D\xE9" "cembre"},
    {"Januari", "Februari", "Maart", "April", "Mei", "Juni", "Juli", "Augustus", "September",
     "Oktober", "November", "December"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September",
     "October", "November", "December"},
};

constexpr const char* kDayNames[3][7] = {
    {"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"},
    {"Zondag", "Maandag", "Dinsdag", "Woensdag", "Donderdag", "Vrijdag", "Zaterdag"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
};

// Table row of a language: 0 means the current language; languages without a
// table of their own (0 and 4 as current language, anything else) read English.
int NameTableRow(int32_t language)
{
    if (language == 0)
        language = DateTimeSettings::GetLanguage();
    if (language < 1 || language > 3)
        language = 3;
    return language - 1;
}

} // namespace

// --- Construction ---

CVekTime::CVekTime()
{
    const Platform::LocalTime now = Platform::GetLocalTime();
    m_year = now.Year;
    m_month = now.Month;
    m_day = now.Day;
    m_hour = now.Hour;
    m_minute = now.Minute;
    m_second = now.Second;
    m_milliseconds = now.Milliseconds;
}

Platform::LocalTime CVekTime::ToLocalTime() const
{
    return {m_year, m_month, m_day, m_hour, m_minute, m_second, m_milliseconds, 0};
}

CVekTime::CVekTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                   int32_t second, int32_t milliseconds)
    : m_milliseconds(milliseconds), m_second(second), m_minute(minute), m_hour(hour), m_day(day),
      m_month(month), m_year(year)
{
    if (!IsValid())
        SetUnset();
}

CVekTime::CVekTime(const char* text, int32_t textLength, const char* pattern, int32_t patternLength)
{
    std::string_view view;
    if (text != nullptr)
        view = textLength < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(textLength));
    ParseText(view, pattern, patternLength);
}

CVekTime::CVekTime(std::string_view text)
{
    ParseText(text, nullptr, -1);
}

CVekTime::CVekTime(std::string_view text, std::string_view pattern)
{
    ParseText(text, pattern.data() != nullptr ? pattern.data() : "", static_cast<int32_t>(
        std::min<size_t>(pattern.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max()))));
}

CVekTime CVekTime::GetCurrentTime()
{
    return CVekTime();
}

CVekTime CVekTime::Unset()
{
    CVekTime value(0, 0, 0); // month 0 is invalid: every field unset
    value.SetUnset();
    return value;
}

void CVekTime::SetUnset()
{
    m_milliseconds = kUnsetMilliseconds;
    m_second = kUnsetField;
    m_minute = kUnsetField;
    m_hour = kUnsetField;
    m_day = kUnsetField;
    m_month = kUnsetField;
    m_year = kUnsetYear;
}

bool CVekTime::IsUnset() const
{
    return m_milliseconds == kUnsetMilliseconds && m_second == kUnsetField && m_minute == kUnsetField &&
           m_hour == kUnsetField && m_day == kUnsetField && m_month == kUnsetField && m_year == kUnsetYear;
}

// --- Validity ---

bool CVekTime::IsLeapYear(int32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t CVekTime::DaysInMonth(int32_t month, int32_t year)
{
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
        return 31;
    case 4: case 6: case 9: case 11:
        return 30;
    case 2:
        return IsLeapYear(year) ? 29 : 28;
    default:
        return 0;
    }
}

bool CVekTime::IsValid() const
{
    if (m_milliseconds < 0 || m_milliseconds > 999 || m_second < 0 || m_second > 59 || m_minute < 0 ||
        m_minute > 59 || m_hour < 0 || m_hour > 23 || m_month < 1 || m_month > 12)
        return false;
    // Day 0 passes: the terminal accepted it, and stored values may hold it.
    return m_day >= 0 && m_day <= DaysInMonth(m_month, m_year);
}

// --- Julian days ---

double CVekTime::ToJulianDay(JulianKind kind) const
{
    const double jd = static_cast<double>(JulianDayNumber(m_year, m_month, m_day)) + m_hour / 24.0 +
                      m_minute / 1440.0 + m_second / 86400.0 + m_milliseconds / 86400000.0 - 0.5;
    return kind == JulianKind::Modified ? jd - 2400000.5 : jd;
}

void CVekTime::FromJulianDay(double julianDay)
{
    if (!std::isfinite(julianDay) || std::fabs(julianDay) > kMaxAbsJulianDay) {
        SetUnset();
        return;
    }
    const double x = julianDay + 0.5;
    const double whole = std::floor(x);
    int64_t j = static_cast<int64_t>(whole);
    double rest = (x - whole) * 24.0;
    int64_t hour = static_cast<int64_t>(rest);
    rest = (rest - static_cast<double>(hour)) * 60.0;
    int64_t minute = static_cast<int64_t>(rest);
    rest = (rest - static_cast<double>(minute)) * 60.0;
    int64_t second = static_cast<int64_t>(rest);
    int64_t milliseconds = std::llround((rest - static_cast<double>(second)) * 1000.0);

    if (milliseconds >= 1000) {
        milliseconds -= 1000;
        ++second;
    }
    if (second >= 60) {
        second -= 60;
        ++minute;
    }
    if (minute >= 60) {
        minute -= 60;
        ++hour;
    }
    // A fraction just below a whole day rounds up to 24:00: that is the next
    // day's midnight, not this day's.
    if (hour >= 24) {
        hour -= 24;
        ++j;
    }

    // Richards' inverse of the day-number formula.
    const int64_t a = j + 32044;
    const int64_t b = (4 * a + 3) / 146097;
    const int64_t c = a - 146097 * b / 4;
    const int64_t d = (4 * c + 3) / 1461;
    const int64_t e = c - 1461 * d / 4;
    const int64_t m = (5 * e + 2) / 153;
    m_day = static_cast<int32_t>(e - (153 * m + 2) / 5 + 1);
    m_month = static_cast<int32_t>(m + 3 - 12 * (m / 10));
    m_year = static_cast<int32_t>(100 * b + d - 4800 + m / 10);
    m_hour = static_cast<int32_t>(hour);
    m_minute = static_cast<int32_t>(minute);
    m_second = static_cast<int32_t>(second);
    m_milliseconds = static_cast<int32_t>(milliseconds);
}

// --- Arithmetic ---

void CVekTime::Add(int32_t amount, Unit unit)
{
    double days = 0.0;
    int64_t months = 0;
    switch (unit) {
    case Unit::Days: days = amount; break;
    case Unit::Weeks: days = amount * 7.0; break;
    case Unit::Hours: days = amount / 24.0; break;
    case Unit::Minutes: days = amount / 1440.0; break;
    case Unit::Seconds: days = amount / 86400.0; break;
    case Unit::Milliseconds: days = amount / 86400000.0; break;
    case Unit::Months: months = amount; break;
    case Unit::Quarters: months = static_cast<int64_t>(amount) * 3; break;
    case Unit::Years: {
        // The day is not clipped: 29 February plus a year is left invalid.
        const int64_t year = static_cast<int64_t>(m_year) + amount;
        if (year < std::numeric_limits<int32_t>::min() || year > std::numeric_limits<int32_t>::max())
            SetUnset();
        else
            m_year = static_cast<int32_t>(year);
        return;
    }
    default:
        return;
    }

    if (unit == Unit::Months || unit == Unit::Quarters) {
        // Same result as stepping by twelves, without a loop per year.
        const int64_t zeroBased = static_cast<int64_t>(m_month) - 1 + months;
        const int64_t year = static_cast<int64_t>(m_year) + FloorDiv(zeroBased, 12);
        if (year < std::numeric_limits<int32_t>::min() || year > std::numeric_limits<int32_t>::max()) {
            SetUnset();
            return;
        }
        m_year = static_cast<int32_t>(year);
        m_month = static_cast<int32_t>(FloorMod(zeroBased, 12) + 1);
        const int32_t length = DaysInMonth(m_month, m_year);
        if (m_day > length)
            m_day = length;
        return;
    }

    FromJulianDay(ToJulianDay(JulianKind::Plain) + days);
}

// --- Calendar facts ---

int32_t CVekTime::GetDayOfWeek() const
{
    if (!IsValid())
        return 9;
    const double shifted = std::floor(ToJulianDay(JulianKind::Plain) + 1.5);
    return static_cast<int32_t>(FloorMod(static_cast<int64_t>(shifted), 7));
}

int32_t CVekTime::GetDayOfYear() const
{
    if (!IsValid())
        return 999;
    int32_t dayOfYear = m_day;
    for (int32_t month = 1; month < m_month; ++month)
        dayOfYear += DaysInMonth(month, m_year);
    return dayOfYear;
}

int32_t CVekTime::GetWeekNumber() const
{
    if (!IsValid())
        return 99;
    // J is the Julian day rounded to the nearest integer, which for any time
    // of a valid date is its day number.
    const int64_t j = JulianDayNumber(m_year, m_month, m_day);
    const int64_t d4 = FloorMod(FloorMod(FloorMod(j + 31741 - FloorMod(j, 7), 146097), 36524), 1461);
    const int64_t l = d4 / 1460;
    const int64_t d1 = ((d4 - l) % 365) + l;
    return static_cast<int32_t>(d1 / 7 + 1);
}

// --- Names ---

std::string CVekTime::MonthName(int32_t month, int32_t language)
{
    if (month < 1 || month > 12)
        return "?";
    return kMonthNames[NameTableRow(language)][month - 1];
}

std::string CVekTime::DayName(int32_t weekday, int32_t language)
{
    if (weekday < 0 || weekday > 6)
        return "?";
    return kDayNames[NameTableRow(language)][weekday];
}

std::string CVekTime::GetDayName(int32_t language) const
{
    return DayName(GetDayOfWeek(), language);
}

// --- Duration parts ---

int64_t DaysToMilliseconds(double days) { return SaturatingRound(days * 86400000.0); }
int64_t DaysToSeconds(double days) { return SaturatingRound(days * 86400.0); }
int64_t DaysToMinutes(double days) { return SaturatingRound(days * 1440.0); }
int64_t DaysToHours(double days) { return SaturatingRound(days * 24.0); }
int64_t DaysToWholeDays(double days) { return SaturatingRound(days); }
int64_t DurationMillisecondPart(double days) { return AbsTruncated(days * 86400000.0) % 1000; }
int64_t DurationSecondPart(double days) { return AbsTruncated(days * 86400.0) % 60; }
int64_t DurationMinutePart(double days) { return AbsTruncated(days * 1440.0) % 60; }
int64_t DurationHourPart(double days) { return AbsTruncated(days * 24.0) % 24; }
