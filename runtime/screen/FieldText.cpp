#include "screen/FieldText.h"

// A trailing ";" yields a final empty field ("a;" gives "a" and ""), and a limit of 0 gives no
// fields.
std::vector<std::string_view> SplitSemicolonFields(std::string_view text, size_t limit)
{
    std::vector<std::string_view> fields;
    for (size_t start = 0; fields.size() < limit;) {
        const size_t end = text.find(';', start);
        fields.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return fields;
}
