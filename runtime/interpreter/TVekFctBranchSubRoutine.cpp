// The calls and exits between programs: BSR, BRM, BQX and BRP.
#include "interpreter/TVekFctBranch.h"

#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekSourceCode.h"
#include "interpreter/TVekToken.h"

#include "foundation/CVekProcedureContext.h"
#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"
#include "platform/Process.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

// Takes back the frame a failed call pushed; the caller stays current.
void PopFailedCall(TVekInterpreter& interpreter)
{
    // Whatever context Pop hands back in saved is destroyed when this function returns; it is not
    // passed to LeaveProcedure as BQX does with its own pop.
    std::unique_ptr<CVekProcedureContext> saved;
    TVekSourceCode* caller =
        interpreter.GetCallStack().Pop(interpreter.GetSourceCache(), &interpreter.GetLogicalFiles(), saved);
    // A null caller leaves the current program as it was.
    if (caller != nullptr)
        interpreter.SetCurrentProgram(caller);
}

// Argument i read as GetArgUIntOr reads it: defaultValue when missing,
// empty or no integer.
int32_t ArgIntegerOr(const TVekStatementArgs& args, uint32_t i, int32_t defaultValue)
{
    // A missing or empty argument gives the default without parsing. Text that ParseInteger
    // rejects with a TException gives it too, so "abc" with default 1 reads as 1.
    if (i >= args.Count || args.Args[i].Text.empty())
        return defaultValue;
    try {
        return ParseInteger(args.Args[i].Text);
    } catch (const TException&) {
        return defaultValue;
    }
}

} // namespace

// --- BSR ---------------------------------------------------------------------------

void TVekFctBranchSubRoutine::Run(const TVekStatementArgs& args, TVekVariableTable&, TVekSourceCode* program)
{
    TVekInterpreter& interpreter = Interpreter();
    // The caller's frame is pushed before the destination is resolved. A full stack reports
    // StackOverflow and jumps nowhere. With no program, nothing is pushed.
    if (program != nullptr && !interpreter.GetCallStack().Push(*program)) {
        StackOverflow();
        return;
    }
    try {
        // The jump stays in the current program unless argument 2 names another one, which must be
        // found in the source cache or argument 2 is the bad parameter.
        TVekSourceCode* destination = program;
        const std::string_view name = ViewOrEmpty(args, 2);
        if (!name.empty()) {
            destination = FindProgram(interpreter.GetSourceCache(), name);
            if (destination == nullptr)
                throw TXCeptInterpreterBadParam(2);
        }
        if (destination == nullptr)
            throw TXCeptInterpreterBadParam(1); // nothing to jump in
        Jump(destination, args, 1);
        // This is only reached after Jump succeeded, so a failed jump leaves the current program
        // unchanged.
        interpreter.SetCurrentProgram(destination);
    } catch (const TException&) {
        // Any failure takes back the frame pushed above before rethrowing, which keeps the stack
        // depth as it was before the statement.
        if (program != nullptr)
            PopFailedCall(interpreter);
        throw;
    }
}

int32_t TVekFctBranchSubRoutine::Execute()
{
    const TVekTokenViews views(*m_tokens, m_count);
    Run(views.Get(), *m_variables, m_program);
    return 0;
}

void DirectSubRoutine(const TVekStatementArgs& args, const TVekDirectContext& context)
{
    TVekFctBranchSubRoutine::Run(args, context.Variables, context.Program);
}

// --- BRM ---------------------------------------------------------------------------

int32_t TVekFctBranchRunProgram::Execute()
{
    TVekInterpreter& interpreter = Interpreter();
    if (m_program != nullptr && !interpreter.GetCallStack().Push(*m_program)) {
        StackOverflow();
        return 0;
    }
    // Unlike BSR, a missing program or failed jump does not throw. The frame is taken back and
    // SetError reports it. The jump to argument 2 is tried only when the statement has more than
    // two tokens, the mnemonic included.
    TVekSourceCode* program = interpreter.GetSourceCache().GetProgram(ProgramName(ArgOrEmpty(1)));
    bool started = program != nullptr;
    if (started) {
        program->SetNextLine(1);
        if (m_count > 2) {
            try {
                Jump(program, 2);
            } catch (const TException&) {
                started = false;
            }
        }
    }
    if (!started) {
        if (m_program != nullptr)
            PopFailedCall(interpreter);
        SetError(nullptr);
        return 0;
    }
    interpreter.SetCurrentProgram(program);
    SetSuccess();
    return 0;
}

// --- BQX ---------------------------------------------------------------------------

void TVekFctBranchQuitProgram::Run(const TVekStatementArgs& args, TVekVariableTable& variables, TVekSourceCode*)
{
    TVekInterpreter& interpreter = Interpreter();
    // 99 is set first so that every case reports success unless case 1 overwrites it.
    variables.SetValue(99, "0");
    // With argument 1 missing or not an integer, the mode is 1, a return to the caller. An empty
    // call stack then ends the runtime.
    switch (ArgIntegerOr(args, 1, 1)) {
    case 0:
        // When the current program cannot be reloaded, ReloadProgram(false) is used instead.
        if (!interpreter.ReloadCurrentProgram())
            interpreter.ReloadProgram(false);
        break;
    case 1: {
        if (interpreter.GetCallStack().IsEmpty()) {
            EndRuntime();
            break;
        }
        std::unique_ptr<CVekProcedureContext> saved;
        TVekSourceCode* caller =
            interpreter.GetCallStack().Pop(interpreter.GetSourceCache(), &interpreter.GetLogicalFiles(), saved);
        // A frame that carried a procedure context leaves that procedure, and 99 becomes 2 instead
        // of 0.
        if (saved) {
            interpreter.LeaveProcedure(std::move(saved));
            variables.GetVariable(99)->SetSigned(2);
        }
        if (caller == nullptr)
            EndRuntime(); // the caller's program is gone
        else
            interpreter.SetCurrentProgram(caller);
        break;
    }
    case 2:
        EndRuntime();
        break;
    default:
        interpreter.ReloadProgram(false);
        break;
    }
}

int32_t TVekFctBranchQuitProgram::Execute()
{
    const TVekTokenViews views(*m_tokens, m_count);
    Run(views.Get(), *m_variables, m_program);
    return 0;
}

void DirectQuitProgram(const TVekStatementArgs& args, const TVekDirectContext& context)
{
    TVekFctBranchQuitProgram::Run(args, context.Variables, context.Program);
}

// --- BRP ---------------------------------------------------------------------------

int32_t TVekFctBranchRunProcess::Execute()
{
    TVekInterpreter& interpreter = Interpreter();
    const std::wstring file = interpreter.GetPathAliases().GetFullPath(Platform::AnsiToWide(ArgOrEmpty(1), GetScriptCodePage()), false);
    const std::wstring commandLine = Platform::AnsiToWide(ArgOrEmpty(3), GetScriptCodePage());
    // UntilExit is chosen only when argument 2 is the letter Y; otherwise StartProcess is not
    // asked to wait.
    const Platform::ProcessWait wait =
        ArgIsLetter(2, 'Y', false) ? Platform::ProcessWait::UntilExit : Platform::ProcessWait::None;
    // A program inside the terminal root runs from there; any other path
    // names a program of the program folder by its file name.
    std::wstring program = Platform::SplitTerminalPath(file).Name;
    std::error_code error;
    // The error_code overload keeps a failed check from throwing. Any error counts as no file,
    // leaving the bare file name.
    if (auto host = Platform::ToHostPath(file); host && std::filesystem::is_regular_file(*host, error))
        program = Platform::Utf8ToWide(host->string());
    // The start's outcome goes to the usual success or error result, and the statement never
    // throws for it.
    if (Platform::StartProcess(program, commandLine, wait))
        SetSuccess();
    else
        SetError(nullptr);
    return 0;
}
