// "#": the left text followed by the right text; numbers are formatted first
// ("1.50#0" is "1.500", "1.50+0#0" is "1.50").
#pragma once

#include "interpreter/CParseTreeNodeBinary.h"

class CParseTreeNodeConcatenation : public CParseTreeNodeBinary {
public:
    using CParseTreeNodeBinary::CParseTreeNodeBinary;

    [[nodiscard]] bool IsText() const override { return true; }
    [[nodiscard]] double EvaluateNumber() const override { return ExpressionTextToNumber(EvaluateText().GetText()); }
    [[nodiscard]] TBuffer EvaluateText() const override;
};
