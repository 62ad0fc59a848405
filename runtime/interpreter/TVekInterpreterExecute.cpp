// The execute loop: a run of statements per wake (tokenize, advance the line,
// create the instruction, run it on the right thread, free it, fetch the
// next, and on at once while nothing else asks for the thread), the fetch
// with its returns from programs, and the error reports.
//
// Errors: the three script errors (bad parameter count, bad parameter,
// syntax error) and any other exception of the family that is not a memory,
// file or network failure are shown and the script goes on with the next
// line; memory, file and network failures and exceptions from outside the
// family are shown and end the runtime.
#include "interpreter/TVekInterpreter.h"

#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/ScriptErrorText.h"
#include "interpreter/TVekFunction.h"
#include "interpreter/TVekInstruction.h"
#include "interpreter/TVekSourceCode.h"
#include "interpreter/TVekStaticInstruction.h"
#include "interpreter/Tokenize.h"

#include "foundation/CVekLogger.h"
#include "foundation/IRuntimeLogger.h"
#include "foundation/MainWindow.h"
#include "foundation/TEvent.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"

#include <cassert>
#include <cstdarg>
#include <cstring>
#include <exception>

namespace {

std::atomic<uint32_t> g_lastActivityTime{0};

void LogLine(IRuntimeLogger& logger, const char* tag, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logger.LogV(tag, format, args);
    va_end(args);
}

bool IsEndingFailure(const TException& e)
{
    return dynamic_cast<const TXCeptMemory*>(&e) != nullptr || dynamic_cast<const TXCeptFile*>(&e) != nullptr
        || dynamic_cast<const TXCeptNetwork*>(&e) != nullptr;
}

bool IsScriptError(const TException& e)
{
    return dynamic_cast<const TXCeptInterpreterBadParamsNumber*>(&e) != nullptr
        || dynamic_cast<const TXCeptInterpreterBadParam*>(&e) != nullptr
        || dynamic_cast<const TXCeptInterpreterSyntaxError*>(&e) != nullptr;
}

} // namespace

uint32_t TVekInterpreter::GetLastActivityTime()
{
    return g_lastActivityTime.load(std::memory_order_relaxed);
}

void TVekInterpreter::MarkActivity()
{
    m_statementsToMark = kStatementsPerMark - 1;
    g_lastActivityTime.store(Platform::GetCoarseTickCount(), std::memory_order_relaxed);
}

std::wstring TVekInterpreter::CurrentProgramName() const
{
    return m_currentProgram != nullptr ? m_currentProgram->GetName() : std::wstring();
}

void TVekInterpreter::ShowBox(uint32_t style, std::wstring_view caption, std::wstring_view text, uint32_t timeoutMs)
{
    m_statementsToMark = 0; // a box may be shown a long while: the next statement marks
    m_host.ShowMessageBox(style, caption, text, timeoutMs, true, {});
}

void TVekInterpreter::LogError(const std::wstring& firstPart, const std::wstring& programName, uint32_t line)
{
    if (IRuntimeLogger* logger = m_host.GetLogger())
        LogLine(*logger, "ERR", "%S in pgm %S, line %d\r", firstPart.c_str(), programName.c_str(),
            static_cast<int>(line));
}

void TVekInterpreter::ReportScriptError(const TException& e)
{
    if (const auto* bad = dynamic_cast<const TXCeptInterpreterBadParam*>(&e); bad != nullptr && !bad->GetCause().empty())
        m_host.NoteErrorCause(Platform::AnsiToWide(bad->GetCause(), GetCodePage()));
    ReportScriptError(DescribeException(e, CurrentProgramName(), static_cast<int>(m_lastLine)).Body);
}

void TVekInterpreter::ReportScriptError(const std::wstring& firstPart)
{
    const std::wstring program = CurrentProgramName();
    const std::wstring text = FormatScriptErrorText(firstPart, program, m_lastLine, m_tokens, GetCodePage());
    LogError(firstPart, program, m_lastLine);
    ShowBox(IVekInterpreterHost::kIconError, L"VEK syntax error", text, kMessageBoxTimeoutMs);
}

void TVekInterpreter::ReportStatementException()
{
    const std::wstring program = CurrentProgramName();
    const uint32_t line = m_currentProgram != nullptr ? m_currentProgram->GetNextLine() - 1 : m_lastLine;
    const ExceptionReport report = DescribeException(TException(), program, static_cast<int>(line));
    LogError(L"VEK Exception", program, line);
    ShowBox(IVekInterpreterHost::kIconError, report.Title, report.Body, kMessageBoxTimeoutMs);
}

void TVekInterpreter::ReportFatal(const std::wstring& caption, const std::wstring& text)
{
    ShowBox(IVekInterpreterHost::kIconError, caption, text, kMessageBoxTimeoutMs);
    TEvent(Platform::kQuitMessage).Post();
}

// The steps of a run of direct lines, inlined into ExecuteStatement.
[[gnu::always_inline]] inline const TVekInterpreter::KnownMnemonic* TVekInterpreter::PrepareDirect(
    const TVekLineTemplates::Template& compiled)
{
    if (compiled.BoundStamp != m_knownStamp) [[unlikely]]
        BindLine(compiled);
    const auto* known = static_cast<const KnownMnemonic*>(compiled.DirectEntry);
    // A deferred show waits for the statement's own way.
    if (known == nullptr || (m_deferredShow && !(known->Traits & kTraitKeepsShowDeferred)))
        return nullptr;
    if (m_objectOnlyLine != 0 && m_currentProgram != nullptr && m_currentProgram->GetNextLine() == m_objectOnlyLine)
        [[unlikely]]
        return nullptr; // forced to its instruction object (ForceLineWay)
    return known;
}

template <bool kNext>
[[gnu::always_inline]] inline bool TVekInterpreter::RunDirect(
    const KnownMnemonic& known, const TVekLineTemplates::Template& compiled, const TVekDirectContext& context,
    bool bound)
{
    // What the line's statement leaves for a report is set before it runs,
    // as the instruction's way sets it (and sets it again, alike, when the
    // line goes that way after all). A next line of a run (kNext) is of the
    // context's program, ready to fetch (NextDirect).
    TVekSourceCode* const program = kNext ? context.Program : m_currentProgram;
    const bool advancing = kNext || (m_readyToFetch.load(std::memory_order_relaxed) && program != nullptr);
    uint32_t line = 0;
    if (advancing) {
        line = program->GetNextLine();
        m_lastLine = line;
        std::memcpy(m_lastProgramCode, program->GetCode(), 2);
    }
    std::memcpy(m_lastMnemonic, known.Text, sizeof known.Text);
    bool filled = false;
    try {
        uint32_t next = kBoundRefused;
        if (compiled.BoundRun != nullptr && advancing && bound && line != m_directOnlyLine) {
            assert(compiled.BoundStamp == m_knownStamp && context.Program == program);
            next = compiled.BoundRun(compiled.Bound, context, line);
        }
        if (next == kBoundRefused) {
            if (!FillDirectArgs(compiled, m_variables, m_direct, m_directArgs))
                return false;
            filled = true;
            if (advancing)
                program->SetNextLine(line + 1);
            if (m_forcedLine != 0 && advancing && line == m_forcedLine) [[unlikely]]
                ++m_forcedCounts->Direct;
            known.Direct(m_directArgs, context);
        } else {
            assert(next != 0);
            program->SetNextLine(next);
            if (line == m_forcedLine) [[unlikely]]
                ++m_forcedCounts->Bound;
        }
    } catch (...) {
        // Reported as a failure of the instruction: the line is passed as
        // the instruction's way passes a line that fails.
        if (advancing && !filled)
            program->SetNextLine(line + 1);
        ShowFailedDirectLine(compiled, filled);
        throw;
    }
    if (m_voiceFocus && m_readyToFetch.load(std::memory_order_relaxed))
        m_host.RemoveVoiceFocus();
    // A line that ran bound (not filled) is of a quick statement, the only
    // ones bound (BindLine), and a next line of a run was not fetched: what
    // follows has nothing to do for it.
    if (kNext && !filled)
        return true;
    if (!(known.Traits & kTraitQuick))
        m_statementsToMark = 0;
    // Templates forgotten while this line was fetched go now, as at the end
    // of a tokenizing.
    if (TVekLineTemplates& templates = m_tokens.GetTemplates(); templates.HasDropped()) [[unlikely]] {
        m_tokens.ForgetMemos();
        templates.ReleaseDropped();
    }
    return true;
}

[[gnu::always_inline]] inline bool TVekInterpreter::AskedAtTheMark(CVekLogger* trace) const
{
    return m_statementsToMark == 0
        && (m_pending.load(std::memory_order_acquire) != nullptr || m_wakeReasons.load(std::memory_order_acquire) != 0
            || (trace != nullptr && trace->IsActive()));
}

void TVekInterpreter::ShowFailedDirectLine(const TVekLineTemplates::Template& compiled, bool filled)
{
    // The list shows the statement's tokens as the instruction saw them (as
    // they are now, for a bound line).
    m_tokens.Clear();
    if (filled || FillDirectArgs(compiled, m_variables, m_direct, m_directArgs))
        for (uint32_t i = 0; i < m_directArgs.Count; ++i)
            m_tokens.AddToken().Assign(m_directArgs.Args[i].Text);
}

[[gnu::always_inline]] inline bool TVekInterpreter::RunBoundLines(
    const DirectRun& run, CVekLogger* trace, const TVekLineTemplates::Template*& compiled, int& shownLine)
{
    // Bound lines, one after the other, with the statement's start already
    // done for the first. A bound runner only writes plain variables and
    // moves inside its program: the program, its kept lines, the retired
    // program, the readiness to fetch, the deferred show and the stamp stay
    // as they were, so that between two bound lines only what other threads
    // may ask for is looked at (NextDirect's order), and the next line needs
    // no more than to be bound at this stamp. What the statement leaves for
    // a report is set as RunDirect sets it; the mnemonic of the last line
    // run is set when the chain ends.
    TVekSourceCode& program = *run.Context.Program;
    std::memcpy(m_lastProgramCode, program.GetCode(), 2);
    const uint64_t stamp = compiled->BoundStamp;
    struct LastMnemonic {
        char (&Text)[4];
        const TVekLineTemplates::Template*& Line;
        ~LastMnemonic()
        {
            std::memcpy(Text, static_cast<const KnownMnemonic*>(Line->DirectEntry)->Text, sizeof Text);
        }
    } lastMnemonic{m_lastMnemonic, compiled};
    const TVekDirectContext& context = run.Context;
    const TVekLineTemplates::Template* const* const kept = run.Kept.data();
    const size_t keptCount = run.Kept.size();
    uint32_t line = program.GetNextLine();
    try {
        for (;;) {
            // Every line of the chain is bound at the chain's stamp, of the
            // run's program, and never one a test keeps from its bound way.
            assert(compiled->BoundRun != nullptr && compiled->BoundStamp == stamp && stamp == m_knownStamp
                && m_currentProgram == &program);
            assert(line != m_directOnlyLine);
            m_lastLine = line;
            const uint32_t next = compiled->BoundRun(compiled->Bound, context, line);
            if (next == kBoundRefused) [[unlikely]]
                return false;
            assert(next != 0);
            if (line == m_forcedLine) [[unlikely]]
                ++m_forcedCounts->Bound;
            program.SetNextLine(next);
            if (m_control.load(std::memory_order_acquire) != 0)
                return true;
            if (AskedAtTheMark(trace))
                return true;
            // A line whose way a test forces is taken by NextDirect.
            if (next >= keptCount || next == m_forcedLine)
                return true;
            const TVekLineTemplates::Template* following = kept[next];
            if (following == nullptr || following->BoundRun == nullptr || following->BoundStamp != stamp)
                return true;
            compiled = following;
            line = next;
            shownLine = static_cast<int>(next);
            StartStatement();
        }
    } catch (...) {
        program.SetNextLine(line + 1);
        ShowFailedDirectLine(*compiled, false);
        throw;
    }
}

[[gnu::always_inline]] inline const TVekLineTemplates::Template* TVekInterpreter::NextDirect(
    const DirectRun& run, CVekLogger* trace, const KnownMnemonic*& known)
{
    // The next line runs in the same run when the fetch would find it at
    // once (a line of the program kept by its number, nothing posted, no
    // program retired), Execute's run would go on with it (no wake reason,
    // no control request, the trace off) and it runs directly too. Its
    // fetch and the start of its statement then change nothing the line
    // run does not set itself: the pending flag and the self-wake would be
    // set and cleared again at once. The run stays in its program (direct
    // runners only jump inside it, and the run has one), whose kept lines
    // change only with a look-up or a drop of templates.
    //
    // A control request (quit, restart, pause) is seen between every two
    // statements. What else other threads ask for (a posted statement, a
    // wake reason, the trace turned on) is looked at when the next statement
    // marks the activity: after any statement not known as quick, and else
    // once in kStatementsPerMark statements, a few microseconds of
    // quick ones. A quick statement asks for none of these itself.
    TVekSourceCode* const program = m_currentProgram;
    if (program != run.Context.Program || m_retiredProgram != nullptr
        || !m_readyToFetch.load(std::memory_order_relaxed) || m_control.load(std::memory_order_acquire) != 0
        || run.Templates.GetDropCount() != run.Drops)
        return nullptr;
    if (AskedAtTheMark(trace))
        return nullptr;
    const uint32_t number = program->GetNextLine();
    if (number >= run.Kept.size() || run.Kept[number] == nullptr)
        return nullptr;
    const TVekLineTemplates::Template* compiled = run.Kept[number];
    known = PrepareDirect(*compiled);
    return known != nullptr ? compiled : nullptr;
}

void TVekInterpreter::Execute()
{
    // A run: the statement of this wake, then every next one that is ready
    // at once, for as long as MainLoop would go on with it anyway (its own
    // wake alone: no other reason, no control request). Quit, restart and
    // pause, the end of an exchange and a posted statement's wake end the
    // run, and MainLoop takes them in its usual order. The host's parser,
    // trace logger and voice focus are asked once a run (whether the trace
    // is on, every statement).
    m_statementsToMark = 0;
    m_voiceFocus = m_host.HasVoiceFocus();
    CExpressionParser* const parser = m_host.GetExpressionParser();
    CVekLogger* const trace = m_host.GetTraceLogger();
    for (;;) {
        ExecuteStatement(parser, trace);
        if (!m_selfWake || m_wakeReasons.load(std::memory_order_acquire) != 0
            || m_control.load(std::memory_order_acquire) != 0)
            return;
        m_selfWake = false;
    }
}

void TVekInterpreter::ExecuteStatement(CExpressionParser* parser, CVekLogger* trace)
{
    SetStage("Execute", 239);
    int shownLine = m_currentProgram != nullptr ? static_cast<int>(m_currentProgram->GetNextLine()) : 0;
    // Set before the statement leaves the pending slot: from its posting to
    // the end of its execution a statement is seen pending or executing.
    m_executing.store(true, std::memory_order_release);
    struct ExecutingScope {
        TVekInterpreter& Interpreter;
        ~ExecutingScope()
        {
            Interpreter.PublishPosition();
            Interpreter.m_executing.store(false, std::memory_order_release);
        }
    } executing{*this};
    try {
        // The statement leaves the pending slot before it is tokenized, so
        // that a statement posted meanwhile is never freed under our hands.
        // A statement posted into the slot goes before a waiting line, which
        // is then fetched again after it.
        TVekInstruction* statement = nullptr;
        TVekStaticInstruction& lineStatement = m_sourceCache.GetLineStatement();
        if (m_pending.load(std::memory_order_acquire) != nullptr)
            statement = m_pending.exchange(nullptr, std::memory_order_acq_rel);
        if (m_linePending.load(std::memory_order_relaxed)) {
            if (statement == nullptr)
                statement = &lineStatement;
            m_linePending.store(false, std::memory_order_release);
        }
        if (statement == nullptr)
            throw TException();
        StartStatement();

        const bool tracing = trace != nullptr && trace->IsActive();
        // A program line met before runs straight from its template when its
        // mnemonic allows (never while the trace is on: the trace shows the
        // plain walk's expansions).
        if (statement == &lineStatement && !tracing && lineStatement.GetLookedUpIn() == &m_tokens.GetTemplates()
            && lineStatement.GetCompiled() != nullptr) {
            const TVekLineTemplates::Template* line = lineStatement.GetCompiled();
            const KnownMnemonic* known = PrepareDirect(*line);
            const TVekDirectContext context{m_variables, m_currentProgram, parser};
            if (known != nullptr && RunDirect<false>(*known, *line, context)) {
                // The lines after it, as long as each is ready at once and
                // runs directly too, run here: what Execute's run and the
                // start of a statement do between two statements is done in
                // between, in the same order (NextDirect). A line that turns
                // out not to run directly is fetched for the usual way.
                SetStage("Execute > Direct", 385);
                const TVekLineTemplates& templates = m_tokens.GetTemplates();
                const DirectRun run{context, templates, templates.GetDropCount(),
                    context.Program != nullptr ? context.Program->KeptTemplates(templates)
                                               : std::span<const TVekLineTemplates::Template* const>()};
                while (context.Program != nullptr) {
                    line = NextDirect(run, trace, known);
                    if (line == nullptr)
                        break;
                    shownLine = static_cast<int>(m_currentProgram->GetNextLine());
                    StartStatement();
                    bool bound = m_directOnlyLine == 0 || m_currentProgram->GetNextLine() != m_directOnlyLine;
                    if (bound && line->BoundRun != nullptr && !m_voiceFocus && !m_deferredShow) {
                        if (RunBoundLines(run, trace, line, shownLine))
                            continue;
                        // Refused by its bound runner: the line runs from its
                        // filled arguments (its start is done).
                        known = static_cast<const KnownMnemonic*>(line->DirectEntry);
                        bound = false;
                    }
                    if (!RunDirect<true>(*known, *line, context, bound))
                        break;
                }
                SetStage("Execute > FetchInstruction", 367);
                FetchInstruction(trace);
                return;
            }
        }

        SetStage("Execute > Tokenize", 256);
        const bool transient = statement != &lineStatement && statement->IsTransient();
        std::unique_ptr<TVekInstruction> owned(transient ? statement : nullptr);
        // The line advances even when tokenizing fails, so a bad line is
        // reported once and the script goes on after it.
        auto advanceLine = [&] {
            if (!transient && m_readyToFetch && m_currentProgram != nullptr) {
                SetStage("Execute > Tokenize", 268);
                m_lastLine = m_currentProgram->GetNextLine();
                std::memcpy(m_lastProgramCode, m_currentProgram->GetCode(), 2);
                m_currentProgram->SetNextLine(m_lastLine + 1);
            }
        };
        // The trace sees the expansions only while it is on; off, the
        // compiled lines fill the statement.
        const TokenizeServices services{&m_variables, parser, tracing ? trace : nullptr};
        try {
            Tokenize(m_tokens, *statement, services);
        } catch (...) {
            advanceLine();
            throw;
        }
        advanceLine();
        owned.reset();
        SetStage("Execute > Tokenize", 276);

        if (m_tokens.GetCount() == 0)
            throw TException();

        SetStage("Execute > CreateFunction", 281);
        // Built in the recycled block when its family has a resolver.
        auto dispose = [this](TVekFunction* made) {
            TVekFunction::Dispose(made, m_place);
            if (made == static_cast<void*>(m_place))
                m_placeInUse = false;
        };
        uint8_t traits = 0;
        TVekArgCount count;
        std::unique_ptr<TVekFunction, decltype(dispose)> function(
            CreateFunction(m_placeInUse ? nullptr : m_place, traits, count), dispose);
        if (function.get() == static_cast<void*>(m_place))
            m_placeInUse = true;
        std::memset(m_lastMnemonic, 0, sizeof m_lastMnemonic);
        if (function) {
            std::memcpy(m_lastMnemonic, m_tokens.GetToken(0).GetData(), 3);
            if (m_forcedLine != 0 && statement == &lineStatement && m_lastLine == m_forcedLine) [[unlikely]]
                ++m_forcedCounts->Object;
            try {
                bool onUserInterface;
                if (traits & kTraitAsksUserInterface) {
                    onUserInterface = function->RunsOnUserInterfaceThread();
                    if (traits & kTraitDisplay)
                        m_deferredShow = m_deferredShow || onUserInterface;
                } else {
                    onUserInterface = (traits & kTraitUserInterface) != 0;
                }
                if (!onUserInterface) {
                    if (m_deferredShow && !(traits & kTraitKeepsShowDeferred)) {
                        SetStage("Execute > DeferShowWindow", 318);
                        m_deferredShow = false;
                        m_host.DeferShowWindow(m_display);
                    }
                    SetStage("Execute > Execute", 322);
                    RunCounting(*function, count); // runs script code: may throw anything of the family
                    if (!(traits & kTraitQuick))
                        m_statementsToMark = 0; // it may have kept the thread a while: the next statement marks
                } else {
                    SetStage("Execute > UM_EXECUTE_FUNCTION", 328);
                    m_statementsToMark = 0; // it may have waited there: the next statement marks
                    // A declared count is checked here; the main window runs
                    // the instruction's own check of the same rule again.
                    CheckDeclaredCount(*function, count);
                    // Blocks until the user-interface thread has run it; what
                    // the instruction threw there comes back with it.
                    (void)Platform::SendMessage(GetMainWindowHandle(), UM_EXECUTE_FUNCTION,
                        reinterpret_cast<uintptr_t>(function.get()), 0);
                    if (std::exception_ptr failure = function->TakeUserInterfaceFailure())
                        std::rethrow_exception(failure); // the send has returned: reported here
                    if (!m_readyToFetch && m_deferredShow) {
                        m_deferredShow = false;
                        SetStage("Execute > DeferShowWindow", 333);
                        m_host.DeferShowWindow(m_display);
                    }
                }
                if (m_voiceFocus && m_readyToFetch)
                    m_host.RemoveVoiceFocus();
            } catch (const TException& e) {
                if (!IsScriptError(e))
                    throw;
                ReportScriptError(e);
                EndWait();
            }
            function.reset();
        }
        SetStage("Execute > FetchInstruction", 367);
        FetchInstruction();
    } catch (const TException& e) {
        if (IsEndingFailure(e)) {
            const ExceptionReport report = DescribeException(e, CurrentProgramName(), shownLine);
            ReportFatal(report.Title, report.Body);
            return;
        }
        // A script error outside an instruction (a variable reference inside
        // an expression token, an empty statement ...) or a plain failure of
        // the family: shown, and the script goes on.
        if (IsScriptError(e))
            ReportScriptError(e);
        else
            ReportStatementException();
        EndWait();
        FetchInstruction();
    } catch (...) {
        const ExceptionReport report = DescribeUnexpectedFailure(CurrentProgramName(),
            m_currentProgram != nullptr ? static_cast<int>(m_currentProgram->GetNextLine()) - 1 : 0);
        ReportFatal(report.Title, report.Body);
    }
}

void TVekInterpreter::FetchInstruction()
{
    FetchInstruction(m_host.GetTraceLogger());
}

void TVekInterpreter::FetchInstruction(CVekLogger* trace)
{
    if (m_retiredProgram != nullptr && ReloadRetiredProgram() && !ReturnFromProgram())
        return;
    if (m_pending.load(std::memory_order_acquire) != nullptr) {
        WakeForPostedStatement();
        return;
    }
    if (!m_readyToFetch || m_linePending.load(std::memory_order_relaxed) || m_currentProgram == nullptr)
        return;
    TVekStaticInstruction& line = m_sourceCache.GetLineStatement();
    while (m_currentProgram != nullptr) {
        try {
            if (m_currentProgram->NextStatement(line, m_tokens.GetTemplates())) {
                // A statement posted meanwhile came first: the line waits.
                if (m_pending.load(std::memory_order_acquire) != nullptr) {
                    WakeForPostedStatement();
                    return;
                }
                m_linePending.store(true, std::memory_order_release);
                if (trace != nullptr && trace->IsActive())
                    trace->LogSourceLine(static_cast<int32_t>(m_callStack.GetDepth()),
                        m_currentProgram->GetTraceName().c_str(),
                        static_cast<int32_t>(m_currentProgram->GetNextLine()), line.GetText(), line.GetLength());
                WakeSelf();
                return;
            }
            if (!ReturnFromProgram())
                return;
        } catch (const TXCeptInterpreterSyntaxError& e) {
            ReportLineError(e);
        }
        if (HasPendingStatement())
            return;
    }
}

void TVekInterpreter::ReportLineError(const TXCeptInterpreterSyntaxError& e)
{
    const std::wstring message = e.GetMessage() ? Platform::AnsiToWide(*e.GetMessage()) : std::wstring();
    const std::wstring text = L"VEK Syntax Error (" + CurrentProgramName() + L" line "
        + std::to_wstring(m_currentProgram->GetNextLine()) + L")\r\n" + message;
    ShowBox(IVekInterpreterHost::kIconError, L"VEK Error", text, kMessageBoxTimeoutMs);
    m_currentProgram->SetNextLine(m_currentProgram->GetNextLine() + 1); // the bad line is skipped
}

bool TVekInterpreter::ReturnFromProgram()
{
    const bool hadFrame = !m_callStack.IsEmpty();
    std::unique_ptr<CVekProcedureContext> saved;
    TVekSourceCode* caller = hadFrame ? m_callStack.Pop(m_sourceCache, &m_logicalFiles, saved) : nullptr;
    m_currentProgram = caller;
    if (caller == nullptr) {
        // The start program has run to its end (or its caller is gone).
        if (saved)
            LeaveProcedure(std::move(saved));
        PostQuitToMainWindow();
        return false;
    }
    if (saved) {
        LeaveProcedure(std::move(saved));
        if (auto result = m_variables.GetVariable(99))
            result->SetSigned(2);
    }
    return true;
}
