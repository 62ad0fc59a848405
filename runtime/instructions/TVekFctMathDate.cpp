// MDA, MDC, MDD and MDF: dates read from text by a pattern or a numbered
// format, moved by calendar units, subtracted and formatted.
#include "instructions/TVekFctMath.h"

#include "interpreter/TVekToken.h"

#include "foundation/CVekTime.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"

#include <optional>
#include <string>

namespace {

// An optional pattern argument: none when missing or empty.
std::optional<std::string_view> PatternOf(std::string_view argument)
{
    if (argument.empty())
        return std::nullopt;
    return argument;
}

CVekTime ReadDate(std::string_view text, std::optional<std::string_view> pattern)
{
    if (!pattern)
        return CVekTime(text.data(), static_cast<int32_t>(text.size()));
    return CVekTime(text, *pattern);
}

std::string FormatDate(const CVekTime& date, std::optional<std::string_view> pattern)
{
    if (!pattern)
        return date.Format();
    return date.Format(pattern->data(), static_cast<int32_t>(pattern->size()));
}

// The unit of an MDA letter; none for a letter outside the table.
std::optional<CVekTime::Unit> UnitOf(char letter)
{
    switch (letter) {
    case 'D': case 'd': return CVekTime::Unit::Days;
    case 'M': case 'm': return CVekTime::Unit::Months;
    case 'Y': case 'y': return CVekTime::Unit::Years;
    case 'Q': case 'q': return CVekTime::Unit::Quarters;
    case 'W': case 'w': return CVekTime::Unit::Weeks;
    case 'H': case 'h': return CVekTime::Unit::Hours;
    case 'N': case 'n': return CVekTime::Unit::Minutes;
    case 'S': case 's': return CVekTime::Unit::Seconds;
    case 'L': case 'l': return CVekTime::Unit::Milliseconds;
    default: return std::nullopt;
    }
}

} // namespace

// --- MDA -----------------------------------------------------------------------------

void TVekFctMathDateAddition::CheckParams()
{
    CheckAtLeast(4);
}

int32_t TVekFctMathDateAddition::Execute()
{
    const std::unique_ptr<TVekVariable> result = GetArgDestination(1);
    SetSuccess();
    CVekTime date = ReadDate(GetArgBytes(2), PatternOf(GetArgBytes(6)));
    const std::optional<CVekTime::Unit> unit = UnitOf(GetArgLetterOr(5, 'd'));
    if (date.IsValid() && unit) {
        date.Add(GetArgUIntOr(3, 0), *unit);
        // Years keep the day clipped to the month as months do: 29 February
        // plus a year is 28 February, never a date that does not exist.
        const int32_t length = CVekTime::DaysInMonth(date.GetMonth(), date.GetYear());
        if (*unit == CVekTime::Unit::Years && length > 0 && date.GetDay() > length)
            date.SetDay(length);
    } else {
        SetError(nullptr);
    }
    // Stored in every case: an invalid date shows its unset fields.
    result->SetBytes(FormatDate(date, PatternOf(GetArgBytes(4))));
    return 0;
}

// --- MDC -----------------------------------------------------------------------------

void TVekFctMathDateConvert::CheckParams()
{
    CheckAtLeast(5);
}

int32_t TVekFctMathDateConvert::Execute()
{
    const std::unique_ptr<TVekVariable> result = GetArgDestination(1);
    const uint32_t outputCode = GetArgUInt16Or(3, 0);
    const uint32_t inputCode = GetArgUInt16Or(4, 0);
    if (outputCode > 16 || inputCode > 16) {
        SetError(nullptr);
        return 0;
    }
    CVekTime date;
    const std::string_view text = GetArgBytes(2);
    const bool valid = date.FromNumberedFormat(static_cast<int32_t>(inputCode), text.data(),
        static_cast<int32_t>(text.size()));
    const std::string_view pattern = StoredDatePattern(static_cast<int32_t>(outputCode));
    result->SetBytes(date.Format(pattern.data(), static_cast<int32_t>(pattern.size())));
    if (!valid) {
        SetError(nullptr);
        return 0;
    }
    SetSuccess();
    // Parts of at most four characters, as the script's date fields expect.
    char part[5];
    const struct {
        uint32_t Variable;
        const char* Pattern;
    } parts[] = {{91, "%D"}, {92, "%M"}, {93, "%Y"}};
    for (const auto& [variable, partPattern] : parts) {
        date.Format(partPattern, -1, part, sizeof part);
        SetVarText(variable, part);
    }
    return 0;
}

// --- MDD -----------------------------------------------------------------------------

void TVekFctMathDateDifference::CheckParams()
{
    CheckAtLeast(4);
}

int32_t TVekFctMathDateDifference::Execute()
{
    const std::unique_ptr<TVekVariable> result = GetArgDestination(1);
    const std::optional<std::string_view> secondPattern = PatternOf(GetArgBytes(5));
    std::optional<std::string_view> firstPattern = PatternOf(GetArgBytes(6));
    if (!firstPattern)
        firstPattern = secondPattern;
    SetSuccess();
    const CVekTime first = ReadDate(GetArgBytes(2), firstPattern);
    const CVekTime second = ReadDate(GetArgBytes(3), secondPattern);
    if (!first.IsValid() || !second.IsValid()) {
        SetError(nullptr);
        return 0;
    }
    const double days = first.ToJulianDay(CVekTime::JulianKind::Modified)
        - second.ToJulianDay(CVekTime::JulianKind::Modified);
    const std::string_view pattern = PatternOf(GetArgBytes(4)).value_or("%-%d");
    result->SetBytes(FormatDuration(days, pattern.data(), static_cast<int32_t>(pattern.size())));
    return 0;
}

// --- MDF -----------------------------------------------------------------------------

void TVekFctMathDateFormat::CheckParams()
{
    CheckAtLeast(3);
}

int32_t TVekFctMathDateFormat::Execute()
{
    const std::unique_ptr<TVekVariable> result = GetArgDestination(1);
    const CVekTime date = ReadDate(GetArgBytes(2), PatternOf(GetArgBytes(4)));
    if (date.IsValid())
        SetSuccess();
    else
        SetError(nullptr);

    const std::optional<std::string_view> pattern = PatternOf(GetArgBytes(3));
    if (!pattern) {
        result->SetBytes(date.Format("%Y%M%D"));
        return 0;
    }
    // A text that is no date but a weekday or month number names that day or
    // month in the current language.
    if (!date.IsValid() && pattern->size() >= 2 && (*pattern)[0] == '%'
        && ((*pattern)[1] == 'A' || (*pattern)[1] == 'B')) {
        const auto n = static_cast<int16_t>(GetArgUIntOr(2, -1));
        if ((*pattern)[1] == 'A' && n >= 0 && n <= 6) {
            result->SetBytes(CVekTime::DayName(n));
            return 0;
        }
        if ((*pattern)[1] == 'B' && n >= 1 && n <= 12) {
            result->SetBytes(CVekTime::MonthName(n));
            return 0;
        }
    }
    result->SetBytes(FormatDate(date, pattern));
    return 0;
}
