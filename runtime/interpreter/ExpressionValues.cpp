#include "interpreter/ExpressionValues.h"

#include "foundation/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

double ExpressionTextToNumber(std::string_view text)
{
    // Digits alone (counters, indexes), the common case, read directly: a
    // double holds up to 15 of them exactly, which is what from_chars gives.
    constexpr size_t kExactDigits = 15;
    if (!text.empty() && text.size() <= kExactDigits) {
        uint64_t whole = 0;
        size_t end = 0;
        for (; end < text.size(); ++end) {
            const auto digit = static_cast<uint32_t>(static_cast<uint8_t>(text[end]) - '0');
            if (digit > 9)
                break;
            whole = whole * 10 + digit;
        }
        if (end == text.size())
            return static_cast<double>(whole);
    }
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Only a decimal number may follow: a digit, or "." and a digit.
    const bool startsNumber = i < text.size()
        && (IsDigit(text[i]) || (text[i] == '.' && i + 1 < text.size() && IsDigit(text[i + 1])));
    if (!startsNumber)
        return 0.0;
    // A sign or blanks before digits alone.
    if (text.size() - i <= kExactDigits) {
        uint64_t whole = 0;
        size_t end = i;
        while (end < text.size() && IsDigit(text[end]))
            whole = whole * 10 + static_cast<uint64_t>(text[end++] - '0');
        if (end == text.size()) {
            const auto exact = static_cast<double>(whole);
            return negative ? -exact : exact;
        }
    }
    double value = 0.0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity and underflow zero, as strtod does.
        const std::string copy(first, static_cast<size_t>(result.ptr - first));
        value = std::strtod(copy.c_str(), nullptr);
    }
    return negative ? -value : value;
}

uint32_t WriteExpressionNumber(double value, char* text)
{
    // Whole numbers (counters, indexes, sums) are the common case: "%g" writes
    // a value in plain form while its decimal exponent is below its 6 digits
    // of precision, so a whole number below 1e6 is its digits and its sign
    // (-0.0 writes "-0"). Not-a-number fails the range test.
    const double magnitude = std::fabs(value);
    if (magnitude < 1e6) {
        const auto whole = static_cast<uint32_t>(magnitude);
        if (static_cast<double>(whole) == magnitude) {
            char* out = text;
            if (std::signbit(value))
                *out++ = '-';
            out = WriteDecimalDigits(out, whole);
            return static_cast<uint32_t>(out - text);
        }
    }
    // to_chars with precision 6 writes what printf's "%g" writes in the C
    // locale, whatever locale the process runs in.
    const std::to_chars_result result
        = std::to_chars(text, text + kExpressionNumberBytes, value, std::chars_format::general, 6);
    return static_cast<uint32_t>(result.ptr - text);
}

TBuffer ExpressionNumberToText(double value)
{
    char text[kExpressionNumberBytes];
    return TBuffer(std::string_view(text, WriteExpressionNumber(value, text)));
}
