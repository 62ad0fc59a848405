// The one number-to-text formatter of the instructions: a double written with
// a sign mode, a fill, an integer width and a number of decimals, the
// decimal separator taken from the running interpreter ("." without one).
//
// Parameters:
//   signMode       'N' no sign at all, not even "-"; 'B' a blank before a
//                  non-negative value; 'S' a "+" before it; any other byte:
//                  nothing before it. A negative value gets "-" in every mode
//                  but 'N'.
//   fillMode       'N' no fill; 'Z' "0"; 'B' blanks; any other byte: itself.
//   integerDigits  the width of the integer part, at most 9 (more counts as
//                  9); a negative width means 9 without fill (fill ignored).
//   decimals       0 to 6 (more counts as 6); a negative count means 6 with
//                  trailing zeros removed.
//
// A value that does not fit the width (also once rounding has carried it to
// the next power of ten, and every value that is not a number) gives the
// overflow form: the sign, the width in "9"s and, unless decimals is 0, the
// separator and the decimals in "9"s; the answer is then 0.
//
// Pure apart from reading the separator; any thread.
#pragma once

#include <cstdint>
#include <string>

// Sign, 9 integer digits, separator, 6 decimals and the terminating zero.
inline constexpr uint32_t kFormatNumberSize = 18;

// Writes the text, terminated, into output (kFormatNumberSize bytes): 1 when
// the value was formatted, 0 when the output holds the overflow form.
int32_t FormatNumber(char* output, double value, char signMode, char fillMode, int32_t integerDigits,
    int32_t decimals);

// The same with an explicit decimal separator (no interpreter needed).
int32_t FormatNumber(char* output, double value, char signMode, char fillMode, int32_t integerDigits,
    int32_t decimals, char decimalSeparator);
