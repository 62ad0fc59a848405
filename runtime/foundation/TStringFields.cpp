/*
 * Builds a row of fields, either by splitting text at m_separator or from a vector given as is.
 * GetField and Join read the inherited list. Join measures the whole row before building it, so an
 * oversize row leaves out untouched.
 */
#include "foundation/TStringFields.h"

TStringFields::TStringFields(std::wstring_view text)
{
    size_t start = 0;
    for (;;) {
        // m_separator is set by its member initializer before this body runs. Empty text gives one
        // empty field.
        size_t end = text.find(m_separator, start);
        if (end == std::wstring_view::npos) {
            Add(std::wstring(text.substr(start)), false);
            return;
        }
        Add(std::wstring(text.substr(start, end - start)), false);
        start = end + 1;
    }
}

TStringFields::TStringFields(std::vector<std::wstring> fields)
{
    for (std::wstring& field : fields)
        Add(std::move(field), false);
}

const std::wstring& TStringFields::GetField(uint32_t index) const
{
    static const std::wstring kNone;
    Node* node = GetAt(index);
    return node != nullptr ? node->Item : kNone;
}

bool TStringFields::Join(std::wstring& out) const
{
    size_t length = 0;
    for (Node* node = GetHead(); node != nullptr; node = node->Next)
        length += node->Item.size() + (node != GetHead() ? 1 : 0);
    if (length > kMaxJoinedLength)
        return false;
    std::wstring joined;
    joined.reserve(length);
    for (Node* node = GetHead(); node != nullptr; node = node->Next) {
        if (node != GetHead())
            joined += m_separator;
        joined += node->Item;
    }
    out = std::move(joined);
    return true;
}
