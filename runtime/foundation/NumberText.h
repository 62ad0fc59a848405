// Numbers read out of single-byte text: statement arguments, record fields and
// the fields of link-protocol frames.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

// Grammar of ParseInteger, ParseInteger64 and IsInteger: blanks, an optional
// '-' or '+', blanks, decimal digits, blanks, and nothing else. An empty or
// all-blank text, or a sign alone, is 0. A value outside the type's range
// (below -2147483648 or above 2147483647 for 32 bits) is refused like any
// other bad text: ParseInteger* throw TException, IsInteger answers false.
[[nodiscard]] int32_t ParseInteger(const char* text, uint32_t length);
[[nodiscard]] int64_t ParseInteger64(const char* text, uint32_t length);
[[nodiscard]] bool IsInteger(const char* text, uint32_t length);
[[nodiscard]] int32_t ParseInteger(std::string_view text);
[[nodiscard]] int64_t ParseInteger64(std::string_view text);
[[nodiscard]] bool IsInteger(std::string_view text);
// IsInteger and ParseInteger in one reading: true with value set, or false
// with value left alone.
[[nodiscard]] bool TryParseInteger(std::string_view text, int32_t& value);

// The value of a field that is decimal digits only (no sign, no blanks), at
// most nine of them so that it always fits; nullopt for any other field, the
// empty one included. Style descriptions, markup and form arguments.
[[nodiscard]] std::optional<int32_t> ParseDigitsField(std::string_view field);

// Writes the decimal digits of value at out (1 to 10 bytes, not
// terminated); answers the end.
char* WriteDecimalDigits(char* out, uint32_t value);

// Eight decimal digits handled as one 64-bit word, byte i of the word (in
// memory order) digit i, the first the highest: a short number read or
// written without a loop.
//
// The value of a text of 1 to 8 decimal digits alone, the first length
// bytes of word, into value: true. False, value left alone, for any other
// length or byte.
[[nodiscard]] inline bool ReadShortDigitsWord(uint64_t word, uint32_t length, uint32_t& value)
{
    if (length - 1 >= 8)
        return false;
    // The digits' values at the word's end, leading zeros before them.
    const uint32_t pad = 8 * (8 - length);
    constexpr uint64_t kZeros = 0x3030303030303030;
    word = (word << pad) - (kZeros << pad);
    // Every byte 0..9: none wrapped below 0 (the lowest that did has its high
    // bit set), none reaches the high bit when 0x76 is added.
    if ((((word + 0x7676767676767676) | word) & 0x8080808080808080) != 0)
        return false;
    word = word * 10 + (word >> 8); // pairs of digits in every other byte
    constexpr uint64_t kPairs = 0x000000FF000000FF;
    word = (((word & kPairs) * 0x000F424000000064) + (((word >> 16) & kPairs) * 0x0000271000000001)) >> 32;
    value = static_cast<uint32_t>(word);
    return true;
}

// ReadShortDigitsWord of a text of length bytes at data. Reads the 8 bytes
// from data, whatever the length: the caller makes sure they are there.
[[nodiscard]] inline bool ReadShortDigits(const uint8_t* data, uint32_t length, uint32_t& value)
{
    uint64_t word;
    std::memcpy(&word, data, sizeof word);
    return ReadShortDigitsWord(word, length, value);
}

// The three digits of each number below 1000 ("000" to "999"), in memory
// order in the low three bytes of a little-endian word.
inline constexpr auto kDigitTriples = [] {
    struct Table {
        uint32_t Words[1000];
    } table {};
    for (uint32_t i = 0; i < 1000; ++i)
        table.Words[i] = (0x30u + i / 100) | (0x30u + i / 10 % 10) << 8 | (0x30u + i % 10) << 16;
    return table;
}();

// The decimal digits of value (below 10^6) written at out, from a table of
// three digits at a time: answers how many digits (1 to 6). Writes 8 bytes
// at out, whatever the length. Little-endian machines only.
inline uint32_t WriteSmallDigits(char* out, uint32_t value)
{
    static_assert(std::endian::native == std::endian::little);
    const auto count = [](uint32_t below1000) { return 1u + (below1000 >= 10) + (below1000 >= 100); };
    if (value < 1000) {
        const uint32_t n = count(value);
        const uint64_t word = kDigitTriples.Words[value] >> (8 * (3 - n));
        std::memcpy(out, &word, sizeof word);
        return n;
    }
    const uint32_t high = value / 1000;
    const uint32_t n = count(high);
    const uint64_t word = (kDigitTriples.Words[high] >> (8 * (3 - n)))
        | static_cast<uint64_t>(kDigitTriples.Words[value - 1000 * high]) << (8 * n);
    std::memcpy(out, &word, sizeof word);
    return n + 3;
}

// The decimal digits of value (below 10^8) written at out as one 8-byte
// word: the digits, then zero bytes up to the word's end. Answers how many
// digits (1 to 8). Writes the 8 bytes at out, whatever the length.
inline uint32_t WriteShortDigits(char* out, uint32_t value)
{
    // value / 10^4 and value % 10^4 in the word's halves, each split into
    // two hundreds in 16-bit lanes, each of those into two digits in bytes.
    const uint64_t merged = (value / 10000) | (static_cast<uint64_t>(value % 10000) << 32);
    const uint64_t high = ((merged * 10486) >> 20) & 0x0000007F0000007F; // / 100 per half
    const uint64_t hundreds = ((merged - 100 * high) << 16) + high;
    uint64_t digits = ((hundreds * 103) >> 10) & 0x000F000F000F000F; // / 10 per lane
    digits += (hundreds - 10 * digits) << 8;
    // The leading zeros are the low bytes; the last digit always stays.
    const uint32_t zeros = static_cast<uint32_t>(std::countr_zero(digits | (uint64_t {1} << 56))) / 8;
    const uint64_t text = (digits + 0x3030303030303030) >> (8 * zeros);
    std::memcpy(out, &text, sizeof text);
    return 8 - zeros;
}

// The value of exactly two characters '0'-'9' 'A'-'F' (upper case only), first
// character high; 0 when either is anything else. Reads text[0] and text[1].
[[nodiscard]] uint8_t ParseHexField(const char* text);

// The 16-bit value of exactly four characters, each '0' plus a nibble ('0' to
// '?' for 0 to 15), first character highest. A character outside that range
// contributes its low four bits only, so it never spills into its neighbours.
// Reads text[0] to text[3].
[[nodiscard]] uint16_t DecodeNibbleField(const char* text);
