/*
 * Tests the statement tokenizer and the token type it fills. A fixture owns a variable table, an
 * expression parser bound to that table, and one token list that every Split call reuses. Split
 * wraps a statement in an instruction, tokenizes it into the list and copies out the token texts,
 * so each case compares plain strings. Later tests check the token's number conversions, its
 * buffer sizing, the list's bounds check, and digit texts read against the C library's strtof and
 * strtod.
 */
#include "interpreter/CExpressionParser.h"
#include "interpreter/ExpressionValues.h"
#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekTokenList.h"
#include "interpreter/Tokenize.h"

#include "foundation/CVekProcedureContext.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class TokenizeTest : public ::testing::Test {
protected:
    // m_variables is declared before m_parser, so the table already exists when the parser takes
    // its address. The function table is built here, before any Split reads an expression field.
    TokenizeTest() : m_parser(&m_variables) { m_parser.BuildFunctionTable(); }

    std::vector<std::string> Split(std::string_view statement)
    {
        TVekDynInstruction instruction(statement);
        Tokenize(m_list, instruction, TokenizeServices{&m_variables, &m_parser, nullptr});
        std::vector<std::string> tokens;
        // Every call reuses the same list and each case expects an exact token list, so Split
        // relies on Tokenize replacing what the previous statement left behind.
        for (uint32_t i = 0; i < m_list.GetCount(); ++i)
            tokens.push_back(m_list.GetToken(i).GetText());
        return tokens;
    }

    void SetVariable(uint32_t number, std::string_view value) { m_variables.GetVariable(number)->SetBytes(value); }

    TVekVariableTable m_variables;
    CExpressionParser m_parser;
    TVekTokenList m_list;
};

using Tokens = std::vector<std::string>;

TEST_F(TokenizeTest, SplitsStatementsAsTheGrammarSays)
{
    struct Case {
        const char* statement;
        Tokens expected;
    };
    // As the cases show, blank text, remarks and names that begin with a digit all give the single
    // token "**". A leading "!" lets "1ABC" through, and "<" or ">" is dropped from the name. Only
    // "\" followed by two upper-case hex digits is decoded, so "\4a" and "x\4" stay as written. A
    // decoded "|" does not split the field. ":==" with nothing after it stays literal, and an
    // expression that fails gives "?".
    const Case cases[] = {
        {"", {"**"}},
        {" \t \t", {"**"}},
        {"* remark", {"**"}},
        {"rem", {"**"}},
        {"1ABC", {"**"}},
        {"ABC", {"ABC"}},
        {"ABC|", {"ABC", ""}},
        {"ABC||X", {"ABC", "", "X"}},
        {" \tABC|a b ", {"ABC", "a b "}},
        {"!ABC|1", {"ABC", "1"}},
        {"<ABC|1", {"ABC", "1"}},
        {">ABC|1", {"ABC", "1"}},
        {"!1ABC", {"1ABC"}},
        {"!", {""}},
        {"VMV|:==", {"VMV", ":=="}},
        {"VMV|:==1+2*3", {"VMV", "7"}},
        {"VMV|:==(1", {"VMV", "?"}},
        {"VMV|:==1/0", {"VMV", "?"}},
        {"VMV|:==(1|+2)", {"VMV", "?", "+2)"}}, // no quoting: "|" splits expressions too
        {"VMV|\\41", {"VMV", "A"}},
        {"VMV|\\4a", {"VMV", "\\4a"}},
        {"VMV|x\\4", {"VMV", "x\\4"}},
        {"VMV|\\7C\\5C", {"VMV", "|\\"}},
        {"VMV|&A", {"VMV", "&A"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.statement), c.expected) << c.statement;
}

TEST_F(TokenizeTest, KeepsTheFirstHundredFieldsOnly)
{
    std::string statement = "ABC";
    // Builds the name plus 149 fields, 150 in all. Token 99 is the field "99", so 100 tokens are
    // kept, the name included.
    for (int i = 1; i < 150; ++i)
        statement += "|" + std::to_string(i);
    const Tokens tokens = Split(statement);
    ASSERT_EQ(tokens.size(), 100u);
    EXPECT_EQ(tokens[99], "99");
}

TEST_F(TokenizeTest, ReplacesVariableReferencesWithoutSplittingTheirBytes)
{
    SetVariable(101, "x|y"); // A1
    SetVariable(102, "&A1\\41"); // A2: inserted bytes are not scanned again
    EXPECT_EQ(Split("VMV|&A1"), (Tokens{"VMV", "x|y"}));
    // A2's bytes "&A1\41" come back literally: they are neither expanded nor decoded.
    EXPECT_EQ(Split("VMV|<&A1>&A2"), (Tokens{"VMV", "<x|y>&A1\\41"}));
    EXPECT_EQ(Split("VMV|&q1"), (Tokens{"VMV", "&q1"})); // no procedure: stays as written
    EXPECT_EQ(Split("VMV|&%1"), (Tokens{"VMV", "&%1"}));
}

TEST_F(TokenizeTest, ReachesLocalVariablesOfTheCurrentProcedure)
{
    CVekProcedureContext context(0);
    // The context is a local, so the table's pointer to it is cleared before the test returns.
    // EXPECT_EQ does not abort, so the reset always runs.
    m_variables.SetCurrentContext(&context);
    m_variables.GetVariableByName("q1")->SetBytes("local");
    // The "." after "q1" ends the name and is kept as text.
    EXPECT_EQ(Split("VMV|&q1."), (Tokens{"VMV", "local."}));
    m_variables.SetCurrentContext(nullptr);
}

TEST_F(TokenizeTest, ExpressionTokensReadVariablesAndAreNotExpanded)
{
    SetVariable(101, "4");
    // Inside the expression &A1 reads as 4, so 4*2 gives "8". The next field is still decoded to
    // "A".
    EXPECT_EQ(Split("VMV|:==&A1*2|\\41"), (Tokens{"VMV", "8", "A"}));
}

TEST(TokenConversions, ReadNumbersAsTheirGrammarsSay)
{
    TVekToken token;
    // Each call reassigns the one token and returns it, so each check reads only the latest text.
    auto set = [&](std::string_view text) -> TVekToken& {
        token.Assign(text);
        return token;
    };
    // Blanks around a number are accepted, and a lone sign or blank text reads as 0. Blanks inside
    // a number throw.
    EXPECT_EQ(set(" -12 ").GetInteger(), -12);
    EXPECT_EQ(set("+").GetInteger(), 0);
    EXPECT_EQ(set("  ").GetInteger(), 0);
    EXPECT_THROW((void)set("1 2").GetInteger(), TException);
    EXPECT_THROW((void)set("- 1").GetInteger(), TException);
    // A comma is accepted as the decimal separator, and IsDecimal is true only when a separator is
    // present.
    EXPECT_FLOAT_EQ(set("3,5").GetFloat(), 3.5f);
    EXPECT_FLOAT_EQ(set(" -.5 ").GetFloat(), -0.5f);
    EXPECT_THROW((void)set("3.5.1").GetFloat(), TException);
    EXPECT_FALSE(set("12").IsDecimal());
    EXPECT_TRUE(set("12,").IsDecimal());
    EXPECT_TRUE(set(" -1.5 ").IsDecimal());
    EXPECT_FALSE(set("").IsDecimal());
    EXPECT_FALSE(set("-").IsDecimal());
    // GetDouble is more lenient than GetFloat: it accepts blanks around the separator and reads
    // "x" as 0 instead of throwing.
    EXPECT_DOUBLE_EQ(set(" 1 , 5").GetDouble(), 1.5);
    EXPECT_DOUBLE_EQ(set("x").GetDouble(), 0.0);
    EXPECT_EQ(set("65535").GetUInt16(), 65535u);
    EXPECT_THROW((void)set("65536").GetUInt16(), TException);
    EXPECT_THROW((void)set("-1").GetUInt16(), TException);
    EXPECT_EQ(set("4294967295").GetUInt32(), 4294967295u);
    EXPECT_THROW((void)set("4294967296").GetUInt32(), TException);
}

TEST(TokenBuffer, ShrinksBackToThirtyTwoBytesForShortValues)
{
    TVekToken token;
    token.Assign(std::string(100, 'x'));
    // A 100-byte value leaves a capacity of 132. Assigning "ab" brings it back to 32.
    EXPECT_EQ(token.GetCapacity(), 132u);
    token.Assign("ab");
    EXPECT_EQ(token.GetCapacity(), 32u);
    EXPECT_TRUE(token.Equals("ab"));
    EXPECT_FALSE(token.Equals("abc"));
}

// A block shrunk for a short raw token and then refused the room of its
// expansion leaves a token that reads within its block (an error report
// reads the tokens of the failed statement).
TEST(TokenBuffer, AnExpansionRefusedAfterTheBlockShrankLeavesAReadableToken)
{
    TVekToken token;
    token.Assign(std::string(100, 'x'));
    // Asking for kMaxLength bytes of room forces the refusal.
    EXPECT_THROW((void)token.PrepareExpansion(2, static_cast<uint32_t>(TVekToken::kMaxLength)), TXCeptMemory);
    EXPECT_LE(token.GetLength(), token.GetCapacity());
    EXPECT_EQ(token.View(), std::string(token.GetLength(), 'x'));
}

TEST(TokenList, RefusesTokensBeyondTheCount)
{
    TVekTokenList list;
    EXPECT_THROW((void)list.GetToken(0), TException);
}

} // namespace

namespace {

// Digit strings of every length up to 20 (past the 15 a double holds
// exactly), with and without a sign, and their neighbours that are no
// longer digits alone.
std::vector<std::string> DigitTexts()
{
    std::vector<std::string> texts;
    std::string digits;
    for (int length = 1; length <= 20; ++length) {
        // (length*7)%10 yields 7, 4, 1, 8, 5 and so on, so the growing body reads "7", "74", "741"
        // and onwards. With three bodies, three signs and three endings, each length adds 27
        // texts.
        digits += static_cast<char>('0' + (length * 7) % 10);
        for (const std::string& body : {digits, std::string(static_cast<size_t>(length), '9'),
                 "1" + std::string(static_cast<size_t>(length - 1), '0')}) {
            for (const char* sign : {"", "-", "+"}) {
                texts.push_back(sign + body);
                texts.push_back(sign + body + " ");
                texts.push_back(sign + body + ".5");
            }
        }
    }
    for (const char* text : {"0", "-0", "+0", "00", "-", "+", "16777217", "-16777217", "33554435"})
        texts.emplace_back(text);
    return texts;
}

} // namespace

TEST(TokenConversions, DigitsReadAsTheCLibraryReadsThem)
{
    TVekToken token;
    for (const std::string& text : DigitTexts()) {
        token.Assign(text);
        std::string number = text;
        while (!number.empty() && number.back() == ' ')
            number.pop_back();
        const float expected = std::strtof(number.c_str(), nullptr);
        const float got = token.GetFloat();
        EXPECT_EQ(got, expected) << text;
        // EXPECT_EQ passes when -0 is compared with 0, so the sign bit is checked separately, for
        // example for "-0".
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << text;

        // The untrimmed text goes in here. strtod stops at a trailing blank, so both sides read
        // the same digits.
        const double expression = ExpressionTextToNumber(text);
        const double library = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(expression, library) << text;
        EXPECT_EQ(std::signbit(expression), std::signbit(library)) << text;
    }
}
