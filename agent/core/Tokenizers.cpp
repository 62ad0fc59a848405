/*
 * Both tokenizers share one template. Each wrapper passes the C library's span and complement-span
 * functions for its character type.
 */
#include "core/Tokenizers.h"

#include <cstring>
#include <cwchar>

namespace {

template <typename Char, typename Span, typename ComplementSpan>
Char* NextToken(Char* text, const Char* delimiters, Char** saved, Span span,
                ComplementSpan complementSpan)
{
    if (saved == nullptr || delimiters == nullptr)
        return nullptr;
    Char* from = text ? text : *saved;
    if (from == nullptr)
        return nullptr;
    // Example: "",,ab,c"" with delimiter ',' puts token on 'a'. The complement span then stops on
    // the ',' after ""ab"", which becomes the terminator, and *saved moves to 'c'.
    Char* token = from + span(from, delimiters);
    if (*token == Char{0})
        return nullptr;
    Char* end = token + complementSpan(token, delimiters);
    // At the end of the string *saved stays on the terminator, so the next call finds no token and
    // returns null instead of reading past it.
    if (*end != Char{0}) {
        *end = Char{0};
        *saved = end + 1; // past the terminator put in place of the delimiter
    } else {
        *saved = end;
    }
    return token;
}

} // namespace

wchar_t* WcsTokR(wchar_t* text, const wchar_t* delimiters, wchar_t** saved)
{
    return NextToken(
        text, delimiters, saved,
        [](const wchar_t* at, const wchar_t* set) { return std::wcsspn(at, set); },
        [](const wchar_t* at, const wchar_t* set) { return std::wcscspn(at, set); });
}

char* StrTokR(char* text, const char* delimiters, char** saved)
{
    return NextToken(
        text, delimiters, saved, [](const char* at, const char* set) { return std::strspn(at, set); },
        [](const char* at, const char* set) { return std::strcspn(at, set); });
}
