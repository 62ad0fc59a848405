// The parameter instructions' shared execution and helpers.
#include "instructions/ParamInstruction.h"

#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekToken.h"

#include "foundation/TException.h"
#include "input/CVekDeviceWrappers.h"
#include "foundation/TVekVariable.h"

TVekFctParams::TVekFctParams(TVekTokenList& tokens, TVekVariableTable& variables, bool hasMode, CountRule rule)
    : TVekFunction(tokens, variables), m_hasMode(hasMode), m_rule(rule)
{
}

bool TVekFctParams::AcceptsTokenCount(uint32_t n) const
{
    // Take LeastTokens 3 with Even as an example. 2 tokens fail the minimum, 3 fail the parity and
    // 4 are accepted.
    if (n < m_rule.LeastTokens)
        return false;
    switch (m_rule.Parity) {
    case CountParity::Even: return n % 2 == 0;
    case CountParity::Odd: return n % 2 != 0;
    case CountParity::Any: break;
    }
    return true;
}

void TVekFctParams::CheckParams()
{
    // m_count counts the mnemonic too, as the rule does.
    if (!AcceptsTokenCount(m_count))
        throw TXCeptInterpreterBadParamsNumber();
}

int32_t TVekFctParams::Execute()
{
    // Without a mode letter, the set side always runs, and its arguments start at argument 1.
    if (!m_hasMode) {
        Set();
        return 0;
    }
    // Letters are compared as written: "g" is no get.
    switch (GetArgLetterOr(1, 'S')) {
    case 'G':
    case 'R': Get(); break;
    case 'S':
    case 'W': Set(); break;
    default: throw TXCeptInterpreterBadParam(1);
    }
    return 0;
}

TVekInterpreter& TVekFctParams::GetInterpreter() const
{
    // GetRunning gives the interpreter of the calling thread, or null when none runs there.
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    if (interpreter == nullptr)
        throw TException();
    return *interpreter;
}

std::unique_ptr<TVekVariable> TVekFctParams::FindWritable(uint32_t i) const
{
    // Passing true limits the lookup to variables a script may write.
    return GetArgVariable(i, true);
}

std::unique_ptr<TVekVariable> TVekFctParams::FindAny(uint32_t i) const
{
    return GetArgVariable(i, false);
}

std::unique_ptr<TVekVariable> TVekFctParams::RequireAny(uint32_t i) const
{
    std::unique_ptr<TVekVariable> variable = GetArgVariable(i, false);
    if (!variable)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    return variable;
}

void TVekFctParams::SetVariable(TVekVariable& variable, std::string_view text) const
{
    variable.SetBytes(text);
}

uint32_t TVekFctParams::DigitsOrZero(std::string_view text)
{
    // The value is accumulated in 64 bits and checked after each digit, so it exceeds 32 bits by
    // at most one digit's worth before 0 is returned. "4294967295" is kept, and "4294967296" gives
    // 0.
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX)
            return 0;
    }
    return static_cast<uint32_t>(value);
}

std::shared_ptr<CVekScanner> TVekFctParams::FindScanner()
{
    const CVekDeviceWrappers* wrappers = CVekDeviceWrappers::GetForProcess();
    // Without device wrappers for the process there is no scanner, and null is returned without an
    // error.
    return wrappers != nullptr ? wrappers->GetScanner() : nullptr;
}
