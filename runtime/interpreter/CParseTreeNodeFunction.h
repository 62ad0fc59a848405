// A call of a built-in function: the table entry (not owned; the table
// outlives every tree) and the arguments (owned), evaluated by the entry as
// the caller asks for a number or a text.
#pragma once

#include "interpreter/CExpressionFunction.h"
#include "interpreter/CParseTreeNode.h"
#include "interpreter/CParseTreeNodeArray.h"

class CParseTreeNodeFunction : public CParseTreeNode {
public:
    CParseTreeNodeFunction(const CExpressionFunction& function, CParseTreeNodeArray arguments)
        : m_function(function)
        , m_arguments(std::move(arguments))
    {
    }

    [[nodiscard]] bool IsText() const override { return m_function.IsText(); }
    [[nodiscard]] double EvaluateNumber() const override { return m_function.EvaluateNumber(m_arguments); }
    [[nodiscard]] TBuffer EvaluateText() const override { return m_function.EvaluateText(m_arguments); }

private:
    const CExpressionFunction& m_function;
    CParseTreeNodeArray m_arguments;
};
