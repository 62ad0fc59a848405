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
#include "interpreter/TVekStatementEngine.h"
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
    m_logicalFiles.FlushWrites();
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
            && lineStatement.GetCompiled() != nullptr
            && m_engine->RunCompiledLines(*lineStatement.GetCompiled(), parser, trace, shownLine)) {
            SetStage("Execute > FetchInstruction", 367);
            FetchInstruction(trace);
            return;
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
        // Built in the engine's recycled block when its family has a maker.
        auto dispose = [this](TVekFunction* made) { m_engine->Dispose(made); };
        uint8_t traits = 0;
        TVekArgCount count;
        std::unique_ptr<TVekFunction, decltype(dispose)> function(m_engine->MakeInstruction(traits, count), dispose);
        std::memset(m_lastMnemonic, 0, sizeof m_lastMnemonic);
        if (function) {
            std::memcpy(m_lastMnemonic, m_tokens.GetToken(0).GetData(), 3);
            if (statement == &lineStatement)
                m_engine->NoteObjectWay(m_lastLine);
            // Written data files are flushed before any statement but a
            // record instruction or a quick one could show them to someone.
            const uint32_t workBefore = GetSlowWorkCount();
            if (!(traits & kTraitQuick) && m_lastMnemonic[0] != 'F')
                m_logicalFiles.FlushWrites();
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
                        m_host.DeferShowWindow(*m_display);
                    }
                    SetStage("Execute > Execute", 322);
                    TVekStatementEngine::RunCounting(*function, count); // runs script code: may throw anything of the family
                    if (!(traits & kTraitQuick))
                        AfterSlowStatement(traits, workBefore); // it may have kept the thread a while
                } else {
                    SetStage("Execute > UM_EXECUTE_FUNCTION", 328);
                    m_statementsToMark = 0; // it may have waited there: the next statement marks
                    // A declared count is checked here; the main window runs
                    // the instruction's own check of the same rule again.
                    TVekStatementEngine::CheckDeclaredCount(*function, count);
                    // Blocks until the user-interface thread has run it; what
                    // the instruction threw there comes back with it.
                    (void)Platform::SendMessage(GetMainWindowHandle(), UM_EXECUTE_FUNCTION,
                        reinterpret_cast<uintptr_t>(function.get()), 0);
                    if (std::exception_ptr failure = function->TakeUserInterfaceFailure())
                        std::rethrow_exception(failure); // the send has returned: reported here
                    if (!m_readyToFetch && m_deferredShow) {
                        m_deferredShow = false;
                        SetStage("Execute > DeferShowWindow", 333);
                        m_host.DeferShowWindow(*m_display);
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
