// "%": the floating remainder with the sign of the dividend (7.5%2 is 1.5);
// the divisor first, a zero one fails ("Divide by zero"). Whole operands
// below 2^53 (counters, indexes) take the integer remainder, which is the
// floating one exactly; its zero keeps the dividend's sign, as fmod's does.
#pragma once

#include "interpreter/CExpressionError.h"
#include "interpreter/CParseTreeNodeBinary.h"

#include <cmath>
#include <cstdint>

class CParseTreeNodeModulo : public CParseTreeNodeBinary {
public:
    using CParseTreeNodeBinary::CParseTreeNodeBinary;

    [[nodiscard]] double EvaluateNumber() const override
    {
        const double divisor = Right().EvaluateNumber();
        if (divisor == 0.0)
            throw CExpressionError(CExpressionError::kDivideByZero);
        const double dividend = Left().EvaluateNumber();
        constexpr double kExactWhole = 9007199254740992.0; // 2^53
        if (std::fabs(dividend) < kExactWhole && std::fabs(divisor) < kExactWhole) {
            const auto a = static_cast<int64_t>(dividend);
            const auto b = static_cast<int64_t>(divisor);
            if (static_cast<double>(a) == dividend && static_cast<double>(b) == divisor) {
                const int64_t remainder = a % b;
                return remainder != 0 ? static_cast<double>(remainder) : std::copysign(0.0, dividend);
            }
        }
        return std::fmod(dividend, divisor);
    }
};
