// A unary minus: the operand's number negated ("-2^2" negates 2 only, so 4).
#pragma once

#include "interpreter/CParseTreeNodeUnary.h"
#include "interpreter/ExpressionValues.h"

class CParseTreeNodeUnarySign : public CParseTreeNodeUnary {
public:
    using CParseTreeNodeUnary::CParseTreeNodeUnary;

    // The natural kind is number even when the operand is a text.
    [[nodiscard]] bool IsText() const override { return false; }
    [[nodiscard]] double EvaluateNumber() const override { return -Operand().EvaluateNumber(); }
    // The text is the negated number formatted, never the operand's text with a "-" put before it.
    [[nodiscard]] TBuffer EvaluateText() const override { return ExpressionNumberToText(EvaluateNumber()); }
};
