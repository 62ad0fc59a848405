// Colours as scripts write them: three decimal numbers red, green and blue
// separated by ":" ("255:0:0" is red), fields after the third ignored.
#pragma once

#include <cstdint>
#include <string_view>

// The colour as 0x00BBGGRR; TException for fewer than three fields, a field
// that is not decimal digits (a sign included), or a value above 255.
[[nodiscard]] uint32_t ParseColorSpec(std::string_view text);
[[nodiscard]] uint32_t ParseColorSpec(std::wstring_view text);
