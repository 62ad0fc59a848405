// MCV: byte sums, bytes from numbers, hexadecimal texts both ways.
#include "instructions/TVekFctMath.h"

#include "interpreter/TVekToken.h"
#include "interpreter/TVekTokenList.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"

#include <cstdio>
#include <optional>
#include <string>

namespace {

std::optional<uint8_t> HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

std::string Printed(const char* format, unsigned long value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Mode 6: leading blanks, then hexadecimal digits only; empty is 0. A value
// past 32 bits does not fit the result and fails like a bad digit.
std::optional<std::string> HexToDecimal(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const std::optional<uint8_t> digit = HexDigit(text[at]);
        if (!digit)
            return std::nullopt;
        value = value * 16 + *digit;
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return Printed("%05lu", static_cast<unsigned long>(value));
}

// Modes 10 and 11: blanks and tabs trimmed from both ends, then cut into
// pairs from the end; a single character left at the front is a byte of its
// own ("ABC" is 0x0A 0xBC). Text order, or the last pair first.
std::optional<std::string> HexToBytes(std::string_view text, bool lastPairFirst)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    std::string bytes; // last pair first
    for (size_t end = text.size(); end > 0;) {
        const size_t start = end >= 2 ? end - 2 : 0;
        uint8_t value = 0;
        for (size_t i = start; i < end; ++i) {
            const std::optional<uint8_t> digit = HexDigit(text[i]);
            if (!digit)
                return std::nullopt;
            value = static_cast<uint8_t>(value * 16 + *digit);
        }
        bytes += static_cast<char>(value);
        end = start;
    }
    if (!lastPairFirst)
        bytes.assign(bytes.rbegin(), bytes.rend());
    return bytes;
}

std::string BytesToHex(std::string_view bytes, bool lastByteFirst)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char byte = lastByteFirst ? bytes[bytes.size() - 1 - i] : bytes[i];
        text += Printed("%02lX", static_cast<uint8_t>(byte));
    }
    return text;
}

// Modes 1 to 3: a number up to limit (an empty text is 0).
std::optional<uint32_t> SmallNumber(const TVekToken& token, uint32_t limit)
{
    try {
        const uint32_t value = token.GetUInt16();
        if (value <= limit)
            return value;
    } catch (const TException&) {
    }
    return std::nullopt;
}

std::optional<std::string> Convert(uint32_t mode, const TVekToken& value)
{
    const std::string_view text = value.View();
    switch (mode) {
    case 0: {
        uint32_t sum = 0;
        for (const char c : text)
            sum += static_cast<uint8_t>(c);
        return Printed("%05lu", sum);
    }
    case 1:
        if (const std::optional<uint32_t> byte = SmallNumber(value, 0xFF))
            return std::string(1, static_cast<char>(*byte));
        return std::nullopt;
    case 2:
        if (const std::optional<uint32_t> byte = SmallNumber(value, 0xFF))
            return Printed("%02lX", *byte);
        return std::nullopt;
    case 3:
        if (const std::optional<uint32_t> word = SmallNumber(value, 0xFFFF))
            return Printed("%04lX", *word);
        return std::nullopt;
    case 4:
        if (value.IsEmpty())
            return std::nullopt;
        try {
            return Printed("%08lX", value.GetUInt32());
        } catch (const TException&) {
            return std::nullopt;
        }
    case 6: return HexToDecimal(text);
    case 10: return HexToBytes(text, false);
    case 11: return HexToBytes(text, true);
    case 15: return BytesToHex(text, false);
    case 16: return BytesToHex(text, true);
    default: return std::nullopt;
    }
}

} // namespace

void TVekFctMathConvert::CheckParams()
{
    CheckAtLeast(4);
}

int32_t TVekFctMathConvert::Execute()
{
    SetSuccess();
    const uint32_t mode = GetArgUInt16(2);
    const std::unique_ptr<TVekVariable> result = GetArgDestination(1);
    const std::optional<std::string> converted = Convert(mode, m_tokens->GetToken(3));
    if (converted) {
        result->SetBytes(*converted);
    } else {
        SetError(nullptr);
        result->SetBytes("?");
    }
    return 0;
}
