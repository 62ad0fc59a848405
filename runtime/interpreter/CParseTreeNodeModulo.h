// "%": the floating remainder with the sign of the dividend (7.5%2 is 1.5);
// the divisor first, a zero one fails ("Divide by zero").
#pragma once

#include "interpreter/CExpressionError.h"
#include "interpreter/CParseTreeNodeBinary.h"

#include <cmath>

class CParseTreeNodeModulo : public CParseTreeNodeBinary {
public:
    using CParseTreeNodeBinary::CParseTreeNodeBinary;

    [[nodiscard]] double EvaluateNumber() const override
    {
        const double divisor = Right().EvaluateNumber();
        if (divisor == 0.0)
            throw CExpressionError(CExpressionError::kDivideByZero);
        return std::fmod(Left().EvaluateNumber(), divisor);
    }
};
