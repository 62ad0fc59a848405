/*
 * Builds the message of a script error: the first part, then "in pgm" with the program name, the
 * line number, and each token of the statement in angle brackets, joined by "|", converted from
 * the given code page to wide text.
 */
#include "interpreter/ScriptErrorText.h"

#include "interpreter/TVekTokenList.h"

#include "platform/Text.h"

std::wstring FormatScriptErrorText(std::wstring_view firstPart, std::wstring_view programName, uint32_t line,
    const TVekTokenList& tokens, unsigned codePage)
{
    std::wstring text;
    text.append(firstPart).append(L"\rin pgm ").append(programName);
    text.append(L", line ").append(std::to_wstring(line)).append(L"\r");
    const uint32_t count = tokens.GetCount();
    // The length is checked before each token, so the last token added can pass
    // kMaxScriptErrorText; the cut below then trims it and adds " ...".
    for (uint32_t i = 0; i < count && text.size() <= kMaxScriptErrorText; ++i) {
        const TVekToken& token = tokens.GetToken(i);
        if (!token.IsEmpty()) {
            text += L'<';
            text += Platform::AnsiToWide(token.View(), codePage);
            text += L'>';
        }
        if (i + 1 != count)
            text += L'|';
    }
    if (text.size() > kMaxScriptErrorText) {
        text.resize(kMaxScriptErrorText);
        text += L" ...";
    }
    return text;
}
