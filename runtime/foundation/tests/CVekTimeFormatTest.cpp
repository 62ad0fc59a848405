// Text forms of CVekTime: formatting, parsing by pattern, automatic
// recognition, numbered formats, FormatDuration, and hostile input.
#include "foundation/CVekTime.h"
#include "foundation/DateTimeSettings.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// These are the seven fields of a time in the order ExpectFields compares them.
struct Fields {
    int32_t Year, Month, Day, Hour, Minute, Second, Milliseconds;
};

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

// "Now" is 15 June 2024 10:20:30.456 on a manual clock; default settings.
// Fields a pattern does not set come from this time.
class CVekTimeText : public testing::Test {
protected:
    void SetUp() override
    {
        // The offset is saved before SetLocalTime, so TearDown can restore it for later tests.
        m_savedOffset = Platform::GetLocalTimeOffsetMs();
        // The clock is switched to manual before setting the local time, so "now" stays fixed for
        // every parse that fills fields from it.
        Platform::UseManualClock(1000);
        ASSERT_TRUE(Platform::SetLocalTime({2024, 6, 15, 10, 20, 30, 456, 0}));
        DateTimeSettings::ResetToDefaults();
    }
    void TearDown() override
    {
        Platform::SetLocalTimeOffsetMs(m_savedOffset);
        Platform::UseRealClock();
    }

    // 5 March 2024 14:07:09.045, a Tuesday in ISO week 10, day 65.
    const CVekTime m_sample{2024, 3, 5, 14, 7, 9, 45};

private:
    DateTimeSettings::ScopedRestore m_restore;
    int64_t m_savedOffset = 0;
};

} // namespace

// --- Format ---

TEST_F(CVekTimeText, FormatsEveryLetter)
{
    struct Case {
        const char* Pattern;
        const char* Text;
    } cases[] = {
        {"%D%/%M%/%Y %H%:%N%:%S.%L", "05/03/2024 14:07:09.045"},
        {"%g %p", "2 pm"}, {"%q", "01"},
        {"%%", "%"}, {"%A", "Tuesday"}, {"%B", "March"}, {"%C", "065"}, {"%c", "65"},
        {"%D", "05"}, {"%d", "5"}, {"%G", "02"}, {"%g", "2"}, {"%H", "14"}, {"%h", "14"},
        {"%L", "045"}, {"%l", "45"}, {"%M", "03"}, {"%m", "3"}, {"%N", "07"}, {"%n", "7"},
        {"%P", "PM"}, {"%p", "pm"}, {"%S", "09"}, {"%s", "9"}, {"%W", "10"}, {"%w", "2"},
        {"%Y", "2024"}, {"%y", "24"},
        // Not items: copied as they stand.
        {"%x%>%#", "%x%>%#"}, {"at %", "at %"}, {"%", "%"}, {"", ""},
        // Stored patterns, only as exactly four bytes.
        {"%#06", "05/03/2024"}, {"%#99", "05032024"}, {"%#07", "03/05/24"},
        {"%#41", "3/5/2024 14:07:09.045"}, {"%#63", "14:07"}, {"%#6", "%#6"}, {"%#061", "%#061"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_sample.Format(c.Pattern), c.Text) << c.Pattern;
}

TEST_F(CVekTimeText, TwelveHourClockQuarterAndMeridiem)
{
    struct Case {
        int32_t Month, Hour;
        const char* Text; // "%G %g %P %q"
    } cases[] = {
        {1, 0, "12 12 AM 01"}, {4, 11, "11 11 AM 02"}, {7, 12, "12 12 PM 03"},
        {10, 13, "01 1 PM 04"}, {12, 23, "11 11 PM 04"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVekTime(2024, c.Month, 1, c.Hour).Format("%G %g %P %q"), c.Text);

    const CVekTime unset = CVekTime::Unset();
    // For an unset time, numeric items print runs of 9 of their width and the name items print
    // "?".
    EXPECT_EQ(unset.Format("%G %q %w %W %C %A %B"), "99 09 9 99 999 ? ?");
}

TEST_F(CVekTimeText, SeparatorsAndLanguageComeFromTheSettings)
{
    DateTimeSettings::SetDateSeparator('-');
    DateTimeSettings::SetTimeSeparator('.');
    DateTimeSettings::SetLanguage(1);
    // The %/ and %: items take the current separators, and language 1 gives these names.
    EXPECT_EQ(m_sample.Format("%D%/%M %H%:%N %A %B"), "05-03 14.07 Mardi Mars");
    DateTimeSettings::SetDateSeparator('\0'); // none
    EXPECT_EQ(m_sample.Format("%D%/%M%/%Y"), "05032024");
    DateTimeSettings::SetDateFormatCode(8);
    DateTimeSettings::SetDateSeparator('/');
    // %#00 follows the current date format code, here 8, which writes month first.
    EXPECT_EQ(m_sample.Format("%#00"), "03/05/2024");
}

TEST_F(CVekTimeText, WithoutAPatternUsesItsOwnElseYearMonthDay)
{
    // With no pattern, the output is year, month and day with no separators.
    EXPECT_EQ(m_sample.Format(), "20240305");
    EXPECT_EQ(m_sample.Format(nullptr, -1), "20240305");
    CVekTime withPattern = m_sample;
    withPattern.SetPattern("%H%:%N");
    EXPECT_EQ(withPattern.Format(), "14:07");
    withPattern.SetPattern("%#06");
    EXPECT_EQ(withPattern.Format(), "05/03/2024");
    // A length of 2 cuts the pattern to "%Y". A length of 5 leaves "%Y%M%", whose lone '%' is
    // copied as it stands.
    EXPECT_EQ(m_sample.Format("%Y%M%D", 2), "2024"); // the length bounds the pattern
    EXPECT_EQ(m_sample.Format("%Y%M%D", 5), "202403%");
}

TEST_F(CVekTimeText, CallersBufferIsCutAfterTheLastWholeItem)
{
    struct Case {
        size_t Size;
        const char* Text; // of "%Y%M-%A"
    } cases[] = {
        {1, ""}, {4, ""}, {5, "2024"}, {6, "2024"}, {7, "202403"}, {8, "202403-"},
        {14, "202403-"}, {15, "202403-Tuesday"}, {64, "202403-Tuesday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Size);
        char buffer[80];
        std::memset(buffer, '#', sizeof buffer);
        const size_t written = m_sample.Format("%Y%M-%A", -1, buffer, c.Size);
        EXPECT_EQ(written, std::strlen(c.Text));
        EXPECT_STREQ(buffer, c.Text);
        // No byte at or past the given size may be touched.
        for (size_t i = c.Size; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], '#') << "written past the buffer at " << i;
    }
    char untouched = '#';
    // A zero size or a null buffer writes nothing and returns 0.
    EXPECT_EQ(m_sample.Format("%Y", -1, &untouched, 0), 0u);
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(m_sample.Format("%Y", -1, nullptr, 10), 0u);
}

// --- Parsing by a pattern ---

TEST_F(CVekTimeText, ParsesByPattern)
{
    struct Case {
        const char* Text;
        const char* Pattern;
        Fields Expected;
    } cases[] = {
        {"12/31/99", "%M%/%D%/%y", {1999, 12, 31, 10, 20, 30, 456}},
        {"1/2/03", "%m%/%d%/%y", {2003, 1, 2, 10, 20, 30, 456}},
        {"01/02/89", "%m%/%d%/%y", {2089, 1, 2, 10, 20, 30, 456}},
        {"01/02/90", "%m%/%d%/%y", {1990, 1, 2, 10, 20, 30, 456}},
        {"07:30 PM", "%H%:%N %P", {2024, 6, 15, 19, 30, 30, 456}},
        {"12:10 AM", "%H%:%N %P", {2024, 6, 15, 0, 10, 30, 456}},
        {"12:10 pm", "%H%:%N %p", {2024, 6, 15, 12, 10, 30, 456}},
        {"11:59 am", "%G%:%N %P", {2024, 6, 15, 11, 59, 30, 456}},
        {"0602024", "%C%Y", {2024, 2, 29, 10, 20, 30, 456}},
        {"2024366", "%Y%C", {2024, 12, 31, 10, 20, 30, 456}},
        {"2024 7", "%Y %c", {2024, 1, 7, 10, 20, 30, 456}},
        {"20240305141516789", "%Y%M%D%H%N%S%L", {2024, 3, 5, 14, 15, 16, 789}},
        {"5.3.2024 8:5:7.12", "%d.%m.%Y %h%:%n%:%s.%l", {2024, 3, 5, 8, 5, 7, 12}},
        {"0005", "%d", {2024, 6, 5, 10, 20, 30, 456}},       // every digit that follows
        {"2024 % 03", "%Y %% %M", {2024, 3, 15, 10, 20, 30, 456}},
        {"date: 2024", "date: %Y", {2024, 6, 15, 10, 20, 30, 456}},
        {"%x2024", "%x%Y", {2024, 6, 15, 10, 20, 30, 456}},  // '%' and 'x' as literals
        {"2024abc  7", "%Y%>%d", {2024, 6, 7, 10, 20, 30, 456}},
        {"20240305 trailing", "%Y%M%D", {2024, 3, 5, 10, 20, 30, 456}},
        {"05/03/2024", "%#06", {2024, 3, 5, 10, 20, 30, 456}},
        {"anything", "", {2024, 6, 15, 10, 20, 30, 456}},    // sets nothing: now
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Text << " by " << c.Pattern);
        // A length of -1 reads both strings up to their terminators. Every successful parse keeps
        // a pattern.
        const CVekTime t(c.Text, -1, c.Pattern, -1);
        ExpectFields(t, c.Expected);
        ASSERT_TRUE(t.GetPattern().has_value());
    }
}

TEST_F(CVekTimeText, RefusesTextsThatDoNotFitThePattern)
{
    struct Case {
        const char* Text;
        const char* Pattern;
        const char* Why;
    } cases[] = {
        {"3662023", "%C%Y", "day 366 of a common year"},
        {"0602024 05", "%C%Y %D", "day of the year with a day"},
        {"03 0602024", "%M %C%Y", "month before a day of the year"},
        {"12/31", "%M%/%D%/%y", "text ends before the pattern"},
        {"1/2/03", "%M%/%D%/%y", "too few digits"},
        {"13/01/24", "%M%/%D%/%y", "month out of range"},
        {"00/01/24", "%M%/%D%/%y", "month zero"},
        {"31/02/2024", "%D%/%M%/%Y", "no such date"},
        {"24:00", "%H%:%N", "hour out of range"},
        {"13:00 PM", "%G%:%N %P", "12-hour clock out of range"},
        {"1000", "%l", "milliseconds out of range"},
        {"99999999999999999999", "%d", "a long run of digits"},
        {"05-03-2024", "%D%/%M%/%Y", "separator differs"},
        {"07:30 XM", "%H%:%N %P", "neither AM nor PM"},
        {"07:30 P", "%H%:%N %P", "meridiem cut short"},
        {"Tuesday", "%A", "day names cannot be read"},
        {"March", "%B", "month names cannot be read"},
        {"10", "%W", "week numbers cannot be read"},
        {"2", "%w", "weekdays cannot be read"},
        {"1", "%Q", "quarters cannot be read"},
        {"2024", "%Y%>%d", "skip finds no digit"},
        {"x2024", "%%%Y", "literal percent missing"},
        {"", "%Y", "empty text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Every refusal leaves the time unset, so no field keeps a value from "now".
        const CVekTime t(c.Text, -1, c.Pattern, -1);
        EXPECT_TRUE(t.IsUnset());
    }
}

TEST_F(CVekTimeText, ZeroSeparatorReadsNothing)
{
    DateTimeSettings::SetDateSeparator('\0');
    // With no date separator, %/ reads nothing, so "0503" splits into day 05 and month 03.
    ExpectFields(CVekTime("0503", -1, "%D%/%M", -1), {2024, 3, 5, 10, 20, 30, 456});
    DateTimeSettings::SetTimeSeparator('.');
    ExpectFields(CVekTime("08.15", -1, "%H%:%N", -1), {2024, 6, 15, 8, 15, 30, 456});
}

TEST_F(CVekTimeText, SkippedBytesBecomeTheSeparatorsOfItsPattern)
{
    // Each %* skips one byte and records it in the kept pattern. A skipped '%' is recorded as
    // "%%", so Format rebuilds the original text.
    const CVekTime t("2024x03%05", -1, "%Y%*%M%*%D", -1);
    ExpectFields(t, {2024, 3, 5, 10, 20, 30, 456});
    ASSERT_TRUE(t.GetPattern().has_value());
    EXPECT_EQ(*t.GetPattern(), "%Yx%M%%%D");
    EXPECT_EQ(t.Format(), "2024x03%05");

    // A stored-pattern reference is kept as the reference.
    const CVekTime stored("05/03/2024", -1, "%#06", -1);
    EXPECT_EQ(*stored.GetPattern(), "%#06");
}

TEST_F(CVekTimeText, LengthsBoundTextAndPattern)
{
    // Only "2024" of the text and "%Y" of the pattern are seen.
    ExpectFields(CVekTime("20240305", 4, "%Y%M%D", 2), {2024, 6, 15, 10, 20, 30, 456});
    // Text cut before the month: fails.
    EXPECT_TRUE(CVekTime("20240305", 5, "%Y%M", -1).IsUnset());
    EXPECT_TRUE(CVekTime(nullptr, -1, "%Y", -1).IsUnset());
    ExpectFields(CVekTime(std::string_view("2024-03-05"), std::string_view("%Y-%M-%D")),
                 {2024, 3, 5, 10, 20, 30, 456});
}

// --- Automatic recognition ---

TEST_F(CVekTimeText, RecognisesTextsWithoutAPattern)
{
    struct Case {
        const char* Text;
        bool MonthFirst;
        Fields Expected;
        const char* Pattern;
    } cases[] = {
        {"20240305", false, {2024, 3, 5, 10, 20, 30, 456}, "%Y%M%D"},
        {"240305", false, {2024, 3, 5, 10, 20, 30, 456}, "%y%M%D"},
        {"202403051407", false, {2024, 3, 5, 14, 7, 30, 456}, "%Y%M%D%H%N"},
        {"20240305140709", false, {2024, 3, 5, 14, 7, 9, 456}, "%Y%M%D%H%N%S"},
        {"20240305140709045", false, {2024, 3, 5, 14, 7, 9, 45}, "%Y%M%D%H%N%S%L"},
        {"2024-03-05 14:07", false, {2024, 5, 3, 14, 7, 30, 456}, "%Y-%d-%m%>%h:%n"},
        {"2024-03-05 14:07", true, {2024, 3, 5, 14, 7, 30, 456}, "%Y-%m-%d%>%h:%n"},
        {"2024-03-05", true, {2024, 3, 5, 10, 20, 30, 456}, "%Y-%m-%d"},
        {"2024/3/5T14:07:09.045", true, {2024, 3, 5, 14, 7, 9, 45}, "%Y/%m/%d%>%h:%n:%s.%l"},
        {"14:07", false, {2024, 6, 15, 14, 7, 30, 456}, "%h%:%n"},
        {"9:5", false, {2024, 6, 15, 9, 5, 30, 456}, "%h%:%n"},
        {"14:07:09", false, {2024, 6, 15, 14, 7, 9, 456}, "%h%:%n%:%s"},
        {"14:07:09.045", false, {2024, 6, 15, 14, 7, 9, 45}, "%h%:%n%:%s.%l"},
        {"05/03/2024", false, {2024, 3, 5, 10, 20, 30, 456}, "%d/%m/%Y"},
        {"05/03/2024", true, {2024, 5, 3, 10, 20, 30, 456}, "%m/%d/%Y"},
        {"5.3.2024 8:05", false, {2024, 3, 5, 8, 5, 30, 456}, "%d.%m.%Y%>%h:%n"},
        {"5/3/24 8:05", false, {2024, 3, 5, 8, 5, 30, 456}, "%d/%m/%y%>%h:%n"},
        {"05-03-24", false, {2024, 3, 5, 10, 20, 30, 456}, "%d-%m-%y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Text << (c.MonthFirst ? " month first" : ""));
        DateTimeSettings::SetMonthFirst(c.MonthFirst);
        const CVekTime t{std::string_view(c.Text)};
        ExpectFields(t, c.Expected);
        ASSERT_TRUE(t.GetPattern().has_value());
        EXPECT_EQ(*t.GetPattern(), c.Pattern);
    }
}

TEST_F(CVekTimeText, RecognisedValueFormatsBackWithItsOwnSeparators)
{
    DateTimeSettings::SetMonthFirst(true);
    const CVekTime t("2024-03-05 14:07", -1);
    const std::string text = t.Format();
    // Format copies %> as it stands and writes unpadded fields. The %> in the pattern then skips
    // those two bytes when the text is read back.
    EXPECT_EQ(text, "2024-3-5%>14:7");
    // And that text reads back by the same pattern to the same value.
    const CVekTime again(text.c_str(), -1, t.GetPattern()->c_str(), -1);
    ExpectFields(again, {2024, 3, 5, 14, 7, 30, 456});
}

TEST_F(CVekTimeText, UnrecognisedTextsStayUnsetWithoutPattern)
{
    // The list covers 7 and 13 digits, letters, month 13, 31 February and separators without
    // digits. None of them gives a value or a pattern.
    for (const char* text : {"", "2024030", "1234567890123", "hello", "2024-13-45", "31/02/2024", "::"}) {
        SCOPED_TRACE(text);
        const CVekTime t(text, -1);
        EXPECT_TRUE(t.IsUnset());
        EXPECT_FALSE(t.GetPattern().has_value());
    }
}

// --- Numbered formats ---

TEST_F(CVekTimeText, ReadsNumberedFormats)
{
    struct Case {
        int32_t Code;
        const char* Text;
        Fields Expected; // all 9999/99 when unset
    } cases[] = {
        {6, "05/03/2024", {2024, 3, 5, 0, 0, 0, 0}},
        {6, "05/03/20245", {9999, 99, 99, 99, 99, 99, 999}},
        {1, "050389", {2089, 3, 5, 0, 0, 0, 0}},
        {1, "050390", {1990, 3, 5, 0, 0, 0, 0}},
        {4, "03052024", {2024, 3, 5, 0, 0, 0, 0}},
        {8, "03/05/2024", {2024, 3, 5, 0, 0, 0, 0}},
        {10, "20240305", {2024, 3, 5, 0, 0, 0, 0}},
        {13, "240503", {2024, 3, 5, 0, 0, 0, 0}},
        {16, "2024/05/03", {2024, 3, 5, 0, 0, 0, 0}},
        {6, "5/03/2024 ", {9999, 99, 99, 99, 99, 99, 999}},  // non-digit in the day
        {6, "31/02/2024", {9999, 99, 99, 99, 99, 99, 999}},  // no such date
        {17, "05/03/2024", {9999, 99, 99, 99, 99, 99, 999}}, // no such code
        {-1, "05/03/2024", {9999, 99, 99, 99, 99, 99, 999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Code << " " << c.Text);
        CVekTime t;
        // FromNumberedFormat returns true exactly when a value was read, which the table marks by
        // a year other than 9999.
        EXPECT_EQ(t.FromNumberedFormat(c.Code, c.Text, -1), c.Expected.Year != 9999);
        ExpectFields(t, c.Expected);
    }

    DateTimeSettings::SetDateFormatCode(8); // code 0 is the current code
    CVekTime current;
    EXPECT_TRUE(current.FromNumberedFormat(0, "03/05/2024"));
    ExpectFields(current, {2024, 3, 5, 0, 0, 0, 0});
    CVekTime none;
    // A null text fails and leaves the time unset.
    EXPECT_FALSE(none.FromNumberedFormat(6, nullptr, -1));
    EXPECT_TRUE(none.IsUnset());
}

TEST(DateFormatIndex, MapsCodesToSlots)
{
    DateTimeSettings::ScopedRestore restore;
    DateTimeSettings::ResetToDefaults();
    struct Case {
        int32_t Code, Slot;
    } cases[] = {
        {0, 5}, {1, 0}, {16, 15}, {17, 1}, {20, 1}, {21, 16}, {24, 19}, {25, 1}, {31, 20},
        {34, 23}, {41, 24}, {44, 27}, {51, 28}, {54, 31}, {61, 32}, {63, 34}, {64, 1}, {99, 1},
        {100, 1}, {-5, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateFormatIndex(c.Code), c.Slot) << c.Code;
    EXPECT_EQ(StoredDatePattern(22), "%d%/%m%/%Y %h%:%N:%S");
    EXPECT_EQ(StoredDatePattern(61), "%h%:%N%:%S.%L");
}

// --- FormatDuration ---

TEST(FormatDuration, FormatsEveryLetter)
{
    struct Case {
        double Days;
        const char* Pattern;
        const char* Text;
    } cases[] = {
        {1.75, "%d %H:%N", "2 18:00"},
        {-1.75, "%-%d %H:%N", "-2 18:00"},
        {1.75, "%-%D", "2"},
        {-1.75, "%1|%2|%3|%4|%5", "-151200000|-151200|-2520|-42|-2"},
        {1.0 / 1024.0, "%h:%N:%S.%L %n %s %l", "0:01:24.375 1 24 375"}, // 84.375 s
        {0.0, "%% %x %", "% %x %"},
        {2.0, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDuration(c.Days, c.Pattern), c.Text) << c.Pattern;
    // With no pattern, the total number of seconds is printed, with its sign.
    EXPECT_EQ(FormatDuration(1.75, nullptr), "151200");
    EXPECT_EQ(FormatDuration(-0.5, nullptr), "-43200");
    EXPECT_EQ(FormatDuration(1.75, "%d %H", 2), "2"); // the length bounds the pattern
}

// --- Hostile input ---

TEST(CVekTimeFuzz, RandomTextsAndPatternsNeverOverrunOrCrash)
{
    DateTimeSettings::ScopedRestore restore;
    // A fixed seed makes every run produce the same inputs, so a failure can be reproduced.
    std::mt19937 random(20240305);
    // Mostly pattern-ish bytes, so items and their edges are hit often.
    const std::string alphabet = "%%%%#*/:>0123456789ACDGHLMNPQSWYcdghlmnpqswy -.AMPM\x00\xff";
    auto randomBytes = [&](size_t maxLength) {
        std::string bytes(random() % (maxLength + 1), '\0');
        for (char& b : bytes)
            b = (random() % 4 == 0) ? static_cast<char>(random() % 256)
                                    : alphabet[random() % alphabet.size()];
        return bytes;
    };
    for (int i = 0; i < 20000; ++i) {
        DateTimeSettings::SetMonthFirst(random() % 2 == 0);
        DateTimeSettings::SetDateSeparator(random() % 5 == 0 ? '\0' : '/');
        const std::string text = randomBytes(24);
        const std::string pattern = randomBytes(24);

        const CVekTime parsed(text.data(), static_cast<int32_t>(text.size()), pattern.data(),
                              static_cast<int32_t>(pattern.size()));
        // Whatever the input, a parse either gives a valid time or stays unset, never anything in
        // between.
        ASSERT_TRUE(parsed.IsValid() || parsed.IsUnset());
        const CVekTime recognised(text.data(), static_cast<int32_t>(text.size()));
        ASSERT_TRUE(recognised.IsValid() || recognised.IsUnset());
        CVekTime numbered;
        (void)numbered.FromNumberedFormat(static_cast<int32_t>(random() % 20),
                                          text.data(), static_cast<int32_t>(text.size()));

        char buffer[40];
        const size_t size = random() % 24;
        std::memset(buffer, '#', sizeof buffer);
        const size_t written = recognised.Format(pattern.data(), static_cast<int32_t>(pattern.size()),
                                                 buffer, size);
        // For any non-zero size, the output must end with a terminator inside the buffer. A zero
        // size has only the untouched check below.
        if (size > 0) {
            ASSERT_LT(written, size);
            ASSERT_EQ(buffer[written], '\0');
        }
        for (size_t k = size; k < sizeof buffer; ++k)
            ASSERT_EQ(buffer[k], '#');
        (void)parsed.Format();

        std::uniform_real_distribution<double> days(-1e7, 1e7);
        (void)FormatDuration(days(random), pattern.data(), static_cast<int32_t>(pattern.size()));
    }
}
