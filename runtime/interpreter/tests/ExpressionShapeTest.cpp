// The parser's kept shapes: a text evaluated through a kept tree gives what a
// fresh parse of it gives, for texts that share a shape and differ only in
// their literals, for texts that fail to parse or evaluate, and when an
// evaluation evaluates another text of its own shape.
#include "ExpressionFixture.h"

#include "interpreter/CExpressionError.h"
#include "interpreter/CExpressionFunction.h"
#include "interpreter/CExpressionParser.h"
#include "interpreter/CParseTreeNodeArray.h"
#include "interpreter/ExpressionValues.h"
#include "interpreter/TVekStaticInstruction.h"
#include "interpreter/TVekTokenList.h"
#include "interpreter/TVekTokenMemo.h"
#include "interpreter/Tokenize.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// The outcome of a text through the kept shapes, written as VekTest::Evaluate
// writes it; "throws" for the TException family of variables.
std::string EvaluateShaped(CExpressionParser& parser, std::string_view text)
{
    std::optional<TBuffer> value;
    try {
        if (!parser.Evaluate(text, value))
            return std::string("error: ") + parser.GetLastError();
        return std::string(value->GetText());
    } catch (const CExpressionError& error) {
        return std::string("error: ") + error.GetMessage();
    } catch (const TException&) {
        return "throws";
    }
}

std::string EvaluateFresh(CExpressionParser& parser, std::string_view text)
{
    try {
        return VekTest::Evaluate(parser, text);
    } catch (const TException&) {
        return "throws";
    }
}

// The outcome of a VEV token's text through its line's compiled expression,
// written as EvaluateShaped writes it; false when the token keeps no memo.
bool EvaluateThroughLine(CExpressionParser& parser, const TVekToken& token, std::string& outcome)
{
    const TVekTokenFill* fill = token.GetFill();
    TVekTokenMemo* memo = fill != nullptr ? fill->Memo : token.GetMemo();
    if (memo == nullptr)
        return false;
    const std::span<const std::pair<uint32_t, uint32_t>> values
        = fill != nullptr ? std::span(fill->Values) : std::span<const std::pair<uint32_t, uint32_t>>();
    std::optional<TBuffer> value;
    try {
        outcome = parser.Evaluate(token.View(), value, *memo, values) ? std::string(value->GetText())
                                                                      : std::string("error: ") + parser.GetLastError();
    } catch (const CExpressionError& error) {
        outcome = std::string("error: ") + error.GetMessage();
    } catch (const TException&) {
        outcome = "throws";
    }
    return true;
}

// Tokenizes a VEV line and compares its token's outcome through the line's
// compiled expression (shaped) with a fresh parse of its text (fresh);
// false when the token keeps no memo (nothing compared).
bool CompareThroughLine(CExpressionParser& shaped, CExpressionParser& fresh, TVekTokenList& tokens,
    const TokenizeServices& services, const std::string& line)
{
    TVekStaticInstruction statement;
    std::memcpy(statement.GetBuffer(), line.data(), line.size());
    statement.SetLength(static_cast<uint32_t>(line.size()));
    Tokenize(tokens, statement, services);
    const TVekToken& token = tokens.GetToken(2);
    std::string viaLine;
    if (!EvaluateThroughLine(shaped, token, viaLine))
        return false;
    EXPECT_EQ(viaLine, EvaluateFresh(fresh, token.View())) << "line: " << line << "\ntext: " << token.View();
    return true;
}

// Random expression texts with "@" where a literal goes, and literals to put
// there: numbers, words, quoted texts with escapes and operators inside.
class ShapeMaker {
public:
    explicit ShapeMaker(uint32_t seed) : m_random(seed) {}

    std::string Shape(int depth)
    {
        const int choice = Pick(depth <= 0 ? 3 : 11);
        switch (choice) {
        case 0: case 1: return "@";
        case 2: {
            static const char* const kVariables[] = {"&A0", "&B1", "&C2", "&a1", "&AB012"};
            return kVariables[Pick(5)];
        }
        case 3: return "-" + Shape(depth - 1);
        case 4: return "+" + Shape(depth - 1);
        case 5: case 6: case 7: {
            static const char* const kOperators[] = {"+", "-", "*", "/", "%", "^", "#"};
            return Shape(depth - 1) + kOperators[Pick(7)] + Shape(depth - 1);
        }
        case 8: return "(" + Shape(depth - 1) + ")";
        case 9: {
            static const char* const kFunctions[] = {"Length(", "sin(", "Mid(", "Upper(", "nosuch(", "ABS ("};
            std::string call = kFunctions[Pick(6)];
            const int arguments = Pick(4);
            for (int i = 0; i < arguments; ++i)
                call += (i == 0 ? "" : ",") + Shape(depth - 1);
            return call + ")";
        }
        default: {
            // Pieces that break the grammar somewhere.
            static const char* const kBroken[] = {")", "(", ",", "", " @", "@ @", "*"};
            return Shape(depth - 1) + kBroken[Pick(7)];
        }
        }
    }

    std::string Literal()
    {
        static const char* const kLiterals[] = {"0", "7", "42", "007", "1.5", "2,5", "1e3", "abc", "x1", ".",
            "'a b'", "\"q\\41z\"", "'1+2'", "''", "'it''s'", "\"|&\\\\\"", "999999999999", "3.25"};
        return kLiterals[Pick(static_cast<int>(std::size(kLiterals)))];
    }

    std::string Fill(const std::string& shape)
    {
        std::string text;
        for (char c : shape)
            text += c == '@' ? Literal() : std::string(1, c);
        return text;
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    std::mt19937 m_random;
};

class ExpressionShapeTest : public ::testing::Test {
protected:
    ExpressionShapeTest()
        : m_shaped(&m_variables)
        , m_fresh(&m_variables)
    {
        m_variables.GetVariableByName("A0")->SetBytes("12");
        m_variables.GetVariableByName("B1")->SetBytes("x|y");
        m_variables.GetVariableByName("C2")->SetBytes("2.5");
    }

    TVekVariableTable m_variables;
    CExpressionParser m_shaped;
    CExpressionParser m_fresh;
};

TEST_F(ExpressionShapeTest, AKeptTreeGivesWhatAFreshParseGives)
{
    ShapeMaker maker(20261212);
    int reused = 0;
    for (int shapes = 0; shapes < 1500; ++shapes) {
        const std::string shape = maker.Shape(4);
        for (int fill = 0; fill < 4; ++fill) {
            const std::string text = maker.Fill(shape);
            const size_t before = m_shaped.GetShapeCount();
            EXPECT_EQ(EvaluateShaped(m_shaped, text), EvaluateFresh(m_fresh, text)) << "text: " << text;
            reused += m_shaped.GetShapeCount() == before ? 1 : 0;
            // The ":==" form goes the same way.
            const std::string fresh = EvaluateFresh(m_fresh, text);
            if (fresh != "throws") {
                EXPECT_EQ(m_shaped.EvaluateToText(text), fresh.rfind("error: ", 0) == 0 ? "?" : fresh)
                    << "text: " << text;
            }
        }
    }
    EXPECT_GT(reused, 1000); // most texts went through a kept tree
    EXPECT_LE(m_shaped.GetShapeCount(), CExpressionParser::kMaxShapes);
}

TEST_F(ExpressionShapeTest, TheSameShapeWithOtherLiteralsAndVariablesReadNow)
{
    const struct {
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"(&A0+5)%1000", "17"},
        {"(&A0+995)%1000", "7"},
        {"(&A0+abc)%1000", "12"},
        {"('a'#&B1)#'b'", "ax|yb"},
        {"(\"\\41\"#&B1)#'\\7C'", "Ax|y|"},
        {"Length('abc')+1", "4"},
        {"Length('')+1", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvaluateShaped(m_shaped, c.Text), c.Expected) << c.Text;
    m_variables.GetVariableByName("A0")->SetBytes("100");
    EXPECT_EQ(EvaluateShaped(m_shaped, "(&A0+5)%1000"), "105");
    // A failed parse is not kept: the same text fails again alike.
    EXPECT_EQ(EvaluateShaped(m_shaped, "1+"), EvaluateFresh(m_fresh, "1+"));
    EXPECT_EQ(EvaluateShaped(m_shaped, "2+"), EvaluateFresh(m_fresh, "2+"));
}

TEST_F(ExpressionShapeTest, AChangedFunctionTableOrVariableTableForgetsEveryShape)
{
    EXPECT_EQ(EvaluateShaped(m_shaped, "Length('ab')"), "2");
    EXPECT_GT(m_shaped.GetShapeCount(), 0u);
    m_shaped.AddFunction(std::make_unique<CExpressionFunction>(
        "Twice", 1, false, [](const CParseTreeNodeArray& a) { return 2 * a.Get(0).EvaluateNumber(); },
        [](const CParseTreeNodeArray& a) { return TBuffer(2 * a.Get(0).EvaluateNumber()); }));
    EXPECT_EQ(m_shaped.GetShapeCount(), 0u);
    EXPECT_EQ(EvaluateShaped(m_shaped, "Twice(4)"), "8");

    TVekVariableTable other;
    other.GetVariableByName("A0")->SetBytes("1");
    EXPECT_EQ(EvaluateShaped(m_shaped, "&A0+1"), "13");
    m_shaped.SetVariables(&other);
    EXPECT_EQ(m_shaped.GetShapeCount(), 0u);
    EXPECT_EQ(EvaluateShaped(m_shaped, "&A0+1"), "2");
}

// nest(n) evaluates "nest(n-1)+n" through the same parser: a text of the
// very shape being evaluated, which must not rebind the outer tree.
CExpressionParser* g_nesting = nullptr;

double Nest(const CParseTreeNodeArray& arguments)
{
    const auto n = static_cast<int>(arguments.Get(0).EvaluateNumber());
    if (n <= 0)
        return 0;
    std::optional<TBuffer> value;
    const std::string inner = "nest(" + std::to_string(n - 1) + ")+" + std::to_string(n);
    if (!g_nesting->Evaluate(inner, value))
        return -1000;
    return ExpressionTextToNumber(value->GetText());
}

TEST_F(ExpressionShapeTest, AnEvaluationInsideAnEvaluationOfTheSameShapeLeavesTheOuterTreeAlone)
{
    g_nesting = &m_shaped;
    m_shaped.AddFunction(std::make_unique<CExpressionFunction>(
        "nest", 1, false, Nest, [](const CParseTreeNodeArray& a) { return TBuffer(Nest(a)); }));
    // nest(3) = nest(2)+3 = (nest(1)+2)+3 = ((nest(0)+1)+2)+3 = 6
    EXPECT_EQ(EvaluateShaped(m_shaped, "nest(3)+100"), "106");
    EXPECT_EQ(EvaluateShaped(m_shaped, "nest(2)+100"), "103");
    g_nesting = nullptr;
}

} // namespace

// The texts of a program line's expression: a VEV whose references change
// value from run to run, and a ":==" token, both filled from the line's
// compiled template and evaluated through the line's compiled expression,
// give what a fresh parse of the same text gives, for values that read as
// plain literals and for values that do not (signs, operators, quotes, "|",
// "&", blanks, names, nothing).
TEST_F(ExpressionShapeTest, ALineOfReferencesGivesWhatAFreshParseGives)
{
    static const char* const kValues[] = {"0", "7", "42", "007", "1.5", "3e2", "12abc", ".5", "1E5x", "-3", "+4",
        "abc", "x1", "", " 5", "5 ", "1+2", "(", ")", "'q'", "\"", "a|b", "&A0", "\\41", "2,5", "9)", "sin(", "1e",
        "5\t", "#", "0x1F", "123456789012345", "1234567890123456", "98765432109876543210", "0.000001", "1e400"};
    ShapeMaker maker(20261213);
    std::mt19937 random(7);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    TVekTokenList tokens;
    const TokenizeServices services{&m_variables, &m_shaped, nullptr};
    int compiled = 0;
    for (int shapes = 0; shapes < 700; ++shapes) {
        std::string expression;
        for (const char c : maker.Shape(4)) {
            if (c != '@')
                expression += c;
            else
                expression += pick(4) != 0 ? "&D" + std::to_string(pick(5)) : maker.Literal();
        }
        for (const std::string& line : {"VEV|A9|" + expression, "VMV|A9|:==" + expression}) {
            const bool evaluatedByTokenizer = line.compare(0, 3, "VMV") == 0;
            for (int round = 0; round < 6; ++round) {
                for (int d = 0; d < 5; ++d)
                    m_variables.GetVariableByName("D" + std::to_string(d))
                        ->SetBytes(kValues[pick(static_cast<int>(std::size(kValues)))]);
                TVekStaticInstruction statement;
                std::memcpy(statement.GetBuffer(), line.data(), line.size());
                statement.SetLength(static_cast<uint32_t>(line.size()));
                std::string got;
                try {
                    Tokenize(tokens, statement, services);
                } catch (const TException&) {
                    got = "throws";
                }
                const size_t bar = line.find('|', 7);
                const std::string raw = line.substr(7, bar == std::string::npos ? std::string::npos : bar - 7);
                if (evaluatedByTokenizer && raw.size() > 3) {
                    const std::string fresh = EvaluateFresh(m_fresh, std::string_view(raw).substr(3));
                    if (got.empty())
                        got = std::string(tokens.GetToken(2).View());
                    EXPECT_EQ(got, fresh.rfind("error: ", 0) == 0 ? "?" : fresh) << "line: " << line;
                    compiled += round > 0 ? 1 : 0;
                    continue;
                }
                if (evaluatedByTokenizer)
                    continue; // ":==" alone is no expression
                ASSERT_TRUE(got.empty()) << "line: " << line;
                const TVekToken& token = tokens.GetToken(2);
                const std::string text(token.View());
                std::string viaLine;
                if (!EvaluateThroughLine(m_shaped, token, viaLine)) {
                    EXPECT_TRUE(round == 0 || text.find('&') != std::string::npos || raw.find('&') == std::string::npos)
                        << "line: " << line; // only a failed reference or the first run keeps none
                    continue;
                }
                ++compiled;
                EXPECT_EQ(viaLine, EvaluateFresh(m_fresh, text)) << "line: " << line << "\ntext: " << text;
            }
        }
    }
    EXPECT_GT(compiled, 4000); // most runs went through the lines' compiled expressions
}

// References that are the whole of a quoted text ("&D0", '&D1') are bound
// into the line's tree as texts: every value, those with quotes, escapes'
// bytes and backslashes among them, gives through the line what a fresh
// parse of the same text gives.
TEST_F(ExpressionShapeTest, AQuotedReferenceOfALineGivesWhatAFreshParseGives)
{
    static const char* const kValues[] = {"", "abc", "item-12-end", "007", "1.5", "-3", " 5 ", "a b", "\"", "'",
        "say \"hi\"", "it's", "\\41", "\\", "x\\", "1e3", "12abc", "|", "&A0", "(", "#", "\t"};
    static const char* const kExpressions[] = {"Left(\"&D0\",3)", "Length('&D0')*2", "\"&D0\"#'&D1'",
        "\"&D0\"+\"&D1\"", "\"&D0", "\"x&D0\"", "\"&D0&D1\"", "\"&D0\"&D1", "Mid(\"&D0\",2,'&D1')",
        "Upper(\"&D0\")#-'&D1'", "'&D0'=\"&D1\""};
    TVekTokenList tokens;
    const TokenizeServices services{&m_variables, &m_shaped, nullptr};
    int compiled = 0;
    for (const char* expression : kExpressions) {
        const std::string line = std::string("VEV|A9|") + expression;
        for (const char* first : kValues) {
            for (const char* second : {"", "2", "\"", "\\42", "q r"}) {
                m_variables.GetVariableByName("D0")->SetBytes(first);
                m_variables.GetVariableByName("D1")->SetBytes(second);
                for (int round = 0; round < 2; ++round) // the first run of a line keeps no memo
                    compiled += CompareThroughLine(m_shaped, m_fresh, tokens, services, line) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(compiled, 1000);
}

namespace {

// Random texts of arithmetic alone: the operators, signs, parentheses, and
// in place of each "@" a number or a reference.
std::string ArithmeticShape(std::mt19937& random, int depth)
{
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const int choice = pick(depth <= 0 ? 1 : 6);
    switch (choice) {
    case 0: return "@";
    case 1: return "-" + ArithmeticShape(random, depth - 1);
    case 2: return "(" + ArithmeticShape(random, depth - 1) + ")";
    default: {
        static const char* const kOperators[] = {"+", "-", "*", "/", "%", "^"};
        return ArithmeticShape(random, depth - 1) + kOperators[pick(6)] + ArithmeticShape(random, depth - 1);
    }
    }
}

const char* const kArithmeticLiterals[] = {"0", "1", "2", "3", "7", "10", "1000", "0.5", "7.5", "1e3", "1e300",
    "1e-7", "999999", "1000000", "123456789012", "9007199254740993", "0.1", "'4'", "abc"};

} // namespace

// VEV lines of arithmetic alone, whose references change value from run to
// run (numbers, zero divisors, values that are no plain literal), give
// through their compiled expression what a fresh parse of the same text gives.
TEST_F(ExpressionShapeTest, ALineOfArithmeticGivesWhatAFreshParseGives)
{
    static const char* const kValues[] = {"0", "1", "7", "42", "007", "0.5", "1.5", "3e2", "1e400", "12abc",
        "123456789012345", "1234567890123456", "98765432109876543210", "-3", "+4", "", " 5", "x", "(1)", "1+2",
        "12345678", "99999999", "00000000", "123456789", "3:", "7?"};
    std::mt19937 random(11);
    const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    TVekTokenList tokens;
    const TokenizeServices services{&m_variables, &m_shaped, nullptr};
    int compared = 0;
    for (int shapes = 0; shapes < 600; ++shapes) {
        std::string line = "VEV|A9|";
        for (const char c : ArithmeticShape(random, 4)) {
            if (c != '@')
                line += c;
            else
                line += pick(3) != 0 ? "&D" + std::to_string(pick(5)) : kArithmeticLiterals[pick(std::size(kArithmeticLiterals))];
        }
        for (int round = 0; round < 6; ++round) {
            for (int d = 0; d < 5; ++d)
                m_variables.GetVariableByName("D" + std::to_string(d))->SetBytes(kValues[pick(std::size(kValues))]);
            compared += CompareThroughLine(m_shaped, m_fresh, tokens, services, line) ? 1 : 0;
        }
    }
    EXPECT_GT(compared, 2500); // the runs after the first went through the lines' compiled expressions
}

// A value of up to eight bytes is read a word at a time from the line's text:
// the word from its start, the word that ends with it, or neither in a short
// text. Each way gives what a fresh parse gives, for digits of every length
// and for the bytes just outside the digits ("/" and ":"), or whose high half
// is that of the digits ("?"), or that are no ASCII.
TEST_F(ExpressionShapeTest, AValueReadAWordAtATimeGivesWhatAFreshParseGives)
{
    static const char* const kLines[] = {"VEV|A9|&D0+1", "VEV|A9|&D0*1000000000", "VEV|A9|1000000000-&D0",
        "VEV|A9|1000000000%&D0#&D1", "VEV|A9|(&D0-&D1)/3"};
    static const char* const kValues[] = {"0", "5", "09", "123", "4567", "89012", "345678", "9012345", "12345678",
        "99999999", "00000000", "123456789", "/1", "1/", ":", "12345:", "?", "1234567?", "0\xb5", "\xb9",
        "1.5", "2e3", "1a", ""};
    TVekTokenList tokens;
    const TokenizeServices services{&m_variables, &m_shaped, nullptr};
    size_t compared = 0;
    for (const char* line : kLines) {
        for (const char* first : kValues) {
            for (const char* second : {"1", "00012345", "7x"}) {
                m_variables.GetVariableByName("D0")->SetBytes(first);
                m_variables.GetVariableByName("D1")->SetBytes(second);
                TVekStaticInstruction statement;
                std::memcpy(statement.GetBuffer(), line, std::strlen(line));
                statement.SetLength(static_cast<uint32_t>(std::strlen(line)));
                for (int round = 0; round < 2; ++round) { // the first run of a line may keep no memo
                    Tokenize(tokens, statement, services);
                    const TVekToken& token = tokens.GetToken(2);
                    std::string viaLine;
                    if (!EvaluateThroughLine(m_shaped, token, viaLine))
                        continue;
                    ++compared;
                    EXPECT_EQ(viaLine, EvaluateFresh(m_fresh, token.View())) << "line: " << line << "\ntext: " << token.View();
                }
            }
        }
    }
    EXPECT_GT(compared, std::size(kLines) * std::size(kValues) * 3);
}
