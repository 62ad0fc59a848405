// Procedures: BPE calls one with parameters, BPX leaves it with values, BPP
// reads the parameters inside it and BPR the return values after it.
#include "interpreter/TVekFctBranch.h"

#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekSourceCode.h"
#include "interpreter/TVekToken.h"
#include "interpreter/TVekTokenList.h"

#include "foundation/CVekProcedureContext.h"
#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"
#include "platform/Text.h"

#include <memory>

namespace {

char UpperLetter(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// An argument read as a whole integer; false for any other text.
bool ReadInteger(std::string_view text, int32_t& value)
{
    if (text.empty() || !IsInteger(text))
        return false;
    value = ParseInteger(text);
    return true;
}

} // namespace

// --- BPE ---------------------------------------------------------------------------

int32_t TVekFctBranchProcedureExecute::Execute()
{
    TVekInterpreter& interpreter = Interpreter();
    if (UpperLetter(GetArgLetterOr(2, 'F')) != 'F')
        throw TXCeptInterpreterBadParam(2);
    if (m_program != nullptr && interpreter.GetCallStack().GetDepth() >= TVekCallStack::kMaxFrames) {
        StackOverflow();
        return 0;
    }
    TVekSourceCode* procedure =
        interpreter.GetSourceCache().GetProgram(Platform::AnsiToWide(ArgOrEmpty(1), GetScriptCodePage()));
    if (procedure == nullptr) {
        SetError("Missing source code");
        return 0;
    }
    std::unique_ptr<CVekProcedureContext> context = interpreter.TakeContextForCall();
    for (uint32_t i = 3; i < m_count; ++i) {
        const TVekToken& parameter = m_tokens->GetToken(i);
        context->AppendParameter(parameter.GetData(), parameter.GetLength());
    }
    std::unique_ptr<CVekProcedureContext> previous = interpreter.EnterProcedure(std::move(context));
    if (m_program != nullptr)
        (void)interpreter.GetCallStack().Push(*m_program, previous); // room checked above
    procedure->SetNextLine(1);
    interpreter.SetCurrentProgram(procedure);
    SetSuccess();
    return 0;
}

// --- BPX ---------------------------------------------------------------------------

int32_t TVekFctBranchProcedureExit::Execute()
{
    TVekInterpreter& interpreter = Interpreter();
    if (!interpreter.GetCallStack().TopHasContext()) {
        const CVekProcedureContext* finished = interpreter.GetFinishedContext();
        if (finished != nullptr && finished->GetKind() != 0)
            return 0; // a remote procedure has already ended
        throw TXCeptInterpreterSyntaxError("Invalid call stack state.");
    }
    std::unique_ptr<CVekProcedureContext> saved;
    TVekSourceCode* caller =
        interpreter.GetCallStack().Pop(interpreter.GetSourceCache(), &interpreter.GetLogicalFiles(), saved);

    if (m_count > 1) {
        const TVekToken& value = m_tokens->GetToken(1);
        m_variables->GetVariable(90)->Set(value.GetData(), value.GetLength());
    } else {
        SetVarText(90, "000000");
    }
    if (m_count > 2) {
        const TVekToken& value = m_tokens->GetToken(2);
        m_variables->GetVariable(91)->Set(value.GetData(), value.GetLength());
    } else {
        m_variables->GetVariable(91)->Set(nullptr, 0);
    }
    if (CVekProcedureContext* current = interpreter.GetActiveContext()) {
        for (uint32_t i = 3; i < m_count; ++i) {
            const TVekToken& value = m_tokens->GetToken(i);
            current->AppendReturnValue(value.GetData(), value.GetLength());
        }
    }
    interpreter.LeaveProcedure(std::move(saved));
    if (caller == nullptr) {
        EndRuntime(); // the caller's program cannot be had again
        return 0;
    }
    interpreter.SetCurrentProgram(caller);
    SetSuccess();
    return 0;
}

// --- BPP ---------------------------------------------------------------------------

int32_t TVekFctBranchProcedureGetParameters::Execute()
{
    CVekProcedureContext* context = Interpreter().GetActiveContext();
    if (context == nullptr)
        throw TXCeptInterpreterSyntaxError("Not in a procedure");
    const auto defaultOf = [&](uint32_t i) { return ArgOrEmpty(i); };
    switch (UpperLetter(GetArgLetterOr(1, '?'))) {
    case 'N': {
        std::unique_ptr<TVekVariable> variable = GetArgVariable(2, true);
        if (!variable)
            throw TXCeptInterpreterBadParam(2);
        variable->SetUnsigned(context->GetParameterCount(), 6);
        break;
    }
    case 'F':
        for (uint32_t i = 2, k = 0; i < m_count; i += 2, ++k) {
            std::unique_ptr<TVekVariable> variable = GetArgVariable(i, true);
            if (!variable)
                continue; // the pair still counts
            const std::string_view fallback = defaultOf(i + 1);
            context->PassParameter(k, variable.get(), fallback.data(), static_cast<uint32_t>(fallback.size()));
        }
        break;
    case 'P':
        for (uint32_t i = 2; i < m_count; i += 3) {
            int32_t number = 0;
            if (!ReadInteger(ArgOrEmpty(i), number) || number <= 0)
                continue;
            std::unique_ptr<TVekVariable> variable = GetArgVariable(i + 1, true);
            if (!variable)
                continue;
            const std::string_view fallback = defaultOf(i + 2);
            context->PassParameter(static_cast<uint32_t>(number - 1), variable.get(), fallback.data(),
                static_cast<uint32_t>(fallback.size()));
        }
        break;
    default:
        throw TXCeptInterpreterBadParam(1);
    }
    return 0;
}

// --- BPR ---------------------------------------------------------------------------

int32_t TVekFctBranchProcedureGetReturn::Execute()
{
    CVekProcedureContext* finished = Interpreter().GetFinishedContext();
    if (finished == nullptr)
        throw TXCeptInterpreterSyntaxError("No previous call to a procedure");
    switch (UpperLetter(GetArgLetterOr(1, '?'))) {
    case 'N': {
        std::unique_ptr<TVekVariable> variable = GetArgVariable(2, true);
        if (!variable)
            throw TXCeptInterpreterBadParam(2);
        variable->SetUnsigned(finished->GetReturnValueCount(), 6);
        break;
    }
    case 'F':
        for (uint32_t i = 2; i < m_count; ++i) {
            if (std::unique_ptr<TVekVariable> variable = GetArgVariable(i, true))
                finished->PassReturnValue(i - 2, variable.get());
        }
        break;
    case 'P':
        for (uint32_t i = 2; i + 1 < m_count; i += 2) {
            int32_t index = 0;
            if (!ReadInteger(ArgOrEmpty(i), index) || index < 0)
                continue;
            if (std::unique_ptr<TVekVariable> variable = GetArgVariable(i + 1, true))
                finished->PassReturnValue(static_cast<uint32_t>(index), variable.get());
        }
        break;
    default:
        throw TXCeptInterpreterBadParam(1);
    }
    return 0;
}
