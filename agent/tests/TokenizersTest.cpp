/*
 * Checks the reentrant tokenizers StrTokR and WcsTokR. Each call returns the next non-empty field:
 * the first call takes the text, and later calls take nullptr and continue from the saved
 * position. Because each text keeps its own saved pointer, several texts can be split at once.
 */
#include "core/Tokenizers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Splits the helper's own copy of the text, calling the tokenizer until it returns null; each
// token is copied out before that copy goes.
template <typename Char, typename Tok>
std::vector<std::basic_string<Char>> Tokens(std::basic_string<Char> text, const Char* delimiters,
                                            Tok tok)
{
    std::vector<std::basic_string<Char>> tokens;
    Char* saved = nullptr;
    for (Char* token = tok(text.data(), delimiters, &saved); token;
         token = tok(nullptr, delimiters, &saved))
        tokens.emplace_back(token);
    return tokens;
}

// A run of delimiters counts as one, leading and trailing delimiters are dropped, and an empty
// delimiter set gives the whole text as one token.
TEST(Tokenizers, FieldsWithoutEmptyOnes)
{
    const struct {
        std::string Text;
        const char* Delimiters;
        std::vector<std::string> Tokens;
    } cases[] = {
        {"a|b|c", "|", {"a", "b", "c"}},
        {"a||b", "|", {"a", "b"}},
        {"||a|b||", "|", {"a", "b"}},
        {"", "|", {}},
        {"|||", "|", {}},
        {"AT+CSQ\r\nOK\r\n", "\r\n", {"AT+CSQ", "OK"}},
        {"one two;three", " ;", {"one", "two", "three"}},
        {"whole", "", {"whole"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Tokens<char>(c.Text, c.Delimiters, StrTokR), c.Tokens);
        // Widening one char at a time holds for these ASCII cases.
        std::wstring wide(c.Text.begin(), c.Text.end());
        std::wstring delimiters(c.Delimiters, c.Delimiters + std::char_traits<char>::length(c.Delimiters));
        std::vector<std::wstring> expected;
        for (const auto& token : c.Tokens)
            expected.emplace_back(token.begin(), token.end());
        EXPECT_EQ(Tokens<wchar_t>(wide, delimiters.c_str(), WcsTokR), expected);
    }
}

TEST(Tokenizers, TheEndLeavesTheSavedPositionAndTwoTextsInterleave)
{
    wchar_t first[] = L"a|b";
    wchar_t second[] = L"x|y";
    wchar_t* savedFirst = nullptr;
    wchar_t* savedSecond = nullptr;
    EXPECT_STREQ(WcsTokR(first, L"|", &savedFirst), L"a");
    EXPECT_STREQ(WcsTokR(second, L"|", &savedSecond), L"x");
    EXPECT_STREQ(WcsTokR(nullptr, L"|", &savedFirst), L"b");
    EXPECT_STREQ(WcsTokR(nullptr, L"|", &savedSecond), L"y");
    // Once the end is reached, the saved position stays put and each further call answers null.
    wchar_t* const atEnd = savedFirst;
    EXPECT_EQ(WcsTokR(nullptr, L"|", &savedFirst), nullptr);
    EXPECT_EQ(savedFirst, atEnd);
    EXPECT_EQ(WcsTokR(nullptr, L"|", &savedFirst), nullptr);

    char* saved = nullptr;
    EXPECT_EQ(StrTokR(nullptr, "|", &saved), nullptr); // nothing to continue from
}

} // namespace
