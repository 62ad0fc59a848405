// A literal of an expression: a quoted text (escapes decoded) or a plain word
// or number, exactly as written ("007" stays "007" until arithmetic reads it).
#pragma once

#include "interpreter/CParseTreeNode.h"

#include <string>
#include <string_view>

class CParseTreeNodeData : public CParseTreeNode {
public:
    explicit CParseTreeNodeData(std::string_view text);

    [[nodiscard]] bool IsText() const override { return true; }
    [[nodiscard]] double EvaluateNumber() const override { return m_number; }
    [[nodiscard]] TBuffer EvaluateText() const override { return TBuffer(std::string_view(m_text)); }
    [[nodiscard]] bool IsSelfContained() const override { return true; }

    // Makes the node the literal text (a tree of the parser's kept shapes
    // bound to the literals of another text).
    void Rebind(std::string_view text);

private:
    std::string m_text;
    double m_number; // the text read as a number, once: the tree never changes
};
