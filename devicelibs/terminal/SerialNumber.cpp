/*
 * Turns a raw text into an 18-digit serial: four CRC values, each cut to four digits, followed by
 * two check digits.
 */
#include "SerialNumber.h"

#include "foundation/Checksums.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>

std::wstring SerialFromRawText(const std::wstring& rawText)
{
    // At most 66 bytes, zero included, dealt column-wise into 4 rows of 17.
    std::string bytes = Platform::WideToAnsi(rawText).substr(0, 65);
    char rows[4][17] = {};
    for (size_t j = 0; j <= bytes.size(); ++j)
        rows[j % 4][j / 4] = j < bytes.size() ? bytes[j] : '\0';

    uint64_t parts[4];
    for (int row = 0; row < 4; ++row) {
        uint32_t length = static_cast<uint32_t>(strnlen(rows[row], sizeof rows[row]));
        parts[row] = Crc16(rows[row], length, 0xA001, 0) % 10000;
    }
    // Each part is below 10000, so the parts sit side by side as 4-digit groups: parts 12, 345, 6
    // and 7890 give 0012034500067890, followed by number % 97 as two digits.
    uint64_t number = parts[0] * 1000000000000ULL + parts[1] * 100000000ULL + parts[2] * 10000ULL + parts[3];
    wchar_t text[24];
    std::swprintf(text, 24, L"%016llu%02u", static_cast<unsigned long long>(number),
        static_cast<unsigned>(number % 97));
    return text;
}
