// VRP: replaces every, the first, the last or the n-th occurrence of a text
// inside a window of another.
#include "interpreter/TVekFctVariable.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"

#include <algorithm>
#include <string>
#include <vector>

// Copies argument 2 into the destination with the chosen occurrences of argument 3 replaced by
// argument 4 (empty when missing), and leaves the number replaced in variable 98. Matches are
// first collected left to right without overlap, each ending inside the window; then the chosen
// ones are spliced in one pass. An empty text or search, or a numeric mode of 0 or below or one
// that does not parse, answers the text unchanged without touching 98.
int32_t TVekFctVariableReplace::Execute()
{
    std::unique_ptr<TVekVariable> destination = Destination(1);
    const std::string_view text = Arg(2);
    const std::string_view search = Arg(3);
    const std::string_view replacement = ArgOrEmpty(4);
    // -1 every match, 0 the last (or, for a number 0, none), n the n-th.
    int32_t wanted = -1;
    bool last = false;
    switch (GetArgLetterOr(5, 'A')) {
    case 'A': break;
    case 'F': wanted = 1; break;
    case 'L': last = true; break;
    default: wanted = std::max(GetArgUIntOr(5, 0), 0); break;
    }
    if (search.empty() || text.empty() || (!last && wanted == 0)) {
        destination->SetBytes(text);
        return 0;
    }
    const uint32_t from = GetArgUInt16Or(6, 1);
    const uint32_t to = GetArgUInt16Or(7, 0);
    if (from == 0 || from - 1 >= text.size() || (to != 0 && from >= to)) {
        destination->SetBytes(text);
        SetVarInt(98, 0);
        return 0;
    }
    const size_t windowEnd = to == 0 ? text.size() : std::min<size_t>(to, text.size());

    std::vector<size_t> matches;
    for (size_t at = from - 1;;) {
        const size_t match = text.find(search, at);
        if (match == std::string_view::npos || match + search.size() > windowEnd)
            break;
        matches.push_back(match);
        at = match + search.size();
    }
    std::string result;
    result.reserve(text.size());
    size_t copied = 0;
    int32_t replaced = 0;
    for (size_t k = 0; k < matches.size(); ++k) {
        // Example: text "a-b-c", search "-", replacement "+", mode L: the matches are 1 and 3,
        // only k 1 is chosen, and the result is "a-b+c". A number past the match count chooses
        // none, so 98 becomes 0.
        const bool chosen = last ? k + 1 == matches.size() : wanted < 0 || static_cast<size_t>(wanted) == k + 1;
        if (!chosen)
            continue;
        result.append(text.substr(copied, matches[k] - copied)).append(replacement);
        copied = matches[k] + search.size();
        ++replaced;
    }
    result.append(text.substr(copied));
    destination->SetBytes(result);
    SetVarInt(98, replaced);
    return 0;
}
