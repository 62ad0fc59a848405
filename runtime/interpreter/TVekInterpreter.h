// The script interpreter: one object per runtime, a worker thread that sleeps
// on its wake event and on each wake either executes the pending statement
// (and the lines that follow it, while nothing else asks for the thread) or
// finishes a host exchange, and the whole run-time state of the script
// (variables, token list, current program, call stack, source cache,
// procedure contexts, path aliases, logical files, settings).
//
// Divisions of the implementation:
//   TVekInterpreter.cpp               construction and shutdown, the thread
//                                     body, posting, waits, reloads, settings
//   TVekInterpreterExecute.cpp        the execute loop, fetching, error reports
//   TVekStatementEngine.cpp           the statement engine: dispatch, line
//                                     binding, direct runs, bound chains
//   TVekInterpreterCommunication.cpp  the communication completion step
//
// Threads: built and destroyed on the user-interface thread; everything that
// runs script code runs on the interpreter thread. Other threads hand it work
// only through PostInstruction (one pending statement, an atomic slot that
// the poster and the execute loop exchange), EndWait, Wake with a reason, and
// the pause, restart and quit requests. Objects of the user interface that
// show or change a script variable while the script runs use the variable
// table's shared access from their own thread: GetVariables().GetShared and
// SetShared (numbered variables "00".."Z9", each call a whole copy under the
// table's lock; see TVekVariableTable.h). The thread marks itself idle there
// while it sleeps, and lets go of replaced values before each statement.
//
// Wake reasons are kept as a set of bits, so that a reason written by one
// thread is never overwritten by another's before the thread has seen it
// (an exchange's end and a posted statement may arrive together). The
// thread's own fetch records its reason without signalling the wake event:
// the thread looks at the bits before it sleeps. The control requests are
// mirrored in an atomic set of flags, so the loop looks at them between every
// two statements without taking a lock.
//
// States: constructed (thread suspended, the start program's first statement
// pending, woken) -> Start (running) -> quit event (Stop, the runtime
// controller) -> thread ended -> destroyed by the application object.
#pragma once

#include "interpreter/TVekCallStack.h"
#include "interpreter/TVekInstructionFamily.h"
#include "interpreter/TVekInterpreterPosition.h"
#include "interpreter/TVekSourceCache.h"
#include "interpreter/TVekTokenList.h"

#include "foundation/CVekProcedureContext.h"
#include "foundation/IVekConfigurationValues.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "foundation/TThread.h"
#include "foundation/TVekVariableTable.h"
#include "platform/Event.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class CExpressionParser;
class CVekLogger;
class IVekAuxDeviceList;
class IVekCommThread;
class IVekCommunicationManager;
class IVekInterpreterHost;
class TException;
class TVekDatabase;
class TVekFunction;
class TVekInstruction;
class TVekSourceCode;
class TVekStatementEngine;
struct TCommCompletion;
struct TVekDisplayContext;

// The message the execute loop sends to the main window to run an
// instruction on the user-interface thread: WParam is the TVekFunction, LParam
// 0; the window runs it and answers 0, without freeing it.
inline constexpr uint32_t UM_EXECUTE_FUNCTION = 0x0B00;

// The code page of the running interpreter (1252 when none runs).
[[nodiscard]] inline unsigned GetScriptCodePage();

class TVekInterpreter : public TThread, public IVekConfigurationValues {
    // The statement engine runs the statements of this thread on its state.
    friend class TVekStatementEngine;

public:
    // Wake reasons (bit numbers).
    enum WakeReason : uint32_t {
        kWakeCommunicationDone = 0,
        kWakeExecute = 1,
        kWakeControl = 3,
    };
    static constexpr uint32_t kSourceCacheLimit = 5;
    static constexpr uint32_t kMessageBoxTimeoutMs = 15000;
    static constexpr uint32_t kStopWaitMs = 10000;
    static constexpr uint32_t kTransparentColour = 0xFF00FF;

    // Builds the interpreter (see TVekInterpreter.cpp: starts the
    // communication worker, reads VEK.cfg, shows the about box, defines the
    // default aliases, loads "system.sys" and queues its first line).
    // TException when an event or the worker cannot be made, or the start
    // program is missing (after the "Fatal Error" box).
    explicit TVekInterpreter(IVekInterpreterHost& host);
    // Saves VEK.cfg, stops both threads and frees everything.
    ~TVekInterpreter() override;

    // The interpreter of the running application, or none. Inline: every
    // call and return asks for it. (The interpreter is linked into programs
    // alone, never into a shared library, so the variable is one.)
    [[nodiscard]] static TVekInterpreter* GetRunning() { return s_running.load(); }

    // Resumes the thread (the application object's last start-up step).
    void Start();

    // --- Any thread ----------------------------------------------------------
    // Offers statement as the next pending one (transient statements are
    // owned from here on). Taken when none is pending or force is set (a
    // replaced transient statement is freed); refused otherwise (a refused
    // transient one is freed). With wake, and when none was pending, wakes
    // the thread to execute. True when none was pending.
    bool PostInstruction(TVekInstruction* statement, bool force, bool wake);
    // Ends a script wait: the script fetches again.
    void EndWait();
    // Records reason and signals the wake event.
    void Wake(WakeReason reason);
    // Stops the thread: cancels a waiting input, posts the quit message to
    // the main window, sets the quit event.
    void Stop();
    // Control requests (the runtime controller).
    void RequestPause();
    void RequestRestart();

    // --- Interpreter thread ----------------------------------------------------
    // Makes "SYSTEM.SYS" current again from line 1 (keepStack: empty the
    // call stack without restoring lines).
    void ReloadProgram(bool keepStack);
    // Unloads every program and loads the current one again, keeping its line.
    bool ReloadCurrentProgram();
    // Ends the running procedure; savedContext becomes current again.
    void LeaveProcedure(std::unique_ptr<CVekProcedureContext> savedContext);
    // Forgets the program that a file path belongs to (a file replaced or
    // deleted). The running program stays alive until the next fetch loads
    // it again by name.
    void UnloadProgram(std::wstring_view path);
    // The data file of a logical name (entry made when absent); none when it
    // cannot be opened.
    [[nodiscard]] std::unique_ptr<TVekDatabase> OpenDataFile(std::wstring_view logicalName);

    void FetchInstruction();
    // The same, trace being the host's trace logger.
    void FetchInstruction(CVekLogger* trace);
    void Execute();
    // The instruction of the statement in the token list, on the heap (none
    // for an unknown mnemonic).
    [[nodiscard]] TVekFunction* CreateFunction();
    void CommunicationDone();

    // The family of a letter ("A" to "Z"; an empty family removes it),
    // registered whole: its factory and the describer of its instructions
    // (TVekInstructionFamily.h). The application object registers the
    // families it links; what was known of the letter's mnemonics is
    // forgotten, so a replaced family is never called through it.
    void SetFamily(char letter, const TVekInstructionFamily& family);
    // A family of a factory alone (its instructions have no traits).
    void SetFamilyFactory(char letter, TVekFamilyFactory factory) { SetFamily(letter, {factory, nullptr}); }
    // --- Tests: the way of one program line -------------------------------------
    // A program line of a quick mnemonic may run three ways: through the
    // token list and its instruction object (Object), from its filled
    // arguments by its family's direct runner (Direct), or by the bound
    // runner of its template (Bound). Tests force one way for the line of
    // number line (of any program; 0: none) and compare what the ways leave;
    // Natural and Bound let the engine choose (a bound line runs bound while
    // its runner takes it), Direct never runs it bound, Object never runs it
    // from its template. Set before Start.
    enum class LineWay : uint8_t { Natural, Object, Direct, Bound };
    struct LineWayCounts {
        uint32_t Object = 0;
        uint32_t Direct = 0;
        uint32_t Bound = 0; // of a quick line
        uint32_t BoundCalls = 0; // of a call or a return (kTraitMovesProgram)
    };
    // counts (needed with a line) is told how often the line ran each way,
    // by the interpreter thread: read it once the interpreter is destroyed.
    void ForceLineWay(uint32_t line, LineWay way, LineWayCounts* counts);

    // --- State ---------------------------------------------------------------
    // The application shell (message boxes, logger, expression parser ...).
    [[nodiscard]] IVekInterpreterHost& GetHost() { return m_host; }
    [[nodiscard]] TVekVariableTable& GetVariables() { return m_variables; }
    [[nodiscard]] TVekTokenList& GetTokens() { return m_tokens; }
    [[nodiscard]] TVekSourceCache& GetSourceCache() { return m_sourceCache; }
    [[nodiscard]] TVekCallStack& GetCallStack() { return m_callStack; }
    [[nodiscard]] TPathAliases& GetPathAliases() { return m_aliases; }
    [[nodiscard]] TLogicalFiles& GetLogicalFiles() { return m_logicalFiles; }
    [[nodiscard]] TVekDisplayContext& GetDisplayContext() { return *m_display; }
    [[nodiscard]] IVekCommThread* GetCommThread() { return m_commThread.get(); }
    // The agent link, made on first use while the agent flag is set; null
    // when the flag is clear or the runtime has no agent link. Any thread.
    [[nodiscard]] IVekCommunicationManager* GetAgentCtrl();
    // Whether the agent link has been made (whatever the flag is now). Any thread.
    [[nodiscard]] bool HasAgentCtrl();
    // The script's auxiliary devices; null when the runtime has none.
    [[nodiscard]] IVekAuxDeviceList* GetAuxDevices() { return m_auxDevices.get(); }
    [[nodiscard]] TCommCompletion& GetCompletion() { return *m_completion; }
    [[nodiscard]] TVekSourceCode* GetCurrentProgram() const { return m_currentProgram; }
    void SetCurrentProgram(TVekSourceCode* program) { m_currentProgram = program; }
    [[nodiscard]] CVekProcedureContext* GetActiveContext() { return m_activeContext.get(); }
    [[nodiscard]] CVekProcedureContext* GetFinishedContext() { return m_finishedContext.get(); }
    // Forgets the procedure that ended last (a new procedure call starts).
    void ClearFinishedContext() { m_finishedContext.reset(); }
    // The same for a script's call, answering the context the call is to
    // run with: the ended one's made new (CVekProcedureContext::Recycle)
    // when it was a script's call too, else a new one.
    [[nodiscard]] std::unique_ptr<CVekProcedureContext> TakeContextForCall();
    // Makes context the running procedure's; the previous one is handed back.
    [[nodiscard]] std::unique_ptr<CVekProcedureContext> EnterProcedure(std::unique_ptr<CVekProcedureContext> context);

    [[nodiscard]] bool IsReadyToFetch() const { return m_readyToFetch.load(); }
    void SetReadyToFetch(bool ready) { m_readyToFetch = ready; }
    [[nodiscard]] bool HasPendingStatement();
    // A statement is being executed on the interpreter thread, up to and
    // including the deferred show of the form it leaves waiting. Any thread.
    [[nodiscard]] bool IsExecutingStatement() const { return m_executing.load(std::memory_order_acquire); }
    // The program, next line and last mnemonic as the last statement left them. Any thread.
    [[nodiscard]] TVekInterpreterPosition::TPosition GetPosition() const { return m_position.Read(); }
    [[nodiscard]] bool IsHotKeyPosted() const { return m_hotKeyPosted.load(); }
    void SetHotKeyPosted(bool posted) { m_hotKeyPosted = posted; }
    [[nodiscard]] bool IsRemoteProcedure() const { return m_remoteProcedure.load(); }
    void SetRemoteProcedure(bool remote) { m_remoteProcedure = remote; }
    [[nodiscard]] bool IsRpcActive() const { return m_rpcActive.load(); }
    void SetRpcActive(bool active) { m_rpcActive = active; }
    // The agent flag (set at construction): the script sets it with the named
    // system parameter VEK_AGENT (PGS|S|VEK_AGENT|Y or N). Families whose
    // classes come in two generations (communication instructions "C",
    // communication parameters) read it in their factories each time a
    // statement is built: set, the agent generation; clear, the classic one.
    [[nodiscard]] bool GetAgentFlag() const { return m_agentFlag.load(); }
    void SetAgentFlag(bool flag) { m_agentFlag = flag; }
    // The default Bluetooth address text (empty at first); interpreter thread.
    [[nodiscard]] const std::wstring& GetDefaultBluetoothAddress() const { return m_defaultBluetoothAddress; }
    void SetDefaultBluetoothAddress(std::wstring address) { m_defaultBluetoothAddress = std::move(address); }
    [[nodiscard]] bool IsDeferredShow() const { return m_deferredShow; }
    [[nodiscard]] bool IsReloadRequested() const { return m_reloadRequested; }
    [[nodiscard]] bool IsReloadKeepsStack() const { return m_reloadKeepsStack; }
    [[nodiscard]] bool IsRecording() const { return m_recording.load(); }
    void SetRecording(bool recording) { m_recording = recording; }
    [[nodiscard]] Platform::Event& GetStopRecordingEvent() { return m_stopRecordingEvent; }
    [[nodiscard]] Platform::Event& GetQuitEvent() { return m_quitEvent; }

    [[nodiscard]] unsigned GetCodePage() const { return m_codePage == 0 ? 1252u : m_codePage; }
    void SetCodePage(unsigned codePage) { m_codePage = codePage; }
    [[nodiscard]] uint32_t GetLastLine() const { return m_lastLine; }
    [[nodiscard]] const char* GetLastProgramCode() const { return m_lastProgramCode; }
    [[nodiscard]] const char* GetLastMnemonic() const { return m_lastMnemonic; }
    [[nodiscard]] const char* GetStageLabel() const { return m_stageLabel; }
    [[nodiscard]] uint32_t GetStageLine() const { return m_stageLine; }
    [[nodiscard]] uint32_t GetTransparentColour() const { return kTransparentColour; }
    [[nodiscard]] const std::string& GetDataTerminator() const { return m_terminator; }
    void SetDataTerminator(std::string_view terminator);

    // The tick count at which the last statement started.
    [[nodiscard]] static uint32_t GetLastActivityTime();

    // --- IVekConfigurationValues ----------------------------------------------
    [[nodiscard]] int32_t GetLanguage() const override { return m_language; }
    void SetLanguage(int32_t language) override { m_language = language; }
    [[nodiscard]] int32_t GetDateStyle() const override { return m_dateStyle; }
    void SetDateStyle(int32_t style) override { m_dateStyle = style; }
    [[nodiscard]] char GetDecimalSeparator() const override { return m_decimalSeparator; }
    void SetDecimalSeparator(char separator) override { m_decimalSeparator = separator; }
    [[nodiscard]] int32_t GetClockDisplay() const override { return m_clockDisplay; }
    void SetClockDisplay(int32_t display) override { m_clockDisplay = display; }
    [[nodiscard]] char GetFileSeparator() const override { return m_fileSeparator; }
    void SetFileSeparator(char separator) override;
    [[nodiscard]] std::string GetVariableText(uint32_t number) const override;
    void SetVariableText(uint32_t number, std::string_view bytes) override;
    [[nodiscard]] std::wstring GetTerminalIdText() override { return m_terminalIdText; }
    void SetTerminalIdText(std::wstring_view text) override;
    [[nodiscard]] int32_t GetTerminalId() const override;
    void SetTerminalId(int32_t id) override;
    [[nodiscard]] int32_t GetSubNetworkId() const override;
    void SetSubNetworkId(int32_t id) override;
    [[nodiscard]] std::wstring GetHostAddress() const override;
    void SetHostAddress(std::wstring_view address) override;

protected:
    uint32_t Run() override;

private:
    void MainLoop();
    void Pause();
    void DefineDefaultAliases();
    // Runs several times a statement, so the label is kept, not copied: a
    // string literal.
    void SetStage(const char* label, uint32_t line)
    {
        m_stageLabel = label;
        m_stageLine = line;
    }
    void DropPendingStatement();
    // Asks the communication worker to end and waits for it.
    void StopCommThread();
    // Makes statement the pending one whatever is pending (a replaced
    // transient one is freed); true when none was pending.
    bool ReplacePendingStatement(TVekInstruction* statement);
    // Wake(kWakeExecute) from the interpreter thread itself: the bit alone.
    void WakeSelf();
    // On the interpreter thread, a round for a statement posted while the
    // line waited: its poster saw the line pending and left the wake to us.
    void WakeForPostedStatement();
    // The fetch's end of program: pops the call stack; false when the
    // runtime ends.
    bool ReturnFromProgram();
    // Loads the program unloaded while it ran again by name; true when it
    // cannot be had (the program has ended).
    bool ReloadRetiredProgram();
    void SignalActivity()
    {
        // Read by idle checks on other threads that need no order with
        // anything. The first statement of a run marks, then one in
        // kStatementsPerMark: a run of quick statements marks within a
        // fraction of a millisecond, and a statement that may have kept the
        // thread a while (one not known as quick, one on the user-interface
        // thread, an error box) makes the next one mark again.
        if (m_statementsToMark != 0) [[likely]]
            --m_statementsToMark;
        else
            MarkActivity();
    }
    // The mark itself: the cheap clock, never ahead of the tick count the
    // checks compare it with.
    void MarkActivity();
    // The work that may keep the thread a while, as counted where it is done:
    // a program's file looked at or read (the source cache), data files
    // flushed or closed (the logical files), the programs reloaded. A call or
    // a return that leaves the count as it found it took microseconds, as a
    // quick statement does.
    [[nodiscard]] uint32_t GetSlowWorkCount() const
    {
        return m_slowWork + m_sourceCache.GetFileWork() + m_logicalFiles.GetWorkCount();
    }
    // After a statement that is not quick, with the count taken before it
    // (its flush of the data files included): the next statement marks the
    // activity, unless the statement counts as quick when it did no such
    // work (kTraitQuickUnlessSlowWork) and did none; then the count of
    // statements to the next mark goes on as after a quick one. A box shown
    // meanwhile has made the next statement mark already (ShowBox).
    void AfterSlowStatement(uint8_t traits, uint32_t workBefore)
    {
        if (!(traits & kTraitQuickUnlessSlowWork) || GetSlowWorkCount() != workBefore)
            m_statementsToMark = 0;
    }
    // What the start of every statement does: no value is viewed between two
    // statements, so values other threads replaced meanwhile can go; the
    // hot-key flag is cleared; the activity is marked in its turn.
    void StartStatement()
    {
        m_variables.ReleaseRetired();
        m_hotKeyPosted.store(false, std::memory_order_release);
        SignalActivity();
    }
    // What the end of every statement does for other threads: the position
    // the status bar shows.
    void PublishPosition()
    {
        if (m_currentProgram == nullptr) {
            m_position.Publish({}, 0, m_lastMnemonic);
            return;
        }
        m_position.Publish(m_currentProgram->GetName(), m_currentProgram->GetNextLine(), m_lastMnemonic);
    }
    // One statement of Execute's run (parser and trace: the host's, asked
    // once a run).
    void ExecuteStatement(CExpressionParser* parser, CVekLogger* trace);
    void PostQuitToMainWindow();
    // Reports a script error (the "VEK syntax error" box and its "ERR" line).
    void ReportScriptError(const std::wstring& firstPart);
    // The report of a script error exception: its text, and its cause to the host.
    void ReportScriptError(const TException& e);
    // Reports an error that ends the runtime; the quit message follows.
    void ReportFatal(const std::wstring& caption, const std::wstring& text);
    // Reports a plain TException of a statement: "VEK Error" box, "ERR" line.
    void ReportStatementException();
    // Reports a line that cannot be read (too long) and skips it.
    void ReportLineError(const class TXCeptInterpreterSyntaxError& e);
    void RunCompletionJump(uint32_t tokenIndex);
    [[nodiscard]] std::wstring CurrentProgramName() const;
    void ShowBox(uint32_t style, std::wstring_view caption, std::wstring_view text, uint32_t timeoutMs);
    void LogError(const std::wstring& firstPart, const std::wstring& programName, uint32_t line);

    IVekInterpreterHost& m_host;

    TVekVariableTable m_variables;
    std::unique_ptr<CVekProcedureContext> m_activeContext;
    std::unique_ptr<CVekProcedureContext> m_finishedContext;
    std::atomic<bool> m_rpcActive{false};
    std::atomic<bool> m_remoteProcedure{false};
    TVekTokenList m_tokens;
    std::atomic<bool> m_readyToFetch{true};
    std::atomic<TVekInstruction*> m_pending{nullptr}; // exchanged; owned when transient
    // The program line fetched and waiting to run (the source cache's line
    // statement). It waits beside the slot rather than in it, so that a line
    // queued and taken costs no locked step; to everyone else it is pending
    // as a statement in the slot is. Written by the interpreter thread only.
    // A statement posted into the slot while it waits runs first, and the
    // line is fetched again after it, as when the post came before the fetch.
    std::atomic<bool> m_linePending{false};
    std::atomic<bool> m_executing{false};
    TVekSourceCode* m_currentProgram = nullptr; // in m_sourceCache, or m_retiredProgram
    std::unique_ptr<TVekSourceCode> m_retiredProgram; // unloaded while it ran; reloaded by name at the next fetch
    TPathAliases m_aliases;
    TLogicalFiles m_logicalFiles{m_aliases};
    TVekSourceCache m_sourceCache{m_aliases, kSourceCacheLimit};
    TVekCallStack m_callStack;
    std::unique_ptr<IVekCommThread> m_commThread;
    std::unique_ptr<TCommCompletion> m_completion; // never none
    std::atomic<bool> m_agentFlag{true};
    std::mutex m_agentCtrlLock;
    std::unique_ptr<IVekCommunicationManager> m_agentCtrl; // guarded by m_agentCtrlLock
    // Destroyed before the agent link, which its devices reach.
    std::unique_ptr<IVekAuxDeviceList> m_auxDevices;

    int32_t m_language = 3;
    int32_t m_dateStyle = 4;
    char m_decimalSeparator = '.';
    int32_t m_clockDisplay = 1;
    char m_fileSeparator = '|';
    std::string m_terminator{"\r\n"};
    unsigned m_codePage = 0; // 0: the ANSI code page
    std::wstring m_terminalIdText;
    std::wstring m_defaultBluetoothAddress;
    // Settings kept here while there is no communication worker.
    uint32_t m_terminalId = 0;
    uint32_t m_subNetworkId = 0;
    std::wstring m_hostAddress;

    uint32_t m_lastLine = 0;
    char m_lastProgramCode[3] = {};
    char m_lastMnemonic[4] = {};
    TVekInterpreterPosition m_position; // published at the end of each statement
    bool m_deferredShow = false;
    bool m_reloadRequested = false;
    bool m_reloadKeepsStack = false;

    Platform::Event m_wakeEvent{Platform::ResetMode::Auto};
    std::atomic<uint32_t> m_wakeReasons{0}; // bit set of WakeReason
    // kWakeExecute set by the interpreter thread for itself (WakeSelf): its
    // own, so a statement that queues the next one takes no atomic step.
    bool m_selfWake = false;
    bool m_voiceFocus = false; // the host's HasVoiceFocus, asked once a run
    // The control requests as bits (kControl...), set with their events.
    std::atomic<uint32_t> m_control{0};
    const char* m_stageLabel = ""; // a literal, see SetStage
    uint32_t m_stageLine = 0;
    std::atomic<bool> m_hotKeyPosted{false};
    Platform::Event m_pauseEvent{Platform::ResetMode::Manual};
    Platform::Event m_restartEvent{Platform::ResetMode::Manual};
    Platform::Event m_quitEvent{Platform::ResetMode::Manual};
    Platform::Event m_stopRecordingEvent{Platform::ResetMode::Manual};
    std::atomic<bool> m_recording{false};
    std::unique_ptr<TVekDisplayContext> m_display; // never none
    // Dispatch, line binding, direct runs and bound chains
    // (TVekStatementEngine.h); made before the families are registered.
    std::unique_ptr<TVekStatementEngine> m_engine;
    // The statements of the run still to go before the next activity mark.
    static constexpr uint32_t kStatementsPerMark = 256;
    uint32_t m_statementsToMark = 0;
    uint32_t m_slowWork = 0; // the programs reloaded (GetSlowWorkCount)
    bool m_started = false;

    // --- The RPC text server's session (TVekInterpreterRemote.cpp) -------------
public:
    // What the remote-procedure-call instruction started: the server and the
    // thread that waits for its end. Kept here so that the server never
    // outlives the interpreter: the session ends its threads when the quit
    // event is set, and its destructor joins them. Interpreter thread.
    class IRemoteSession {
    public:
        virtual ~IRemoteSession() = default;
    };
    // Ends the previous session (its threads joined) and keeps session.
    void SetRemoteSession(std::unique_ptr<IRemoteSession> session);
    // The session kept, or none.
    [[nodiscard]] IRemoteSession* GetRemoteSession() { return m_remoteSession.get(); }

private:
    // Declared last: destroyed (joined) before every member it reaches.
    std::unique_ptr<IRemoteSession> m_remoteSession;

public:
    // What GetRunning answers: set at the end of the construction, cleared
    // by the destructor; nothing else writes it.
    static inline std::atomic<TVekInterpreter*> s_running { nullptr };
};

// Inline: every call and return of a script's procedure runs these.
inline std::unique_ptr<CVekProcedureContext> TVekInterpreter::EnterProcedure(
    std::unique_ptr<CVekProcedureContext> context)
{
    std::unique_ptr<CVekProcedureContext> previous = std::move(m_activeContext);
    m_activeContext = std::move(context);
    m_variables.SetCurrentContext(m_activeContext.get());
    return previous;
}

inline std::unique_ptr<CVekProcedureContext> TVekInterpreter::TakeContextForCall()
{
    std::unique_ptr<CVekProcedureContext> context = std::move(m_finishedContext);
    if (context == nullptr || context->GetKind() != 0 || context->GetCompletionEvent() != nullptr)
        return std::make_unique<CVekProcedureContext>(0);
    context->Recycle();
    return context;
}

inline void TVekInterpreter::LeaveProcedure(std::unique_ptr<CVekProcedureContext> savedContext)
{
    m_finishedContext = std::move(m_activeContext);
    if (m_finishedContext) {
        // Its return values stay for the script to read; a script's call
        // keeps the room of its parameters for the next call.
        if (m_finishedContext->GetKind() == 0)
            m_finishedContext->ForgetParameters();
        else
            m_finishedContext->ClearParameters();
    }
    m_activeContext = std::move(savedContext);
    m_variables.SetCurrentContext(m_activeContext.get());
    if (m_finishedContext && m_finishedContext->GetKind() != 0) {
        m_remoteProcedure = false;
        if (Platform::Event* done = m_finishedContext->GetCompletionEvent())
            done->Set();
        m_readyToFetch = false;
    }
}

inline unsigned GetScriptCodePage()
{
    TVekInterpreter* running = TVekInterpreter::GetRunning();
    return running != nullptr ? running->GetCodePage() : 1252u;
}
