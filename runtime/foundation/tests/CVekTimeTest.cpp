// Values and arithmetic of CVekTime: validity, Julian days, Add by unit,
// calendar facts, names and duration parts.
#include "foundation/CVekTime.h"
#include "foundation/DateTimeSettings.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Seven fields in the order the CVekTime constructor takes them, so each test case can be written
// as a brace list of seven numbers.
struct Fields {
    int32_t Year, Month, Day, Hour, Minute, Second, Milliseconds;
};

// Starts from Unset and writes each field through its own setter. This builds values that the
// validating constructor would refuse, such as 2023-02-29 or month 13, which the IsValid and Add
// cases need.
CVekTime Make(const Fields& f)
{
    // Starting from Unset means any field the setters skip would show up as nines.
    CVekTime t = CVekTime::Unset();
    t.SetYear(f.Year);
    t.SetMonth(f.Month);
    t.SetDay(f.Day);
    t.SetHour(f.Hour);
    t.SetMinute(f.Minute);
    t.SetSecond(f.Second);
    t.SetMilliseconds(f.Milliseconds);
    return t;
}

// Checks all seven fields one by one, so a failure names the exact field that differs.
void ExpectFields(const CVekTime& t, const Fields& f)
{
    EXPECT_EQ(t.GetYear(), f.Year);
    EXPECT_EQ(t.GetMonth(), f.Month);
    EXPECT_EQ(t.GetDay(), f.Day);
    EXPECT_EQ(t.GetHour(), f.Hour);
    EXPECT_EQ(t.GetMinute(), f.Minute);
    EXPECT_EQ(t.GetSecond(), f.Second);
    EXPECT_EQ(t.GetMilliseconds(), f.Milliseconds);
}

// Pins the terminal clock so that "now" is known; restores it afterwards.
class PinnedClock {
public:
    // The current local-time offset is saved before SetLocalTime changes anything, so the
    // destructor can put it back.
    explicit PinnedClock(const Platform::LocalTime& now) : m_savedOffset(Platform::GetLocalTimeOffsetMs())
    {
        Platform::UseManualClock(1000);
        EXPECT_TRUE(Platform::SetLocalTime(now));
    }
    ~PinnedClock()
    {
        // Undoes the constructor in reverse order: first the saved offset, then the real clock.
        Platform::SetLocalTimeOffsetMs(m_savedOffset);
        Platform::UseRealClock();
    }

private:
    int64_t m_savedOffset;
};

} // namespace

// Both the default constructor and GetCurrentTime read the pinned terminal clock, so they must
// match the pinned fields down to the millisecond. Unset is a separate marker with every field at
// its all-nines value; it reports IsUnset and fails IsValid.
TEST(CVekTime, DefaultIsTheTerminalClockAndUnsetIsAllNines)
{
    PinnedClock clock({2024, 6, 15, 10, 20, 30, 456, 0});
    ExpectFields(CVekTime(), {2024, 6, 15, 10, 20, 30, 456});
    ExpectFields(CVekTime::GetCurrentTime(), {2024, 6, 15, 10, 20, 30, 456});

    const CVekTime unset = CVekTime::Unset();
    ExpectFields(unset, {9999, 99, 99, 99, 99, 99, 999});
    EXPECT_TRUE(unset.IsUnset());
    EXPECT_FALSE(unset.IsValid());
}

TEST(CVekTime, FieldConstructorLeavesEveryFieldUnsetWhenInvalid)
{
    // 2023 is not a leap year, so 29 February makes every field Unset instead of keeping the valid
    // ones. The leap-year row keeps the last millisecond of the day whole.
    ExpectFields(CVekTime(2023, 2, 29, 10, 0, 0, 0), {9999, 99, 99, 99, 99, 99, 999});
    ExpectFields(CVekTime(2024, 2, 29, 23, 59, 59, 999), {2024, 2, 29, 23, 59, 59, 999});
}

TEST(CVekTime, CopyKeepsFieldsAndOwnsItsPattern)
{
    // With only the date given, the time fields start at zero, as the expected fields below show.
    CVekTime original(2024, 3, 5);
    original.SetPattern("%Y-%M");
    CVekTime copy(original);
    // Clearing the original's pattern after the copy must not reach the copy, which shows each
    // object holds its own pattern.
    original.SetPattern(std::nullopt);
    ExpectFields(copy, {2024, 3, 5, 0, 0, 0, 0});
    ASSERT_TRUE(copy.GetPattern().has_value());
    EXPECT_EQ(*copy.GetPattern(), "%Y-%M");
}

TEST(CVekTime, IsValidChecksEveryField)
{
    // The rows test the leap rule in both century cases and each upper and lower bound of every
    // field, including negative values.
    struct Case {
        Fields F;
        bool Valid;
    } cases[] = {
        {{2024, 3, 0, 0, 0, 0, 0}, true}, // day 0 accepted in any month
        {{2023, 12, 0, 0, 0, 0, 0}, true},
        {{2000, 2, 29, 0, 0, 0, 0}, true}, // divisible by 400
        {{1900, 2, 29, 0, 0, 0, 0}, false}, // divisible by 100 only
        {{2024, 2, 29, 0, 0, 0, 0}, true},
        {{2023, 2, 29, 0, 0, 0, 0}, false},
        {{2024, 13, 1, 0, 0, 0, 0}, false},
        {{2024, 0, 1, 0, 0, 0, 0}, false},
        {{2024, 4, 31, 0, 0, 0, 0}, false},
        {{2024, 1, -1, 0, 0, 0, 0}, false},
        {{2024, 1, 31, 23, 59, 59, 999}, true},
        {{2024, 1, 1, 24, 0, 0, 0}, false},
        {{2024, 1, 1, 0, 60, 0, 0}, false},
        {{2024, 1, 1, 0, 0, 60, 0}, false},
        {{2024, 1, 1, 0, 0, 0, 1000}, false},
        {{2024, 1, 1, -1, 0, 0, 0}, false},
        {{2024, 1, 1, 0, 0, 0, -1}, false},
    };
    for (const Case& c : cases) {
        // The trace prints the whole timestamp, so a failing row can be told apart from the
        // others.
        SCOPED_TRACE(testing::Message() << c.F.Year << "-" << c.F.Month << "-" << c.F.Day << " "
                                        << c.F.Hour << ":" << c.F.Minute << ":" << c.F.Second << "."
                                        << c.F.Milliseconds);
        // Make is used because these rows need field values that the validating constructor would
        // not keep.
        EXPECT_EQ(Make(c.F).IsValid(), c.Valid);
    }
}

// Months outside 1 to 12 give 0 instead of failing. 1900 has 28 days in February (divisible by 100
// only), while 2000 has 29 (divisible by 400).
TEST(CVekTime, DaysInMonthFollowsTheGregorianRule)
{
    EXPECT_EQ(CVekTime::DaysInMonth(1, 2023), 31);
    EXPECT_EQ(CVekTime::DaysInMonth(4, 2023), 30);
    EXPECT_EQ(CVekTime::DaysInMonth(2, 2023), 28);
    EXPECT_EQ(CVekTime::DaysInMonth(2, 2024), 29);
    EXPECT_EQ(CVekTime::DaysInMonth(2, 1900), 28);
    EXPECT_EQ(CVekTime::DaysInMonth(2, 2000), 29);
    EXPECT_EQ(CVekTime::DaysInMonth(0, 2024), 0);
    EXPECT_EQ(CVekTime::DaysInMonth(13, 2024), 0);
}

// A Julian day starts at noon, so noon on 1 January 2000 is a whole number. The modified kind is
// the Julian day minus 2400000.5: that gives 51544.5 here and exactly 0 at midnight of 17 November
// 1858.
TEST(CVekTime, JulianDayOfTheEpochNoon)
{
    const CVekTime noon(2000, 1, 1, 12, 0, 0, 0);
    EXPECT_DOUBLE_EQ(noon.ToJulianDay(), 2451545.0);
    EXPECT_DOUBLE_EQ(noon.ToJulianDay(CVekTime::JulianKind::Modified), 51544.5);
    EXPECT_DOUBLE_EQ(CVekTime(1858, 11, 17).ToJulianDay(CVekTime::JulianKind::Modified), 0.0);
}

TEST(CVekTime, FromJulianDayRoundTripsTimesToTheMillisecond)
{
    // The rows cover a leap day, the first Gregorian date, March after the non-leap 2100, and both
    // ends of the calendar (year 1 and year 9999). The 999 ms and 1 ms rows show whether the round
    // trip loses a millisecond.
    const Fields cases[] = {
        {2000, 1, 1, 12, 0, 0, 0},       {2024, 3, 5, 14, 7, 9, 45},   {1999, 12, 31, 23, 59, 59, 999},
        {2024, 2, 29, 0, 0, 0, 1},       {1582, 10, 15, 6, 30, 0, 0},  {2100, 3, 1, 0, 0, 0, 0},
        {1, 1, 1, 0, 0, 0, 0},           {9999, 12, 31, 23, 59, 59, 0},
    };
    for (const Fields& f : cases) {
        SCOPED_TRACE(testing::Message() << f.Year << "-" << f.Month << "-" << f.Day);
        // Starting from Unset means any field that FromJulianDay fails to set shows up as nines,
        // not as a leftover value.
        CVekTime t = CVekTime::Unset();
        t.FromJulianDay(Make(f).ToJulianDay());
        ExpectFields(t, f);
    }
}

TEST(CVekTime, FromJulianDayCarriesAFullDayIntoTheNextDate)
{
    // A fraction a hair below a whole day rounds to 24:00:00.000: that is the
    // next day's midnight, not the same day's.
    CVekTime t = CVekTime::Unset();
    // 1e-9 of a day is about 86 microseconds, under half a millisecond, so the fraction rounds up
    // to a full day. Hour 24 must then become midnight of the next day.
    t.FromJulianDay(2451545.5 - 1e-9); // end of 1 January 2000
    ExpectFields(t, {2000, 1, 2, 0, 0, 0, 0});

    // 2451604.5 is the midnight that ends 29 February 2000. Here the carry must also cross from
    // February into March in a leap year.
    t.FromJulianDay(2451604.5 - 1e-9); // end of 29 February 2000
    ExpectFields(t, {2000, 3, 1, 0, 0, 0, 0});
}

TEST(CVekTime, FromJulianDayRefusesNumbersOutsideTheCalendar)
{
    // NaN, infinity and values far outside the calendar must all make the value Unset, not leave
    // 2024-01-01 in place.
    for (double jd : {std::nan(""), std::numeric_limits<double>::infinity(), -1e300, 1e300}) {
        CVekTime t(2024, 1, 1);
        t.FromJulianDay(jd);
        EXPECT_TRUE(t.IsUnset()) << jd;
    }
}

TEST(CVekTime, AddInEveryUnit)
{
    struct Case {
        Fields From;
        int32_t Amount;
        CVekTime::Unit Unit;
        Fields To;
    } cases[] = {
        {{2023, 1, 31, 8, 0, 0, 0}, 1, CVekTime::Unit::Days, {2023, 2, 1, 8, 0, 0, 0}},
        {{2024, 3, 1, 8, 0, 0, 0}, -1, CVekTime::Unit::Days, {2024, 2, 29, 8, 0, 0, 0}},
        {{2023, 1, 31, 0, 0, 0, 0}, 1, CVekTime::Unit::Months, {2023, 2, 28, 0, 0, 0, 0}},
        {{2024, 1, 31, 0, 0, 0, 0}, 1, CVekTime::Unit::Months, {2024, 2, 29, 0, 0, 0, 0}},
        {{2023, 1, 15, 0, 0, 0, 0}, -1, CVekTime::Unit::Months, {2022, 12, 15, 0, 0, 0, 0}},
        {{2023, 1, 15, 0, 0, 0, 0}, -25, CVekTime::Unit::Months, {2020, 12, 15, 0, 0, 0, 0}},
        {{2023, 11, 30, 0, 0, 0, 0}, 27, CVekTime::Unit::Months, {2026, 2, 28, 0, 0, 0, 0}},
        {{2024, 2, 29, 0, 0, 0, 0}, 1, CVekTime::Unit::Years, {2025, 2, 29, 0, 0, 0, 0}},
        {{2024, 2, 29, 0, 0, 0, 0}, 4, CVekTime::Unit::Years, {2028, 2, 29, 0, 0, 0, 0}},
        {{2023, 5, 31, 0, 0, 0, 0}, 1, CVekTime::Unit::Quarters, {2023, 8, 31, 0, 0, 0, 0}},
        {{2023, 11, 30, 0, 0, 0, 0}, 1, CVekTime::Unit::Quarters, {2024, 2, 29, 0, 0, 0, 0}},
        {{2023, 12, 28, 0, 0, 0, 0}, 1, CVekTime::Unit::Weeks, {2024, 1, 4, 0, 0, 0, 0}},
        {{2023, 3, 1, 12, 0, 0, 0}, 36, CVekTime::Unit::Hours, {2023, 3, 3, 0, 0, 0, 0}},
        {{2023, 3, 1, 0, 30, 0, 0}, -1, CVekTime::Unit::Hours, {2023, 2, 28, 23, 30, 0, 0}},
        {{2023, 12, 31, 23, 59, 0, 0}, 1, CVekTime::Unit::Minutes, {2024, 1, 1, 0, 0, 0, 0}},
        {{2023, 12, 31, 23, 59, 59, 0}, 1, CVekTime::Unit::Seconds, {2024, 1, 1, 0, 0, 0, 0}},
        {{2023, 12, 31, 23, 59, 59, 999}, 1, CVekTime::Unit::Milliseconds, {2024, 1, 1, 0, 0, 0, 0}},
        {{2024, 3, 5, 14, 7, 9, 45}, -45, CVekTime::Unit::Milliseconds, {2024, 3, 5, 14, 7, 9, 0}},
    };
    // Months and quarters clip the day to the length of the target month: 31 January + 1 month
    // gives 28 February, or 29 in 2024. Years do not clip. A quarter is three months, so 30
    // November 2023 + 1 quarter gives 29 February 2024. Negative months borrow whole years:
    // January 2023 − 25 months is December 2020, and November 2023 + 27 months is February 2026,
    // clipped to the 28th. The time units carry through midnight, month end and year end.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.From.Year << "-" << c.From.Month << "-" << c.From.Day
                                        << " + " << c.Amount << " unit " << static_cast<int>(c.Unit));
        CVekTime t = Make(c.From);
        t.Add(c.Amount, c.Unit);
        ExpectFields(t, c.To);
    }
}

TEST(CVekTime, AddYearsLeavesTheDayUnclipped)
{
    // Adding one year keeps day 29 in 2025, which IsValid rejects, so the result of a Years add
    // has to be checked before use.
    CVekTime t(2024, 2, 29);
    t.Add(1, CVekTime::Unit::Years);
    EXPECT_FALSE(t.IsValid());
}

TEST(CVekTime, AddWithAnUnknownUnitChangesNothing)
{
    // Add also takes a plain integer; -1, 9 and 100 match no known unit and leave every field as
    // it was.
    for (int32_t unit : {-1, 9, 100}) {
        CVekTime t(2024, 3, 5, 14, 7, 9, 45);
        t.Add(5, unit);
        ExpectFields(t, {2024, 3, 5, 14, 7, 9, 45});
    }
}

TEST(CVekTime, AddOfExtremeAmountsStaysInsideInt32)
{
    CVekTime months(2024, 1, 1);
    // Int32 max quarters is about 6.4 billion months, more than int32 holds, yet the result stays
    // valid. So the month count cannot be formed in 32 bits before it becomes years.
    months.Add(std::numeric_limits<int32_t>::max(), CVekTime::Unit::Quarters);
    EXPECT_TRUE(months.IsValid()); // year 2024 + 536870911 still fits

    CVekTime years(2024, 1, 1);
    // 2024 plus int32 max years does not fit in int32, so the value becomes Unset instead of
    // wrapping around.
    years.Add(std::numeric_limits<int32_t>::max(), CVekTime::Unit::Years);
    EXPECT_TRUE(years.IsUnset());

    CVekTime days(2024, 1, 1);
    // Int32 max weeks is 15032385529 days, far past year 9999, so the value becomes Unset.
    days.Add(std::numeric_limits<int32_t>::max(), CVekTime::Unit::Weeks);
    EXPECT_TRUE(days.IsUnset());
}

// Weekdays run from Sunday 0 to Saturday 6. Weeks are ISO weeks starting on Monday, so early
// January days can fall in the last week of the year before, and late December days in week 1 of
// the next year. The time of day must not change any of the three answers.
TEST(CVekTime, DayOfWeekYearAndIsoWeek)
{
    struct Case {
        Fields F;
        int32_t Weekday, DayOfYear, Week;
    } cases[] = {
        {{2000, 1, 1, 0, 0, 0, 0}, 6, 1, 52},       // Saturday in week 52 of 1999
        {{2000, 1, 1, 23, 59, 59, 999}, 6, 1, 52},  // same day at its very end
        {{2021, 1, 4, 12, 0, 0, 0}, 1, 4, 1},       // Monday of week 1
        {{2021, 1, 3, 0, 0, 0, 0}, 0, 3, 53},       // 2020 had 53 weeks
        {{2024, 12, 30, 0, 0, 0, 0}, 1, 365, 1},    // belongs to 2025's week 1
        {{2024, 12, 31, 0, 0, 0, 0}, 2, 366, 1},
        {{2024, 3, 5, 0, 0, 0, 0}, 2, 65, 10},
        {{2023, 12, 31, 0, 0, 0, 0}, 0, 365, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.F.Year << "-" << c.F.Month << "-" << c.F.Day);
        const CVekTime t = Make(c.F);
        EXPECT_EQ(t.GetDayOfWeek(), c.Weekday);
        EXPECT_EQ(t.GetDayOfYear(), c.DayOfYear);
        EXPECT_EQ(t.GetWeekNumber(), c.Week);
    }
    // Unset answers with all nines sized to each field (9, 999 and 99), and its day name is "?".
    const CVekTime unset = CVekTime::Unset();
    EXPECT_EQ(unset.GetDayOfWeek(), 9);
    EXPECT_EQ(unset.GetDayOfYear(), 999);
    EXPECT_EQ(unset.GetWeekNumber(), 99);
    EXPECT_EQ(unset.GetDayName(3), "?");
}

TEST(CVekTime, NamesInEachLanguage)
{
    // ScopedRestore puts the global date settings back when the test ends, so later tests are not
    // affected by the language state.
    DateTimeSettings::ScopedRestore restore;
    struct Case {
        int32_t Language;
        int32_t Month;
        const char* MonthText;
        int32_t Weekday;
        const char* DayText;
    } cases[] = {
        {1, 2, "F\xE9vrier", 0, "Dimanche"},
        {1, 7, "Juillet.", 6, "Samedi"},
        {1, 8, "Ao\xFBt", 1, "Lundi"},
        {1, 12, "D\xE9" "cembre", 3, "Mercredi"},
        {2, 3, "Maart", 3, "Woensdag"},
        {2, 8, "Augustus", 4, "Donderdag"},
        {3, 9, "September", 5, "Friday"},
        {3, 1, "January", 0, "Sunday"},
        // No table of its own: English.
        {4, 5, "May", 2, "Tuesday"},
        {7, 5, "May", 2, "Tuesday"},
        {-1, 5, "May", 2, "Tuesday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Language);
        // Languages 1, 2 and 3 have their own tables. Language 4, 7 and -1 all fall back to the
        // English names.
        EXPECT_EQ(CVekTime::MonthName(c.Month, c.Language), c.MonthText);
        EXPECT_EQ(CVekTime::DayName(c.Weekday, c.Language), c.DayText);
    }
    // A month or weekday number outside its range gives "?" in any language.
    EXPECT_EQ(CVekTime::MonthName(13, 1), "?");
    EXPECT_EQ(CVekTime::MonthName(0, 3), "?");
    EXPECT_EQ(CVekTime::DayName(7, 2), "?");
    EXPECT_EQ(CVekTime::DayName(-1, 2), "?");
    // Every month name in the three tables fits in nine characters.
    for (int32_t m = 1; m <= 12; ++m)
        for (int32_t l = 1; l <= 3; ++l)
            EXPECT_LE(CVekTime::MonthName(m, l).size(), 9u);
}

// Language 0 means use whatever language is set right now, so the names follow SetLanguage. A
// current setting of 0 or 4 gives English. 5 March 2024 is a Tuesday.
TEST(CVekTime, LanguageZeroMeansTheCurrentLanguage)
{
    DateTimeSettings::ScopedRestore restore;
    struct Case {
        int32_t Current;
        const char* Month;
        const char* Day;
    } cases[] = {
        {1, "Mars", "Mardi"}, {2, "Maart", "Dinsdag"}, {3, "March", "Tuesday"},
        {0, "March", "Tuesday"}, {4, "March", "Tuesday"},
    };
    for (const Case& c : cases) {
        DateTimeSettings::SetLanguage(c.Current);
        EXPECT_EQ(CVekTime::MonthName(3, 0), c.Month) << c.Current;
        EXPECT_EQ(CVekTime(2024, 3, 5).GetDayName(), c.Day) << c.Current;
    }
}

TEST(CVekTime, DurationTotalsRoundAndPartsTruncate)
{
    struct Case {
        double Days;
        int64_t Ms, Seconds, Minutes, Hours, WholeDays;
        int64_t MsPart, SecondPart, MinutePart, HourPart;
    } cases[] = {
        {1.75, 151200000, 151200, 2520, 42, 2, 0, 0, 0, 18},
        {-1.75, -151200000, -151200, -2520, -42, -2, 0, 0, 0, 18},
        {0.5, 43200000, 43200, 720, 12, 1, 0, 0, 0, 12},     // half away from zero
        {-0.5, -43200000, -43200, -720, -12, -1, 0, 0, 0, 12},
        {1.0 / 1024.0, 84375, 84, 1, 0, 0, 375, 24, 1, 0}, // 84.375 s, exact in binary
        {0.0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Days);
        EXPECT_EQ(DaysToMilliseconds(c.Days), c.Ms);
        EXPECT_EQ(DaysToSeconds(c.Days), c.Seconds);
        EXPECT_EQ(DaysToMinutes(c.Days), c.Minutes);
        EXPECT_EQ(DaysToHours(c.Days), c.Hours);
        EXPECT_EQ(DaysToWholeDays(c.Days), c.WholeDays);
        EXPECT_EQ(DurationMillisecondPart(c.Days), c.MsPart);
        EXPECT_EQ(DurationSecondPart(c.Days), c.SecondPart);
        EXPECT_EQ(DurationMinutePart(c.Days), c.MinutePart);
        EXPECT_EQ(DurationHourPart(c.Days), c.HourPart);
    }
}

// Totals too large for int64 clamp to its limits, NaN gives 0, and the hour part stays in 0 to 23
// even for huge input of either sign.
TEST(CVekTime, DurationPartsSaturateInsteadOfOverflowing)
{
    EXPECT_EQ(DaysToMilliseconds(1e300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(DaysToMilliseconds(-1e300), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(DaysToSeconds(std::nan("")), 0);
    EXPECT_GE(DurationHourPart(1e300), 0);
    EXPECT_LT(DurationHourPart(-1e300), 24);
}

// A date style sets the month-first flag and the format code together: style 4 gives month first
// with code 8. Any other style is treated as 3, giving day first with code 6.
TEST(DateTimeSettings, DateStyleSetsCodeAndOrderTogether)
{
    DateTimeSettings::ScopedRestore restore;
    DateTimeSettings::SetDateStyle(4);
    EXPECT_TRUE(DateTimeSettings::GetMonthFirst());
    EXPECT_EQ(DateTimeSettings::GetDateFormatCode(), 8);
    DateTimeSettings::SetDateStyle(7); // any other style is 3
    EXPECT_FALSE(DateTimeSettings::GetMonthFirst());
    EXPECT_EQ(DateTimeSettings::GetDateFormatCode(), 6);
}

TEST(DateTimeSettings, ScopedRestoreBringsBackWhatItFound)
{
    // Resetting first makes the later check compare against known defaults: language 3, '/' and
    // ':' as separators, code 6, and day before month.
    DateTimeSettings::ResetToDefaults();
    {
        DateTimeSettings::ScopedRestore restore;
        DateTimeSettings::SetLanguage(1);
        DateTimeSettings::SetDateSeparator('-');
        DateTimeSettings::SetTimeSeparator('.');
        DateTimeSettings::SetDateStyle(4);
    }
    const DateTimeSettings::Values v = DateTimeSettings::Get();
    EXPECT_EQ(v.Language, 3);
    EXPECT_EQ(v.DateSeparator, '/');
    EXPECT_EQ(v.TimeSeparator, ':');
    EXPECT_EQ(v.DateFormatCode, 6);
    EXPECT_FALSE(v.MonthFirst);
}
