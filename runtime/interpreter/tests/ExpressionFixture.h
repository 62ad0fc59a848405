// Expressions checked as text: a parser of the test's own, and tables of
// expression and expected value (or "error: <message>").
#pragma once

#include "interpreter/CExpressionError.h"
#include "interpreter/CExpressionParser.h"
#include "interpreter/CParseTreeNode.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace VekTest {

// The value of an expression as text, or "error: <message>" for a parse or
// evaluation error.
inline std::string Evaluate(CExpressionParser& parser, std::string_view text)
{
    const std::unique_ptr<CParseTreeNode> tree = parser.Parse(text);
    if (!tree)
        return std::string("error: ") + parser.GetLastError();
    try {
        return std::string(TBuffer::EvaluateToDataNode(tree.get())->GetText());
    } catch (const CExpressionError& error) {
        return std::string("error: ") + error.GetMessage();
    }
}

struct ExpressionCase {
    const char* Expression;
    const char* Expected;
};

inline void ExpectCases(CExpressionParser& parser, const ExpressionCase* begin, const ExpressionCase* end)
{
    for (const ExpressionCase* c = begin; c != end; ++c)
        EXPECT_EQ(Evaluate(parser, c->Expression), c->Expected) << "expression: " << c->Expression;
}

// A parser without variables.
class ExpressionFixture : public ::testing::Test {
protected:
    void ExpectCases(const ExpressionCase* begin, const ExpressionCase* end)
    {
        VekTest::ExpectCases(m_parser, begin, end);
    }
    void ExpectCases(std::initializer_list<ExpressionCase> cases) { ExpectCases(cases.begin(), cases.end()); }

    CExpressionParser m_parser;
};

} // namespace VekTest
