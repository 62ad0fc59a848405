// Text forms of CVekTime: the pattern language both ways, the stored-pattern
// table, numbered fixed-position formats, automatic recognition and
// FormatDuration.
//
// Map: tables; output sink; Format; parsing by a pattern; automatic
// recognition; numbered formats; FormatDuration.
//
// Every pattern and text is a length-bounded view: no routine reads past the
// given length or relies on a terminating zero, and output into a caller's
// buffer never passes its size.
#include "foundation/CVekTime.h"

#include "foundation/DateTimeSettings.h"
#include "platform/Clock.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// --- Tables ---

// Stored patterns by slot (see DateFormatIndex for the code-to-slot map).
constexpr std::array<std::string_view, 35> kStoredPatterns = {
    "%D%M%y", "%D%M%Y", "%M%D%y", "%M%D%Y", "%D%/%M%/%y", "%D%/%M%/%Y", "%M%/%D%/%y", "%M%/%D%/%Y",
    "%y%M%D", "%Y%M%D", "%y%/%M%/%D", "%Y%/%M%/%D", "%y%D%M", "%Y%D%M", "%y%/%D%/%M", "%Y%/%D%/%M",
    "%d%/%m%/%Y %h%:%N:%S.%L", "%d%/%m%/%Y %h%:%N:%S", "%d%/%m%/%Y %h%:%N", "%d%/%m%/%Y",
    "%d%/%m%/%y %h%:%N:%S.%L", "%d%/%m%/%y %h%:%N:%S", "%d%/%m%/%y %h%:%N", "%d%/%m%/%y",
    "%m%/%d%/%Y %h%:%N:%S.%L", "%m%/%d%/%Y %h%:%N:%S", "%m%/%d%/%Y %h%:%N", "%m%/%d%/%Y",
    "%m%/%d%/%y %h%:%N:%S.%L", "%m%/%d%/%y %h%:%N:%S", "%m%/%d%/%y %h%:%N", "%m%/%d%/%y",
    "%h%:%N%:%S.%L", "%h%:%N%:%S", "%h%:%N",
};

// Numbered fixed-position formats, codes 1-16: offsets of day, month, year,
// the year's digit count and the exact text length.
struct NumberedFormat {
    int Day;
    int Month;
    int Year;
    int YearDigits;
    int Length;
};

// Indexed by code minus 1. Day and month are always read as two digits and the year as YearDigits;
// each offset plus its digit count stays within Length. Bytes between the fields are never read,
// so any separator passes: code 6 reads "05/03/2024" as day 05 at 0, month 03 at 3 and year 2024
// at 6.
constexpr std::array<NumberedFormat, 16> kNumberedFormats = {{
    {0, 2, 4, 2, 6}, {0, 2, 4, 4, 8}, {2, 0, 4, 2, 6}, {2, 0, 4, 4, 8},
    {0, 3, 6, 2, 8}, {0, 3, 6, 4, 10}, {3, 0, 6, 2, 8}, {3, 0, 6, 4, 10},
    {4, 2, 0, 2, 6}, {6, 4, 0, 4, 8}, {6, 3, 0, 2, 8}, {8, 5, 0, 4, 10},
    {2, 4, 0, 2, 6}, {4, 6, 0, 4, 8}, {3, 6, 0, 2, 8}, {5, 8, 0, 4, 10},
}};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A null text becomes an empty view; a negative length measures up to the terminating zero, so
// such a text must have one.
std::string_view ViewOf(const char* text, int32_t length)
{
    if (text == nullptr)
        return {};
    if (length < 0)
        return std::string_view(text);
    return std::string_view(text, static_cast<size_t>(length));
}

// "%#nn" (exactly four bytes) stands for stored pattern nn.
std::string_view ResolveStoredPattern(std::string_view pattern)
{
    // Example: "%#23" gives code 23, which DateFormatIndex maps to slot 18, "%d%/%m%/%Y %h%:%N";
    // "%#00" takes the current code. Any other pattern comes back as the same view, and
    // ParseByPattern compares data pointers on that basis.
    if (pattern.size() == 4 && pattern[0] == '%' && pattern[1] == '#' && IsDigit(pattern[2]) &&
        IsDigit(pattern[3]))
        return StoredDatePattern((pattern[2] - '0') * 10 + (pattern[3] - '0'));
    return pattern;
}

// Two-digit years below 90 are this century's.
int32_t ExpandTwoDigitYear(int32_t year)
{
    // Example: 89 gives 2089, 90 gives 1990.
    return year < 90 ? 2000 + year : 1900 + year;
}

// --- Output sink ---

// Collects the items of a text. Bounded by a caller's buffer it takes an item
// only whole and only while the terminating zero still fits after it; the
// first item that does not fit ends the text.
class OutputSink {
public:
    OutputSink() = default;
    // Bounded mode writes into the caller's buffer; the default constructor collects into m_text
    // without limit.
    OutputSink(char* buffer, size_t size) : m_buffer(buffer), m_size(size) {}

    void Append(std::string_view item)
    {
        if (m_full)
            return;
        if (m_buffer == nullptr) {
            m_text.append(item);
            return;
        }
        // m_size is tested first so m_size - 1 cannot wrap, and one byte always stays free for
        // Finish's terminator. Example: size 5 takes "2024" (4 <= 4), then refuses "-". Every
        // later item is dropped, even one that would fit.
        if (m_size == 0 || m_used + item.size() > m_size - 1) {
            m_full = true;
            return;
        }
        // The copy is skipped for an empty item, whose data pointer may be null.
        if (!item.empty())
            std::memcpy(m_buffer + m_used, item.data(), item.size());
        m_used += item.size();
    }

    void AppendNumber(const char* format, long long value)
    {
        char digits[32];
        // 32 bytes hold any long long with the padding used here; a negative count appends
        // nothing.
        const int count = std::snprintf(digits, sizeof digits, format, value);
        Append(std::string_view(digits, count > 0 ? static_cast<size_t>(count) : 0));
    }

    // Terminates a caller's buffer; answers the bytes before the terminator.
    size_t Finish()
    {
        // Append keeps m_used at most m_size - 1, so the terminator lands inside the buffer.
        if (m_buffer != nullptr && m_size > 0)
            m_buffer[m_used] = '\0';
        return m_used;
    }

    // A bounded sink never fills m_text, so this is empty in that mode.
    std::string TakeText() { return std::move(m_text); }
    [[nodiscard]] bool Full() const { return m_full; }

private:
    char* m_buffer = nullptr;
    size_t m_size = 0;
    size_t m_used = 0;
    // Set by the first item that does not fit; FormatInto ends its loop on it.
    bool m_full = false;
    std::string m_text;
};

// --- Format ---

void FormatInto(const CVekTime& time, std::string_view pattern, OutputSink& out)
{
    // Read once, so the whole text uses one snapshot of separators and language.
    const DateTimeSettings::Values settings = DateTimeSettings::Get();
    const bool valid = time.IsValid();
    for (size_t i = 0; i < pattern.size() && !out.Full(); ++i) {
        const char c = pattern[i];
        // A plain byte, or a '%' that ends the pattern, is copied as it stands.
        if (c != '%' || i + 1 == pattern.size()) {
            out.Append(std::string_view(&pattern[i], 1));
            continue;
        }
        const char letter = pattern[++i];
        switch (letter) {
        case '%': out.Append("%"); break;
        case '/':
            // A zero separator means "none", never a terminator in the text.
            if (settings.DateSeparator != '\0')
                out.Append(std::string_view(&settings.DateSeparator, 1));
            break;
        case ':':
            if (settings.TimeSeparator != '\0')
                out.Append(std::string_view(&settings.TimeSeparator, 1));
            break;
        case 'A': out.Append(time.GetDayName(settings.Language)); break;
        case 'B': out.Append(CVekTime::MonthName(time.GetMonth(), settings.Language)); break;
        case 'C': out.AppendNumber("%03lld", time.GetDayOfYear()); break;
        case 'c': out.AppendNumber("%lld", time.GetDayOfYear()); break;
        case 'D': out.AppendNumber("%02lld", time.GetDay()); break;
        case 'd': out.AppendNumber("%lld", time.GetDay()); break;
        case 'G':
        case 'g': {
            // An invalid value prints 99. Otherwise hours 0 and 12 become 12 and the rest wrap:
            // hour 15 gives 3, printed "03" by G and "3" by g.
            int32_t hour12 = 99;
            if (valid)
                hour12 = (time.GetHour() == 0 || time.GetHour() == 12) ? 12 : time.GetHour() % 12;
            out.AppendNumber(letter == 'G' ? "%02lld" : "%lld", hour12);
            break;
        }
        case 'H': out.AppendNumber("%02lld", time.GetHour()); break;
        case 'h': out.AppendNumber("%lld", time.GetHour()); break;
        case 'L': out.AppendNumber("%03lld", time.GetMilliseconds()); break;
        case 'l': out.AppendNumber("%lld", time.GetMilliseconds()); break;
        case 'M': out.AppendNumber("%02lld", time.GetMonth()); break;
        case 'm': out.AppendNumber("%lld", time.GetMonth()); break;
        case 'N': out.AppendNumber("%02lld", time.GetMinute()); break;
        case 'n': out.AppendNumber("%lld", time.GetMinute()); break;
        case 'P': out.Append(time.GetHour() < 12 ? "AM" : "PM"); break;
        case 'p': out.Append(time.GetHour() < 12 ? "am" : "pm"); break;
        case 'q': {
            const int32_t month = time.GetMonth();
            // Quarter: month 5 gives (5 - 1) / 3 + 1 = 2, printed "02"; a month outside 1..12
            // prints "09".
            out.AppendNumber("%02lld", (month >= 1 && month <= 12) ? (month - 1) / 3 + 1 : 9);
            break;
        }
        case 'S': out.AppendNumber("%02lld", time.GetSecond()); break;
        case 's': out.AppendNumber("%lld", time.GetSecond()); break;
        case 'W': out.AppendNumber("%lld", time.GetWeekNumber()); break;
        case 'w': out.AppendNumber("%lld", time.GetDayOfWeek()); break;
        case 'Y': out.AppendNumber("%04lld", time.GetYear()); break;
        // Last two digits: 2024 gives "24", the unset year 9999 gives "99".
        case 'y': out.AppendNumber("%02lld", time.GetYear() % 100); break;
        default:
            // Not an item: both bytes stand for themselves.
            out.Append(std::string_view(&pattern[i - 1], 2));
            break;
        }
    }
}

// Picks the caller's pattern, else the value's own, else the default. Either of the first two may
// be a stored-pattern reference.
std::string_view OutputPattern(const CVekTime& time, const char* pattern, int32_t patternLength)
{
    // Without any pattern the text is "%04d%02d%02d" of year, month and day.
    static constexpr std::string_view kDefault = "%Y%M%D";
    if (pattern != nullptr)
        return ResolveStoredPattern(ViewOf(pattern, patternLength));
    if (time.GetPattern().has_value())
        return ResolveStoredPattern(*time.GetPattern());
    return kDefault;
}

// --- Parsing by a pattern ---

struct ParsedFields {
    // Fields as read by PatternParser, which seeds them from the clock.
    int32_t Year = 0;
    int32_t Month = 0;
    int32_t Day = 0;
    int32_t Hour = 0;
    int32_t Minute = 0;
    int32_t Second = 0;
    int32_t Milliseconds = 0;
};

// Walks a pattern and a text together. Answers false on the first mismatch;
// on success fills the fields and the pattern to keep ("%*" items replaced by
// the bytes they skipped).
class PatternParser {
public:
    PatternParser(std::string_view text, std::string_view pattern) : m_text(text), m_pattern(pattern) {}

    // Fields start from the current local time, so any field the pattern does not read keeps the
    // clock's value. For example, "%h%:%N" yields today's date with the current seconds and
    // milliseconds. Text left over after the pattern ends is not checked.
    bool Run(ParsedFields& fields, std::string& kept)
    {
        const DateTimeSettings::Values settings = DateTimeSettings::Get();
        const Platform::LocalTime now = Platform::GetLocalTime();
        m_fields = {now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second, now.Milliseconds};
        kept.clear();
        kept.reserve(m_pattern.size());

        for (size_t p = 0; p < m_pattern.size();) {
            const char c = m_pattern[p];
            // A literal byte must match the text exactly and is kept as written.
            if (c != '%' || p + 1 == m_pattern.size()) {
                if (!Expect(c))
                    return false;
                kept.push_back(c);
                ++p;
                continue;
            }
            const char letter = m_pattern[p + 1];
            p += 2;
            if (!Item(letter, settings, kept))
                return false;
        }
        return Finish(fields);
    }

private:
    // Handles one item after its '%'. Separator, skip and meridiem items are answered in the first
    // switch. Every other letter is tried as a number and stored in its field.
    bool Item(char letter, const DateTimeSettings::Values& settings, std::string& kept)
    {
        switch (letter) {
        case '%':
            kept += "%%";
            return Expect('%');
        // Takes whatever single byte comes next and keeps it literally, with '%' kept as "%%". The
        // kept pattern thus writes back the separator actually read: "2024-03-05" by "%Y%*%m%*%d"
        // keeps "%Y-%m-%d".
        case '*': {
            if (m_pos >= m_text.size())
                return false;
            const char skipped = m_text[m_pos++];
            if (skipped == '%')
                kept += "%%";
            else
                kept.push_back(skipped);
            return true;
        }
        case '/':
            kept += "%/";
            // A zero separator matches nothing and consumes nothing, as Format writes none for it.
            return settings.DateSeparator == '\0' || Expect(settings.DateSeparator);
        case ':':
            kept += "%:";
            return settings.TimeSeparator == '\0' || Expect(settings.TimeSeparator);
        case '>':
            kept += "%>";
            // Skips a run of non-digits, possibly empty, such as the space or letter between a
            // date and a time.
            while (m_pos < m_text.size() && !IsDigit(m_text[m_pos]))
                ++m_pos;
            return true;
        case 'P':
        case 'p':
            kept.push_back('%');
            kept.push_back(letter);
            return ReadMeridiem();
        // Names, week items and Q have no reading, so a pattern holding them never parses.
        case 'A':
        case 'B':
        case 'W':
        case 'w':
        case 'Q':
            return false;
        default:
            break;
        }

        int32_t value = 0;
        // ReadNumberItem answers false both for a letter it does not know and for a bad number;
        // IsNumberLetter tells the two apart.
        if (!ReadNumberItem(letter, value)) {
            if (!IsNumberLetter(letter)) {
                // Not an item: '%' and the letter are both literals.
                kept.push_back('%');
                kept.push_back(letter);
                return Expect('%') && Expect(letter);
            }
            return false;
        }
        kept.push_back('%');
        kept.push_back(letter);
        // Only number items set m_setAny; Finish applies the meridiem and the day of year just
        // when it is set.
        m_setAny = true;
        switch (letter) {
        case 'D': case 'd': m_fields.Day = value; m_sawDay = true; break;
        case 'M': case 'm': m_fields.Month = value; m_sawMonth = true; break;
        case 'H': case 'h': case 'G': case 'g': m_fields.Hour = value; break;
        case 'N': case 'n': m_fields.Minute = value; break;
        case 'S': case 's': m_fields.Second = value; break;
        case 'L': case 'l': m_fields.Milliseconds = value; break;
        case 'Y': m_fields.Year = value; break;
        case 'y': m_fields.Year = ExpandTwoDigitYear(value); break;
        case 'C': case 'c': m_dayOfYear = value; break;
        default: break;
        }
        return true;
    }

    static bool IsNumberLetter(char letter)
    {
        // strchr also matches the string's own terminating zero, so '\0' is excluded separately.
        return std::strchr("DdMmHhGgNnSsLlYyCc", letter) != nullptr && letter != '\0';
    }

    // Reads the digits of a number item and checks its range. Upper-case
    // items read a fixed count, lower-case ones every digit that follows.
    bool ReadNumberItem(char letter, int32_t& value)
    {
        struct Rule {
            char Letter;
            int Digits; // 0: as many as follow
            int32_t Min;
            int32_t Max;
        };
        // Examples: %Y on "24" fails for too few digits; %d on "0512" reads 512 and fails the
        // range. Day items start at 1, so a day 0 is never parsed even though IsValid accepts it.
        static constexpr Rule kRules[] = {
            {'D', 2, 1, 31}, {'d', 0, 1, 31}, {'M', 2, 1, 12}, {'m', 0, 1, 12},
            {'H', 2, 0, 23}, {'h', 0, 0, 23}, {'G', 2, 1, 12}, {'g', 0, 1, 12},
            {'N', 2, 0, 59}, {'n', 0, 0, 59}, {'S', 2, 0, 59}, {'s', 0, 0, 59},
            {'L', 3, 0, 999}, {'l', 0, 0, 999}, {'Y', 4, 0, 9999}, {'y', 2, 0, 99},
            {'C', 3, 1, 366}, {'c', 0, 1, 366},
        };
        for (const Rule& rule : kRules) {
            if (rule.Letter != letter)
                continue;
            int64_t number = 0;
            size_t count = 0;
            while (m_pos < m_text.size() && IsDigit(m_text[m_pos]) &&
                   (rule.Digits == 0 || count < static_cast<size_t>(rule.Digits))) {
                // Saturate: a long run of digits is out of range, not a wrap.
                if (number < 1000000)
                    number = number * 10 + (m_text[m_pos] - '0');
                ++m_pos;
                ++count;
            }
            if (count == 0 || (rule.Digits != 0 && count < static_cast<size_t>(rule.Digits)))
                return false;
            // m_pos is not restored on failure; the caller's whole parse fails with it.
            if (number < rule.Min || number > rule.Max)
                return false;
            value = static_cast<int32_t>(number);
            return true;
        }
        return false;
    }

    // Reads "AM" or "PM" in any case: clearing bit 0x20 turns 'a', 'p' and 'm' into capitals.
    bool ReadMeridiem()
    {
        // m_pos never passes the text size, so the subtraction cannot wrap.
        if (m_text.size() - m_pos < 2)
            return false;
        const char first = static_cast<char>(m_text[m_pos] & ~0x20);
        const char second = static_cast<char>(m_text[m_pos + 1] & ~0x20);
        if (second != 'M' || (first != 'A' && first != 'P'))
            return false;
        m_meridiem = first;
        m_pos += 2;
        return true;
    }

    bool Expect(char c)
    {
        if (m_pos >= m_text.size() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    bool Finish(ParsedFields& fields)
    {
        // A day of the year names both the day and the month by itself.
        if (m_dayOfYear > 0 && (m_sawDay || m_sawMonth))
            return false;
        // Example: 3 with PM gives 15, 12 with AM gives 0, 12 with PM stays 12.
        if (m_setAny) {
            if (m_meridiem == 'P' && m_fields.Hour < 12)
                m_fields.Hour += 12;
            else if (m_meridiem == 'A' && m_fields.Hour == 12)
                m_fields.Hour = 0;
            // Uses the year as finally read, wherever %Y stands, or the clock's year. Day 60 gives
            // 29 February in 2024 (60 - 31 = 29, not above 29). In 2023 it gives 1 March (29 - 28
            // = 1).
            if (m_dayOfYear > 0) {
                int32_t rest = m_dayOfYear;
                int32_t month = 1;
                while (month <= 12 && rest > CVekTime::DaysInMonth(month, m_fields.Year)) {
                    rest -= CVekTime::DaysInMonth(month, m_fields.Year);
                    ++month;
                }
                if (month > 12)
                    return false; // day 366 of a common year
                m_fields.Month = month;
                m_fields.Day = rest;
            }
        }
        fields = m_fields;
        return true;
    }

    std::string_view m_text;
    std::string_view m_pattern;
    // Read position in m_text; it only moves forward.
    size_t m_pos = 0;
    ParsedFields m_fields;
    bool m_setAny = false;
    // Let Finish reject a day of year mixed with day or month items.
    bool m_sawDay = false;
    bool m_sawMonth = false;
    int32_t m_dayOfYear = 0;
    char m_meridiem = '\0'; // 'A', 'P' or none
};

// --- Automatic recognition ---

// Prefixes of the base patterns, longest first, with the least text length
// each needs.
struct Candidate {
    // A candidate is tried only when the text has at least this many bytes.
    size_t MinLength;
    std::string_view Pattern;
};

// Year-first forms, day before month; %> lets any non-digit run sit between date and time.
constexpr std::array<Candidate, 4> kYearFirstDayMonth = {{
    {16, "%Y%*%d%*%m%>%h%*%n%*%s%*%l"}, {14, "%Y%*%d%*%m%>%h%*%n%*%s"},
    {12, "%Y%*%d%*%m%>%h%*%n"}, {8, "%Y%*%d%*%m"},
}};
constexpr std::array<Candidate, 4> kYearFirstMonthDay = {{
    {16, "%Y%*%m%*%d%>%h%*%n%*%s%*%l"}, {14, "%Y%*%m%*%d%>%h%*%n%*%s"},
    {12, "%Y%*%m%*%d%>%h%*%n"}, {8, "%Y%*%m%*%d"},
}};
// %: uses the settings' time separator, while the milliseconds follow a literal dot.
constexpr std::array<Candidate, 3> kTimeOnly = {{
    {7, "%h%:%n%:%s.%l"}, {5, "%h%:%n%:%s"}, {3, "%h%:%n"},
}};
// Each group tries %Y before %y, since %y would take the first two digits of a four-digit year and
// leave the rest unchecked.
constexpr std::array<Candidate, 16> kYearLast = {{
    // day first, four-digit year
    {14, "%d%*%m%*%Y%>%h%*%n%*%s%*%l"}, {12, "%d%*%m%*%Y%>%h%*%n%*%s"},
    {10, "%d%*%m%*%Y%>%h%*%n"}, {6, "%d%*%m%*%Y"},
    {14, "%d%*%m%*%y%>%h%*%n%*%s%*%l"}, {12, "%d%*%m%*%y%>%h%*%n%*%s"},
    {10, "%d%*%m%*%y%>%h%*%n"}, {6, "%d%*%m%*%y"},
    // month first
    {14, "%m%*%d%*%Y%>%h%*%n%*%s%*%l"}, {12, "%m%*%d%*%Y%>%h%*%n%*%s"},
    {10, "%m%*%d%*%Y%>%h%*%n"}, {6, "%m%*%d%*%Y"},
    {14, "%m%*%d%*%y%>%h%*%n%*%s%*%l"}, {12, "%m%*%d%*%y%>%h%*%n%*%s"},
    {10, "%m%*%d%*%y%>%h%*%n"}, {6, "%m%*%d%*%y"},
}};

} // namespace

// --- Public entry points ---

int32_t DateFormatIndex(int32_t code)
{
    // The current code is looked up only for 0; a current code outside every range also lands on
    // slot 1.
    if (code == 0)
        code = DateTimeSettings::GetDateFormatCode();
    if (code >= 1 && code <= 16)
        return code - 1;
    // Codes 21-24, 31-34, 41-44 and 51-54 take slots 16-31 in groups of four, and 61-63 take the
    // time-only slots 32-34. For example, code 23 gives slot 18.
    if (code >= 21 && code <= 24)
        return code - 21 + 16;
    if (code >= 31 && code <= 34)
        return code - 31 + 20;
    if (code >= 41 && code <= 44)
        return code - 41 + 24;
    if (code >= 51 && code <= 54)
        return code - 51 + 28;
    if (code >= 61 && code <= 63)
        return code - 61 + 32;
    return 1;
}

std::string_view StoredDatePattern(int32_t code)
{
    // DateFormatIndex answers only 0..34, so the index stays inside the table.
    return kStoredPatterns[static_cast<size_t>(DateFormatIndex(code))];
}

std::string CVekTime::Format(const char* pattern, int32_t patternLength) const
{
    OutputSink out;
    FormatInto(*this, OutputPattern(*this, pattern, patternLength), out);
    return out.TakeText();
}

size_t CVekTime::Format(const char* pattern, int32_t patternLength, char* buffer, size_t bufferSize) const
{
    // A null buffer writes nothing here; a zero size is left to the sink, which then writes
    // nothing and returns 0.
    if (buffer == nullptr)
        return 0;
    OutputSink out(buffer, bufferSize);
    FormatInto(*this, OutputPattern(*this, pattern, patternLength), out);
    return out.Finish();
}

bool CVekTime::ParseByPattern(std::string_view text, std::string_view pattern)
{
    ParsedFields fields;
    std::string kept;
    // The parser walks the resolved pattern, but the pattern stored below is chosen from the one
    // given.
    PatternParser parser(text, ResolveStoredPattern(pattern));
    if (!parser.Run(fields, kept))
        return false;
    // Built through the field constructor so the fields are checked together before any is copied;
    // on failure this value stays as it was.
    const CVekTime candidate(fields.Year, fields.Month, fields.Day, fields.Hour, fields.Minute,
                             fields.Second, fields.Milliseconds);
    if (!candidate.IsValid())
        return false;
    m_year = candidate.m_year;
    m_month = candidate.m_month;
    m_day = candidate.m_day;
    m_hour = candidate.m_hour;
    m_minute = candidate.m_minute;
    m_second = candidate.m_second;
    m_milliseconds = candidate.m_milliseconds;
    // A stored-pattern reference stays a reference; its patterns hold no "%*".
    if (ResolveStoredPattern(pattern).data() == pattern.data())
        m_pattern = std::move(kept);
    else
        m_pattern = std::string(pattern);
    return true;
}

// Tries forms in a fixed order and stops at the first that parses; when none does, the value stays
// unset as ParseText left it.
void CVekTime::Recognise(std::string_view text)
{
    const size_t n = text.size();
    size_t leadingDigits = 0;
    while (leadingDigits < n && IsDigit(text[leadingDigits]))
        ++leadingDigits;

    auto tryAll = [&](const auto& candidates, size_t first, size_t count) {
        for (size_t i = first; i < first + count; ++i)
            if (n >= candidates[i].MinLength && ParseByPattern(text, candidates[i].Pattern))
                return true;
        return false;
    };

    // Digits only: the length alone picks the pattern, so "240305" is 2024-03-05; any other length
    // stays unset.
    if (leadingDigits == n) {
        std::string_view pattern;
        switch (n) {
        case 17: pattern = "%Y%M%D%H%N%S%L"; break;
        case 14: pattern = "%Y%M%D%H%N%S"; break;
        case 12: pattern = "%Y%M%D%H%N"; break;
        case 8: pattern = "%Y%M%D"; break;
        case 6: pattern = "%y%M%D"; break;
        default: return;
        }
        (void)ParseByPattern(text, pattern);
        return;
    }

    const bool monthFirst = DateTimeSettings::GetMonthFirst();
    // Four or more leading digits put the year first; the settings choose day or month next.
    // Candidates go longest first because leftover text is not checked. With day-first settings,
    // "2024-03-05 10:30" fails the two longer forms for want of seconds and reads as 3 May 2024,
    // 10:30.
    if (leadingDigits >= 4) {
        (void)tryAll(monthFirst ? kYearFirstMonthDay : kYearFirstDayMonth, 0, 4);
        return;
    }

    // Otherwise a time of day is tried before the year-last dates.
    if (tryAll(kTimeOnly, 0, kTimeOnly.size()))
        return;
    // Slots 0-7 of kYearLast are day first, 8-15 month first.
    const size_t base = monthFirst ? 8 : 0;
    if (tryAll(kYearLast, base, 8))
        return;
    (void)ParseByPattern(text, "%h:%s");
}

void CVekTime::ParseText(std::string_view text, const char* pattern, int32_t patternLength)
{
    // Starts unset with no pattern, so a failed parse keeps nothing of an earlier value.
    SetUnset();
    m_pattern.reset();
    if (pattern == nullptr) {
        Recognise(text);
    } else {
        const std::string_view given = ViewOf(pattern, patternLength);
        if (!ParseByPattern(text, given)) {
            // The value keeps the pattern it was read with even when the text
            // did not fit it.
            m_pattern = std::string(given);
        }
    }
    if (!IsValid())
        SetUnset();
}

bool CVekTime::FromNumberedFormat(int32_t code, const char* text, int32_t length)
{
    // Unset first: each failure below returns with the value unset and the pattern untouched.
    SetUnset();
    if (code == 0)
        code = DateTimeSettings::GetDateFormatCode();
    if (code < 1 || code > 16)
        return false;
    const NumberedFormat& format = kNumberedFormats[static_cast<size_t>(code - 1)];
    const std::string_view view = ViewOf(text, length);
    if (view.size() != static_cast<size_t>(format.Length))
        return false;
    // Reads digits at a fixed offset; any non-digit fails.
    auto number = [&](int offset, int digits, int32_t& out) {
        out = 0;
        for (int i = 0; i < digits; ++i) {
            const char c = view[static_cast<size_t>(offset + i)];
            if (!IsDigit(c))
                return false;
            out = out * 10 + (c - '0');
        }
        return true;
    };
    int32_t day = 0;
    int32_t month = 0;
    int32_t year = 0;
    if (!number(format.Day, 2, day) || !number(format.Month, 2, month) ||
        !number(format.Year, format.YearDigits, year))
        return false;
    // Example: code 9 reads "240305" as year 24, made 2024, month 03, day 05.
    if (format.YearDigits == 2)
        year = ExpandTwoDigitYear(year);
    // The field constructor checks the day against the month, so "310224" by code 1, 31 February
    // 2024, fails.
    const CVekTime value(year, month, day);
    if (!value.IsValid())
        return false;
    m_year = value.m_year;
    m_month = value.m_month;
    m_day = value.m_day;
    m_hour = 0;
    m_minute = 0;
    m_second = 0;
    m_milliseconds = 0;
    return true;
}

// --- FormatDuration ---

std::string FormatDuration(double days, const char* pattern, int32_t patternLength)
{
    // Unbounded sink. A null pattern gives the total seconds: 0.5 days gives "43200".
    OutputSink out;
    if (pattern == nullptr) {
        out.AppendNumber("%lld", DaysToSeconds(days));
        return out.TakeText();
    }
    const std::string_view view = ViewOf(pattern, patternLength);
    for (size_t i = 0; i < view.size(); ++i) {
        const char c = view[i];
        if (c != '%' || i + 1 == view.size()) {
            out.Append(std::string_view(&view[i], 1));
            continue;
        }
        const char letter = view[++i];
        switch (letter) {
        case '%': out.Append("%"); break;
        // The sign comes only from %-, as the parts are without sign: -0.5 days by "%-%H:%N" gives
        // "-12:00".
        case '-':
            if (days < 0)
                out.Append("-");
            break;
        // %1 to %5 give signed totals in milliseconds, seconds, minutes, hours and days.
        case '1': out.AppendNumber("%lld", DaysToMilliseconds(days)); break;
        case '2': out.AppendNumber("%lld", DaysToSeconds(days)); break;
        case '3': out.AppendNumber("%lld", DaysToMinutes(days)); break;
        case '4': out.AppendNumber("%lld", DaysToHours(days)); break;
        case '5': out.AppendNumber("%lld", DaysToWholeDays(days)); break;
        case 'd':
        case 'D': {
            const int64_t whole = DaysToWholeDays(days);
            // Without sign; the most negative count saturates to the largest.
            out.AppendNumber("%lld", whole == std::numeric_limits<int64_t>::min()
                                         ? std::numeric_limits<int64_t>::max()
                                         : (whole < 0 ? -whole : whole));
            break;
        }
        case 'H': out.AppendNumber("%02lld", DurationHourPart(days)); break;
        case 'h': out.AppendNumber("%lld", DurationHourPart(days)); break;
        case 'N': out.AppendNumber("%02lld", DurationMinutePart(days)); break;
        case 'n': out.AppendNumber("%lld", DurationMinutePart(days)); break;
        case 'S': out.AppendNumber("%02lld", DurationSecondPart(days)); break;
        case 's': out.AppendNumber("%lld", DurationSecondPart(days)); break;
        case 'L': out.AppendNumber("%03lld", DurationMillisecondPart(days)); break;
        case 'l': out.AppendNumber("%lld", DurationMillisecondPart(days)); break;
        // An unknown item keeps both bytes.
        default: out.Append(std::string_view(&view[i - 1], 2)); break;
        }
    }
    return out.TakeText();
}
