// "^": the exponent first, then the base; pow without further tests.
#pragma once

#include "interpreter/CParseTreeNodeBinary.h"

#include <cmath>

class CParseTreeNodeExponentiation : public CParseTreeNodeBinary {
public:
    using CParseTreeNodeBinary::CParseTreeNodeBinary;

    [[nodiscard]] double EvaluateNumber() const override
    {
        const double exponent = Right().EvaluateNumber();
        return std::pow(Left().EvaluateNumber(), exponent);
    }
};
