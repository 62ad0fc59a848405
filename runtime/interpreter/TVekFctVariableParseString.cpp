// VPS: takes the text between a start and an end delimiter (or of a fixed
// length after the start delimiter), the first, last or n-th such text of a
// window, with its position, end, occurrence count and length in the system
// variables 96, 95, 94 and 93.
#include "interpreter/TVekFctVariable.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"

#include <algorithm>

int32_t TVekFctVariableParseString::Execute()
{
    SetError(nullptr);
    std::unique_ptr<TVekVariable> destination = Destination(1);
    const std::string_view text = Arg(3);
    const std::string_view startDelimiter = Arg(4);
    const std::string_view endDelimiter = Arg(5);
    const uint32_t fixedLength = endDelimiter.empty() ? GetArgUInt16Or(6, 0) : 0;
    if (endDelimiter.empty() && fixedLength == 0)
        throw TXCeptInterpreterBadParam(5);
    const uint32_t from = GetArgUInt16Or(8, 1);
    const uint32_t to = GetArgUInt16Or(9, 0);
    if (to != 0 && static_cast<int64_t>(to) < static_cast<int64_t>(from) - 1)
        throw TXCeptInterpreterBadParam(9);
    // A from of 0 lies beyond every text.
    if (from == 0 || from - 1 > text.size() || (to == from - 1 && from != 1))
        return 0;

    int32_t wanted = 1; // 0: the last one
    const char mode = GetArgLetterOr(7, 'F');
    if (mode == 'L') {
        wanted = 0;
    } else if (mode != 'F') {
        wanted = GetArgUIntOr(7, 0);
        if (wanted <= 0)
            throw TXCeptInterpreterBadParam(7);
    }

    const size_t windowEnd = to == 0 ? text.size() : std::min<size_t>(to, text.size());
    const std::string_view window = text.substr(0, windowEnd);
    int32_t count = 0;
    size_t foundStart = 0;
    size_t foundLength = 0;
    size_t after = 0; // 0-based index just after the end delimiter
    for (size_t at = from - 1; at <= window.size();) {
        const size_t start = window.find(startDelimiter, at);
        if (start == std::string_view::npos)
            break;
        const size_t begin = start + startDelimiter.size();
        size_t length;
        size_t next;
        if (endDelimiter.empty()) {
            if (window.size() - std::min(begin, window.size()) < fixedLength)
                break;
            length = fixedLength;
            next = begin + fixedLength;
        } else {
            const size_t end = window.find(endDelimiter, begin);
            if (end == std::string_view::npos)
                break;
            length = end - begin;
            next = end + endDelimiter.size();
        }
        ++count;
        foundStart = begin;
        foundLength = length;
        after = next;
        if (count == wanted)
            break;
        at = next;
    }
    if (wanted != 0 && count != wanted)
        return 0;

    SetSuccess();
    destination->SetBytes(count == 0 ? std::string_view() : text.substr(foundStart, foundLength));
    const int32_t position = count == 0 ? 0 : static_cast<int32_t>(foundStart + 1);
    const int32_t end = count == 0 ? 0 : static_cast<int32_t>(after + 1);
    if (std::unique_ptr<TVekVariable> endVariable = GetArgVariable(2, true))
        endVariable->SetLong(end, 6);
    SetVarInt(96, position);
    SetVarInt(95, end);
    SetVarInt(94, count);
    SetVarInt(93, static_cast<int32_t>(count == 0 ? 0 : foundLength));
    return 0;
}
