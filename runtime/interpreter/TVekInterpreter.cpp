// Divisions: construction and shutdown; the thread body; posting, waits and
// control requests; reloads and procedures; settings.
#include "interpreter/TVekInterpreter.h"

#include "interpreter/CExpressionParser.h"
#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/ScriptFamilies.h"
#include "interpreter/SetPathAlias.h"
#include "interpreter/TVekInstruction.h"
#include "interpreter/TVekSourceCode.h"
#include "interpreter/TVekStatementEngine.h"
#include "interpreter/TVekStaticInstruction.h"

#include "comms/IVekAuxDeviceList.h"
#include "comms/IVekCommThread.h"
#include "comms/IVekCommunicationManager.h"

#include "foundation/CVekMessageLog.h"
#include "foundation/MainWindow.h"
#include "foundation/OpenDataFile.h"
#include "foundation/RuntimeFolders.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "foundation/VekConfiguration.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"
#include "screen/TVekDisplayContext.h"
#include "shell/StorageFolders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The running interpreter, read inline by GetRunning.
std::atomic<TVekInterpreter*>& g_running = TVekInterpreter::s_running;
// The interpreter whose thread this is (none on every other thread).
thread_local TVekInterpreter* t_ownThread = nullptr;

constexpr uint32_t Bit(TVekInterpreter::WakeReason reason) { return 1u << reason; }

// The control requests mirrored in m_control.
constexpr uint32_t kControlQuit = 1u << 0;
constexpr uint32_t kControlRestart = 1u << 1;
constexpr uint32_t kControlPause = 1u << 2;

} // namespace

TVekFunction* TVekInterpreter::CreateFunction()
{
    return m_engine->CreateFunction();
}

void TVekInterpreter::SetFamily(char letter, const TVekInstructionFamily& family)
{
    m_engine->SetFamily(letter, family);
}

void TVekInterpreter::ForceLineWay(uint32_t line, LineWay way, LineWayCounts* counts)
{
    m_engine->ForceLineWay(line, way, counts);
}

// --- Construction and shutdown ------------------------------------------------

TVekInterpreter::TVekInterpreter(IVekInterpreterHost& host)
    : TThread(QueueMode::Without)
    , m_host(host)
    , m_completion(std::make_unique<TCommCompletion>())
    , m_display(std::make_unique<TVekDisplayContext>())
    , m_engine(std::make_unique<TVekStatementEngine>(*this))
{
    m_variables.SetLogicalFiles(&m_logicalFiles);
    m_logicalFiles.AllowWriteBehind(); // FlushWrites wherever a script's files could be seen
    // Every interpreter that runs scripts has its own families and dynamic
    // variables; tests may still replace or remove a family afterwards.
    RegisterScriptFamilies(*this);
    if (CExpressionParser* parser = m_host.GetExpressionParser())
        parser->SetVariables(&m_variables);

    if (CommThreadMaker maker = m_host.GetCommThreadMaker()) {
        m_commThread = maker(m_logicalFiles, *m_completion, [this] { Wake(kWakeCommunicationDone); });
        if (m_commThread && !m_commThread->Start())
            throw TException();
    }

    LoadConfiguration(*this);
    m_host.ShowAboutBox(L"VEK Client Version " + m_host.GetVersionText());
    DefineDefaultAliases();

    m_currentProgram = m_sourceCache.GetProgram(L"system.sys");
    if (m_currentProgram == nullptr) {
        ShowBox(IVekInterpreterHost::kIconError, L"Fatal Error", L"Missing component: system.sys",
            kMessageBoxTimeoutMs);
        StopCommThread(); // no destructor runs after a constructor that throws
        throw TException();
    }
    TVekStaticInstruction& line = m_sourceCache.GetLineStatement();
    for (;;) {
        try {
            if (m_currentProgram->NextStatement(line)) {
                m_linePending.store(true, std::memory_order_release);
                Wake(kWakeExecute);
            } else {
                // An empty start program (or one whose first line is empty)
                // has ended before it began: the runtime ends as after its
                // last line, rather than waiting for ever on a blank screen.
                m_control.fetch_or(kControlQuit);
                Wake(kWakeControl);
            }
            break;
        } catch (const TXCeptInterpreterSyntaxError& e) {
            ReportLineError(e);
        }
    }

    m_host.ResetTimerClocks(Platform::GetTickCount());
    m_activeContext = std::make_unique<CVekProcedureContext>(0);
    m_variables.SetCurrentContext(m_activeContext.get());

    if (AuxDeviceListMaker maker = m_host.GetAuxDeviceListMaker()) {
        m_auxDevices = maker([this] { return GetAgentCtrl(); });
        if (m_auxDevices)
            (void)m_auxDevices->Create(L"SCANSVC", L"SCANSVC", L"");
    }
    g_running = this;
}

TVekInterpreter::~TVekInterpreter()
{
    try {
        // Written only when a setting changed: an unchanged record would cost
        // a rewrite and two flushes at every end.
        (void)SaveChangedConfiguration(*this);
    } catch (const TException&) {
        // A settings record that cannot be written keeps the old one whole.
    }
    if (m_started && !m_quitEvent.IsSet())
        Stop();
    if (m_started && GetThreadHandle().Join(kStopWaitMs) != Platform::WaitResult::Signaled) {
        // Everything below is what the thread works on: it is never freed
        // under it. On the manual clock the bounded wait can pass at the same
        // step that ends the thread's last box, so the thread is still given
        // the time it needs to return.
        GetThreadHandle().Join(Platform::kInfinite);
    }
    TVekInterpreter* self = this;
    g_running.compare_exchange_strong(self, nullptr);

    m_variables.SetCurrentContext(nullptr);
    m_activeContext.reset();
    m_finishedContext.reset();

    StopCommThread();
    // The devices reach the agent link: they go first.
    m_auxDevices.reset();
    {
        std::lock_guard lock(m_agentCtrlLock);
        m_agentCtrl.reset();
    }
    m_host.ReleaseScreenObjects(*m_display);
    DropPendingStatement();
    m_logicalFiles.Destroy();
}

void TVekInterpreter::StopCommThread()
{
    if (m_commThread) {
        m_commThread->PostQuit();
        m_quitEvent.Set();
        m_commThread.reset();
    }
}

void TVekInterpreter::Start()
{
    m_started = true;
    Resume();
}

void TVekInterpreter::DefineDefaultAliases()
{
    std::wstring folder;
    if (GetFlashCardFolder(folder, false))
        SetPathAlias(m_aliases, L"FLASH", folder);
    if (GetRamDiskFolder(folder, false))
        SetPathAlias(m_aliases, L"RAM", folder);
    if (GetStorageCardFolder(folder, false))
        SetPathAlias(m_aliases, L"SD", folder);

    const std::wstring base = GetBaseFolder();
    std::wstring logFolder = base;
    if (logFolder.empty() || logFolder.back() != L'\\')
        logFolder += L'\\';
    logFolder += L"log\\";
    SetPathAlias(m_aliases, L"VOICELOG", logFolder);
    SetPathAlias(m_aliases, L"VEK", base);
    static constexpr const wchar_t* kFixed[][2] = {
        {L"AGENT", L"<VEK>\\Agent"},
        {L"LOG", L"<VEK>\\Log"},
        {L"DATA", L"<VEK>\\Data"},
        {L"PRJ", L"<VEK>\\Projects"},
        {L"DEFAULT", L"<PRJ>\\Default"},
        {L"RNT", L"<VEK>\\Runtime"},
        {L"SYS", L"<VEK>\\System"},
        {L"VOICE", L"<VEK>\\Voice"},
        {L"ASR", L"<VOICE>\\models"},
        {L"TTS", L"<VOICE>\\speech"},
        {L"OPERATORS", L"<VOICE>\\Operators"},
        {L"RESOURCES", L"<RSC>"}, // before RSC exists: expanded when used
        {L"RSC", L"<VEK>\\Resources"},
    };
    for (const auto& alias : kFixed)
        SetPathAlias(m_aliases, alias[0], alias[1]);
}

// --- The thread body ------------------------------------------------------------

uint32_t TVekInterpreter::Run()
{
    t_ownThread = this;
    try {
        MainLoop();
    } catch (...) {
        // Only what escapes every handler of the statement and of the
        // completion step gets here: report it and end the process.
        if (CVekMessageLog* log = m_host.GetMessageLog()) {
            char text[260];
            log->Write(L"__except", L"Interpreter");
            std::snprintf(text, sizeof text, "%s @%u [%X]", m_stageLabel, m_stageLine, 0u);
            log->Write(L"__except", Platform::AnsiToWide(text));
            std::snprintf(text, sizeof text, "%s in pgm %s @%u", m_lastMnemonic, m_lastProgramCode, m_lastLine);
            log->Write(L"__except", Platform::AnsiToWide(text));
        }
        m_logicalFiles.FlushWrites();
        std::_Exit(-1);
    }
    return 0;
}

void TVekInterpreter::MainLoop()
{
    // Asleep, this thread holds no view of a variable's value: another
    // thread's shared write may then free the value it replaces at once.
    m_variables.SetOwnerIdle(false);
    for (;;) {
        SetStage("Wait...", 914);
        if (!m_selfWake && m_wakeReasons.load(std::memory_order_acquire) == 0) {
            m_logicalFiles.FlushWrites(); // the data files as the script left them while it waits
            m_variables.SetOwnerIdle(true);
            m_wakeEvent.Wait(Platform::kInfinite);
            m_variables.SetOwnerIdle(false);
        }

        if (const uint32_t control = m_control.load(std::memory_order_acquire); control != 0) {
            if (control & kControlQuit)
                break;
            if (control & kControlRestart) {
                m_wakeReasons.fetch_and(~Bit(kWakeControl));
                m_control.fetch_and(~(kControlRestart | kControlPause));
                m_restartEvent.Reset();
                m_pauseEvent.Reset();
                ReloadProgram(false);
                FetchInstruction();
                continue;
            }
            if (control & kControlPause) {
                m_wakeReasons.fetch_and(~Bit(kWakeControl));
                Pause();
                continue;
            }
        }

        // One reason per round; the others stay recorded for the next.
        const uint32_t reasons = m_wakeReasons.load(std::memory_order_acquire);
        if (reasons & Bit(kWakeCommunicationDone)) {
            m_wakeReasons.fetch_and(~Bit(kWakeCommunicationDone));
            SetStage("CommunicationDone", 957);
            CommunicationDone();
        } else if (m_selfWake || (reasons & Bit(kWakeExecute))) {
            m_selfWake = false;
            if (reasons & Bit(kWakeExecute))
                m_wakeReasons.fetch_and(~Bit(kWakeExecute));
            SetStage("Execute", 962);
            Execute();
        } else {
            m_wakeReasons.fetch_and(~Bit(kWakeControl));
        }
    }
    m_variables.SetOwnerIdle(true);
    PostQuitToMainWindow();
}

void TVekInterpreter::Pause()
{
    m_logicalFiles.CloseAll(); // so that files can be replaced
    Platform::Event* closers[] = {&m_restartEvent, &m_quitEvent};
    m_host.ShowMessageBox(IVekInterpreterHost::kIconExclamation, L"VEK-Client", L"Upgrading... Please wait", 0,
        true, closers);
    if (m_control.load(std::memory_order_acquire) & kControlQuit)
        return;
    m_control.fetch_and(~(kControlRestart | kControlPause));
    m_pauseEvent.Reset();
    m_restartEvent.Reset();
    ReloadProgram(false);
    FetchInstruction();
}

namespace {

void PostQuitMessageToMainWindow()
{
    const Platform::WindowHandle window = GetMainWindowHandle();
    if (window != Platform::WindowHandle::None)
        Platform::PostMessage(window, Platform::kQuitMessage, 0, 0);
}

} // namespace

void TVekInterpreter::PostQuitToMainWindow()
{
    m_logicalFiles.FlushWrites(); // the data files as the script left them, before anyone ends the process
    PostQuitMessageToMainWindow();
}

// --- Posting, waits and control requests ----------------------------------------------

bool TVekInterpreter::PostInstruction(TVekInstruction* statement, bool force, bool wake)
{
    bool nonePending;
    if (force) {
        nonePending = ReplacePendingStatement(statement);
    } else {
        TVekInstruction* expected = nullptr;
        nonePending = !m_linePending.load(std::memory_order_acquire)
            && m_pending.compare_exchange_strong(expected, statement, std::memory_order_acq_rel);
        if (!nonePending && statement != nullptr && statement->IsTransient())
            delete statement; // refused
    }
    if (wake && nonePending)
        Wake(kWakeExecute);
    return nonePending;
}

bool TVekInterpreter::ReplacePendingStatement(TVekInstruction* statement)
{
    // Whoever exchanges a statement out of the slot owns it: the one
    // replaced here can be in no other hands.
    TVekInstruction* replaced = m_pending.exchange(statement, std::memory_order_acq_rel);
    if (replaced != nullptr && replaced != statement && replaced->IsTransient())
        delete replaced;
    // A waiting line gives way to the statement (see m_linePending); the
    // thread that fetched it is awake and takes the statement first.
    return replaced == nullptr && !m_linePending.load(std::memory_order_acquire);
}

bool TVekInterpreter::HasPendingStatement()
{
    return m_linePending.load(std::memory_order_acquire) || m_pending.load(std::memory_order_acquire) != nullptr;
}

void TVekInterpreter::DropPendingStatement()
{
    m_linePending.store(false, std::memory_order_release);
    TVekInstruction* dropped = m_pending.exchange(nullptr, std::memory_order_acq_rel);
    if (dropped != nullptr && dropped->IsTransient())
        delete dropped;
}

void TVekInterpreter::EndWait()
{
    // A blocking object still pending on the screen is cancelled first (on
    // the user-interface thread): the script goes on without it.
    if (m_display->HasWaitingObject())
        m_host.CancelWaitingInput(*m_display);
    m_readyToFetch = true;
    m_host.EndKeyboardWait();
}

void TVekInterpreter::Wake(WakeReason reason)
{
    m_wakeReasons.fetch_or(Bit(reason));
    m_wakeEvent.Set();
}

void TVekInterpreter::WakeSelf()
{
    if (t_ownThread == this)
        m_selfWake = true; // seen before the thread next sleeps
    else
        Wake(kWakeExecute);
}

void TVekInterpreter::WakeForPostedStatement()
{
    if (t_ownThread == this)
        m_selfWake = true; // a second wake for the same statement is the same round
}

void TVekInterpreter::Stop()
{
    if (m_display->GetWaitingObject() != 0)
        m_host.CancelWaitingInput(*m_display);
    // Only the quit: the script's data files belong to the interpreter
    // thread, which may be writing them now. It writes out what they hold
    // as its loop ends, before the destructor's join returns.
    PostQuitMessageToMainWindow();
    m_quitEvent.Set();
    m_control.fetch_or(kControlQuit);
    // The communication thread ends what it waits for at once, including a
    // link the interpreter thread is opening through it. The quit request
    // stands first, so that the wake of the exchange it ends finds it.
    if (m_commThread)
        m_commThread->PostQuit();
    Wake(kWakeControl); // the body looks at the quit request only when woken
}

void TVekInterpreter::RequestPause()
{
    m_pauseEvent.Set();
    m_control.fetch_or(kControlPause);
    Wake(kWakeControl);
}

void TVekInterpreter::RequestRestart()
{
    m_restartEvent.Set();
    m_control.fetch_or(kControlRestart);
    Wake(kWakeControl);
}

// --- Reloads and procedures ---------------------------------------------------------

void TVekInterpreter::ReloadProgram(bool keepStack)
{
    ++m_slowWork;
    DropPendingStatement();
    if (!keepStack) {
        while (!m_callStack.IsEmpty() && m_currentProgram != nullptr) {
            std::unique_ptr<CVekProcedureContext> saved;
            TVekSourceCode* program = m_callStack.Pop(m_sourceCache, &m_logicalFiles, saved);
            if (saved)
                LeaveProcedure(std::move(saved));
            if (program == nullptr)
                break;
            m_currentProgram = program;
        }
    } else {
        m_callStack.Clear();
    }
    m_currentProgram = nullptr;
    m_retiredProgram.reset();
    m_sourceCache.Clear(nullptr);
    if (m_commThread)
        m_commThread->CloseLink(1);
    {
        // The agent gives the ADC service back to the runtime's devices.
        std::lock_guard lock(m_agentCtrlLock);
        if (m_agentCtrl)
            (void)m_agentCtrl->Listen(L"ADC");
    }
    m_logicalFiles.CloseAll();
    m_logicalFiles.DeleteEntries();

    m_currentProgram = m_sourceCache.GetProgram(L"SYSTEM.SYS");
    if (m_currentProgram == nullptr) {
        m_readyToFetch = false;
        PostQuitToMainWindow();
        return;
    }
    m_readyToFetch = true;
    m_currentProgram->SetNextLine(1);
}

bool TVekInterpreter::HasAgentCtrl()
{
    std::lock_guard lock(m_agentCtrlLock);
    return m_agentCtrl != nullptr;
}

IVekCommunicationManager* TVekInterpreter::GetAgentCtrl()
{
    if (!m_agentFlag.load())
        return nullptr;
    std::lock_guard lock(m_agentCtrlLock);
    if (!m_agentCtrl) {
        if (AgentCtrlMaker maker = m_host.GetAgentCtrlMaker())
            m_agentCtrl = maker();
    }
    return m_agentCtrl.get();
}

bool TVekInterpreter::ReloadCurrentProgram()
{
    if (m_currentProgram == nullptr)
        return false;
    const std::wstring name = m_currentProgram->GetName();
    const uint32_t line = m_currentProgram->GetNextLine();
    m_currentProgram = nullptr;
    m_retiredProgram.reset();
    m_sourceCache.Clear(nullptr);
    m_currentProgram = m_sourceCache.GetProgram(name);
    if (m_currentProgram == nullptr)
        return false;
    m_currentProgram->SetNextLine(line);
    return true;
}

void TVekInterpreter::UnloadProgram(std::wstring_view path)
{
    TVekSourceCache::Unloaded unloaded = m_sourceCache.UnloadProgram(path);
    if (!unloaded.Program)
        return;
    if (unloaded.Program.get() == m_currentProgram) {
        m_reloadRequested = true;
        m_retiredProgram = std::move(unloaded.Program);
    }
    if (unloaded.WasLast)
        m_reloadKeepsStack = true;
}

bool TVekInterpreter::ReloadRetiredProgram()
{
    if (!m_retiredProgram)
        return false;
    if (m_currentProgram != m_retiredProgram.get()) {
        m_retiredProgram.reset();
        return false;
    }
    const std::wstring name = m_retiredProgram->GetName();
    const uint32_t line = m_retiredProgram->GetNextLine();
    m_currentProgram = m_sourceCache.GetProgram(name);
    m_retiredProgram.reset();
    if (m_currentProgram == nullptr)
        return true; // its file is gone: the program has ended
    m_currentProgram->SetNextLine(line);
    return false;
}

std::unique_ptr<TVekDatabase> TVekInterpreter::OpenDataFile(std::wstring_view logicalName)
{
    TFileDescription* entry = m_logicalFiles.Find(logicalName, true);
    if (entry == nullptr)
        return nullptr;
    try {
        return ::OpenDataFile(*entry);
    } catch (const TXCeptFile&) {
        return nullptr;
    }
}

// --- Settings ---------------------------------------------------------------------

void TVekInterpreter::SetFileSeparator(char separator)
{
    m_fileSeparator = separator;
    m_logicalFiles.SetDefaultSeparator(separator);
}

void TVekInterpreter::SetDataTerminator(std::string_view terminator)
{
    m_terminator = std::string(terminator.substr(0, 2));
    m_logicalFiles.SetDefaultTerminator(m_terminator);
}

std::string TVekInterpreter::GetVariableText(uint32_t number) const
{
    auto variable = const_cast<TVekVariableTable&>(m_variables).GetVariable(number);
    return variable ? variable->GetText() : std::string();
}

void TVekInterpreter::SetVariableText(uint32_t number, std::string_view bytes)
{
    if (auto variable = m_variables.GetVariable(number))
        variable->SetBytes(bytes);
}

void TVekInterpreter::SetTerminalIdText(std::wstring_view text)
{
    m_terminalIdText = std::wstring(text.substr(0, kTerminalIdTextWidth));
}

int32_t TVekInterpreter::GetTerminalId() const
{
    return static_cast<int32_t>(m_commThread ? m_commThread->GetTerminalID() : m_terminalId);
}

void TVekInterpreter::SetTerminalId(int32_t id)
{
    m_terminalId = static_cast<uint32_t>(id);
    if (m_commThread)
        m_commThread->SetTerminalID(m_terminalId);
}

int32_t TVekInterpreter::GetSubNetworkId() const
{
    return static_cast<int32_t>(m_commThread ? m_commThread->GetSubNetID() : m_subNetworkId);
}

void TVekInterpreter::SetSubNetworkId(int32_t id)
{
    m_subNetworkId = static_cast<uint32_t>(id);
    if (m_commThread)
        m_commThread->SetSubNetID(m_subNetworkId);
}

std::wstring TVekInterpreter::GetHostAddress() const
{
    return m_commThread ? m_commThread->GetHostAddress() : m_hostAddress;
}

void TVekInterpreter::SetHostAddress(std::wstring_view address)
{
    m_hostAddress = std::wstring(address.substr(0, IVekCommThread::kHostAddressLength - 1));
    if (m_commThread)
        m_commThread->SetHostAddress(m_hostAddress);
}
