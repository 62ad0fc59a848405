// "/": the divisor first; a zero divisor fails ("Divide by zero") before the
// dividend is evaluated.
#pragma once

#include "interpreter/CExpressionError.h"
#include "interpreter/CParseTreeNodeBinary.h"

class CParseTreeNodeDivide : public CParseTreeNodeBinary {
public:
    using CParseTreeNodeBinary::CParseTreeNodeBinary;

    [[nodiscard]] double EvaluateNumber() const override
    {
        const double divisor = Right().EvaluateNumber();
        if (divisor == 0.0)
            throw CExpressionError(CExpressionError::kDivideByZero);
        return Left().EvaluateNumber() / divisor;
    }
};
