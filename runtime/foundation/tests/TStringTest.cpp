#include "foundation/TString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TString Slice(const char* text)
{
    return TString(std::string_view(text));
}

TEST(TString, FindLooksFromStart)
{
    const TString s = Slice("a|b|c");
    EXPECT_EQ(s.Find('|', 0), 1);
    EXPECT_EQ(s.Find('|', 2), 3);
    EXPECT_EQ(s.Find('|', 4), -1);
    EXPECT_EQ(s.Find('a', 5), -1); // start not below the length
    EXPECT_EQ(s.Find('x', 0), -1);
}

TEST(TString, FindStringNeverRunsPastTheSlice)
{
    const char text[] = "abcabd";
    const TString s(text, 5); // "abcab", the 'd' lies outside
    EXPECT_EQ(s.FindString("cab"), 2);
    EXPECT_EQ(s.FindString("abd"), -1);
    EXPECT_EQ(s.FindString("", -1), 0);
    EXPECT_EQ(s.FindString("abx", 2), 0);
    EXPECT_EQ(TString().FindString("a"), -1);
    EXPECT_EQ(s.FindString("abcabcab"), -1);
}

TEST(TString, TrimsLeadingZerosAndTrailingBlanks)
{
    struct Case {
        const char* text;
        const char* zerosTrimmed;
        const char* rightTrimmed;
    };
    const Case cases[] = {
        { " 0042 ", "42 ", " 0042" },
        { "000", "", "000" },
        { "   ", "", "" },
        { "", "", "" },
        { "1 0", "1 0", "1 0" },
    };
    for (const Case& c : cases) {
        TString zeros = Slice(c.text);
        zeros.TrimLeadingZeros();
        EXPECT_EQ(zeros.View(), c.zerosTrimmed) << '"' << c.text << '"';
        TString right = Slice(c.text);
        right.TrimRight();
        EXPECT_EQ(right.View(), c.rightTrimmed) << '"' << c.text << '"';
    }
}

TEST(TString, AtAnswersZeroPastTheEnd)
{
    const TString s = Slice("ab");
    EXPECT_EQ(s.At(1), 'b');
    EXPECT_EQ(s.At(2), '\0');
    EXPECT_EQ(s.At(UINT32_MAX), '\0');
}

TEST(TString, DigitRangesAndTheirValues)
{
    const TString s = Slice("12a4567");
    struct Case {
        uint32_t start;
        int32_t count;
        bool digits;
        uint32_t number;
    };
    const Case cases[] = {
        { 0, 2, true, 12 },
        { 0, 3, false, 0 },
        { 3, -1, true, 4567 },
        { 3, 100, true, 4567 }, // cut at the end of the slice
        { 7, -1, true, 0 }, // empty range at the end
        { 8, -1, false, 0 }, // start beyond the length
        { 2, 0, true, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.IsDigits(c.start, c.count), c.digits) << c.start << "," << c.count;
        EXPECT_EQ(s.ToNumber(c.start, c.count), c.number) << c.start << "," << c.count;
    }
    EXPECT_EQ(Slice("4294967296").ToNumber(), 0u); // wraps at 32 bits, as stored files expect
}

TEST(TString, ToFloatReadsCDecimalTextOfTheSliceOnly)
{
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        { "  -1.5e2xyz", -150.0f },
        { "3.25", 3.25f },
        { "+7", 7.0f },
        { "abc", 0.0f },
        { "", 0.0f },
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Slice(c.text).ToFloat(), c.value) << c.text;
    }
    // Only the slice is read, not the bytes behind it.
    const char text[] = "1.59";
    EXPECT_FLOAT_EQ(TString(text, 3).ToFloat(), 1.5f);
}

TEST(TString, MatchPatternFollowsThePictureMask)
{
    struct Case {
        const char* text;
        const char* mask;
        bool matches;
    };
    const Case cases[] = {
        { "AB12", "\"\"$$", true },
        { "AB3", "\"\"$$", false }, // too short
        { "AB123", "\"\"$$", false }, // mask used up
        { "12345", "$>", true },
        { "12A45", "$>", false },
        { "1", "$>", true },
        { "", "$>", false }, // shorter than the mask less its '>'
        { "XYZ", "X*", true },
        { "X", "X*", true },
        { "", "X*", false }, // must be at least one byte long
        { "YZ", "X*", false },
        { "anything", ">", true }, // '>' first acts as '*'
        { "ABC", "A*$$$$", true }, // the mask ends at its first '*'
        { "", "", true },
        { "abc", "", true },
        { "A1b9", "_?__", true },
        { "A1_z", "_?__", false }, // '_' in the text is no letter or digit
        { "A-_z", "_@__", false },
        { "+1,5.", "@@@@@", true },
        { "a b", "???", true },
        { "AB", "AC", false },
        { "AC", "AC", true },
        { "ABCD", "\"\">", true }, // '>' repeats the letter class
        { "AB99", "\"\">", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Slice(c.text).MatchPattern(c.mask), c.matches) << c.text << " / " << c.mask;
    }
}

} // namespace
