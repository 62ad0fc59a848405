// "+": left, then right, added.
#pragma once

#include "interpreter/CParseTreeNodeBinary.h"

class CParseTreeNodeAdd : public CParseTreeNodeBinary {
public:
    using CParseTreeNodeBinary::CParseTreeNodeBinary;

    [[nodiscard]] double EvaluateNumber() const override
    {
        // The left operand is read first, while divide and modulo read the divisor first.
        const double left = Left().EvaluateNumber();
        return left + Right().EvaluateNumber();
    }
};
