// The math family's factory.
#include "instructions/MathFamily.h"

#include "instructions/TVekFctMath.h"

namespace {

// Same packing as the other families: 'C','S' gives 0x4353, with letter 2 in the high byte.
constexpr uint16_t Code(char second, char third)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(second) << 8) | static_cast<uint8_t>(third));
}

// One template gives every math class its construction without a separate function for each.
template <typename T>
TVekFunction* Make(TVekTokenList& tokens, TVekVariableTable& variables)
{
    return new T(tokens, variables);
}

} // namespace

TVekFunction* CreateMathFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables)
{
    // Each case matches one exact code. Lowercase letters or an unlisted code make no object.
    switch (code) {
    case Code('C', 'S'): return Make<TVekFctMathChecksum>(tokens, variables);
    case Code('C', 'V'): return Make<TVekFctMathConvert>(tokens, variables);
    case Code('D', 'A'): return Make<TVekFctMathDateAddition>(tokens, variables);
    case Code('D', 'C'): return Make<TVekFctMathDateConvert>(tokens, variables);
    case Code('D', 'D'): return Make<TVekFctMathDateDifference>(tokens, variables);
    case Code('D', 'F'): return Make<TVekFctMathDateFormat>(tokens, variables);
    case Code('M', 'D'): return Make<TVekFctMathModulo>(tokens, variables);
    case Code('O', 'P'): return Make<TVekFctMathOperation>(tokens, variables);
    case Code('R', 'N'): return Make<TVekFctMathRandomNumber>(tokens, variables);
    default: return nullptr;
    }
}
