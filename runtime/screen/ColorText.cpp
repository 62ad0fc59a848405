/*
 * Parses a colour written as red:green:blue into a 0x00BBGGRR word, for narrow and wide text,
 * through one template.
 */
#include "screen/ColorText.h"

#include "foundation/TException.h"

#include <string_view>

namespace {

// Decimal digits only, at most 255; false otherwise (empty included).
template <typename Char>
bool ReadColourField(std::basic_string_view<Char> field, uint32_t& value)
{
    // More than 10 digits are refused before the loop, so the uint64_t accumulator cannot
    // overflow.
    if (field.empty() || field.size() > 10)
        return false;
    uint64_t number = 0;
    for (Char c : field) {
        if (c < Char('0') || c > Char('9'))
            return false;
        number = number * 10 + static_cast<uint64_t>(c - Char('0'));
    }
    if (number > 255)
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

template <typename Char>
uint32_t ParseColor(std::basic_string_view<Char> text)
{
    uint32_t rgb[3] = {};
    size_t start = 0;
    for (int field = 0; field < 3; ++field) {
        if (start > text.size())
            throw TException(); // fewer than three fields
        const size_t end = text.find(Char(':'), start);
        const auto piece = text.substr(start, end == std::basic_string_view<Char>::npos ? std::basic_string_view<Char>::npos : end - start);
        if (!ReadColourField(piece, rgb[field]))
            throw TException();
        // Past the last ':', start is set beyond the end, so a further field throws: "10:20" fails
        // on its third field, and "1:2:" fails on its empty third field.
        start = end == std::basic_string_view<Char>::npos ? text.size() + 1 : end + 1;
    }
    // For example, "0:128:255" gives 0 + 32768 + 16711680 = 0xFF8000.
    return rgb[0] + rgb[1] * 256 + rgb[2] * 65536;
}

} // namespace

uint32_t ParseColorSpec(std::string_view text)
{
    return ParseColor(text);
}

uint32_t ParseColorSpec(std::wstring_view text)
{
    return ParseColor(text);
}
