// A value slot of a line's compiled expression: where one reference's value
// stood in the line's text. It holds no bytes of its own: before each
// evaluation of its tree the parser binds it to the value's bytes in the text
// being evaluated, with the value already read as a number, and it reads as a
// literal of those bytes would (its natural kind is text). The bytes must
// stay as they are while the tree is evaluated; between evaluations the slot
// is not read.
#pragma once

#include "interpreter/CParseTreeNode.h"
#include "interpreter/ExpressionValues.h"

#include <string_view>

class CParseTreeNodeSlot : public CParseTreeNode {
public:
    [[nodiscard]] bool IsText() const override { return true; }
    [[nodiscard]] double EvaluateNumber() const override
    {
        return m_read ? m_number : ExpressionTextToNumber(m_text);
    }
    [[nodiscard]] TBuffer EvaluateText() const override { return TBuffer(m_text); }
    [[nodiscard]] bool IsSelfContained() const override { return true; }

    // number: text read as a number (ExpressionTextToNumber).
    void Bind(std::string_view text, double number)
    {
        m_text = text;
        m_number = number;
        m_read = true;
    }
    // The same for a value not read as a number yet (a quoted text's): it
    // is read when arithmetic asks for it.
    void BindText(std::string_view text)
    {
        m_text = text;
        m_read = false;
    }

private:
    std::string_view m_text;
    double m_number = 0;
    bool m_read = true; // m_number holds m_text's number
};
