/*
 * Reads and writes decimal and hexadecimal numbers in single-byte text. The signed parsers share
 * ParseSigned, which gives a sign and a magnitude, checking the magnitude against the type's limit
 * as each digit is added. The public functions differ only in that limit, in their length checks
 * and in whether a failure throws TException or answers false. The fixed-width hexadecimal and
 * nibble readers never throw.
 */
#include "foundation/NumberText.h"

#include "foundation/TException.h"

namespace {

// Parses the grammar into a magnitude of at most limitPositive (or one more
// when negative). False on any bad text or a value beyond the range.
bool ParseSigned(
    const char* text, uint32_t length, uint64_t limitPositive, bool& negative, uint64_t& magnitude)
{
    uint32_t i = 0;
    // Only the space character counts as a blank; a tab is refused.
    auto skipBlanks = [&] {
        while (i < length && text[i] == ' ') {
            ++i;
        }
    };
    negative = false;
    magnitude = 0;
    skipBlanks();
    if (i < length && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    skipBlanks();
    // A negative value may go one past the positive limit: for 32 bits that is 2147483648, which
    // becomes -2147483648.
    const uint64_t limit = negative ? limitPositive + 1 : limitPositive;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        const auto digit = uint64_t(text[i] - '0');
        // Keeps magnitude * 10 + digit within the limit without overflowing. With limit 2147483647
        // and magnitude 214748364, digit 8 gives (2147483647 - 8) / 10 = 214748363, below the
        // magnitude, so it is refused; digit 7 gives 214748364, which is accepted and makes
        // 2147483647.
        if (magnitude > (limit - digit) / 10) {
            return false; // beyond the range: refused, never wrapped
        }
        magnitude = magnitude * 10 + digit;
        ++i;
    }
    skipBlanks();
    // Fails on any byte left over: in "1 2" the digits stop at the blank, and the '2' after it
    // remains. A text without digits keeps magnitude 0 and succeeds.
    return i == length;
}

// Upper-case letters only; 'a' to 'f' answer -1.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The number of decimal digits of value (1 to 10).
uint32_t DigitCount(uint32_t value)
{
    // Tests the thresholds as a tree, so a count takes at most four comparisons.
    if (value < 100000)
        return value < 100 ? (value < 10 ? 1 : 2) : value < 1000 ? 3 : value < 10000 ? 4 : 5;
    if (value < 10000000)
        return value < 1000000 ? 6 : 7;
    return value < 100000000 ? 8 : value < 1000000000 ? 9 : 10;
}

} // namespace

int32_t ParseInteger(const char* text, uint32_t length)
{
    int32_t value = 0;
    if (!TryParseInteger(std::string_view(text, length), value)) {
        throw TException();
    }
    return value;
}

bool TryParseInteger(std::string_view text, int32_t& value)
{
    bool negative = false;
    uint64_t magnitude = 0;
    // Lengths above UINT32_MAX are refused before the narrowing cast.
    if (text.size() > UINT32_MAX
        || !ParseSigned(text.data(), static_cast<uint32_t>(text.size()), INT32_MAX, negative, magnitude)) {
        return false;
    }
    // For -2147483648 the magnitude 2147483648 is negated in 64 bits, where it fits, and the
    // result then fits int32_t.
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
    return true;
}

int64_t ParseInteger64(const char* text, uint32_t length)
{
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ParseSigned(text, length, INT64_MAX, negative, magnitude)) {
        throw TException();
    }
    // -magnitude in unsigned arithmetic, so INT64_MIN needs no signed overflow.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

bool IsInteger(const char* text, uint32_t length)
{
    bool negative = false;
    uint64_t magnitude = 0;
    return ParseSigned(text, length, INT32_MAX, negative, magnitude);
}

int32_t ParseInteger(std::string_view text)
{
    if (text.size() > UINT32_MAX) {
        throw TException();
    }
    return ParseInteger(text.data(), static_cast<uint32_t>(text.size()));
}

int64_t ParseInteger64(std::string_view text)
{
    if (text.size() > UINT32_MAX) {
        throw TException();
    }
    return ParseInteger64(text.data(), static_cast<uint32_t>(text.size()));
}

bool IsInteger(std::string_view text)
{
    return text.size() <= UINT32_MAX && IsInteger(text.data(), static_cast<uint32_t>(text.size()));
}

std::optional<int32_t> ParseDigitsField(std::string_view field)
{
    if (field.empty() || field.size() > 9)
        return std::nullopt;
    int32_t value = 0;
    // At most nine digits give at most 999999999, so value * 10 + digit never passes INT32_MAX.
    for (char c : field) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

char* WriteDecimalDigits(char* out, uint32_t value)
{
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    // Counted first, then written two digits a step from the right end.
    char* const end = out + DigitCount(value);
    // For 12345: the count is 5, so end is out + 5. The loop writes "45" at out + 3 and "23" at
    // out + 1, which leaves 1, written at out[0].
    char* next = end;
    while (value >= 100) {
        const uint32_t pair = value % 100;
        value /= 100;
        next -= 2;
        next[0] = kPairs[2 * pair];
        next[1] = kPairs[2 * pair + 1];
    }
    if (value >= 10) {
        // A value of 10 to 99 left over fills the first two bytes, because the count already made
        // room for them.
        next[-2] = kPairs[2 * value];
        next[-1] = kPairs[2 * value + 1];
    } else {
        next[-1] = static_cast<char>('0' + value);
    }
    return end;
}

uint8_t ParseHexField(const char* text)
{
    const int high = DigitValue(text[0]);
    const int low = DigitValue(text[1]);
    // Both characters are read before the test, so text[1] is read even when text[0] is bad.
    if (high < 0 || low < 0) {
        return 0;
    }
    return static_cast<uint8_t>(high * 16 + low);
}

uint16_t DecodeNibbleField(const char* text)
{
    uint16_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // The mask keeps each character in its own nibble: ':' gives 10, '?' gives 15, and ' '
        // gives (0x20 - 0x30) & 0x0F = 0.
        value = static_cast<uint16_t>((value << 4) | ((static_cast<unsigned char>(text[i]) - '0') & 0x0F));
    }
    return value;
}
