// The two conversions between the values of expressions: a text read as a
// number, and a number written as a text.
#pragma once

#include "foundation/TBuffer.h"

#include <cstdint>
#include <string_view>

// The C library's strtod rule: leading white space, an optional sign, digits
// with an optional fraction and exponent; the longest valid beginning counts
// and a text without one is 0 ("12abc" is 12, "abc" 0, "1e" 1). Only decimal
// forms: no hexadecimal, infinity or not-a-number words. Reading stops at a
// NUL byte, as on a terminated text. Independent of the process locale.
[[nodiscard]] double ExpressionTextToNumber(std::string_view text);

// The "%g" text of value (6 significant digits, no trailing zeros, exponent
// form below 1e-4 and from 1e6 on).
[[nodiscard]] TBuffer ExpressionNumberToText(double value);
// The same text written at text, which has room for kExpressionNumberBytes
// (the longest, "-1.23457e-308", takes 13); answers its length.
inline constexpr uint32_t kExpressionNumberBytes = 32;
uint32_t WriteExpressionNumber(double value, char* text);
