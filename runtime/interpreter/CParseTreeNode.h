// A node of an expression tree. Every node gives its value both as a number
// (a double) and as a text (a TBuffer), and says which of the two is its
// natural kind; the value of a whole expression is TBuffer::EvaluateToDataNode
// of its root.
//
// A tree is built by CExpressionParser::Parse and owned by its caller; each
// node owns its children. A tree never changes once built, so it can be
// evaluated any number of times, on whichever thread runs the script. Errors
// of evaluation are CExpressionError; the TException family passes through
// from variables.
#pragma once

#include "foundation/TBuffer.h"

class CParseTreeNode {
public:
    CParseTreeNode() = default;
    CParseTreeNode(const CParseTreeNode&) = delete;
    CParseTreeNode& operator=(const CParseTreeNode&) = delete;
    virtual ~CParseTreeNode() = default;

    // True when the natural value is a text.
    [[nodiscard]] virtual bool IsText() const = 0;
    [[nodiscard]] virtual double EvaluateNumber() const = 0;
    [[nodiscard]] virtual TBuffer EvaluateText() const = 0;

    // True when the value comes from the tree's own literals and value slots
    // alone: evaluating it reads no variable and calls no function, so no
    // other expression can be evaluated meanwhile.
    [[nodiscard]] virtual bool IsSelfContained() const { return false; }
};
