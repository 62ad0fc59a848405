// Procedures: BPE calls one with parameters, BPX leaves it with values, BPP
// reads the parameters inside it and BPR the return values after it.
#include "interpreter/TVekFctBranch.h"

#include "interpreter/TVekBoundVariable.h"

#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekSourceCode.h"
#include "interpreter/TVekToken.h"
#include "interpreter/TVekTokenList.h"
#include "interpreter/Tokenize.h"

#include "foundation/CVekProcedureContext.h"
#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TMemStatic.h"
#include "foundation/TVekUserVar.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"
#include "platform/Text.h"

#include <memory>
#include <optional>

namespace {

char UpperLetter(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// What BPE and BPX read of their arguments, alike from views and from bytes
// alone: the count (tokens, mnemonic included) and argument i's bytes.
uint32_t ArgCount(const TVekStatementArgs& args) { return args.Count; }
uint32_t ArgCount(const TVekArgTexts& args) { return args.Count; }
std::string_view ArgText(const TVekStatementArgs& args, uint32_t i) { return args.Args[i].Text; }
std::string_view ArgText(const TVekArgTexts& args, uint32_t i) { return args.Texts[i]; }
// Argument i, or empty when the statement lacks it.
template <typename Args>
std::string_view ArgTextOrEmpty(const Args& args, uint32_t i)
{
    return i < ArgCount(args) ? ArgText(args, i) : std::string_view();
}

// An argument read as a whole integer; false for any other text.
bool ReadInteger(std::string_view text, int32_t& value)
{
    if (text.empty() || !IsInteger(text))
        return false;
    value = ParseInteger(text);
    return true;
}

// The writable variable that argument i names, found as
// TVekFunction::GetArgVariable(i, true) finds it; a local variable of the
// running procedure and a plain numbered variable are written through a
// view here, without a variable object on the heap.
class WritableArg {
public:
    bool Find(TVekVariableTable& variables, const TVekStatementArgs& args, uint32_t i)
    {
        if (i >= args.Count)
            return false;
        const TVekArgView& arg = args.Args[i];
        if (variables.GetCurrentContext() != nullptr) {
            try {
                uint32_t number = 0;
                if (TMemStatic* block = variables.FindLocalBlock(arg.Text, number)) {
                    m_local.emplace(number, block);
                    return true;
                }
            } catch (const TException&) {
                return false; // as the look-up's failure
            }
        }
        return TVekFunction::FindViewVariable(variables, arg.Text, arg.Memo, true, m_other);
    }
    [[nodiscard]] TVekVariable* Get() { return m_local ? &*m_local : m_other.operator->(); }

private:
    std::optional<TVekUserVar> m_local;
    TVekArgVariable m_other;
};

} // namespace

// --- BPE ---------------------------------------------------------------------------

template <typename Args>
void TVekFctBranchProcedureExecute::RunOn(const Args& args, TVekVariableTable& variables, TVekSourceCode* program)
{
    TVekInterpreter& interpreter = Interpreter();
    const std::string_view kind = ArgTextOrEmpty(args, 2);
    if (UpperLetter(kind.empty() ? 'F' : kind[0]) != 'F')
        throw TXCeptInterpreterBadParam(2);
    if (program != nullptr && interpreter.GetCallStack().GetDepth() >= TVekCallStack::kMaxFrames) {
        StackOverflow();
        return;
    }
    TVekSourceCode* procedure = FindProgram(interpreter.GetSourceCache(), ArgTextOrEmpty(args, 1));
    if (procedure == nullptr) {
        SetErrorResult(variables, "Missing source code");
        return;
    }
    std::unique_ptr<CVekProcedureContext> context = interpreter.TakeContextForCall();
    for (uint32_t i = 3; i < ArgCount(args); ++i) {
        const std::string_view parameter = ArgText(args, i);
        context->AppendParameter(parameter.data(), static_cast<uint32_t>(parameter.size()));
    }
    std::unique_ptr<CVekProcedureContext> previous = interpreter.EnterProcedure(std::move(context));
    if (program != nullptr)
        (void)interpreter.GetCallStack().Push(*program, previous); // room checked above
    procedure->SetNextLine(1);
    interpreter.SetCurrentProgram(procedure);
    variables.SetValue(99, "0");
}

void TVekFctBranchProcedureExecute::Run(
    const TVekStatementArgs& args, TVekVariableTable& variables, TVekSourceCode* program)
{
    RunOn(args, variables, program);
}

void TVekFctBranchProcedureExecute::Run(const TVekArgTexts& args, TVekVariableTable& variables, TVekSourceCode* program)
{
    RunOn(args, variables, program);
}

int32_t TVekFctBranchProcedureExecute::Execute()
{
    const TVekTokenViews views(*m_tokens, m_count);
    Run(views.Get(), *m_variables, m_program);
    return 0;
}

void DirectProcedureExecute(const TVekStatementArgs& args, const TVekDirectContext& context)
{
    TVekFctBranchProcedureExecute::Run(args, context.Variables, context.Program);
}

// --- BPX ---------------------------------------------------------------------------

template <typename Args>
void TVekFctBranchProcedureExit::RunOn(const Args& args, TVekVariableTable& variables, TVekSourceCode*)
{
    TVekInterpreter& interpreter = Interpreter();
    if (!interpreter.GetCallStack().TopHasContext()) {
        const CVekProcedureContext* finished = interpreter.GetFinishedContext();
        if (finished != nullptr && finished->GetKind() != 0)
            return; // a remote procedure has already ended
        throw TXCeptInterpreterSyntaxError("Invalid call stack state.");
    }
    std::unique_ptr<CVekProcedureContext> saved;
    TVekSourceCode* caller =
        interpreter.GetCallStack().Pop(interpreter.GetSourceCache(), &interpreter.GetLogicalFiles(), saved);

    // An empty value is written as "" (its view may have no bytes at all).
    const auto value = [](std::string_view text) { return text.empty() ? std::string_view("") : text; };
    variables.SetValue(90, ArgCount(args) > 1 ? value(ArgText(args, 1)) : std::string_view("000000"));
    variables.SetValue(91, value(ArgTextOrEmpty(args, 2)));
    if (CVekProcedureContext* current = interpreter.GetActiveContext()) {
        for (uint32_t i = 3; i < ArgCount(args); ++i) {
            const std::string_view value = ArgText(args, i);
            current->AppendReturnValue(value.data(), static_cast<uint32_t>(value.size()));
        }
    }
    interpreter.LeaveProcedure(std::move(saved));
    if (caller == nullptr) {
        EndRuntime(); // the caller's program cannot be had again
        return;
    }
    interpreter.SetCurrentProgram(caller);
    variables.SetValue(99, "0");
}

void TVekFctBranchProcedureExit::Run(const TVekStatementArgs& args, TVekVariableTable& variables, TVekSourceCode* program)
{
    RunOn(args, variables, program);
}

void TVekFctBranchProcedureExit::Run(const TVekArgTexts& args, TVekVariableTable& variables, TVekSourceCode* program)
{
    RunOn(args, variables, program);
}

int32_t TVekFctBranchProcedureExit::Execute()
{
    const TVekTokenViews views(*m_tokens, m_count);
    Run(views.Get(), *m_variables, m_program);
    return 0;
}

void DirectProcedureExit(const TVekStatementArgs& args, const TVekDirectContext& context)
{
    TVekFctBranchProcedureExit::Run(args, context.Variables, context.Program);
}

// --- BPP ---------------------------------------------------------------------------

void TVekFctBranchProcedureGetParameters::Run(
    const TVekStatementArgs& args, TVekVariableTable& variables, TVekSourceCode*)
{
    CVekProcedureContext* context = Interpreter().GetActiveContext();
    if (context == nullptr)
        throw TXCeptInterpreterSyntaxError("Not in a procedure");
    switch (UpperLetter(LetterOr(args, 1, '?'))) {
    case 'N': {
        WritableArg variable;
        if (!variable.Find(variables, args, 2))
            throw TXCeptInterpreterBadParam(2);
        variable.Get()->SetUnsigned(context->GetParameterCount(), 6);
        break;
    }
    case 'F':
        for (uint32_t i = 2, k = 0; i < args.Count; i += 2, ++k) {
            WritableArg variable;
            if (!variable.Find(variables, args, i))
                continue; // the pair still counts
            const std::string_view fallback = ViewOrEmpty(args, i + 1);
            context->PassParameter(k, variable.Get(), fallback.data(), static_cast<uint32_t>(fallback.size()));
        }
        break;
    case 'P':
        for (uint32_t i = 2; i < args.Count; i += 3) {
            int32_t number = 0;
            if (!ReadInteger(ViewOrEmpty(args, i), number) || number <= 0)
                continue;
            WritableArg variable;
            if (!variable.Find(variables, args, i + 1))
                continue;
            const std::string_view fallback = ViewOrEmpty(args, i + 2);
            context->PassParameter(static_cast<uint32_t>(number - 1), variable.Get(), fallback.data(),
                static_cast<uint32_t>(fallback.size()));
        }
        break;
    default:
        throw TXCeptInterpreterBadParam(1);
    }
}

int32_t TVekFctBranchProcedureGetParameters::Execute()
{
    const TVekTokenViews views(*m_tokens, m_count);
    Run(views.Get(), *m_variables, m_program);
    return 0;
}

void DirectProcedureGetParameters(const TVekStatementArgs& args, const TVekDirectContext& context)
{
    TVekFctBranchProcedureGetParameters::Run(args, context.Variables, context.Program);
}

// --- BPR ---------------------------------------------------------------------------

void TVekFctBranchProcedureGetReturn::Run(
    const TVekStatementArgs& args, TVekVariableTable& variables, TVekSourceCode*)
{
    CVekProcedureContext* finished = Interpreter().GetFinishedContext();
    if (finished == nullptr)
        throw TXCeptInterpreterSyntaxError("No previous call to a procedure");
    switch (UpperLetter(LetterOr(args, 1, '?'))) {
    case 'N': {
        WritableArg variable;
        if (!variable.Find(variables, args, 2))
            throw TXCeptInterpreterBadParam(2);
        variable.Get()->SetUnsigned(finished->GetReturnValueCount(), 6);
        break;
    }
    case 'F':
        for (uint32_t i = 2; i < args.Count; ++i) {
            if (WritableArg variable; variable.Find(variables, args, i))
                finished->PassReturnValue(i - 2, variable.Get());
        }
        break;
    case 'P':
        for (uint32_t i = 2; i + 1 < args.Count; i += 2) {
            int32_t index = 0;
            if (!ReadInteger(ViewOrEmpty(args, i), index) || index < 0)
                continue;
            if (WritableArg variable; variable.Find(variables, args, i + 1))
                finished->PassReturnValue(static_cast<uint32_t>(index), variable.Get());
        }
        break;
    default:
        throw TXCeptInterpreterBadParam(1);
    }
}

int32_t TVekFctBranchProcedureGetReturn::Execute()
{
    const TVekTokenViews views(*m_tokens, m_count);
    Run(views.Get(), *m_variables, m_program);
    return 0;
}

void DirectProcedureGetReturn(const TVekStatementArgs& args, const TVekDirectContext& context)
{
    TVekFctBranchProcedureGetReturn::Run(args, context.Variables, context.Program);
}

// --- Bound BPP F and BPR F -----------------------------------------------------------

namespace {

// Each value is checked to go in place first, so that a line refused
// (a value too long for its block, a local not made yet) has changed nothing.
constexpr uint32_t kMaxBoundParameters = 4;
constexpr uint32_t kMaxBoundReturns = 8;

struct BoundParameters {
    uint32_t Count;
    TVekBoundVariable Variables[kMaxBoundParameters];
    std::string_view Defaults[kMaxBoundParameters];
};

struct BoundReturns {
    uint32_t Count;
    TVekBoundVariable Variables[kMaxBoundReturns];
};

bool IsLetterF(const TVekBindToken& token)
{
    return token.Shape == TVekBindToken::Form::Constant && token.Text.size() == 1 && UpperLetter(token.Text[0]) == 'F';
}

uint32_t RunBoundGetParameters(const TVekBoundState& state, const TVekDirectContext& context, uint32_t line)
{
    const auto& bound = state.As<BoundParameters>();
    TVekVariableTable& variables = context.Variables;
    const CVekProcedureContext* procedure = variables.GetCurrentContext();
    if (procedure == nullptr)
        return kBoundRefused;
    std::string_view values[kMaxBoundParameters];
    TMemStatic* locals[kMaxBoundParameters]; // a local's block, found once
    for (uint32_t k = 0; k < bound.Count; ++k) {
        const std::string_view passed = procedure->GetParameter(k);
        values[k] = passed.empty() ? bound.Defaults[k] : passed;
        const TVekBoundVariable& variable = bound.Variables[k];
        if (variable.Local) {
            locals[k] = variable.RoomFor(variables, values[k]);
            if (locals[k] == nullptr)
                return kBoundRefused;
        } else if (!variable.CanStore(variables, values[k])) {
            return kBoundRefused;
        }
    }
    for (uint32_t k = 0; k < bound.Count; ++k) {
        if (bound.Variables[k].Local)
            TVekBoundVariable::StoreInto(*locals[k], values[k]);
        else
            (void)bound.Variables[k].Store(variables, values[k]);
    }
    return line + 1;
}

uint32_t RunBoundGetReturn(const TVekBoundState& state, const TVekDirectContext& context, uint32_t line)
{
    const auto& bound = state.As<BoundReturns>();
    TVekVariableTable& variables = context.Variables;
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    const CVekProcedureContext* finished = interpreter != nullptr ? interpreter->GetFinishedContext() : nullptr;
    if (finished == nullptr)
        return kBoundRefused;
    for (uint32_t k = 0; k < bound.Count; ++k) {
        if (!bound.Variables[k].CanStore(variables, finished->GetReturnValue(k)))
            return kBoundRefused;
    }
    for (uint32_t k = 0; k < bound.Count; ++k)
        (void)bound.Variables[k].Store(variables, finished->GetReturnValue(k));
    return line + 1;
}

// A bound call or return: its tokens (constants, and references to plain or
// local variables) viewed in place, then run as its direct runner runs its
// filled arguments. A value is read where it stands: each is copied (into the
// parameters, the return values, 90 and 91) before anything it could stand
// in is written, which the binder sees to (BindProcedureExit).
constexpr uint32_t kMaxBoundCallTokens = 10;

struct BoundCall {
    uint32_t Count;
    const TVekBindToken* Tokens; // the line's own, kept as long as the line
};

bool IsViewable(const TVekBindToken& token)
{
    return token.Shape == TVekBindToken::Form::Constant || token.Shape == TVekBindToken::Form::Reference;
}

// The arguments' values (the bytes FillDirectArgs would fill them with; the
// mnemonic, never read, left empty); false (the line is to be filled) where
// it would refuse.
[[gnu::always_inline]] inline bool ViewCallTokens(
    const BoundCall& bound, const TVekVariableTable& variables, std::string_view* texts)
{
    texts[0] = {};
    for (uint32_t i = 1; i < bound.Count; ++i) {
        const TVekBindToken& token = bound.Tokens[i];
        if (token.Shape == TVekBindToken::Form::Constant) {
            texts[i] = token.Text;
            continue;
        }
        std::span<const uint8_t> value;
        if (!PeekReferenced(variables, token.Local, token.Number, value))
            return false;
        texts[i] = std::string_view(reinterpret_cast<const char*>(value.data()), value.size());
    }
    return true;
}

template <typename Statement, bool kCall>
uint32_t RunBoundCall(const TVekBoundState& state, const TVekDirectContext& context, uint32_t line)
{
    const auto& bound = state.As<BoundCall>();
    union Texts {
        Texts() { } // each text the line has is written before it is read
        std::string_view Items[kMaxBoundCallTokens];
    } texts;
    if (!ViewCallTokens(bound, context.Variables, texts.Items))
        return kBoundRefused;
    // A full stack (its box, the start program again) goes the direct way.
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    if (interpreter == nullptr
        || (kCall && interpreter->GetCallStack().GetDepth() >= TVekCallStack::kMaxFrames))
        return kBoundRefused;
    // As before a statement that is not quick.
    if (context.LogicalFiles != nullptr)
        context.LogicalFiles->FlushWrites();
    if (context.Program != nullptr)
        context.Program->SetNextLine(line + 1); // where the caller goes on
    Statement::Run(TVekArgTexts { bound.Count, texts.Items }, context.Variables, context.Program);
    return kBoundMoved;
}

} // namespace

TVekBoundRunner BindProcedureExecute(const TVekBindLine& line, TVekBoundState& state)
{
    // "BPE|name|F" then the parameters.
    if (line.Count < 2 || line.Count > kMaxBoundCallTokens
        || line.Tokens[1].Shape != TVekBindToken::Form::Constant
        || (line.Count > 2 && !IsLetterF(line.Tokens[2])))
        return nullptr;
    for (uint32_t i = 3; i < line.Count; ++i) {
        if (!IsViewable(line.Tokens[i]))
            return nullptr;
    }
    state.As<BoundCall>() = { line.Count, line.Tokens };
    return &RunBoundCall<TVekFctBranchProcedureExecute, true>;
}

TVekBoundRunner BindProcedureExit(const TVekBindLine& line, TVekBoundState& state)
{
    // "BPX|90's value|91's value" then the return values. A value of 90 or
    // 91 itself would be read after it is written: such a line is filled.
    if (line.Count > kMaxBoundCallTokens)
        return nullptr;
    for (uint32_t i = 1; i < line.Count; ++i) {
        const TVekBindToken& token = line.Tokens[i];
        const bool exitValue = token.Shape == TVekBindToken::Form::Reference && !token.Local
            && (token.Number == 90 || token.Number == 91);
        if (!IsViewable(token) || exitValue)
            return nullptr;
    }
    state.As<BoundCall>() = { line.Count, line.Tokens };
    return &RunBoundCall<TVekFctBranchProcedureExit, false>;
}

TVekBoundRunner BindProcedureGetParameters(const TVekBindLine& line, TVekBoundState& state)
{
    // "BPP|F" then pairs of a variable and its default, the last default
    // may be left out.
    BoundParameters bound{};
    if (line.Count < 2 || !IsLetterF(line.Tokens[1]) || line.Count - 2 > 2 * kMaxBoundParameters)
        return nullptr;
    for (uint32_t i = 2; i < line.Count; i += 2) {
        TVekBoundVariable& variable = bound.Variables[bound.Count];
        if (!TVekBoundVariable::FromName(line.Tokens[i], variable))
            return nullptr;
        if (i + 1 < line.Count) {
            if (line.Tokens[i + 1].Shape != TVekBindToken::Form::Constant)
                return nullptr;
            bound.Defaults[bound.Count] = line.Tokens[i + 1].Text;
        }
        ++bound.Count;
    }
    state.As<BoundParameters>() = bound;
    return &RunBoundGetParameters;
}

TVekBoundRunner BindProcedureGetReturn(const TVekBindLine& line, TVekBoundState& state)
{
    BoundReturns bound{};
    if (line.Count < 2 || !IsLetterF(line.Tokens[1]) || line.Count - 2 > kMaxBoundReturns)
        return nullptr;
    for (uint32_t i = 2; i < line.Count; ++i) {
        if (!TVekBoundVariable::FromName(line.Tokens[i], bound.Variables[bound.Count++]))
            return nullptr;
    }
    state.As<BoundReturns>() = bound;
    return &RunBoundGetReturn;
}
