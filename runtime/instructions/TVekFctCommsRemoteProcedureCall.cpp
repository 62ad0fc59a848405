// CRP: the RPC text server's session and the script side it drives.
//
//   TVekRemoteScript   IVekRemoteScript over the interpreter: each job becomes
//                      the current program under a procedure context of the
//                      job's kind, set up and started on the interpreter
//                      thread; its final "BPX" sets the completion event.
//   TVekRemoteSession  the server, the two events its threads set as they
//                      end, and the waiter thread that, once both are set,
//                      frees the server and lets the script go on.
//
// Threads. The interpreter's state (program cache, call stack, contexts,
// current program, the values it computes) is its own thread's. The server's
// executor therefore never touches it: it hands the interpreter's part of a
// job over as work that the statement "CRP|J", posted to the interpreter,
// runs there (RunOnInterpreterThread), and waits for it. A job is two such
// steps: its start (program, frame, context, current program, the end of the
// script's wait) and, after its final "BPX" has set the completion event, the
// reading of what it left. Statements that others post meanwhile (a hot key,
// a screen object) run before or after a step, never during it.
#include "instructions/TVekFctComms.h"

#include "comms/TVekRPC.h"
#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekSourceCode.h"

#include "foundation/CVekProcedureContext.h"
#include "foundation/CVekTime.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "platform/Event.h"
#include "platform/Text.h"
#include "platform/Thread.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// A short real-time pause of the polls below (the manual clock of tests
// does not move by itself); false when stop says so, before or after.
template <typename Stop> bool Pause(Stop&& stop)
{
    if (stop())
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !stop();
}

// Hands "BSK|+1" to the interpreter, once a statement pending before it has
// gone (a screen object's or a hot key's); false when stop says so first.
template <typename Stop> bool PostResume(TVekInterpreter& interpreter, Stop&& stop)
{
    while (!interpreter.PostInstruction(new TVekDynInstruction("BSK|+1"), false, true)) {
        if (!Pause(stop))
            return false;
    }
    return true;
}

class TVekRemoteScript final : public IVekRemoteScript {
public:
    explicit TVekRemoteScript(TVekInterpreter& interpreter) : m_interpreter(interpreter) {}

    std::string GetVersionText() override
    {
        return Platform::WideToAnsi(m_interpreter.GetHost().GetVersionText());
    }

    void GetPosition(std::string& program, uint32_t& line) override
    {
        // Read only while the script waits between two statements (a job's
        // procedure in a wait); otherwise the position seen last stands.
        std::lock_guard lock(m_jobLock);
        if (m_jobActive && !m_interpreter.IsReadyToFetch() && !m_interpreter.IsExecutingStatement()) {
            // The line that ran last in the current program (the next one is
            // counted on as a line starts); none yet before the job's first.
            const TVekSourceCode* current = m_interpreter.GetCurrentProgram();
            if (current != nullptr && current->GetNextLine() > 1) {
                m_program = current->GetTraceName();
                m_line = current->GetNextLine() - 1;
            }
        }
        program = m_program;
        line = m_line;
    }

    void CancelJob() override
    {
        // Under the job lock: a job is either not set up yet (it runs), or
        // set up and not yet ended (its final statement is "BPX" now).
        std::lock_guard lock(m_jobLock);
        if (!m_jobActive || m_completion.IsSet())
            return;
        m_interpreter.SetReadyToFetch(false);
        (void)m_interpreter.PostInstruction(new TVekDynInstruction("BPX"), true, true);
        m_interpreter.GetHost().EndKeyboardWait();
        m_interpreter.SetReadyToFetch(false);
    }

    bool GetVariable(std::string_view name, std::string& value) override
    {
        if (m_interpreter.GetVariables().GetShared(name, value))
            return true;
        // The system values the interpreter computes (numbers 1 to 85) are
        // computed on its thread.
        bool found = false;
        const bool ran = RunOnInterpreterThread([&] {
            try {
                std::unique_ptr<TVekVariable> variable = m_interpreter.GetVariables().GetVariableByName(name);
                if (variable) {
                    value = variable->GetText();
                    found = true;
                }
            } catch (const TException&) {
                found = false;
            }
        });
        return ran && found;
    }

    void SetReturnCode(std::string_view code) override { (void)m_interpreter.GetVariables().SetShared(99, code); }

    std::string GetClockText() override { return CVekTime::GetCurrentTime().Format("%Y%M%D%H%N%S"); }

    void Abort() override
    {
        m_aborted = true;
        m_abort.Set();
    }

    JobOutcome RunJob(const Job& job, std::vector<std::string>& returnValues) override;

    // Interpreter thread ("CRP|J"): runs the work handed over, if any; false
    // when none waits.
    bool RunHandedWork();

private:
    [[nodiscard]] bool IsAborted() const { return m_aborted.load(); }
    // Executor: hands work to the interpreter thread and waits until it has
    // run there; what it threw is thrown here. False when the server or the
    // runtime ends before the interpreter took it (it never runs then).
    bool RunOnInterpreterThread(std::function<void()> work);
    // Interpreter thread: a job's start; Done once its program is current
    // and the script fetches again.
    JobOutcome StartJob(const Job& job, const CVekProcedureContext*& running);

    TVekInterpreter& m_interpreter;
    std::atomic<bool> m_aborted{false};
    Platform::Event m_abort{Platform::ResetMode::Manual};
    // Set by the job's final "BPX" (the interpreter's end of a remote
    // procedure); reused by every job, so that a context left behind never
    // points at a freed event.
    Platform::Event m_completion{Platform::ResetMode::Manual};
    // The program of the last text job: the interpreter may look at it until
    // it is past the job's "BPX".
    std::unique_ptr<TVekSourceCode> m_textProgram;
    // The work handed to the interpreter thread: waiting to be taken (none
    // once taken or withdrawn), and what it threw. m_handedDone is set once
    // taken work has run.
    std::mutex m_handLock;
    std::function<void()> m_handed;    // guarded by m_handLock
    std::exception_ptr m_handedFailure; // written by the work's runner before m_handedDone
    Platform::Event m_handedDone{Platform::ResetMode::Manual};
    // Guards the job's set-up against CANCEL and STATUS from the receiver.
    std::mutex m_jobLock;
    bool m_jobActive = false; // guarded by m_jobLock: set up, not yet seen ended
    std::string m_program;    // guarded by m_jobLock: the position STATUS tells
    uint32_t m_line = 0;      // guarded by m_jobLock
};

bool TVekRemoteScript::RunOnInterpreterThread(std::function<void()> work)
{
    {
        std::lock_guard lock(m_handLock);
        m_handed = std::move(work);
        m_handedFailure = nullptr;
        m_handedDone.Reset();
    }
    for (;;) {
        if (m_handedDone.IsSet())
            break;
        if (IsAborted() || m_interpreter.GetQuitEvent().IsSet()) {
            {
                std::lock_guard lock(m_handLock);
                if (m_handed) {
                    m_handed = nullptr; // withdrawn: nothing refers to the caller's objects any more
                    return false;
                }
            }
            // Taken: it runs on the interpreter thread now and ends by
            // itself (its steps do not wait for the server).
            (void)m_handedDone.Wait(Platform::kInfinite);
            break;
        }
        // Posted when nothing else is pending or executing: at first, after
        // a post refused for another statement, and after a forced post (a
        // wait timer's, a CANCEL's) replaced ours. Work taken is no longer
        // handed, so a statement on its way is never posted twice.
        if (!m_interpreter.HasPendingStatement() && !m_interpreter.IsExecutingStatement()) {
            std::lock_guard lock(m_handLock);
            if (m_handed)
                (void)m_interpreter.PostInstruction(new TVekDynInstruction("CRP|J"), false, true);
        }
        (void)Pause([this] { return IsAborted(); }); // the next round sees it
    }
    if (m_handedFailure)
        std::rethrow_exception(m_handedFailure);
    return true;
}

bool TVekRemoteScript::RunHandedWork()
{
    std::function<void()> work;
    {
        std::lock_guard lock(m_handLock);
        work = std::move(m_handed);
        m_handed = nullptr;
    }
    if (!work)
        return false;
    try {
        work();
    } catch (...) {
        m_handedFailure = std::current_exception();
    }
    m_handedDone.Set();
    return true;
}

IVekRemoteScript::JobOutcome TVekRemoteScript::StartJob(const Job& job, const CVekProcedureContext*& running)
{
    m_textProgram.reset(); // the interpreter is past the last job
    TVekSourceCode* program = nullptr;
    if (job.Kind == JobKind::Call) {
        try {
            program = m_interpreter.GetSourceCache().GetProgram(
                Platform::AnsiToWide(job.Program, m_interpreter.GetCodePage()));
        } catch (const TException&) {
            program = nullptr; // a name that names no file
        }
        if (program == nullptr)
            return JobOutcome::MissingProgram;
    } else {
        m_textProgram = TVekSourceCode::LoadFromText(job.Program);
        program = m_textProgram.get();
    }

    TVekSourceCode* caller = m_interpreter.GetCurrentProgram();
    if (caller != nullptr && m_interpreter.GetCallStack().GetDepth() >= TVekCallStack::kMaxFrames) {
        m_interpreter.GetHost().ShowMessageBox(IVekInterpreterHost::kIconError, L"VEK error", L"Stack Overflow",
            TVekInterpreter::kMessageBoxTimeoutMs, false, {});
        m_interpreter.ReloadProgram(false);
        return JobOutcome::StackOverflow;
    }
    auto context = std::make_unique<CVekProcedureContext>(static_cast<int32_t>(job.Kind));
    for (const std::string& argument : job.Arguments)
        context->AppendParameter(argument.data(), static_cast<uint32_t>(argument.size()));
    m_completion.Reset();
    context->SetCompletionEvent(&m_completion);
    running = context.get();
    std::lock_guard lock(m_jobLock);
    m_interpreter.ClearFinishedContext();
    std::unique_ptr<CVekProcedureContext> previous = m_interpreter.EnterProcedure(std::move(context));
    if (caller != nullptr)
        (void)m_interpreter.GetCallStack().Push(*caller, previous); // room checked above
    program->SetNextLine(1);
    m_interpreter.SetCurrentProgram(program);
    m_interpreter.SetRemoteProcedure(true);
    m_jobActive = true;
    m_program = program->GetTraceName();
    m_line = 1;
    // The program goes on from its next line, line 1, and the script's wait
    // ends: the execute loop fetches that line after this statement.
    m_interpreter.EndWait();
    return JobOutcome::Done;
}

IVekRemoteScript::JobOutcome TVekRemoteScript::RunJob(const Job& job, std::vector<std::string>& returnValues)
{
    JobOutcome outcome = JobOutcome::Done;
    const CVekProcedureContext* running = nullptr;
    if (!RunOnInterpreterThread([&] { outcome = StartJob(job, running); }))
        return JobOutcome::Aborted;
    if (outcome != JobOutcome::Done)
        return outcome;

    Platform::Event* ends[] = {&m_completion, &m_abort, &m_interpreter.GetQuitEvent()};
    const Platform::WaitAnyResult ended = Platform::WaitForAny(ends, Platform::kInfinite);
    {
        std::lock_guard lock(m_jobLock);
        m_jobActive = false;
    }
    if (ended.Result != Platform::WaitResult::Signaled || ended.Index != 0)
        return JobOutcome::Aborted;
    // Read once the statement that ended the job has run to its end (it goes
    // on after it has set the completion event); the reply's variables are
    // then final too.
    const bool read = RunOnInterpreterThread([&] {
        const CVekProcedureContext* finished = m_interpreter.GetFinishedContext();
        if (job.Kind == JobKind::Call && finished == running) {
            for (uint32_t i = 0; i < finished->GetReturnValueCount(); ++i)
                returnValues.emplace_back(finished->GetReturnValue(i));
        }
    });
    return read ? JobOutcome::Done : JobOutcome::Aborted;
}

class TVekRemoteSession final : public TVekInterpreter::IRemoteSession {
public:
    explicit TVekRemoteSession(TVekInterpreter& interpreter) : m_interpreter(interpreter), m_script(interpreter) {}

    ~TVekRemoteSession() override
    {
        m_closing.Set();
        if (m_waiter)
            (void)m_waiter->Join(Platform::kInfinite);
        m_server.reset();
    }

    // Interpreter thread: the work the server's executor handed over.
    bool RunHandedWork() { return m_script.RunHandedWork(); }

    // Makes the server and starts its threads and the waiter; what fails
    // throws (TXCeptNetwork), and the events go with the session.
    void Start(TVekRPC::Mode mode, std::string host, uint16_t port)
    {
        m_server = std::make_unique<TVekRPC>(m_script, mode, std::move(host), port, m_receiverDone, m_executorDone);
        if (!m_server->Start())
            throw TXCeptNetwork(6, 0, L"TVekFctCommsRemoteProcedureCall.cpp", __LINE__);
        auto waiter = Platform::Thread::Create(
            [this] {
                Wait();
                return 0u;
            },
            Platform::Thread::StartMode::Running);
        if (!waiter)
            throw TXCeptNetwork(6, static_cast<uint32_t>(waiter.GetError()), L"TVekFctCommsRemoteProcedureCall.cpp",
                __LINE__);
        m_waiter = std::move(waiter.Value());
    }

private:
    // The waiter thread: both ends, or the runtime's.
    void Wait()
    {
        Platform::Event& quit = m_interpreter.GetQuitEvent();
        bool ended = true;
        for (Platform::Event* done : {&m_receiverDone, &m_executorDone}) {
            Platform::Event* events[] = {done, &quit, &m_closing};
            if (Platform::WaitForAny(events, Platform::kInfinite).Index != 0) {
                ended = false;
                break;
            }
        }
        m_server.reset(); // joins the receiver and the executor
        if (!ended)
            return; // the runtime ends: the script stays where it is
        m_interpreter.SetRpcActive(false);
        m_interpreter.SetRemoteProcedure(false);
        // The script goes on at the line after CRP: "BSK|+1" ends its wait
        // on the interpreter thread itself.
        if (PostResume(m_interpreter, [this] { return m_closing.IsSet() || m_interpreter.GetQuitEvent().IsSet(); }))
            m_interpreter.GetHost().EndKeyboardWait();
    }

    TVekInterpreter& m_interpreter;
    TVekRemoteScript m_script;
    Platform::Event m_receiverDone{Platform::ResetMode::Manual};
    Platform::Event m_executorDone{Platform::ResetMode::Manual};
    Platform::Event m_closing{Platform::ResetMode::Manual};
    std::unique_ptr<TVekRPC> m_server; // freed by the waiter, or by the destructor when it never ran
    std::unique_ptr<Platform::Thread> m_waiter;
};

} // namespace

int32_t TVekFctCommsRemoteProcedureCall::Execute()
{
    TVekRPC::Mode mode;
    std::string host;
    uint16_t port;
    switch (GetArgLetter(1)) {
    case 'S':
        mode = TVekRPC::Mode::Server;
        port = static_cast<uint16_t>(GetArgUInt16Or(2, TVekRPC::kDefaultPort));
        break;
    case 'C':
        mode = TVekRPC::Mode::Client;
        host = std::string(GetArgBytes(2));
        port = static_cast<uint16_t>(GetArgUInt16Or(3, TVekRPC::kDefaultPort));
        break;
    case 'J': {
        // Posted by the session's server: its work on this thread. Work it
        // withdrew (its server ended) leaves nothing to run; without a
        // session, J is no mode.
        auto* session = dynamic_cast<TVekRemoteSession*>(Interpreter().GetRemoteSession());
        if (session == nullptr)
            throw TXCeptInterpreterBadParam(1);
        (void)session->RunHandedWork();
        return 0;
    }
    default:
        throw TXCeptInterpreterBadParam(1);
    }
    TVekInterpreter& interpreter = Interpreter();
    auto session = std::make_unique<TVekRemoteSession>(interpreter);
    // Stopped before the server's threads exist: a job or the end they
    // hand over comes after this statement.
    interpreter.SetReadyToFetch(false);
    try {
        session->Start(mode, std::move(host), port);
    } catch (...) {
        interpreter.SetReadyToFetch(true);
        throw;
    }
    interpreter.SetRpcActive(true);
    SetVarText(99, "0");
    interpreter.SetRemoteSession(std::move(session));
    return 0;
}
