// A line's arithmetic of whole numbers worked out in integers
// (CExpressionParser::EvaluateWhole) gives the very text the line's tree of
// doubles gives, or declines: for values at and past the exact range of a
// double, zero divisors, fractions, negative zeros, decimals and values that
// are no plain digits.
#include "interpreter/CExpressionError.h"
#include "interpreter/CExpressionParser.h"
#include "interpreter/ExpressionValues.h"
#include "interpreter/TVekStaticInstruction.h"
#include "interpreter/TVekTokenList.h"
#include "interpreter/TVekTokenMemo.h"
#include "interpreter/Tokenize.h"

#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace {

class ExpressionWholeTest : public ::testing::Test {
protected:
    ExpressionWholeTest() : m_parser(&m_variables) {}

    // The outcome of line's third token through its compiled expression (the
    // tree of doubles) and, when EvaluateWhole takes it, through integers;
    // false when the token keeps no memo yet.
    bool Run(const char* line, std::string& general, std::optional<std::string>& whole)
    {
        TVekStaticInstruction statement;
        std::memcpy(statement.GetBuffer(), line, std::strlen(line));
        statement.SetLength(static_cast<uint32_t>(std::strlen(line)));
        const TokenizeServices services{&m_variables, &m_parser, nullptr};
        Tokenize(m_tokens, statement, services);
        const TVekToken& token = m_tokens.GetToken(2);
        const TVekTokenFill* fill = token.GetFill();
        TVekTokenMemo* memo = fill != nullptr ? fill->Memo : token.GetMemo();
        if (memo == nullptr)
            return false;
        const std::span<const std::pair<uint32_t, uint32_t>> values
            = fill != nullptr ? std::span(fill->Values) : std::span<const std::pair<uint32_t, uint32_t>>();
        // Through integers before the line is compiled (declined) and after.
        char number[kExpressionNumberBytes];
        uint32_t length = 0;
        if (!memo->Expression) {
            EXPECT_FALSE(m_parser.EvaluateWhole(token.View(), *memo, values, number, length));
        }
        ExpressionResult value;
        try {
            general = m_parser.Evaluate(token.View(), value, *memo, values) ? std::string(value.GetText()) : "error";
        } catch (const CExpressionError& error) {
            general = std::string("error: ") + error.GetMessage();
        }
        whole.reset();
        if (m_parser.EvaluateWhole(token.View(), *memo, values, number, length))
            whole.emplace(number, length);
        return true;
    }

    TVekVariableTable m_variables;
    CExpressionParser m_parser;
    TVekTokenList m_tokens;
};

TEST_F(ExpressionWholeTest, WholeNumbersGiveWhatTheTreeGivesOrDecline)
{
    static const char* const kLines[] = {"VEV|A9|(&D0+&D1)%1000", "VEV|A9|&D0-&D1", "VEV|A9|&D1-&D0*&D1",
        "VEV|A9|-&D0*&D1", "VEV|A9|&D0*-&D1", "VEV|A9|(0-&D0)%&D1", "VEV|A9|&D0%(0-&D1)", "VEV|A9|&D0/&D1",
        "VEV|A9|(0-&D0)/&D1", "VEV|A9|&D0/-&D1", "VEV|A9|-(&D0-&D1)", "VEV|A9|&D0*&D1*&D1*1000",
        "VEV|A9|&D0-1000000", "VEV|A9|999999+&D0", "VEV|A9|(&D0+1)*(&D1-1)-(&D0-&D1)*(2+&D1)", "VEV|A9|&D0^2",
        "VEV|A9|&D0#&D1", "VEV|A9|&D0+\"-0\"", "VEV|A9|&D0+0.5", "VEV|A9|&D0", "VEV|A9|1+2*3",
        "VEV|A9|&D0+&D1)", "VEV|A9|&D0*4503599627370496", "VEV|A9|&D0+9007199254740991-&D1",
        // Constant divisors: a dividend of 32 bits takes the reciprocal, any other the division.
        "VEV|A9|&D0%7", "VEV|A9|&D0%1", "VEV|A9|&D0%4294967295", "VEV|A9|&D0%4294967296",
        "VEV|A9|(0-&D0)%1000", "VEV|A9|(&D0*&D1)%1000", "VEV|A9|(&D0+&D1)%3%2"};
    static const char* const kValues[] = {"0", "1", "7", "999", "1000", "123456", "999999", "1000000",
        "94906267", "4294967295", "4294967296", "123456789012345", "999999999999999", "4503599627370496",
        "9007199254740993", "00012", "1.5", "-5", " 5", "+5", "5 ", "2e3", "", "abc"};
    size_t whole = 0;
    size_t compared = 0;
    for (const char* line : kLines) {
        for (const char* first : kValues) {
            for (const char* second : {"0", "3", "1000", "94906267", "-2"}) {
                m_variables.GetVariableByName("D0")->SetBytes(first);
                m_variables.GetVariableByName("D1")->SetBytes(second);
                for (int round = 0; round < 2; ++round) { // the first run of a line may keep no memo
                    std::string general;
                    std::optional<std::string> viaWhole;
                    if (!Run(line, general, viaWhole))
                        continue;
                    ++compared;
                    if (!viaWhole)
                        continue;
                    ++whole;
                    EXPECT_EQ(*viaWhole, general) << "line: " << line << "\nD0: " << first << "\nD1: " << second;
                }
            }
        }
    }
    EXPECT_GT(compared, std::size(kLines) * std::size(kValues) * 5);
    EXPECT_GT(whole, compared / 4);
}

// What declines, each case taken by the tree alone: its value or its error.
TEST_F(ExpressionWholeTest, CasesTheDoublesDecideAreDeclined)
{
    struct Case {
        const char* Line;
        const char* D0;
        const char* Expected;
    };
    static const Case kCases[] = {
        {"VEV|A9|-&D0*3", "0", "-0"},                 // a negative zero
        {"VEV|A9|(0-&D0)%5", "10", "-0"},              // a negative number's remainder 0
        {"VEV|A9|-(&D0)", "0", "-0"},                  // the sign of 0
        {"VEV|A9|0/(0-&D0)", "4", "-0"},               // 0 divided by a negative number
        {"VEV|A9|&D0/4", "10", "2.5"},                 // a fraction
        {"VEV|A9|7%&D0", "0", "error: Divide by zero"}, // a zero divisor
        {"VEV|A9|&D0*&D0", "94906267", "9.0072e+15"},  // past 2^53
        {"VEV|A9|&D0+1", "1234567890123456", "1.23457e+15"}, // 16 digits
        {"VEV|A9|&D0+1", "1.5", "2.5"},                // a decimal
        {"VEV|A9|&D0*2", "12abc", "24"},               // a plain value of letters
    };
    for (const Case& c : kCases) {
        m_variables.GetVariableByName("D0")->SetBytes(c.D0);
        for (int round = 0; round < 2; ++round) {
            std::string general;
            std::optional<std::string> viaWhole;
            if (!Run(c.Line, general, viaWhole))
                continue;
            EXPECT_EQ(general, c.Expected) << c.Line << " with " << c.D0;
            EXPECT_FALSE(viaWhole.has_value()) << c.Line << " with " << c.D0 << " gave " << *viaWhole;
        }
    }
}

} // namespace
