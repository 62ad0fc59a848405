// The tokenizer of one expression: an owned copy of the text and the token
// under the read position. Escapes inside quoted texts ("\41" is "A") are
// decoded in the copy, so a token is always a slice of it.
//
// Tokens: one-character operators ( ) , + - * / % ^ #; a quoted text ('...'
// or "...", to the same quote or the end); "&" and a variable name (two
// capitals and three digits, else a letter or digit and a digit); a name of
// ASCII letters and digits followed, after blanks, by "(" (a function call,
// the "(" included); otherwise a plain literal up to a blank or an operator.
//
// Owned by CExpressionParser, used by the one thread that parses. Idle (no
// text, kind End) between parses.
#pragma once

#include "interpreter/ExprTokenKind.h"

#include <cstdint>
#include <string>
#include <string_view>

class CExpressionTokenizer {
public:
    // Copies text and reads nothing yet (kind None).
    void Start(std::string_view text);
    // Frees the copy: idle.
    void Reset();

    // Reads the next token; false at the end (and when idle or already at it).
    bool NextToken();

    [[nodiscard]] ExprTokenKind GetKind() const { return m_kind; }
    // The current token's bytes: a literal's text without quotes, a variable's
    // name without "&", a function's name without blanks and "(".
    [[nodiscard]] std::string_view GetToken() const { return {m_text.data() + m_tokenStart, m_tokenLength}; }
    // Where the current token's bytes start in the text, and whether it is a
    // quoted literal.
    [[nodiscard]] uint32_t GetTokenStart() const { return m_tokenStart; }
    [[nodiscard]] bool IsQuoted() const { return m_quoted; }

private:
    void ReadQuotedText(char quote);
    void ReadPlainLiteral();
    [[nodiscard]] bool MatchFunctionName();
    [[nodiscard]] bool MatchVariableName();

    std::string m_text;          // the copy, NUL-terminated by std::string
    uint32_t m_position = 0;     // next byte to read
    uint32_t m_end = 0;          // one past the last byte
    uint32_t m_tokenStart = 0;
    uint32_t m_tokenLength = 0;
    ExprTokenKind m_kind = ExprTokenKind::End;
    bool m_active = false;       // a text is being read
    bool m_quoted = false;       // the current token is a quoted literal
};
