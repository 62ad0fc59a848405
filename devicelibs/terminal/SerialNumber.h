// The terminal's 18-digit serial: a raw identity text of the maker's
// services folded into 16 digits and a 2-digit check value.
#pragma once

#include <string>

// 16 digits from four CRC-16 rows of the text's first 65 bytes, then the
// number modulo 97 as 2 digits. Never fails: any text gives 18 digits.
[[nodiscard]] std::wstring SerialFromRawText(const std::wstring& rawText);
