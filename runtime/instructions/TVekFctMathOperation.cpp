// MOP: decimal arithmetic written by the number formatter; MMD: the remainder
// of two 64-bit whole numbers.
#include "instructions/TVekFctMath.h"

#include "interpreter/FormatNumber.h"
#include "interpreter/TVekToken.h"
#include "interpreter/TVekTokenList.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

// What a division by zero yields: too large for any width, so the formatter
// writes nines and reports that the number did not fit.
constexpr double kDivisionByZero = 1e10;

// A decimal cut toward zero to 32 bits; values beyond the range stay at its
// ends and a value that is no number is 0.
int32_t CutToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    const double cut = std::trunc(value);
    if (cut <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (cut >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(cut);
}

// The remainder of the operands cut to whole numbers, with the first's sign.
// A divisor that cuts to 0 (any operand between -1 and 1) divides by zero;
// so does the smallest number modulo -1, whose quotient does not fit.
double Remainder(double first, double second)
{
    const int32_t dividend = CutToInt32(first);
    const int32_t divisor = CutToInt32(second);
    if (divisor == 0)
        return kDivisionByZero;
    // Every whole number divides by -1 without a remainder; the machine's
    // division of the least 32-bit number by -1 overflows, so it is not asked.
    if (divisor == -1)
        return 0;
    return dividend % divisor;
}

std::optional<int64_t> WholeNumber(const TVekToken* token)
{
    if (token == nullptr)
        return 0;
    try {
        return token->GetInteger();
    } catch (const TException&) {
        return std::nullopt;
    }
}

} // namespace

// --- MOP -----------------------------------------------------------------------------

void TVekFctMathOperation::CheckParams()
{
    CheckAtLeast(5);
}

int32_t TVekFctMathOperation::Execute()
{
    try {
        const char sign = GetArgLetterOr(5, ' ');
        const char fill = GetArgLetterOr(6, 'Z');
        const auto width = static_cast<int32_t>(GetArgUInt16Or(7, 5));
        const auto decimals = static_cast<int32_t>(GetArgUInt16Or(8, 0));
        const std::unique_ptr<TVekVariable> result = GetArgDestination(1);
        const char operation = GetArgLetterOr(2, ' ');
        const double first = m_tokens->GetToken(3).GetDouble();
        const double second = m_tokens->GetToken(4).GetDouble();

        double value = 0;
        switch (operation) {
        case '+': value = first + second; break;
        case '-': value = first - second; break;
        case '*': value = first * second; break;
        case '/': value = second == 0 ? kDivisionByZero : first / second; break;
        case '%': value = Remainder(first, second); break;
        default: throw TXCeptInterpreterBadParam(2);
        }

        char text[kFormatNumberSize];
        const int32_t fitted = FormatNumber(text, value, sign, fill, width, decimals);
        SetVarText(98, value >= 0 ? "+" : "-");
        result->SetBytes(text);
        if (fitted != 0)
            SetSuccess();
        else
            SetError(nullptr);
    } catch (const TException&) {
        SetError(nullptr);
        throw;
    }
    return 0;
}

// --- MMD -----------------------------------------------------------------------------

void TVekFctMathModulo::CheckParams()
{
    CheckAtLeast(4);
}

int32_t TVekFctMathModulo::Execute()
{
    const std::unique_ptr<TVekVariable> result = GetArgDestination(1);
    const std::optional<int64_t> dividend = WholeNumber(FindArg(2));
    const std::optional<int64_t> divisor = WholeNumber(FindArg(3));
    // The smallest number modulo -1 has a quotient that does not fit: it is
    // refused like a division by zero.
    if (!dividend || !divisor || *divisor == 0
        || (*divisor == -1 && *dividend == std::numeric_limits<int64_t>::min())) {
        SetError(nullptr);
        result->SetBytes("?");
        return 0;
    }
    SetSuccess();
    // The low 32 bits unsigned: a negative remainder shows its two's
    // complement (-1 is 4294967295).
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(*dividend % *divisor));
    char text[16];
    std::snprintf(text, sizeof text, "%05u", static_cast<unsigned>(low));
    result->SetBytes(text);
    return 0;
}
