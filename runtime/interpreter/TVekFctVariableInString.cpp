// VIS: finds the first, last or n-th occurrence of a text inside a window
// of another and reports where it starts and ends.
#include "interpreter/TVekFctVariable.h"

#include "interpreter/TVekToken.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"

#include <algorithm>

int32_t TVekFctVariableInString::Execute()
{
    SetSuccess();
    // 0 asks for the last match.
    int32_t wanted = 1;
    const char mode = GetArgLetterOr(5, 'F');
    if (mode == 'L') {
        wanted = 0;
    } else if (mode != 'F') {
        wanted = GetArgUInt(5); // BadParam(5) for what is no number
        if (wanted <= 0)
            throw TXCeptInterpreterBadParam(5);
    }
    std::unique_ptr<TVekVariable> startVariable = GetArgVariable(1, true);
    std::unique_ptr<TVekVariable> endVariable = GetArgVariable(2, true);
    const std::string_view text = Arg(3);
    const std::string_view search = Arg(4); // required: TException without it
    const uint32_t from = std::max<uint32_t>(GetArgUInt16Or(6, 1), 1);
    const uint32_t to = GetArgUInt16Or(7, 0);
    const size_t windowEnd = to == 0 ? text.size() : std::min<size_t>(to, text.size());

    int32_t count = 0;
    size_t position = 0; // 1-based start of the chosen match; 0 for none
    bool found = false;
    if (!search.empty()) {
        size_t at = from - 1;
        while (at < windowEnd) {
            const size_t match = text.find(search, at);
            if (match == std::string_view::npos || match + search.size() > windowEnd)
                break;
            ++count;
            position = match + 1;
            found = true;
            if (count == wanted)
                break;
            at = match + search.size();
        }
        if (wanted != 0 && count != wanted)
            found = false;
        if (!found) {
            count = 0;
            position = 0;
            SetError(nullptr);
        }
    }
    if (startVariable)
        startVariable->SetLong(static_cast<int32_t>(position), 6);
    if (endVariable)
        endVariable->SetLong(found ? static_cast<int32_t>(position + search.size()) : 0, 6);
    SetVarInt(98, count);
    return 0;
}
