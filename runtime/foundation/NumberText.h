// Numbers read out of single-byte text: statement arguments, record fields and
// the fields of link-protocol frames.
#pragma once

#include <cstdint>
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

// The value of exactly two characters '0'-'9' 'A'-'F' (upper case only), first
// character high; 0 when either is anything else. Reads text[0] and text[1].
[[nodiscard]] uint8_t ParseHexField(const char* text);

// The 16-bit value of exactly four characters, each '0' plus a nibble ('0' to
// '?' for 0 to 15), first character highest. A character outside that range
// contributes its low four bits only, so it never spills into its neighbours.
// Reads text[0] to text[3].
[[nodiscard]] uint16_t DecodeNibbleField(const char* text);
