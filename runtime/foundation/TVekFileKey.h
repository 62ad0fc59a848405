// A search key of the data files: a field number and the text its field must
// match. In the text "?" matches any one byte and "*" the rest of the field;
// letters compare without regard to case in TVekDatabase::Find and exactly in
// the sorted file's binary search. A key must cover the field's padding (or end
// in "*") to match a padded field. A key of length 0 matches nothing.
//
// A plain value (520 bytes as the file instructions fill it), used on the
// thread that searches.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

struct TVekFileKey {
    static constexpr uint32_t kMaxText = 512;

    int32_t Field = 0;          // only the low 8 bits are used
    char Text[kMaxText] {};     // not terminated
    int32_t Length = 0;         // bytes of Text; 0 matches nothing

    TVekFileKey() = default;
    // The text is cut to kMaxText bytes.
    TVekFileKey(int32_t field, std::string_view text) { Set(field, text); }

    void Set(int32_t field, std::string_view text)
    {
        Field = field;
        Length = static_cast<int32_t>(std::min<size_t>(text.size(), kMaxText));
        std::memcpy(Text, text.data(), static_cast<size_t>(Length));
    }

    // The field the key applies to.
    [[nodiscard]] uint32_t GetField() const { return static_cast<uint32_t>(Field) & 0xFF; }
    // The key's bytes; a length out of range counts as what fits.
    [[nodiscard]] std::string_view GetText() const
    {
        const int32_t length = std::clamp<int32_t>(Length, 0, static_cast<int32_t>(kMaxText));
        return {Text, static_cast<size_t>(length)};
    }
};
