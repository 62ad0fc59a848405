// TStringFields: one record of text fields, such as one row of a listing.
//
// A list of owned wide field texts in order, plus the separator that joins
// them (";"). A row is built from a ";"-separated text, or from its fields
// directly when a field may itself hold a ";" (a file name can).
//
// Used by one thread at a time; owned by its table (TStringsFields) or by its
// creator. Not a parser of quoted or escaped fields: the separator has no
// escape.
#pragma once

#include "foundation/TList.h"

#include <string>
#include <string_view>
#include <vector>

class TStringFields : public VekList::TList<std::wstring> {
public:
    // Longest joined text (characters, without the terminating zero) that fits
    // the 512-character join buffer of the listing writer.
    static constexpr size_t kMaxJoinedLength = 510;

    // Splits text at every ";"; the text after the last ";" is the last field
    // (possibly empty), so "a;;b;" gives "a", "", "b", "".
    explicit TStringFields(std::wstring_view text);
    // Takes the fields as they are.
    explicit TStringFields(std::vector<std::wstring> fields);

    [[nodiscard]] wchar_t GetSeparator() const { return m_separator; }
    // The field at index, empty past the last one.
    [[nodiscard]] const std::wstring& GetField(uint32_t index) const;

    // The fields joined by the separator. False (out untouched) when the joined
    // text would be longer than kMaxJoinedLength.
    [[nodiscard]] bool Join(std::wstring& out) const;

private:
    wchar_t m_separator = L';';
};
