// FormatNumber against a plain reference that formats every value through
// "%.7f": the formatter's shortcuts must write the same bytes and give the
// same answer for every value, width, decimal count, fill, sign and
// separator, overflow included.
#include "interpreter/FormatNumber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// Returns 0 after writing the overflow form: width nines, then the separator and `places` nines
// when places is nonzero. For example, width 3, places 2 and ',' give "999,99".
int32_t ReferenceOverflow(char* out, int32_t width, int32_t places, char separator)
{
    std::memset(out, '9', static_cast<size_t>(width));
    out += width;
    if (places != 0) {
        *out++ = separator;
        std::memset(out, '9', static_cast<size_t>(places));
        out += places;
    }
    *out = 0;
    return 0;
}

// Every value through the C library, nothing skipped.
int32_t ReferenceFormat(char* output, double value, char signMode, char fillMode, int32_t integerDigits,
    int32_t decimals, char separator)
{
    // Zeroing the whole buffer makes the bytes after the terminator predictable, because the
    // comparison covers all kFormatNumberSize bytes.
    std::memset(output, 0, kFormatNumberSize);
    const bool fill = integerDigits >= 0 && fillMode != 'N';
    // A negative width or one above 9 becomes 9, so kPowers[width] stays in range.
    const int32_t width = integerDigits < 0 || integerDigits > 9 ? 9 : integerDigits;
    // A negative decimal count means six places with trailing zeros trimmed; a count above 6 is
    // cut to 6.
    const bool trim = decimals < 0;
    const int32_t places = decimals < 0 || decimals > 6 ? 6 : decimals;
    // Any fill byte other than 'Z' or 'B' is written as given, such as '*'.
    const char fillByte = fillMode == 'Z' ? '0' : fillMode == 'B' ? ' ' : fillMode;
    char* out = output;
    // -0.0 and NaN do not compare below zero, so they never get a minus sign.
    const bool negative = value < 0;
    if (negative)
        value = -value;
    // A negative value gets '-' in every mode except 'N'. For values that are not negative, 'B'
    // writes a space and 'S' writes '+'; any other mode, such as '-', writes nothing.
    if (signMode != 'N') {
        if (negative)
            *out++ = '-';
        else if (signMode == 'B')
            *out++ = ' ';
        else if (signMode == 'S')
            *out++ = '+';
    }
    // The negated test also sends NaN and both infinities to overflow. A value at or above
    // 10^width overflows too, so 1000 with width 3 gives "999".
    if (!(value < kPowers[width]))
        return ReferenceOverflow(out, width, places, separator);
    // Adding half a unit of the last kept place rounds half up before the extra digits are cut.
    // For example, 2.5 with 0 places becomes 3.0 and prints "3".
    value += 0.5 / kPowers[places];
    char text[32];
    int32_t length = std::snprintf(text, sizeof text, "%.7f", value);
    const char* dot = std::strchr(text, '.');
    const int32_t integerLength = static_cast<int32_t>(dot - text);
    // Rounding can add a digit: 9.5 with width 1 and 0 places becomes "10.0000000", which
    // overflows. A lone leading "0" does not overflow at width 0.
    if (integerLength > width && !(integerLength == 1 && text[0] == '0'))
        return ReferenceOverflow(out, width, places, separator);
    // With 0 places the text ends at the integer part, so no dot is kept.
    length = places == 0 ? integerLength : integerLength + 1 + places;
    text[length] = 0;
    const char* number = text;
    // This is reached only at width 0 with a lone leading zero, which is dropped. For example,
    // 0.25 with 2 places gives ".25".
    if (integerLength > width) {
        number += integerLength - width;
        length -= integerLength - width;
    }
    if (trim) {
        while (length > 0 && (number[length - 1] == '0' || number[length - 1] == ' '))
            --length;
        if (length > 0 && number[length - 1] == '.')
            --length;
    }
    std::string_view digits(number, static_cast<size_t>(length));
    // Trimming can empty the text: 0 at width 0 with decimals -1 goes ".000000", then ".", then
    // nothing, and is written as "0".
    if (digits.empty())
        digits = "0";
    if (fill) {
        // `find` returns npos when there is no dot, so `min` makes `shown` the count of integer
        // digits either way.
        const auto shown = static_cast<int32_t>(std::min(digits.find('.'), digits.size()));
        const int32_t pad = width - shown;
        if (pad > 0) {
            std::memset(out, fillByte, static_cast<size_t>(pad));
            out += pad;
        }
    }
    for (char c : digits)
        *out++ = c == '.' ? separator : c;
    *out = 0;
    // 1 means the number fitted; 0 comes only from ReferenceOverflow.
    return 1;
}

struct Layout {
    char Sign;
    char Fill;
    int32_t Digits;
    int32_t Decimals;
    char Separator;
};

// Every width (negative and beyond 9 included) and decimal count (negative
// and beyond 6 included) in each of these signs, fills and separators.
std::vector<Layout> Layouts(std::initializer_list<char> signs, std::initializer_list<char> fills,
    std::initializer_list<char> separators)
{
    // The result holds signs × fills × 14 widths × 11 decimal counts × separators entries, which
    // is 4928 for the boundary test.
    std::vector<Layout> layouts;
    for (char sign : signs)
        for (char fill : fills)
            for (int32_t digits = -2; digits <= 11; ++digits)
                for (int32_t decimals = -2; decimals <= 8; ++decimals)
                    for (char separator : separators)
                        layouts.push_back({sign, fill, digits, decimals, separator});
    return layouts;
}

// Counts the values whose text or answer differ, reporting the first few.
int CompareWithReference(const std::vector<double>& values, const std::vector<Layout>& layouts)
{
    int mismatches = 0;
    for (double value : values) {
        for (const Layout& l : layouts) {
            char expected[kFormatNumberSize];
            char actual[kFormatNumberSize];
            const int32_t expectedResult =
                ReferenceFormat(expected, value, l.Sign, l.Fill, l.Digits, l.Decimals, l.Separator);
            const int32_t actualResult =
                FormatNumber(actual, value, l.Sign, l.Fill, l.Digits, l.Decimals, l.Separator);
            // Comparing full buffers also catches stray bytes after the terminator.
            if (expectedResult != actualResult || std::memcmp(expected, actual, kFormatNumberSize) != 0) {
                // Every mismatch is counted, but only the first five are reported.
                if (++mismatches <= 5)
                    ADD_FAILURE() << "value " << value << " sign " << l.Sign << " fill " << l.Fill << " digits "
                                  << l.Digits << " decimals " << l.Decimals << ": \"" << actual
                                  << "\" instead of \"" << expected << "\"";
            }
        }
    }
    return mismatches;
}

} // namespace

TEST(FormatNumberReference, BoundaryValuesWriteTheSameBytes)
{
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 0.05, 0.049999, 0.0000005, 0.0000004999, 1.0, -1.0, 9.5,
        9.999999, 9.9999995, 99.995, 999.0, 1000.0, 123456789.0, 999999999.0, -999999999.0, 999999999.4,
        999999999.5, 999999999.9999, 1e9, -1e9, 1e9 + 1, 4294967295.0, 4294967296.0, 1e15, 1e300, -1e300,
        std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::nan(""), -std::nan("")};
    // Every power of ten and its neighbours, whole and just off whole.
    for (double power : kPowers)
        for (double offset : {-1.0, -0.5, 0.0, 0.5, 1.0})
            for (double sign : {1.0, -1.0}) {
                // The two nextafter calls give the neighbours below and above each magnitude,
                // since 2e9 is above every value here; the sign is applied afterwards.
                values.push_back(sign * (power + offset));
                values.push_back(sign * std::nextafter(power + offset, 0.0));
                values.push_back(sign * std::nextafter(power + offset, 2e9));
            }
    EXPECT_EQ(CompareWithReference(values, Layouts({'N', 'B', 'S', '-'}, {'N', 'Z', 'B', '*'}, {'.', ','})), 0);
}

TEST(FormatNumberReference, RandomValuesWriteTheSameBytes)
{
    // A fixed seed makes every run draw the same values.
    std::mt19937_64 random(20261212);
    std::vector<double> values;
    std::uniform_int_distribution<int64_t> wholes(-1100000000, 1100000000);
    std::uniform_int_distribution<int> magnitude(0, 10);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 1500; ++i) {
        // Whole numbers of every size, the formatter's common case.
        const int64_t whole = wholes(random) / static_cast<int64_t>(kPowers[magnitude(random) % 10]);
        values.push_back(static_cast<double>(whole));
        // Fractions of every size, and values a step off whole.
        values.push_back(unit(random) * kPowers[magnitude(random) % 10] * 1.1);
        values.push_back(std::nextafter(static_cast<double>(whole), 0.0));
        // Decimal fractions the way scripts write them (12.35, 0.125).
        values.push_back(static_cast<double>(whole % 100000) / kPowers[1 + magnitude(random) % 6]);
    }
    // Signs and fills act after the digits are made; the boundary values
    // cover them all.
    EXPECT_EQ(CompareWithReference(values, Layouts({'N', 'S'}, {'N', 'Z'}, {','})), 0);
}
