#include "interpreter/FormatNumber.h"

#include "interpreter/TVekInterpreter.h"

#include "foundation/NumberText.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The overflow form after the sign at out; answers 0.
int32_t WriteOverflow(char* out, int32_t width, int32_t places, char separator)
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

// A whole number below 1e9 as "%.7f" writes it, terminated; answers the
// length. The decimals it writes are all 0: callers keep at most 6 of them.
int32_t WriteWholeNumber(char* text, uint32_t whole)
{
    char* out = WriteDecimalDigits(text, whole);
    std::memcpy(out, ".0000000", 9);
    return static_cast<int32_t>(out - text) + 8;
}

} // namespace

int32_t FormatNumber(char* output, double value, char signMode, char fillMode, int32_t integerDigits,
    int32_t decimals)
{
    const TVekInterpreter* running = TVekInterpreter::GetRunning();
    const char separator = running != nullptr ? running->GetDecimalSeparator() : '.';
    return FormatNumber(output, value, signMode, fillMode, integerDigits, decimals, separator);
}

int32_t FormatNumber(char* output, double value, char signMode, char fillMode, int32_t integerDigits,
    int32_t decimals, char decimalSeparator)
{
    std::memset(output, 0, kFormatNumberSize);
    const bool fill = integerDigits >= 0 && fillMode != 'N';
    const int32_t width = integerDigits < 0 || integerDigits > 9 ? 9 : integerDigits;
    const bool trim = decimals < 0;
    const int32_t places = decimals < 0 || decimals > 6 ? 6 : decimals;
    const char fillByte = fillMode == 'Z' ? '0' : fillMode == 'B' ? ' ' : fillMode;

    char* out = output;
    const bool negative = value < 0;
    if (negative)
        value = -value;
    if (signMode != 'N') {
        if (negative)
            *out++ = '-';
        else if (signMode == 'B')
            *out++ = ' ';
        else if (signMode == 'S')
            *out++ = '+';
    }

    if (!(value < kPowersOfTen[width])) // NaN included
        return WriteOverflow(out, width, places, decimalSeparator);

    // Below 1e9 here: a whole value survives the trip through 32 bits.
    const bool whole = value == static_cast<double>(static_cast<uint32_t>(value));
    if (!fill && trim && whole) {
        // A whole number without fill and with the zeros trimmed (a loop
        // counter): its digits alone.
        out = WriteDecimalDigits(out, static_cast<uint32_t>(value));
        *out = 0;
        return 1;
    }

    char text[32];
    int32_t length = 0;
    if (whole) {
        // Whole numbers (counters, indexes) are the common case: half a unit
        // of the last kept place never reaches the next unit below 1e9, so
        // the digits are the integer's and every decimal is 0.
        length = WriteWholeNumber(text, static_cast<uint32_t>(value));
    } else {
        // Half up at the last kept place; "%.7f" of a value below 1e9 + 1 fits.
        value += 0.5 / kPowersOfTen[places];
        length = std::snprintf(text, sizeof text, "%.7f", value);
    }
    const char* dot = std::strchr(text, '.');
    const int32_t integerLength = static_cast<int32_t>(dot - text);
    // Rounding may carry into a digit the width has no room for
    // (999999999.6 with 9 digits and 0 decimals): that value does not fit.
    if (integerLength > width && !(integerLength == 1 && text[0] == '0'))
        return WriteOverflow(out, width, places, decimalSeparator);
    length = places == 0 ? integerLength : integerLength + 1 + places;
    text[length] = 0;

    // A width of 0 keeps no integer digit: "0.5" is written ".5".
    const char* number = text;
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
    if (digits.empty())
        digits = "0";

    if (fill) {
        const int32_t shownInteger = static_cast<int32_t>(std::min(digits.find('.'), digits.size()));
        const int32_t pad = width - shownInteger;
        if (pad > 0) {
            std::memset(out, fillByte, static_cast<size_t>(pad));
            out += pad;
        }
    }
    for (char c : digits)
        *out++ = c == '.' ? decimalSeparator : c;
    *out = 0;
    return 1;
}
