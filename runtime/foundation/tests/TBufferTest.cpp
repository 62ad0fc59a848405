/*
 * Checks the text buffer's number form, growth, padding, trimming, replacing and moving, each
 * against the text, the capacity and the NUL that must follow the last byte. Expected capacities
 * follow fixed rules: a number gets 64 bytes, a text gets its length plus one, and an Append that
 * does not fit grows to the needed size plus 128.
 */
#include "foundation/TBuffer.h"
#include "foundation/TException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

TEST(TBuffer, NumbersUseThePercentGForm)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = { { 42, "42" }, { 0.5, "0.5" }, { 1234567, "1.23457e+06" }, { -1e-300, "-1e-300" } };
    for (const Case& c : cases) {
        TBuffer buffer(c.value);
        EXPECT_EQ(buffer.GetText(), c.text);
        // Every number gets 64 bytes whatever its text length, and GetData stays terminated at
        // GetLength.
        EXPECT_EQ(buffer.GetCapacity(), 64u);
        EXPECT_EQ(buffer.GetData()[buffer.GetLength()], '\0');
    }
    // Exactly what the C library's "%g" writes, on either side of the plain
    // and the exponent forms, and for the values that are no numbers.
    for (const double value : {0.0, -0.0, 999999.0, -999999.0, 999999.5, 1e6, 0.0001, 0.00001, 123456.7, 1.0 / 3.0,
             -2.5, 1e300 * 1e300, -1e300 * 1e300, std::nan(""), -std::nan(""), 2.2250738585072014e-308,
             -1.7976931348623157e308}) {
        char expected[64];
        // The expected text comes from the C library at run time, so these cases follow the
        // platform's "%g" for infinities, NaN signs and exponent digits.
        std::snprintf(expected, sizeof expected, "%g", value);
        EXPECT_EQ(TBuffer(value).GetText(), expected) << expected;
    }
}

TEST(TBuffer, AppendGrowsByTheNeedPlus128)
{
    TBuffer text(std::string_view("abc")); // capacity 4
    TBuffer more(std::string_view("defg"));
    text.Append(more);
    EXPECT_EQ(text.GetText(), "abcdefg");
    // The need is 8 bytes, seven characters and the terminator, so growth gives 8 + 128 = 136.
    EXPECT_EQ(text.GetCapacity(), 4u + 4u + 128u);
    // Appending the buffer to itself reads from the bytes it writes after; 14 characters and the
    // terminator fit in 136, so the capacity is unchanged.
    text.Append(text); // itself
    EXPECT_EQ(text.GetText(), "abcdefgabcdefg");
    EXPECT_EQ(text.GetCapacity(), 136u); // it fitted
    EXPECT_STREQ(text.GetData(), "abcdefgabcdefg");
}

TEST(TBuffer, PadLeftFillsOrCuts)
{
    struct Case {
        const char* text;
        uint32_t n;
        const char* result;
    };
    // Shorter texts are filled on the left, and longer ones keep their first n characters, so
    // "1234567" cut to 5 is "12345"; an n of 0 empties the text.
    const Case cases[] = {
        { "42", 5, "00042" },
        { "1234567", 5, "12345" },
        { "123", 3, "123" },
        { "", 2, "00" },
        { "abc", 0, "" },
    };
    for (const Case& c : cases) {
        TBuffer buffer { std::string_view(c.text) };
        buffer.PadLeft(c.n, '0');
        EXPECT_EQ(buffer.GetText(), c.result) << c.text << " " << c.n;
        EXPECT_STREQ(buffer.GetData(), c.result);
    }
}

TEST(TBuffer, PadLeftToExactlyTheCapacityKeepsRoomForTheTerminator)
{
    TBuffer buffer(1.0); // "1" in 64 bytes
    buffer.PadLeft(64, ' '); // 64 bytes and a terminator need 65
    EXPECT_EQ(buffer.GetLength(), 64u);
    // GE rather than EQ: the test requires only room for the terminator, not a particular amount
    // of growth.
    EXPECT_GE(buffer.GetCapacity(), 65u);
    EXPECT_EQ(buffer.GetText(), std::string(63, ' ') + "1");
}

TEST(TBuffer, TrimLeftRemovesBlanksAndTabs)
{
    // Only leading blanks and tabs go; the space inside and the one at the end stay.
    TBuffer buffer(std::string_view(" \t \tx y "));
    buffer.TrimLeft();
    EXPECT_EQ(buffer.GetText(), "x y ");
    TBuffer blank(std::string_view(" \t"));
    blank.TrimLeft();
    // An all-blank text trims to empty and must still be terminated.
    EXPECT_EQ(blank.GetText(), "");
    EXPECT_STREQ(blank.GetData(), "");
}

TEST(TBuffer, ReplaceAllNeverRescansInsertedText)
{
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        const char* result;
    };
    // Matches are taken left to right without overlap, so "aaa" with "aa" gives "ba"; an empty
    // find, or one longer than the text, changes nothing, and a replacement that contains the find
    // is not searched again.
    const Case cases[] = {
        { "abab", "ab", "abab", "abababab" },
        { "banana", "a", "", "bnn" },
        { "aaa", "aa", "b", "ba" },
        { "xyz", "q", "longer", "xyz" },
        { "", "a", "b", "" },
        { "abc", "", "x", "abc" },
        { "ab", "abc", "x", "ab" },
        { "a.b.c", ".", "--", "a--b--c" },
    };
    for (const Case& c : cases) {
        TBuffer buffer { std::string_view(c.text) };
        buffer.ReplaceAll(c.find, c.replacement);
        EXPECT_EQ(buffer.GetText(), c.result) << c.text << " / " << c.find << " / " << c.replacement;
        EXPECT_STREQ(buffer.GetData(), c.result);
    }
}

TEST(TBuffer, ReplaceAllWithTextsTakenFromItself)
{
    TBuffer buffer(std::string_view("ab"));
    // Both views point into the buffer that ReplaceAll rewrites and grows; "abb" shows each was
    // read as it stood before the change.
    buffer.ReplaceAll(buffer.GetText().substr(0, 1), buffer.GetText()); // "a" -> "ab", growing
    EXPECT_EQ(buffer.GetText(), "abb");
}

TEST(TBuffer, ManyGrowthsKeepTheText)
{
    TBuffer buffer(std::string_view("x"));
    // One x becomes a thousand, then each of those becomes two, so the text grows from 1 to 1000
    // to 2000 bytes.
    buffer.ReplaceAll("x", std::string(1000, 'x'));
    EXPECT_EQ(buffer.GetLength(), 1000u);
    buffer.ReplaceAll("x", "yy");
    EXPECT_EQ(buffer.GetText(), std::string(2000, 'y'));
}

TEST(TBuffer, MovesKeepTextCapacityAndTerminatorWhereverTheBytesLive)
{
    // Short texts and numbers live inside the object, long ones on the heap;
    // a move must carry both kinds whole and leave its source empty.
    const std::string texts[] = {"", "42", std::string(63, 's'), std::string(64, 'h'), std::string(500, 'l')};
    for (const std::string& text : texts) {
        TBuffer source{std::string_view(text)};
        TBuffer moved(std::move(source));
        EXPECT_EQ(moved.GetText(), text);
        // Capacity moves with the text as its length plus one: 1 for the empty text and 501 for
        // the longest.
        EXPECT_EQ(moved.GetCapacity(), text.size() + 1);
        EXPECT_EQ(moved.GetData()[moved.GetLength()], '\0');
        EXPECT_EQ(source.GetLength(), 0u); // NOLINT(bugprone-use-after-move): the moved-from state is defined

        TBuffer assigned(1.5);
        assigned = std::move(moved);
        EXPECT_EQ(assigned.GetText(), text);
        assigned.Append(TBuffer(7.0)); // grows from either kind of block
        EXPECT_EQ(assigned.GetText(), text + "7");
        EXPECT_STREQ(assigned.GetData(), (text + "7").c_str());
    }
    TBuffer number(-0.0);
    TBuffer kept(std::move(number));
    EXPECT_EQ(kept.GetText(), "-0");
    // The number's 64 bytes travel with it rather than shrinking to the text's length plus one.
    EXPECT_EQ(kept.GetCapacity(), 64u);
    number = std::move(kept); // a moved-from buffer takes a text again
    EXPECT_EQ(number.GetText(), "-0");
}

} // namespace
