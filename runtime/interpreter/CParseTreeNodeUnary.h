// A node with one operand, which it owns.
#pragma once

#include "interpreter/CParseTreeNode.h"

#include <memory>

// The base of one-operand nodes; subclasses supply IsText and the evaluations through Operand().
class CParseTreeNodeUnary : public CParseTreeNode {
public:
    explicit CParseTreeNodeUnary(std::unique_ptr<CParseTreeNode> operand) : m_operand(std::move(operand)) {}

    // Self-contained exactly when the operand is, so literals under signs stay self-contained.
    [[nodiscard]] bool IsSelfContained() const override { return m_operand->IsSelfContained(); }

    [[nodiscard]] const CParseTreeNode& Operand() const { return *m_operand; }

private:
    std::unique_ptr<CParseTreeNode> m_operand;
};
