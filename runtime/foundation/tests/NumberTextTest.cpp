/*
 * Checks the number text routines against tables of inputs and expected results: the integer
 * parsers for their grammar and their 32- and 64-bit ranges, the writers and readers of decimal
 * digits at every width, and the fixed-width protocol fields. Most tables pair a text with an
 * optional value, where an empty optional means the text must be refused. The loops then check
 * that every routine given the same text agrees. A refused text must both throw TException and
 * leave the output argument as it was.
 */
#include "foundation/NumberText.h"
#include "foundation/TException.h"

#include <gtest/gtest.h>
#include <cstring>

#include <optional>
#include <string>
#include <vector>

namespace {

// The table fixes the grammar: spaces may stand before and after the sign and after the digits,
// but a tab or a space between digits is refused, and a text with no digits, even a lone sign, is
// accepted as 0.
TEST(NumberText, ParseIntegerGrammarAndRange)
{
    struct Case {
        std::string text;
        std::optional<int32_t> value; // none: refused
    };
    // The last case is built with an explicit length of 2, so the parser sees the NUL after the
    // digit and must refuse it rather than stop there.
    const Case cases[] = {
        { " - 12 ", -12 },
        { "12a", std::nullopt },
        { "", 0 },
        { "   ", 0 },
        { "-", 0 },
        { "+ ", 0 },
        { "+5", 5 },
        { "007", 7 },
        { "1 2", std::nullopt },
        { "--1", std::nullopt },
        { "\t1", std::nullopt },
        { "2147483647", 2147483647 },
        { "-2147483648", INT32_MIN },
        // One digit beyond the range used to wrap; it is refused now.
        { "2147483648", std::nullopt },
        { "2147483649", std::nullopt },
        { "-2147483649", std::nullopt },
        { "99999999999", std::nullopt },
        { std::string("1\0", 2), std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsInteger(c.text), c.value.has_value()) << '"' << c.text << '"';
        // Seeded with 77 so a refused text can be shown to leave the output untouched, as the else
        // branch checks.
        int32_t tried = 77;
        EXPECT_EQ(TryParseInteger(c.text, tried), c.value.has_value()) << '"' << c.text << '"';
        if (c.value) {
            EXPECT_EQ(ParseInteger(c.text), *c.value) << '"' << c.text << '"';
            EXPECT_EQ(tried, *c.value) << '"' << c.text << '"';
        } else {
            EXPECT_THROW((void)ParseInteger(c.text), TException) << '"' << c.text << '"';
            EXPECT_EQ(tried, 77) << '"' << c.text << '"';
        }
    }
}

TEST(NumberText, ParseInteger64Range)
{
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    };
    // The same sign and range rules at 64 bits; 2147483648, refused by the 32-bit parser above, is
    // accepted here.
    const Case cases[] = {
        { "9223372036854775807", INT64_MAX },
        { "-9223372036854775808", INT64_MIN },
        { "9223372036854775808", std::nullopt },
        { "-9223372036854775809", std::nullopt },
        { "18446744073709551616", std::nullopt },
        { " +2147483648 ", 2147483648LL },
        { "x", std::nullopt },
    };
    for (const Case& c : cases) {
        if (c.value) {
            EXPECT_EQ(ParseInteger64(c.text), *c.value) << c.text;
        } else {
            EXPECT_THROW((void)ParseInteger64(c.text), TException) << c.text;
        }
    }
}

TEST(NumberText, ReadsOnlyTheGivenLength)
{
    const char text[] = "12x";
    // Only the first two bytes count, so the 'x' at index 2 never makes the text invalid.
    EXPECT_EQ(ParseInteger(text, 2), 12);
    EXPECT_TRUE(IsInteger(text, 2));
    // A null pointer with length zero is read as empty text and gives 0, like the empty string
    // above.
    EXPECT_EQ(ParseInteger(nullptr, 0), 0);
}

TEST(NumberText, DecimalDigitsOfEveryLength)
{
    std::vector<uint32_t> values {0u, 7u, 909u, 12345u, 4294967295u};
    // Every width's first and last value.
    for (uint64_t power = 10; power <= 1000000000u; power *= 10) {
        values.push_back(static_cast<uint32_t>(power - 1));
        values.push_back(static_cast<uint32_t>(power));
    }
    for (const uint32_t value : values) {
        // Twelve bytes hold the ten digits of 4294967295; the returned end pointer, not a
        // terminator, marks where the digits stop.
        char text[12] = {};
        const char* end = WriteDecimalDigits(text, value);
        EXPECT_EQ(std::string(text, static_cast<size_t>(end - text)), std::to_string(value));
    }
}

TEST(NumberText, ShortDigitsWrittenAndReadAsOneWord)
{
    std::vector<uint32_t> values {0u, 7u, 42u, 909u, 12345u, 16777216u, 99999999u};
    for (uint32_t power = 10; power <= 10000000u; power *= 10) {
        values.push_back(power - 1);
        values.push_back(power);
        values.push_back(power + 1);
    }
    for (uint32_t value = 0; value < 100000000u; value += 999983u) // a prime stride: every digit varies
        values.push_back(value);
    for (const uint32_t value : values) {
        char text[8];
        // Filled with 'x' first so the check below proves the writer zeroes every byte past the
        // digits, e.g. 42 gives '4', '2' and six zero bytes.
        std::memset(text, 'x', sizeof text);
        const uint32_t length = WriteShortDigits(text, value);
        ASSERT_LE(length, 8u);
        EXPECT_EQ(std::string(text, length), std::to_string(value));
        EXPECT_EQ(std::string(text + length, 8 - length), std::string(8 - length, '\0')) << value;
        // Read back, with other bytes past the digits.
        std::memset(text + length, '7', 8 - length);
        uint32_t read = 0;
        EXPECT_TRUE(ReadShortDigits(reinterpret_cast<const uint8_t*>(text), length, read)) << value;
        EXPECT_EQ(read, value);
    }
}

// Every number below 10^6, from the table of three digits: the digits of
// the number alone, nothing before or in between.
TEST(NumberText, SmallDigitsWrittenFromTheTableOfThree)
{
    // ASSERT stops at the first wrong value, so a broken table reports once rather than up to a
    // million times.
    for (uint32_t value = 0; value < 1000000u; ++value) {
        char text[8];
        const uint32_t length = WriteSmallDigits(text, value);
        ASSERT_EQ(std::string(text, length), std::to_string(value));
    }
}

TEST(NumberText, ShortDigitsReadOnlyFromOneToEightDigits)
{
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    };
    // ':' and '/' are the ASCII neighbours of '9' and '0', so those cases test both ends of the
    // digit range; nine digits exceed the eight the reader takes.
    const Case cases[] = {{"0", 0u}, {"007", 7u}, {"00000000", 0u}, {"12345678", 12345678u},
        {"99999999", 99999999u}, {"", std::nullopt}, {"123456789", std::nullopt}, {"-1", std::nullopt},
        {"+1", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"1.5", std::nullopt},
        {"12:4", std::nullopt}, {"1/", std::nullopt}, {"1234567/", std::nullopt}, {":2345678", std::nullopt},
        {"1\xB9", std::nullopt}, {"\xB0", std::nullopt}, {"1a", std::nullopt}};
    for (const Case& c : cases) {
        // Sixteen bytes leave room past the longest text, and the '5' bytes after it are digits,
        // so "" being refused shows nothing past length was read.
        uint8_t word[16];
        std::memset(word, '5', sizeof word); // digits past the text are not read as its own
        const size_t length = std::strlen(c.text);
        std::memcpy(word, c.text, length);
        // 4242 stays when a text is refused, as the value_or check below expects.
        uint32_t value = 4242;
        EXPECT_EQ(ReadShortDigits(word, static_cast<uint32_t>(length), value), c.value.has_value()) << c.text;
        EXPECT_EQ(value, c.value.value_or(4242)) << c.text;
    }
}

TEST(NumberText, DigitsFieldsTakeDigitsOnlyAndAtMostNine)
{
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    // Nine digits is the most, so 1000000000 is refused though it fits an int32; unlike
    // ParseInteger, no sign or blank is taken.
    const Case cases[] = {{"0", 0}, {"007", 7}, {"999999999", 999999999}, {"1000000000", std::nullopt},
        {"", std::nullopt}, {"+1", std::nullopt}, {"-1", std::nullopt}, {" 1", std::nullopt},
        {"1 ", std::nullopt}, {"1a", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseDigitsField(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberText, ProtocolFields)
{
    struct HexCase {
        const char* text;
        uint8_t value;
    };
    // Only upper-case hex is accepted: "1f" and "G0" give 0, the same result as "00", so the
    // result alone does not tell a refused field from a zero one.
    const HexCase hex[]
        = { { "1F", 31 }, { "1f", 0 }, { "00", 0 }, { "FF", 255 }, { "G0", 0 }, { "9A", 0x9A } };
    for (const HexCase& c : hex) {
        EXPECT_EQ(ParseHexField(c.text), c.value) << c.text;
    }
    struct NibbleCase {
        const char* text;
        uint16_t value;
    };
    // Each character gives its low four bits, most significant first: in "1:;<" the characters
    // ':', ';' and '<' give A, B and C.
    const NibbleCase nibbles[] = {
        { "0000", 0 }, { "????", 0xFFFF }, { "1:;<", 0x1ABC }, { "0001", 1 },
        { "@000", 0x0000 }, // '@' is 16: only its low nibble counts
    };
    for (const NibbleCase& c : nibbles) {
        EXPECT_EQ(DecodeNibbleField(c.text), c.value) << c.text;
    }
}

} // namespace
