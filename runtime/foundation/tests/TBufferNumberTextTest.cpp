// The text of a number buffer against "%g" from the C library: the shortcut
// for whole numbers must write the same bytes for every value, at the edge
// where "%g" turns to exponent form and just off whole numbers included.
#include "foundation/TBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Counts the values whose text differs from "%g", reporting the first few.
int CompareWithReference(const std::vector<double>& values)
{
    int mismatches = 0;
    for (double value : values) {
        char expected[64];
        const int written = std::snprintf(expected, sizeof expected, "%g", value);
        const TBuffer buffer(value);
        const std::string actual(buffer.GetText());
        if (written < 0 || actual != std::string(expected, static_cast<size_t>(written))
            || buffer.GetData()[buffer.GetLength()] != '\0') {
            if (++mismatches <= 5)
                ADD_FAILURE() << "value " << value << ": \"" << actual << "\" instead of \"" << expected << "\"";
        }
    }
    return mismatches;
}

} // namespace

TEST(TBufferNumberText, BoundaryValuesWriteTheSameBytesAsPercentG)
{
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 999999.0, -999999.0, 1e6 - 1, 1e6, -1e6, 1e6 + 1,
        999999.4, 999999.5, 999999.9999, 9999995.0, 4294967295.0, 4294967296.0, -4294967296.0, 1e15, 1e300,
        -1e300, 0.5, -0.5, 1e-4, 1e-5, std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::nan(""), -std::nan("")};
    // Every power of ten up to 1e7 and its neighbours, whole and a step off whole.
    for (double power = 1.0; power <= 1e7; power *= 10)
        for (double offset : {-1.0, 0.0, 1.0})
            for (double sign : {1.0, -1.0}) {
                const double whole = sign * (power + offset);
                values.push_back(whole);
                values.push_back(std::nextafter(whole, 0.0));
                values.push_back(std::nextafter(whole, sign * 2e7));
            }
    EXPECT_EQ(CompareWithReference(values), 0);
}

TEST(TBufferNumberText, RandomValuesWriteTheSameBytesAsPercentG)
{
    std::mt19937_64 random(20261212);
    std::uniform_int_distribution<int64_t> wholes(-11000000, 11000000);
    std::uniform_int_distribution<int> magnitude(0, 7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> values;
    for (int i = 0; i < 1500; ++i) {
        // Whole numbers of every size, on both sides of 1e6.
        int64_t whole = wholes(random);
        for (int m = magnitude(random); m > 0; --m)
            whole /= 10;
        values.push_back(static_cast<double>(whole));
        values.push_back(std::nextafter(static_cast<double>(whole), 0.0));
        // Fractions of every size, and decimal fractions the way scripts write them.
        values.push_back(unit(random) * std::pow(10.0, magnitude(random)));
        values.push_back(static_cast<double>(whole % 100000) / std::pow(10.0, 1 + magnitude(random) % 6));
    }
    EXPECT_EQ(CompareWithReference(values), 0);
}
