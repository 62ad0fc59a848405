// A node with a left and a right operand, which it owns. The arithmetic
// nodes are numbers by nature and give their text in the "%g" form.
#pragma once

#include "interpreter/CParseTreeNode.h"
#include "interpreter/ExpressionValues.h"

#include <memory>

class CParseTreeNodeBinary : public CParseTreeNode {
public:
    CParseTreeNodeBinary(std::unique_ptr<CParseTreeNode> left, std::unique_ptr<CParseTreeNode> right)
        : m_left(std::move(left))
        , m_right(std::move(right))
    {
    }

    [[nodiscard]] bool IsText() const override { return false; }
    [[nodiscard]] TBuffer EvaluateText() const override { return ExpressionNumberToText(EvaluateNumber()); }
    [[nodiscard]] bool IsSelfContained() const override
    {
        return m_left->IsSelfContained() && m_right->IsSelfContained();
    }

    [[nodiscard]] const CParseTreeNode& Left() const { return *m_left; }
    [[nodiscard]] const CParseTreeNode& Right() const { return *m_right; }

private:
    std::unique_ptr<CParseTreeNode> m_left;
    std::unique_ptr<CParseTreeNode> m_right;
};
