#include "interpreter/Tokenize.h"

#include "interpreter/CExpressionParser.h"
#include "interpreter/TVekInstruction.h"
#include "interpreter/TVekTokenList.h"

#include <cstring>
#include <string>

namespace {

constexpr char kCommentToken[] = "**";

} // namespace

void Tokenize(TVekTokenList& list, const TVekInstruction& statement, const TokenizeServices& services)
{
    list.Clear();
    const char* text = statement.GetText();
    uint32_t length = statement.GetLength();
    if (length == TVekInstruction::kMeasureLength)
        length = static_cast<uint32_t>(std::strlen(text));

    uint32_t position = 0;
    while (position < length && (text[position] == ' ' || text[position] == '\t'))
        ++position;

    const char first = position < length ? text[position] : 0;
    if (first == '!' || first == '<' || first == '>') {
        ++position; // whatever follows is taken as the mnemonic
    } else if (first < 'A' || first > 'Z') {
        list.AddToken().Assign(kCommentToken, 2);
        return;
    }

    for (;;) {
        if (list.GetCount() == TVekTokenList::kMaxTokens)
            return; // the rest of the statement is dropped without notice
        const char* start = text + position;
        const uint32_t remaining = length - position;
        const auto* bar = static_cast<const char*>(std::memchr(start, '|', remaining));
        const uint32_t tokenLength = bar != nullptr ? static_cast<uint32_t>(bar - start) : remaining;

        TVekToken& token = list.AddToken();
        if (tokenLength > 3 && start[0] == ':' && start[1] == '=' && start[2] == '=') {
            if (services.Parser != nullptr) {
                // May throw the TException family of a variable look-up.
                const std::string value =
                    services.Parser->EvaluateToText(std::string_view(start + 3, tokenLength - 3));
                token.Assign(value);
            } else {
                token.Assign("?", 1);
            }
        } else {
            token.Assign(start, tokenLength);
            token.Expand(services.Variables, services.Trace, list.GetScratch());
        }

        if (bar == nullptr)
            return;
        position += tokenLength + 1;
    }
}
