// Date and time formats and the calendar rules.
#include "platform/ui/controls/DateTimeFormat.h"

#include <algorithm>
#include <array>
#include <cwchar>

namespace Ui {

namespace {

// Month names in calendar order, indexed by month minus one; the abbreviation is the first three
// letters, so September gives "Sep".
constexpr std::array<std::wstring_view, 12> kMonths{L"January", L"February", L"March",     L"April",
                                                    L"May",     L"June",     L"July",      L"August",
                                                    L"September", L"October", L"November", L"December"};
// Day names indexed by DayOfWeek's 0 (Sunday) through 6 (Saturday).
constexpr std::array<std::wstring_view, 7> kDays{L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                                 L"Thursday", L"Friday", L"Saturday"};

// Decimal text of value, left-padded with zeros to at least digits characters; longer text is
// never cut, so Number(7, 2) gives "07" and Number(2024, 2) stays "2024".
std::wstring Number(int value, int digits)
{
    std::wstring text = std::to_wstring(value);
    if (static_cast<int>(text.size()) < digits)
        text.insert(0, static_cast<size_t>(digits) - text.size(), L'0');
    return text;
}

// Days since 1601-01-01 (day 0).
int64_t DayNumber(int year, int month, int day)
{
    int64_t days = 0;
    const int64_t years = year - kMinYear;
    // Adds the leap days before year by applying the 4/100/400 rule to the offset from 1601, which
    // starts a 400-year cycle; e.g. 1605-01-01 has 4 years before it, giving 4*365 + 1 = 1461.
    days += years * 365 + years / 4 - years / 100 + years / 400;
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    // The day is 1-based but the number is 0-based, so 1601-01-01 gives 0.
    return days + day - 1;
}

// Inverse of DayNumber: removes whole years, then whole months, from a non-negative number; it
// also refreshes DayOfWeek and leaves the time fields untouched.
void FromDayNumber(int64_t number, Platform::LocalTime& time)
{
    int year = kMinYear;
    while (true) {
        const int length = IsLeapYear(year) ? 366 : 365;
        if (number < length)
            break;
        number -= length;
        ++year;
    }
    int month = 1;
    while (number >= DaysInMonth(year, month)) {
        number -= DaysInMonth(year, month);
        ++month;
    }
    time.Year = year;
    time.Month = month;
    time.Day = static_cast<int>(number) + 1;
    time.DayOfWeek = DayOfWeek(year, month, time.Day);
}

} // namespace

// Splits a format into tokens: a run of one pattern letter becomes one field token holding the run
// length, and any other text joins the literal token just before it, so "M/d" gives Month, Literal
// "/" and Day.
std::vector<FormatToken> ParseDateTimeFormat(std::wstring_view format)
{
    std::vector<FormatToken> tokens;
    // Extends the last token when it is already a literal, so quoted and unquoted text next to
    // each other make a single literal.
    const auto literal = [&](std::wstring_view text) {
        if (tokens.empty() || tokens.back().Field != DateField::Literal)
            tokens.push_back({DateField::Literal, 0, {}});
        tokens.back().Text += text;
    };
    for (size_t i = 0; i < format.size();) {
        const wchar_t c = format[i];
        // Quoted run: a doubled quote inside it stands for one quote, so "'o''clock'" yields the
        // literal o'clock; a quote that is never closed takes the rest of the format.
        if (c == L'\'') {
            size_t end = i + 1;
            std::wstring text;
            while (end < format.size()) {
                if (format[end] == L'\'') {
                    if (end + 1 < format.size() && format[end + 1] == L'\'') {
                        text += L'\'';
                        end += 2;
                        continue;
                    }
                    break;
                }
                text += format[end++];
            }
            if (i + 1 < format.size() && format[i + 1] == L'\'' && text.empty())
                text = L"'"; // '' outside a quoted run
            literal(text);
            // Steps past the closing quote; min keeps i at the end when the quote was never
            // closed.
            i = std::min(format.size(), end + 1);
            continue;
        }
        size_t run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        const int letters = static_cast<int>(run);
        DateField field = DateField::Literal;
        switch (c) {
        case L'd':
            // "ddd" and longer give the day name; "d" and "dd" give the day number.
            field = letters >= 3 ? DateField::DayName : DateField::Day;
            break;
        case L'M':
            field = DateField::Month;
            break;
        case L'y':
            field = DateField::Year;
            break;
        case L'h':
            field = DateField::Hour12;
            break;
        case L'H':
            field = DateField::Hour24;
            break;
        case L'm':
            field = DateField::Minute;
            break;
        case L's':
            field = DateField::Second;
            break;
        case L't':
            field = DateField::AmPm;
            break;
        default:
            break;
        }
        if (field == DateField::Literal)
            literal(format.substr(i, run));
        else
            tokens.push_back({field, letters, {}});
        i += run;
    }
    return tokens;
}

// Renders one token for time; Letters chooses the padding width or the name form, and a run longer
// than four letters acts as the longest form.
std::wstring FormatDateField(const FormatToken& token, const Platform::LocalTime& time)
{
    const int letters = token.Letters;
    switch (token.Field) {
    case DateField::Literal:
        return token.Text;
    case DateField::Day:
        return Number(time.Day, letters >= 2 ? 2 : 1);
    case DateField::DayName:
        // Exactly three letters give the abbreviation; four or more give the full name.
        return std::wstring(DayName(DayOfWeek(time.Year, time.Month, time.Day), letters == 3));
    case DateField::Month:
        if (letters >= 3)
            return std::wstring(MonthName(time.Month, letters == 3));
        // One or two letters give the number padded to that width.
        return Number(time.Month, letters);
    case DateField::Year:
        if (letters >= 3)
            return Number(time.Year, 4);
        // For 2024, "y" gives "4", "yy" gives "24", and "yyy" or longer gives "2024".
        return letters == 2 ? Number(time.Year % 100, 2) : Number(time.Year % 10, 1);
    case DateField::Hour12: {
        // Hours 0 and 12 both show as 12, so 00:30 reads 12:30 and 13:30 reads 1:30.
        const int hour = time.Hour % 12 == 0 ? 12 : time.Hour % 12;
        return Number(hour, letters >= 2 ? 2 : 1);
    }
    case DateField::Hour24:
        return Number(time.Hour, letters >= 2 ? 2 : 1);
    case DateField::Minute:
        return Number(time.Minute, letters >= 2 ? 2 : 1);
    case DateField::Second:
        return Number(time.Second, letters >= 2 ? 2 : 1);
    case DateField::AmPm:
        // "t" keeps only the first letter, A or P; "tt" and longer give AM or PM.
        return std::wstring(time.Hour < 12 ? L"AM" : L"PM").substr(0, letters >= 2 ? 2 : 1);
    }
    return {};
}

std::wstring FormatDateTime(const std::vector<FormatToken>& tokens, const Platform::LocalTime& time)
{
    std::wstring text;
    for (const FormatToken& token : tokens)
        text += FormatDateField(token, time);
    return text;
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> kLengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    // A month outside 1 to 12 gives 0.
    return month == 2 && IsLeapYear(year) ? 29 : kLengths[static_cast<size_t>(month - 1)];
}

// Adds one to the day number and takes it modulo 7, which maps day 0 to 1 (Monday); e.g.
// 1601-01-07 is day 6 and gives 0, Sunday.
int DayOfWeek(int year, int month, int day)
{
    // 1601-01-01 was a Monday.
    return static_cast<int>((DayNumber(year, month, day) + 1) % 7);
}

// Only the ranges are checked; DayOfWeek and Milliseconds are not looked at.
bool IsValidDateTime(const Platform::LocalTime& time)
{
    return time.Year >= kMinYear && time.Year <= kMaxYear && time.Month >= 1 && time.Month <= 12 && time.Day >= 1 &&
           time.Day <= DaysInMonth(time.Year, time.Month) && time.Hour >= 0 && time.Hour <= 23 &&
           time.Minute >= 0 && time.Minute <= 59 && time.Second >= 0 && time.Second <= 59;
}

Platform::LocalTime AddDays(Platform::LocalTime time, int days)
{
    // The result is clamped to 1601-01-01 through 9999-12-31 rather than wrapping.
    const int64_t last = DayNumber(kMaxYear, 12, 31);
    const int64_t number = std::clamp<int64_t>(DayNumber(time.Year, time.Month, time.Day) + days, 0, last);
    FromDayNumber(number, time);
    return time;
}

Platform::LocalTime AddMonths(Platform::LocalTime time, int months)
{
    // Counts months from year 0 so that adding months carries into the year; e.g. 2024-01-31 plus
    // one month gives index 24289, which is February 2024, and the day is then cut to 29.
    int64_t index = int64_t(time.Year) * 12 + (time.Month - 1) + months;
    // Clamped to January 1601 through December 9999.
    index = std::clamp<int64_t>(index, int64_t(kMinYear) * 12, int64_t(kMaxYear) * 12 + 11);
    time.Year = static_cast<int>(index / 12);
    time.Month = static_cast<int>(index % 12) + 1;
    time.Day = std::min(time.Day, DaysInMonth(time.Year, time.Month));
    time.DayOfWeek = DayOfWeek(time.Year, time.Month, time.Day);
    return time;
}

// An out-of-range month gives an empty view; other views point into the constant table, so they
// stay valid.
std::wstring_view MonthName(int month, bool abbreviated)
{
    if (month < 1 || month > 12)
        return {};
    const std::wstring_view name = kMonths[static_cast<size_t>(month - 1)];
    return abbreviated ? name.substr(0, 3) : name;
}

// A day outside 0 to 6 gives an empty view.
std::wstring_view DayName(int dayOfWeek, bool abbreviated)
{
    if (dayOfWeek < 0 || dayOfWeek > 6)
        return {};
    const std::wstring_view name = kDays[static_cast<size_t>(dayOfWeek)];
    return abbreviated ? name.substr(0, 3) : name;
}

} // namespace Ui
