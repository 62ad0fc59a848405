/*
 * Tests the argument accessors that instructions inherit from TVekFunction. Each test tokenizes
 * one statement into the fixture's token list and variable table, then wraps the tokens in a Probe
 * whose own check and run steps do nothing, so only the accessors are exercised. BadParamIndex
 * turns a bad-parameter exception into the parameter number it names. The last test checks how a
 * script error text shows the statement's tokens and where it is cut.
 */
#include "interpreter/ScriptErrorText.h"
#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekFunction.h"
#include "interpreter/TVekTokenList.h"
#include "interpreter/Tokenize.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An instruction that only exposes the base's accessors.
class Probe : public TVekFunction {
public:
    using TVekFunction::CheckAtLeast;
    using TVekFunction::CheckOddCount;
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override {}
    int32_t Execute() override { return 0; }
};

class FunctionArguments : public ::testing::Test {
protected:
    // Each call replaces m_probe and destroys the previous Probe, so a reference returned earlier
    // must not be used after the next Make.
    Probe& Make(std::string_view statement)
    {
        TVekDynInstruction instruction(statement);
        Tokenize(m_tokens, instruction, TokenizeServices{&m_variables, nullptr, nullptr});
        m_probe = std::make_unique<Probe>(m_tokens, m_variables);
        return *m_probe;
    }

    TVekVariableTable m_variables;
    TVekTokenList m_tokens;
    std::unique_ptr<Probe> m_probe;
};

// Returns the parameter number of a thrown TXCeptInterpreterBadParam, or -1 when the call returns
// normally; any other exception passes through.
int BadParamIndex(const std::function<void()>& call)
{
    try {
        call();
    } catch (const TXCeptInterpreterBadParam& e) {
        return e.GetParamNumber();
    }
    return -1;
}

TEST_F(FunctionArguments, CountRulesCountTheMnemonic)
{
    // "XYZ" is one token, the mnemonic, so a minimum of 1 passes and 2 throws; "XYZ|a" has two
    // tokens, an even count.
    Probe& alone = Make("XYZ");
    EXPECT_NO_THROW(alone.CheckAtLeast(1));
    EXPECT_THROW(alone.CheckAtLeast(2), TXCeptInterpreterBadParamsNumber);
    EXPECT_NO_THROW(alone.CheckOddCount());
    // Argument pairs after the mnemonic: an odd number of tokens.
    EXPECT_NO_THROW(Make("XYZ|a|b").CheckOddCount());
    EXPECT_THROW(Make("XYZ|a").CheckOddCount(), TXCeptInterpreterBadParamsNumber);
}

TEST_F(FunctionArguments, StrictAndDefaultingNumbers)
{
    // Tokens 1 to 5 are 65535, 65536, -1, x and an empty one; index 6 is past the end. The empty
    // token reads as 0 where strict, while the Or forms fall back to their default for tokens 4, 5
    // and 6.
    Probe& p = Make("XYZ|65535|65536|-1|x|");
    EXPECT_EQ(p.GetArgUInt16(1), 65535u);
    for (uint32_t i : {2u, 3u, 4u, 6u})
        EXPECT_EQ(BadParamIndex([&] { (void)p.GetArgUInt16(i); }), static_cast<int>(i));
    EXPECT_EQ(p.GetArgUInt16(5), 0u);
    for (uint32_t i : {4u, 5u, 6u})
        EXPECT_EQ(p.GetArgUInt16Or(i, 7), 7u);
    EXPECT_EQ(p.GetArgUInt(3), -1);
    EXPECT_EQ(p.GetArgUIntOr(4, 9), 9);
    EXPECT_EQ(p.GetArgUIntOr500(4), 500u);
    EXPECT_EQ(p.GetFourthArgInt64(), -1);
    EXPECT_EQ(BadParamIndex([&] { (void)p.GetFifthArgUInt(); }), 4);
}

TEST_F(FunctionArguments, DoublesReadTheLongestPrefix)
{
    // "1,5x" reads as 1.5 because of its prefix. The empty token 3 takes the default, while "a"
    // gives 0.0 instead of the default.
    Probe& p = Make("XYZ|a|1,5x|");
    EXPECT_DOUBLE_EQ(p.GetThirdArgDouble(), 1.5);
    EXPECT_DOUBLE_EQ(p.GetArgDouble(3, 2.0), 2.0);
    EXPECT_DOUBLE_EQ(p.GetArgDouble(1, 2.0), 0.0);
    EXPECT_EQ(BadParamIndex([&] { (void)Make("XYZ|a").GetThirdArgDouble(); }), 2);
}

TEST_F(FunctionArguments, LettersAndAnswers)
{
    // Tokens 1 to 6 are yes, D, 2, an empty one, AB and A.
    Probe& p = Make("XYZ|yes|D|2||AB|A");
    EXPECT_EQ(p.GetArgYesNo(1), 1);
    EXPECT_EQ(p.GetArgYesNo(2), 2);
    EXPECT_EQ(p.GetArgYesNo(3), 0);
    EXPECT_EQ(p.GetArgYesNo(9), 0);
    EXPECT_EQ(BadParamIndex([&] { (void)p.GetArgSingleLetter(5, 'A'); }), 5);
    EXPECT_TRUE(p.GetArgSingleLetter(6, 'A'));
    EXPECT_FALSE(p.GetArgSingleLetter(4, 'A'));
    EXPECT_EQ(BadParamIndex([&] { (void)p.GetArgLetter(4); }), 4);
    EXPECT_THROW((void)p.GetArgLetter(9), TXCeptInterpreterBadParamsNumber);
    EXPECT_TRUE(p.ArgIsLetter(5, 'A', false));
    EXPECT_TRUE(p.ArgIsLetter(9, 'A', true));
    EXPECT_EQ(p.GetArgWideString(4, L"none"), L"none");
    EXPECT_EQ(p.CopyThirdArg(), "D");
}

TEST_F(FunctionArguments, JoinArgsStopsAtTheBufferEnd)
{
    // Joining tokens 1 and 2 gives "ab|c", exactly four characters, so a size of 3 fails and a
    // range past the last token throws.
    Probe& p = Make("XYZ|ab|c");
    char buffer[4];
    uint32_t length = 0;
    EXPECT_TRUE(p.JoinArgs(buffer, 4, 1, 2, length));
    EXPECT_EQ(std::string(buffer, length), "ab|c");
    EXPECT_FALSE(p.JoinArgs(buffer, 3, 1, 2, length));
    EXPECT_THROW(p.JoinArgs(buffer, 4, 1, 3, length), TException);
}

TEST_F(FunctionArguments, VariableArgumentsRefuseTheSystemRangeForWriting)
{
    // A0 is writable, while 99 is only readable. The empty token, "?", "abc" and index 9 name no
    // variable.
    Probe& p = Make("XYZ|A0|99||?|abc");
    EXPECT_NE(p.GetArgVariable(1, true), nullptr);
    EXPECT_NE(p.GetArgVariable(2, false), nullptr);
    EXPECT_EQ(p.GetArgVariable(2, true), nullptr);
    EXPECT_EQ(p.GetArgVariable(3, false), nullptr);
    EXPECT_EQ(p.GetArgVariable(4, false), nullptr);
    EXPECT_EQ(p.GetArgVariable(5, false), nullptr); // a bad length names none here
    EXPECT_EQ(p.GetArgVariable(9, false), nullptr);
}

TEST(ScriptErrorTexts, ShowTokensAndCutAtFourHundredCharacters)
{
    TVekTokenList tokens;
    TVekDynInstruction statement("VDL|a||b");
    Tokenize(tokens, statement, TokenizeServices{});
    // Each token is shown in angle brackets and an empty one as nothing between bars, after the
    // message and the program and line.
    EXPECT_EQ(FormatScriptErrorText(L"Bad number of parameters", L"menu", 12, tokens, 1252),
        L"Bad number of parameters\rin pgm menu, line 12\r<VDL>|<a>||<b>");

    TVekDynInstruction longStatement("VDL|" + std::string(500, 'x'));
    Tokenize(tokens, longStatement, TokenizeServices{});
    // The 500-character argument makes the text longer than 400 characters, so it is cut at 400
    // and " ..." is appended, giving 404.
    const std::wstring text = FormatScriptErrorText(L"Invalid parameter #1", L"menu", 3, tokens, 1252);
    ASSERT_EQ(text.size(), 404u);
    EXPECT_EQ(text.substr(400), L" ...");
    EXPECT_EQ(text.substr(0, 20), L"Invalid parameter #1");
}

} // namespace
