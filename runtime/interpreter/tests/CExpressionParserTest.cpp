#include "ExpressionFixture.h"

#include "interpreter/CExpressionError.h"
#include "interpreter/CExpressionParser.h"
#include "interpreter/CParseTreeNode.h"
#include "interpreter/ExpressionValues.h"

#include "foundation/CVekProcedureContext.h"
#include "foundation/IVekDynamicVariables.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Case = VekTest::ExpressionCase;
using VekTest::Evaluate;

class ExpressionTest : public VekTest::ExpressionFixture {};

TEST_F(ExpressionTest, GrammarFollowsPrecedenceAndAssociativity)
{
    const Case cases[] = {
        {"1+2*3", "7"},
        {"10-4-3", "3"},
        {"2^3^2", "64"}, // one level, left to right
        {"2*3^2", "36"},
        {"8/2^2", "16"},
        {"(1+2)*3", "9"},
        {"--2", "2"},
        {"+-2", "-2"},
        {"-+2", "-2"},
        {"-2^2", "4"}, // the sign takes one primary
        {"+++5", "5"},
        {"1+2#3", "33"}, // "#" binds loosest
        {"2#3+1", "24"},
        {"'a'#'b'", "ab"},
        {"a#b", "ab"}, // plain words are texts
        {"a-b", "0"},  // and read as 0 in arithmetic
        {"1+2)", "3"}, // a stray parenthesis ends the expression
        {"1,2", "1"},
        {"1 sin(2)", "1"},
        {"7.5%2", "1.5"},
        {"-7%3", "-1"}, // the sign of the dividend
        {"7%-3", "1"},
        {"-4%2", "-0"}, // a zero remainder keeps it too
        {"4%2.5", "1.5"},
        {"1e17%7", "5"}, // past 2^53: the floating remainder (1e17 is exact)
        {"0/5", "0"},
        {"1/4", "0.25"},
        {" \t 3 ", "3"},
    };
    ExpectCases(std::begin(cases), std::end(cases));
}

TEST_F(ExpressionTest, LiteralsKeepTheirTextUntilArithmeticReadsThem)
{
    const Case cases[] = {
        {"007", "007"},
        {"007+0", "7"},
        {"3e4", "3e4"},
        {"3e4+0", "30000"},
        {"1234567+0", "1.23457e+06"}, // "%g" takes the exponent form from 1e6 on
        {"0.0001+0", "0.0001"},
        {"0.00001+0", "1e-05"},
        {"1.50#0", "1.500"},
        {"1.50+0#0", "1.50"},
        {"12abc+0", "12"},
        {"abc+1", "1"},
        {"1e-3", "-2"}, // the literal 1e, minus, the literal 3
        {"1e+0", "1"},
        {"'hello world'", "hello world"},
        {"'it\"s'", "it\"s"},       // the other quote is an ordinary byte
        {"'abc", "abc"},             // no closing quote: to the end
        {"'\\41'", "A"},             // escapes of capital hexadecimal digits
        {"'\\4a'", "\\4a"},          // lower case is not decoded
        {"'x\\4'", "x\\4"},          // one digit before the quote stays
        {"'\\7C\\5C'", "|\\"},
        {"&", "&"},                  // no name: a plain literal
        {"&x", "&x"},
        {"''", ""},
    };
    ExpectCases(std::begin(cases), std::end(cases));
}

TEST_F(ExpressionTest, ErrorsNameTheirCause)
{
    const Case cases[] = {
        {"", "error: Expression is void"},
        {"   ", "error: Expression is void"},
        {"(", "error: Expression is void"},
        {")", "error: Expression is void"},
        {"2*", "error: Expression is void"},
        {"#1", "error: Expression is void"},
        {"(1+2", "error: Missing left parenthesis"},
        {"1 2", "error: Expected operator but found data"},
        {"1 &A1", "error: Expected operator but found data"},
        {"hello world", "error: Expected operator but found data"},
        {"5/0", "error: Divide by zero"},
        {"5%0", "error: Divide by zero"},
        {"5/(1-1)", "error: Divide by zero"},
        {"foo(1)", "error: Unknwon Function"},
        {"sqrt()", "error: Missing parameters"},
        {"atan2(1)", "error: Missing parameters"},
        {"sin(1 2)", "error: Expected operator but found data"},
        {"sin(1(2))", "error: Missing left parenthesis for funtion"},
        {"sin(1", "error: Missing left parenthesis for funtion"},
    };
    ExpectCases(std::begin(cases), std::end(cases));
}

TEST_F(ExpressionTest, FunctionNamesIgnoreCaseAndAllowBlanksBeforeTheParenthesis)
{
    const Case cases[] = {
        {"SIN(0)", "0"},
        {"Sin(0)", "0"},
        {"sin (0)", "0"},
        {"LENGTH('abc')", "3"},
        {"x1 + sin(0)", "0"}, // x1 is a literal, read as 0
        {"sin(1;2)", "0.841471"}, // ";" is a byte of the literal 1;2
        {"sin('0')", "0"},
        {"rand()*0", "0"},
    };
    ExpectCases(std::begin(cases), std::end(cases));
}

TEST_F(ExpressionTest, ParseErrorLeavesTheMessageAndTheParserReusable)
{
    EXPECT_EQ(m_parser.GetLastError(), nullptr);
    EXPECT_EQ(m_parser.Parse("(1"), nullptr);
    EXPECT_STREQ(m_parser.GetLastError(), "Missing left parenthesis");
    EXPECT_EQ(Evaluate(m_parser, "1+1"), "2");
    EXPECT_EQ(m_parser.Parse("foo(2)"), nullptr);
    EXPECT_STREQ(m_parser.GetLastError(), "Unknwon Function");
}

TEST_F(ExpressionTest, ATreeEvaluatesAgainAndOutlivesTheNextParse)
{
    std::unique_ptr<CParseTreeNode> tree = m_parser.Parse("Left('abcdef',2)#(1+1)");
    ASSERT_NE(tree, nullptr);
    std::unique_ptr<CParseTreeNode> other = m_parser.Parse("9");
    EXPECT_EQ(TBuffer::EvaluateToDataNode(tree.get())->GetText(), "ab2");
    EXPECT_EQ(TBuffer::EvaluateToDataNode(tree.get())->GetText(), "ab2");
    EXPECT_FALSE(TBuffer::EvaluateToDataNode(nullptr).has_value());
}

TEST_F(ExpressionTest, ParseTakesACountedTextOrOneUpToItsNul)
{
    const char text[] = "1+2\0+4";
    EXPECT_EQ(TBuffer::EvaluateToDataNode(m_parser.Parse(text, -1).get())->GetText(), "3");
    EXPECT_EQ(TBuffer::EvaluateToDataNode(m_parser.Parse(text, 1).get())->GetText(), "1");
}

TEST_F(ExpressionTest, EvaluateToTextGivesAQuestionMarkForAnyExpressionError)
{
    EXPECT_EQ(m_parser.EvaluateToText("2*21"), "42");
    EXPECT_EQ(m_parser.EvaluateToText("(2"), "?");
    EXPECT_EQ(m_parser.EvaluateToText("1/0"), "?");
    EXPECT_EQ(m_parser.EvaluateToText("ln(0)"), "?");
}

TEST_F(ExpressionTest, NestingAndLengthAreBoundedWithoutExhaustingTheStack)
{
    const std::string deepParentheses = std::string(100000, '(') + "1";
    EXPECT_EQ(Evaluate(m_parser, deepParentheses.substr(0, 60000)), "error: Expression too deeply nested");
    EXPECT_EQ(Evaluate(m_parser, std::string(60000, '-') + "1"), "error: Expression too deeply nested");
    // Left to right chains build deep trees without deep parsing.
    std::string chain = "1";
    for (int i = 0; i < 5000; ++i)
        chain += "+1";
    EXPECT_EQ(Evaluate(m_parser, chain), "error: Expression too deeply nested");
    EXPECT_EQ(Evaluate(m_parser, deepParentheses), "error: Expression too long");
    // Many leading signs are a loop, not a recursion.
    EXPECT_EQ(Evaluate(m_parser, std::string(60000, '+') + "1"), "1");

    std::string moderate = "1";
    for (int i = 0; i < 400; ++i)
        moderate += "+1";
    EXPECT_EQ(Evaluate(m_parser, moderate), "401");
    EXPECT_EQ(Evaluate(m_parser, std::string(200, '(') + "2" + std::string(200, ')')), "2");
}

TEST(ExpressionFunctionTable, IsOrderedByLengthThenNameFromTheGreatest)
{
    CExpressionParser parser;
    EXPECT_EQ(parser.GetFunctionCount(), 32u);
    EXPECT_EQ(parser.FindFunctionSlot("ToUpper"), parser.FindFunctionSlot("TOUPPER"));
    // Every built-in is found under its own name, whatever the case.
    for (const char* name : {"abs", "floor", "ceil", "round", "rand", "exp", "ln", "log", "sqrt", "sin",
             "cos", "tan", "sinh", "cosh", "tanh", "asin", "acos", "atan", "atan2", "Length", "Left",
             "Right", "Mid", "ToUpper", "ToLower", "RPad", "LPad", "Trim", "RTrim", "LTrim", "Reverse",
             "Replace"}) {
        const CExpressionFunction* function = parser.FindFunction(name);
        ASSERT_NE(function, nullptr) << name;
        EXPECT_EQ(function->GetName(), name);
    }
    EXPECT_EQ(parser.FindFunction("sinx"), nullptr);
    EXPECT_EQ(parser.FindFunction(""), nullptr);
    // The longest names come first, the shortest last.
    EXPECT_EQ(parser.FindFunctionSlot("zzzzzzzzzz"), 0);
    EXPECT_EQ(parser.FindFunctionSlot("a"), 32);
}

// --- Variables in expressions ----------------------------------------------

class ExpressionVariableTest : public ::testing::Test {
protected:
    ExpressionVariableTest()
        : m_parser(&m_variables)
    {
    }

    void Set(std::string_view name, std::string_view value) { m_variables.GetVariableByName(name)->SetBytes(value); }

    TVekVariableTable m_variables;
    CExpressionParser m_parser;
};

TEST_F(ExpressionVariableTest, ReferencesReadTheCurrentValue)
{
    Set("A0", "12");
    Set("B5", "abc");
    std::unique_ptr<CParseTreeNode> tree = m_parser.Parse("&A0*2#&B5");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(TBuffer::EvaluateToDataNode(tree.get())->GetText(), "24abc");
    Set("A0", "1.5");
    EXPECT_EQ(TBuffer::EvaluateToDataNode(tree.get())->GetText(), "3abc");

    const Case cases[] = {
        {"&A0", "1.5"},
        {"&A01", "error: Expected operator but found data"}, // &A0 then the literal 1
        {"&AB123", ""},  // not a field name (third is no 0): the empty text
        {"&AB123+1", "1"},
        {"&Z9", ""},     // never written: empty
        {"Length(&B5)", "3"},
    };
    VekTest::ExpectCases(m_parser, std::begin(cases), std::end(cases));
}

TEST_F(ExpressionVariableTest, ValuesWithAnyByteTravelWhole)
{
    Set("C1", std::string_view("a\0b", 3));
    EXPECT_EQ(Evaluate(m_parser, "Length(&C1)"), "3");
    EXPECT_EQ(Evaluate(m_parser, "&C1#'x'"), std::string("a\0bx", 4));
}

TEST_F(ExpressionVariableTest, LocalNamesNeedAProcedureContext)
{
    // Script errors of the look-up are not expression errors: they reach the
    // instruction.
    std::unique_ptr<CParseTreeNode> tree = m_parser.Parse("&a1");
    ASSERT_NE(tree, nullptr);
    EXPECT_THROW((void)TBuffer::EvaluateToDataNode(tree.get()), TException);

    CVekProcedureContext context(0);
    m_variables.SetCurrentContext(&context);
    Set("a1", "7");
    EXPECT_EQ(TBuffer::EvaluateToDataNode(tree.get())->GetText(), "7");
}

// The variable of number 5 has a class of its own that computes its value.
class FixedVariable : public TVekVariable {
public:
    explicit FixedVariable(uint32_t number) : TVekVariable(number) {}
    void Set(const void*, uint32_t) override {}
    const uint8_t* GetData() override { return reinterpret_cast<const uint8_t*>("dyn"); }
    uint32_t GetLength() override { return 3; }
};

class FiveIsDynamic : public IVekDynamicVariables {
public:
    std::unique_ptr<TVekVariable> CreateDynamicVariable(uint32_t number) override
    {
        return number == 5 ? std::make_unique<FixedVariable>(number) : nullptr;
    }
};

TEST_F(ExpressionVariableTest, NumberedReferencesReadTheirClassOrTheirStorageAtEachEvaluation)
{
    // Parsed before any of them holds a value: each evaluation reads anew.
    const std::unique_ptr<CParseTreeNode> tree = m_parser.Parse("&05#&06#&Z8#(&06+&Z8)");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(TBuffer::EvaluateToDataNode(tree.get())->GetText(), "0");
    Set("05", "stored");
    Set("06", "6");
    Set("Z8", "2");
    EXPECT_EQ(TBuffer::EvaluateToDataNode(tree.get())->GetText(), "stored628");

    // A number a dynamic class claims is read through it, never from the
    // storage it had before; one it leaves alone keeps its storage.
    FiveIsDynamic dynamic;
    m_variables.SetDynamicVariables(&dynamic);
    EXPECT_EQ(TBuffer::EvaluateToDataNode(tree.get())->GetText(), "dyn628");
    Set("06", "1.5");
    EXPECT_EQ(TBuffer::EvaluateToDataNode(tree.get())->GetText(), "dyn1.523.5");
    m_variables.SetDynamicVariables(nullptr);
    EXPECT_EQ(TBuffer::EvaluateToDataNode(tree.get())->GetText(), "stored1.523.5");
}

} // namespace

namespace {

TEST(ExpressionValues, NumbersAreWrittenAsPrintfGWrites)
{
    for (const double value : {0.0, -0.0, 1.0, -2.5, 1e-5, 0.0001, 123456.0, 1234567.0, 1e100, -1.5e-300,
             3.14159265358979, 1.0 / 3.0, 999999.5, 0.1 + 0.2, 1e300 * 1e300, -1e300 * 1e300, 7.0, -42.0, 999999.0,
             -999999.0, 1e6, -1e6, 4294967296.0, 0.5, -0.5, 123456.7}) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%g", value);
        EXPECT_EQ(ExpressionNumberToText(value).GetText(), expected) << expected;
    }
}

TEST(ExpressionValues, TextsAreReadAsStrtodReadsDecimalNumbers)
{
    struct Case {
        std::string_view Text;
        double Value;
    };
    const Case cases[] = {
        {"12abc", 12}, {"abc", 0}, {"  -1.5e2x", -150}, {"+.5", 0.5}, {".", 0}, {"-", 0}, {"1e", 1},
        {"1e+", 1}, {"\t\n 7", 7}, {"0x10", 0}, {"inf", 0}, {"nan", 0}, {std::string_view("4\0" "5", 3), 4},
        {"1e999", HUGE_VAL}, {"-1e999", -HUGE_VAL}, {"1e-999", 0}, {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpressionTextToNumber(c.Text), c.Value) << c.Text;
}

} // namespace
