// MRN and the random numbers it draws.
#include "instructions/MathFamily.h"
#include "instructions/TVekFctMath.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "platform/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

double RandomUniform()
{
    uint64_t bits = 0;
    if (!Platform::RandomBytes(&bits, sizeof bits))
        throw TException();
    // 53 random bits, the precision of a double, centred in their step, so
    // that neither 0 nor 1 can come out.
    constexpr double kStep = 1.0 / 9007199254740992.0; // 2^-53
    return (static_cast<double>(bits >> 11) + 0.5) * kStep;
}

int64_t RandomRange(uint32_t low, uint32_t high)
{
    // The difference of two 32-bit bounds needs 33 bits with its sign; a
    // double holds every such product exactly enough to stay within range.
    const auto span = static_cast<double>(static_cast<int64_t>(high) - static_cast<int64_t>(low));
    const double drawn = span * RandomUniform() + static_cast<double>(low) + 0.5;
    const auto value = static_cast<int64_t>(std::trunc(drawn));
    return std::min<int64_t>(value, high);
}

void TVekFctMathRandomNumber::CheckParams()
{
    CheckAtLeast(2);
}

int32_t TVekFctMathRandomNumber::Execute()
{
    const std::unique_ptr<TVekVariable> result = GetArgDestination(1);
    auto low = static_cast<uint32_t>(GetArgUIntOr(2, 0));
    auto high = static_cast<uint32_t>(GetArgUIntOr(3, 65535));
    if (low > high)
        std::swap(low, high);
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(RandomRange(low, high)));
    result->SetBytes(text);
    return 0;
}
