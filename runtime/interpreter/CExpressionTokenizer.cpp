/*
 * Splits one expression's text into tokens on demand. Start copies the text, and each NextToken
 * call skips blanks and tabs, classifies the byte under the read position and records the token as
 * a start and length inside the copy. Quoted texts are decoded inside the copy, so a decoded token
 * can be shorter than its source but still lies within it. Operators are tried first, then a
 * variable name after "&" or a function name, and the plain-literal fallback takes at least one
 * byte. Reset makes it idle, where NextToken answers false.
 */
#include "interpreter/CExpressionTokenizer.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }
bool IsUpperHexDigit(char c) { return IsAsciiDigit(c) || (c >= 'A' && c <= 'F'); }

// Only called on bytes IsUpperHexDigit accepted, so a letter is 'A'..'F'; 'C' gives 12.
int HexValue(char c) { return IsAsciiDigit(c) ? c - '0' : c - 'A' + 10; }

// The bytes that end a plain literal.
bool EndsPlainLiteral(char c)
{
    // Tabs, quotes and "&" do not end a plain literal, so "ab&A0" reads as one literal.
    switch (c) {
    case ' ': case '(': case ')': case '*': case '+': case ',':
    case '-': case '#': case '%': case '/': case '^':
        return true;
    default:
        return false;
    }
}

ExprTokenKind OperatorKind(char c)
{
    switch (c) {
    case '(': return ExprTokenKind::OpenParen;
    case ')': return ExprTokenKind::CloseParen;
    case ',': return ExprTokenKind::Comma;
    case '+': return ExprTokenKind::Plus;
    case '-': return ExprTokenKind::Minus;
    case '*': return ExprTokenKind::Times;
    case '/': return ExprTokenKind::Slash;
    case '%': return ExprTokenKind::Percent;
    case '^': return ExprTokenKind::Caret;
    case '#': return ExprTokenKind::Hash;
    default: return ExprTokenKind::None;
    }
}

} // namespace

// Kind None rather than End lets the first NextToken read.
void CExpressionTokenizer::Start(std::string_view text)
{
    m_text.assign(text.data(), text.size());
    m_position = 0;
    m_end = static_cast<uint32_t>(text.size());
    m_tokenStart = 0;
    m_tokenLength = 0;
    m_kind = ExprTokenKind::None;
    m_active = true;
}

void CExpressionTokenizer::Reset()
{
    m_text.clear();
    m_position = m_end = m_tokenStart = m_tokenLength = 0;
    // End together with inactive keeps NextToken answering false until the next Start.
    m_kind = ExprTokenKind::End;
    m_active = false;
}

bool CExpressionTokenizer::NextToken()
{
    // Once End is reached, later calls answer false without scanning again.
    if (!m_active || m_kind == ExprTokenKind::End)
        return false;
    while (m_position < m_end && (m_text[m_position] == ' ' || m_text[m_position] == '\t'))
        ++m_position;
    m_tokenStart = m_position;
    if (m_position >= m_end) {
        m_tokenLength = 0;
        m_kind = ExprTokenKind::End;
        return false;
    }
    m_tokenLength = 1;
    const char c = m_text[m_position];
    m_quoted = c == '"' || c == '\'';
    if (m_quoted) {
        ReadQuotedText(c);
        m_kind = ExprTokenKind::Literal;
        return true;
    }
    // An operator is one byte: "+" at 4 gives start 4, length 1 and position 5.
    if (const ExprTokenKind kind = OperatorKind(c); kind != ExprTokenKind::None) {
        m_kind = kind;
        ++m_position;
        return true;
    }
    // A "&" with no valid name after it falls through to a plain literal that begins with the "&".
    if (c == '&') {
        if (MatchVariableName()) {
            m_kind = ExprTokenKind::Variable;
            return true;
        }
    } else if (MatchFunctionName()) {
        m_kind = ExprTokenKind::FunctionName;
        return true;
    }
    ReadPlainLiteral();
    m_kind = ExprTokenKind::Literal;
    return true;
}

void CExpressionTokenizer::ReadQuotedText(char quote)
{
    const uint32_t start = m_position + 1;
    uint32_t close = start;
    while (close < m_end && m_text[close] != quote)
        ++close;
    // An unclosed quote takes the rest of the text as its token.
    m_position = close < m_end ? close + 1 : m_end;

    // Decode "\XX" (capital hexadecimal digits, both inside the token) in
    // place; the token shrinks by 2 for each.
    uint32_t out = start;
    uint32_t in = start;
    while (in < close) {
        // Both digits must lie before the closing quote, so in "\4" the backslash and the 4 are
        // kept as they are; lowercase digits are kept too.
        if (m_text[in] == '\\' && in + 2 < close && IsUpperHexDigit(m_text[in + 1])
            && IsUpperHexDigit(m_text[in + 2])) {
            // Each escape reads 3 bytes and writes 1, so out never passes in; "\41" becomes "A"
            // and the token length is 1.
            m_text[out++] = static_cast<char>(HexValue(m_text[in + 1]) * 16 + HexValue(m_text[in + 2]));
            in += 3;
        } else {
            m_text[out++] = m_text[in++];
        }
    }
    m_tokenStart = start;
    m_tokenLength = out - start;
}

void CExpressionTokenizer::ReadPlainLiteral()
{
    uint32_t end = m_position;
    while (end < m_end && !EndsPlainLiteral(m_text[end]))
        ++end;
    // The byte at the token start is never an operator or a blank, so a plain
    // literal always holds at least that byte.
    if (end == m_position)
        ++end;
    // The position stops on the ending byte, which the next call reads as a blank or an operator.
    m_tokenStart = m_position;
    m_tokenLength = end - m_position;
    m_position = end;
}

bool CExpressionTokenizer::MatchFunctionName()
{
    // A name is letters and digits up to the first "(" after it, blanks before
    // the "(" aside. Any other byte before that "(" means no name, so the scan
    // stops there instead of searching the rest of the text.
    if (!IsAsciiLetter(m_text[m_position]))
        return false;
    // Example: for "max (1,2)" the name ends at 3, the blank is skipped and "(" is found at 4,
    // giving token "max" and position 5.
    uint32_t nameEnd = m_position;
    while (nameEnd < m_end && (IsAsciiLetter(m_text[nameEnd]) || IsAsciiDigit(m_text[nameEnd])))
        ++nameEnd;
    uint32_t paren = nameEnd;
    while (paren < m_end && m_text[paren] == ' ')
        ++paren;
    if (paren >= m_end || m_text[paren] != '(')
        return false;
    m_tokenStart = m_position;
    m_tokenLength = nameEnd - m_position;
    // The position moves past the "(", so no OpenParen token is read for a call.
    m_position = paren + 1;
    return true;
}

bool CExpressionTokenizer::MatchVariableName()
{
    const uint32_t name = m_position + 1;
    // The "&" lies before m_end, so this count cannot wrap.
    const uint32_t following = m_end - name;
    // The five-byte form is tried first, and the first match wins: "&A12" gives the name "A1" and
    // leaves "2" for the next token.
    if (following >= 5 && IsCapital(m_text[name]) && IsCapital(m_text[name + 1])
        && IsAsciiDigit(m_text[name + 2]) && IsAsciiDigit(m_text[name + 3])
        && IsAsciiDigit(m_text[name + 4])) {
        m_tokenStart = name;
        m_tokenLength = 5;
    } else if (following >= 2 && (IsAsciiLetter(m_text[name]) || IsAsciiDigit(m_text[name]))
        && IsAsciiDigit(m_text[name + 1])) {
        m_tokenStart = name;
        m_tokenLength = 2;
    } else {
        return false;
    }
    m_position = m_tokenStart + m_tokenLength;
    return true;
}
