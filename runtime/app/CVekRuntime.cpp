// Divisions: the object and the trace stage; start-up; the loop and key
// pre-translation; controller requests; shutdown; the interpreter's host.
#include "app/CVekRuntime.h"

#include "app/CDiagAbout.h"
#include "app/CVekGprsDialer.h"
#include "app/CVekMessageBox.h"
#include "app/ExitStatus.h"
#include "display/IVekScreenHost.h"
#include "display/ScreenMessages.h"
#include "display/TVekScreen.h"

#include "comms/CVekAgentCtrl.h"
#include "comms/CVekAuxDeviceList.h"
#include "comms/TCommThread.h"
#include "input/CVekDeviceWrappers.h"
#include "input/TesterInput.h"
#include "instructions/InstructionFamilies.h"
#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekSourceCode.h"
#include "screen/CVekCamera.h"
#include "shell/HalLibrary.h"
#include "shell/ModuleResources.h"
#include "shell/PlatformFunctions.h"
#include "shell/RegistryValues.h"
#include "shell/ShellLibraries.h"
#include "shell/TerminalInformation.h"

#include "foundation/CVekMessageLog.h"
#include "foundation/FileUtilities.h"
#include "foundation/MainWindow.h"
#include "foundation/RuntimeFolders.h"
#include "foundation/TException.h"
#include "foundation/ZipLibrary.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "platform/ui/Input.h"
#include "platform/ui/WindowCalls.h"

#include <array>
#include <chrono>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The runtime that Get returns. The constructor sets it, and the destructor clears it only while
// it still points to that same object.
std::atomic<CVekRuntime*> g_application{nullptr};

// The cause noted for the next box this thread shows (NoteErrorCause).
thread_local std::wstring t_errorCause;

// The trace stage is shared by every thread and guarded by this lock. Run's exception handler
// reads it to log the last stage that was reached.
std::mutex g_traceLock;
// This buffer is zero-initialised, and SetTraceStage never writes its last byte. The label
// therefore always stays terminated, and longer labels are cut to 127 characters.
char g_traceLabel[128] = "";
uint32_t g_traceLine = 0;

// Size of the buffer handed to a library's GetDllVersion. The last slot is forced to a terminator
// after the call.
constexpr size_t kVersionChars = 64;
using WideVersionFunction = wchar_t* (*)(wchar_t* buffer);
using RegisterServerFunction = int32_t (*)();

// False both when the status cannot be read (for example, the path does not exist) and when the
// path names a file rather than a folder.
bool IsFolder(std::wstring_view terminalPath)
{
    Platform::Result<Platform::FileStatus> status = Platform::GetFileStatus(terminalPath);
    return status && status->IsDirectory();
}

// Strips wide whitespace from both ends. For example, L"  D:\\Vek \n" becomes L"D:\\Vek", and a
// string of only spaces becomes empty.
std::wstring Trim(std::wstring_view text)
{
    size_t start = 0;
    size_t end = text.size();
    while (start < end && std::iswspace(text[start]))
        ++start;
    while (end > start && std::iswspace(text[end - 1]))
        --end;
    return std::wstring(text.substr(start, end - start));
}

} // namespace

// --- The object and the trace stage ---------------------------------------------------

CVekRuntime::CVekRuntime(std::wstring commandLine, std::wstring programName)
    : m_commandLine(std::move(commandLine)), m_programName(std::move(programName)), m_parser(nullptr),
      m_wakeUp([](uint32_t message) { Ui::BroadcastMessage(message, 0, 0); })
{
    // The parser, built with no owner, gets its function table here once for the runtime's life.
    m_parser.BuildFunctionTable();
    // Version records reported by the device wrappers go into the logger's component list, the
    // same list the start-up records use.
    m_devices.SetComponentRecorder([this](std::wstring_view component, std::wstring_view file,
                                       std::wstring_view version) { m_logger.SetComponentVersion(component, file, version); });
    // Information texts from the devices appear as a notice box with the exclamation icon and no
    // sound. They are never ended by the error-box hold modes, because a Notice is not an Error.
    m_devices.SetInformationBox([this](std::wstring_view text) {
        ShowOwnBox(OwnBoxKind::Notice, CVekMessageBox::kIconExclamation, L"VEK Information", text,
            kFatalBoxTimeoutMs, false);
    });
    // The most recently constructed runtime wins. Get returns it from any thread.
    g_application = this;
}

CVekRuntime::~CVekRuntime()
{
    // The controller is stopped first, so that no control request is served while the resource
    // library, the platform bindings and the logger are released.
    m_controller.Stop();
    ReleaseResourceLibrary();
    ReleasePlatformBindings();
    m_logger.Stop();
    CVekRuntime* self = this;
    // Clears the global only if it still holds this object. A runtime constructed later stays
    // published.
    g_application.compare_exchange_strong(self, nullptr);
}

// Null before any runtime is constructed and after it is destroyed.
CVekRuntime* CVekRuntime::Get()
{
    return g_application.load();
}

// Callable from any thread. Only the latest label and line are kept.
void CVekRuntime::SetTraceStage(const char* label, uint32_t line)
{
    std::lock_guard lock(g_traceLock);
    std::strncpy(g_traceLabel, label, sizeof g_traceLabel - 1);
    g_traceLine = line;
}

// Formats the stage as the label, " @" and the line. For example, ("WM_KEYDOWN", 2) gives
// "WM_KEYDOWN @2".
std::string CVekRuntime::GetTraceStage()
{
    std::lock_guard lock(g_traceLock);
    return std::string(g_traceLabel) + " @" + std::to_string(g_traceLine);
}

// --- Start-up ----------------------------------------------------------------------

bool CVekRuntime::InitInstance()
{
    // EndWithStatus and CancelWaitingInput compare the caller's thread with this id, so it must be
    // set before anything can call them.
    m_uiThreadId = Platform::GetCurrentThreadId();
    CameraRegisterClass();
    m_logger.SetComponentVersion(L"EXE", m_programName, Platform::AnsiToWide(kBuildVersion));
    m_logger.SetComponentVersion(L"RES", L"VekRes.dll", GetResourceLibraryVersion());

    // One runtime per terminal. If the named mutex cannot be created at all, start-up continues
    // without the guard.
    auto mutex = Platform::NamedMutex::Create(kMutexName, false);
    if (mutex.Ok()) {
        // This is the only false return. It happens before any window or log exists, so nothing is
        // shown.
        if (mutex.Value()->AlreadyExisted())
            return false; // another runtime runs on this terminal: no window, no message
        m_instanceMutex = std::move(mutex.Value());
    }
    // Runs once the instance check has passed, including when the mutex could not be created.
    if (m_onInstanceHeld)
        m_onInstanceHeld();
    // A terminal reboot is routed to EndForReboot, which ends this runtime instead.
    SetRebootHandler([this](bool clean) { EndForReboot(clean); });

    // The script library is loaded, its version recorded and its server registered. It then stays
    // loaded for the process.
    RecordLibraryVersion(L"SCRIPT", "VekCEScript.dll", true);
    (void)m_wakeUp.Arm();

    m_mainForm = std::make_unique<CMainForm>();
    // On failure a fatal status is posted, and true is still returned. The message loop then runs
    // and takes the quit, so Run returns that status.
    if (!m_mainForm->CreateOnScreen()) {
        EndWithStatus(kExitFatal);
        return true;
    }
    // The window handle and screen host are published before the first box can appear. Boxes take
    // the main window as owner and take their look from the screen host, and
    // CreateDefaultProjectFolder may show one.
    SetMainWindowHandle(m_mainForm->GetHandle());
    m_screenHost = std::make_unique<CMainFormScreenHost>(*m_mainForm);
    SetScreenHost(m_screenHost.get());

    CreateDefaultProjectFolder();
    // Needs the base folder that CreateDefaultProjectFolder has just set, so the log lands under
    // "<base>log\".
    m_messageLog = std::make_unique<CVekMessageLog>(GetBaseFolder() + L"log\\");

    m_mainForm->SetStatusBarMode('N');
    (void)Ui::UpdateWindow(m_mainForm->GetHandle());

    // Without the HAL, a "Fatal Error" box with the stop icon is shown, and then the fatal status
    // is posted.
    if (!BindHalLibrary()) {
        FailStartUp(L"Missing component: VekHAL.dll");
        return true;
    }
    m_logger.SetComponentVersion(L"HAL", L"VekHAL.dll", GetHalVersion());
    const HalEntryTable& hal = GetHalEntries();
    // A missing Initialize entry counts as success. Only an entry that returns 0 fails start-up.
    if (hal.VEKHAL_Initialize != nullptr && hal.VEKHAL_Initialize() == 0) {
        FailStartUp(L"VekHAL.dll failed to initialize");
        return true;
    }
    // Set only after initialisation succeeded, so that ExitInstance uninitialises the HAL only in
    // that case.
    m_halInitialized = true;
    // A missing platform check counts as unsupported. The window handle is passed to the HAL as a
    // plain integer.
    if (hal.VEKHAL_CheckSupportedPlatform == nullptr ||
        hal.VEKHAL_CheckSupportedPlatform(static_cast<uintptr_t>(m_mainForm->GetHandle())) == 0) {
        EndWithStatus(kExitFatal); // not a terminal the runtime runs on: it ends without a word
        return true;
    }

    // If the interpreter fails, the runtime ends with the fatal status. The interpreter itself has
    // already shown why.
    if (!StartInterpreter())
        EndWithStatus(kExitFatal);
    return true;
}

// The order matters. The interpreter is built and its instruction families registered before the
// non-owning pointer is set. The logger gets the path aliases before loading its settings. The
// controller starts before the interpreter. Only TException is caught here, and any other
// exception leaves this method.
bool CVekRuntime::StartInterpreter()
{
    try {
        m_ownedInterpreter = std::make_unique<TVekInterpreter>(*this);
        RegisterInstructionFamilies(*m_ownedInterpreter);
        // The non-owning pointer that ExitInstance clears before the owner is reset.
        m_interpreter = m_ownedInterpreter.get();

        m_logger.SetPathAliases(&m_ownedInterpreter->GetPathAliases());
        m_logger.LoadSettings();
        (void)m_logger.Start();

        (void)m_controller.Start();
        m_ownedInterpreter->Start();

        // The same version line heads the messages' log, sits in the logger's version text and is
        // written as a "VER" record.
        m_messageLog->SetHeadText(kVersionLine);
        m_logger.SetVersionText(kVersionLine);
        m_logger.Log("VER", "%s", kVersionLine);
        m_logger.SetInfo(L"VEK_PLATFORM", CallGetVEKPlatform());
        m_logger.SetInfo(L"OEM_PLATFORM", CallGetOEMPlatform());
        return true;
    } catch (const TException&) {
        // The interpreter has shown why (a missing "system.sys").
        return false;
    }
}

// The version stays "n/a" when the library does not load or has no GetDllVersion export. The
// zeroed buffer with a forced last terminator cuts a 64-character answer to 63 characters.
void CVekRuntime::RecordLibraryVersion(const wchar_t* component, const char* dllName, bool registerServer)
{
    std::wstring version = L"n/a";
    auto library = LoadShellLibrary(dllName);
    if (library.Ok()) {
        if (auto getVersion = reinterpret_cast<WideVersionFunction>(FindShellFunction(library.Value(), "GetDllVersion"))) {
            wchar_t buffer[kVersionChars] = {};
            (void)getVersion(buffer);
            buffer[kVersionChars - 1] = L'\0';
            version = buffer;
        }
        // When registering, DllRegisterServer is called only if it is exported. The library is
        // kept loaded either way.
        if (registerServer) {
            if (auto reg = reinterpret_cast<RegisterServerFunction>(FindShellFunction(library.Value(), "DllRegisterServer")))
                (void)reg();
            // The registered server stays loaded for the process: each script
            // loads it again, and unloading it here (with the script library
            // it brings) would cost about as much as its load.
            library.Value().KeepLoaded();
        }
    }
    m_logger.SetComponentVersion(component, Platform::AnsiToWide(dllName), version);
}

// Trims the command line, lower-cases it and ensures a trailing backslash. For example, L" D:\\VEK
// " becomes L"d:\\vek\\". An empty or all-space line returns kDefaultBaseFolder exactly as it is.
std::wstring CVekRuntime::BaseFolderOf(std::wstring_view commandLine)
{
    std::wstring folder = Trim(commandLine);
    if (folder.empty())
        return kDefaultBaseFolder;
    for (wchar_t& c : folder)
        c = static_cast<wchar_t>(std::towlower(c));
    if (folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

// A failure to create the runtime folder is ignored. A failure to create the project folder shows
// an error box with no icon (style 0) and the sound.
void CVekRuntime::CreateDefaultProjectFolder()
{
    SetBaseFolder(BaseFolderOf(m_commandLine));
    m_defaultProjectFolder = GetBaseFolder() + L"Projects\\Default";
    // A fresh terminal root gets the runtime folder ("VEK.cfg", the error
    // sound) with the project folder. A folder that is there is not made
    // again: that would ask for each folder on its path in turn.
    const std::wstring runtimeFolder = GetBaseFolder() + L"Runtime";
    if (!IsFolder(runtimeFolder))
        (void)CreateDirectoryPath(runtimeFolder);
    if (!IsFolder(m_defaultProjectFolder) && !CreateDirectoryPath(m_defaultProjectFolder)) {
        ShowOwnBox(OwnBoxKind::Error, 0, L"Error", L"Unexpected error during the creation of the directory",
            kFatalBoxTimeoutMs, true);
    }
}

// Posts the fatal status only after ShowOwnBox returns, that is, once the box is closed or the
// hold mode has ended it at once.
void CVekRuntime::FailStartUp(std::wstring_view text)
{
    ShowOwnBox(OwnBoxKind::Error, CVekMessageBox::kIconStop, L"Fatal Error", text, kFatalBoxTimeoutMs, true);
    EndWithStatus(kExitFatal);
}

// --- The loop and key pre-translation -------------------------------------------------

int CVekRuntime::Run()
{
    // Runs until WM_QUIT arrives. Any exception is written to the messages' log with the trace
    // stage and " [0]", and ends the loop with kExitCrash.
    try {
        Ui::Message message;
        while (Platform::GetMessage(message)) {
            // A true answer swallows the message, so it is neither translated nor dispatched.
            if (PreTranslateMessage(message))
                continue;
            (void)Ui::TranslateMessage(message);
            (void)Platform::DispatchMessage(message);
        }
        // The quit message's wParam carries the status given to EndWithStatus or PostQuitMessage.
        return static_cast<int>(message.WParam);
    } catch (...) {
        if (m_messageLog) {
            m_messageLog->Write(L"__except", L"CVekRuntime");
            m_messageLog->Write(L"__except", Platform::AnsiToWide(GetTraceStage() + " [0]"));
        }
        return kExitCrash;
    }
}

// The HAL hook sees each message first, as a copy stamped with the tick count, and a non-zero
// answer consumes it. Next come the application-key rewrite and then the key handler.
bool CVekRuntime::PreTranslateMessage(Ui::Message& message)
{
    SetTraceStage("PreTranslateMessage", 1);
    // The HAL binding is looked up again for every message. Without it, the hook step is skipped.
    if (BindHalLibrary()) {
        if (auto hook = GetHalEntries().VEKHAL_TerminalPreTranslateMessage; hook != nullptr) {
            const HalMessage record { static_cast<uintptr_t>(message.Target), message.Number, message.WParam,
                message.LParam, Platform::GetTickCount() };
            if (hook(&record) != 0)
                return true;
        }
    }
    if (message.Number == Ui::WM_KEYDOWN) {
        SetTraceStage("WM_KEYDOWN", 2);
        const uint32_t key = static_cast<uint32_t>(message.WParam);
        // The application keys 0xC1 to 0xCF are rewritten to WM_HOTKEY and passed on without the
        // key handler. For example, 0xC1 becomes lParam 0x00C10008 with wParam 0.
        if (key >= 0xC1 && key <= 0xCF) {
            // The application keys arrive as hot keys.
            message.Number = Ui::WM_HOTKEY;
            message.WParam = 0;
            message.LParam = static_cast<intptr_t>((key << 16) | 8);
            return false;
        }
    }
    return m_keys.PreTranslateKey(message);
}

// Logs the kind of reboot to the logger and the messages' log, then ends with kExitReboot.
void CVekRuntime::EndForReboot(bool clean)
{
    // The host is never rebooted: the terminal's reboot ends this runtime,
    // with its own status, and says so where the user's messages go.
    const char* kind = clean ? "clean" : "warm";
    m_logger.Log("LOG", "Terminal reboot (%s): the runtime ends", kind);
    if (m_messageLog)
        m_messageLog->Write(L"Reboot", Platform::AnsiToWide(std::string("Terminal reboot (") + kind + ")"));
    EndWithStatus(kExitReboot);
}

// On the user-interface thread the quit is posted directly. From any other thread, WM_QUIT is
// posted to that thread's queue with the status in wParam. Either way, Run's loop returns that
// status.
void CVekRuntime::EndWithStatus(int status)
{
    if (Platform::GetCurrentThreadId() == m_uiThreadId)
        Platform::PostQuitMessage(static_cast<uint32_t>(status));
    else
        (void)Platform::PostThreadMessage(m_uiThreadId, Ui::WM_QUIT, static_cast<uintptr_t>(status), 0);
}

// --- Controller requests ----------------------------------------------------------------

void CVekRuntime::RunControlRequest(ControlRequest request, const Platform::CancelToken* cancel)
{
    // A request that arrives before the interpreter is set, or after ExitInstance has cleared it,
    // is dropped.
    TVekInterpreter* interpreter = GetInterpreter();
    if (interpreter == nullptr)
        return;
    // Restart first aborts the agent exchange, but only when the agent flag is set. It then asks
    // the interpreter to restart, on the calling thread.
    if (request == ControlRequest::Restart) {
        if (interpreter->GetAgentFlag()) {
            if (IVekCommunicationManager* agent = interpreter->GetAgentCtrl())
                (void)agent->Abort();
        }
        interpreter->RequestRestart();
        return;
    }
    // Stop and pause cancel the waiting input, which belongs to the
    // user-interface thread: the whole request runs there, in its order.
    const Platform::WindowHandle window = GetMainWindowHandle();
    // Every request other than Stop that reaches this point becomes a pause.
    const uintptr_t code = request == ControlRequest::Stop ? CMainForm::kControlStop : CMainForm::kControlPause;
    if (window != Platform::WindowHandle::None &&
        Platform::SendMessage(window, CMainForm::GetControlMessage(), code, 0, cancel).Ok())
        return;
    // Also runs here when the send fails or the cancel token ends it.
    CMainForm::RunControlRequest(code); // no window (or it has gone): here
}

// --- Shutdown --------------------------------------------------------------------------

int CVekRuntime::ExitInstance(int status)
{
    // The shutdown order matters. The controller is stopped so that no request arrives during
    // teardown. m_sendCancel releases a CancelWaitingInput still blocked sending to this thread.
    m_controller.Stop();
    m_sendCancel.Cancel();
    // Sets the closing flag, so that later boxes answer 1 without showing, and makes the open
    // boxes quit.
    CloseOpenBoxes();
    SetRebootHandler(nullptr);
    m_wakeUp.Disarm();
    // The non-owning pointer is cleared before the interpreter is destroyed, so RunControlRequest
    // no longer reaches it.
    if (m_ownedInterpreter) {
        m_interpreter = nullptr;
        m_ownedInterpreter.reset(); // writes VEK.cfg, stops the thread, releases the screen objects
    }
    if (m_mainForm) {
        if (BindHalLibrary()) {
            if (auto restore = GetHalEntries().VEKHAL_RestoreActiveSyncAutoConnect)
                (void)restore();
        }
        // The screen host is unpublished before it is destroyed, and the window handle before the
        // form.
        m_mainForm->SetFullScreen(false);
        SetScreenHost(nullptr);
        m_screenHost.reset();
        SetMainWindowHandle(Platform::WindowHandle::None);
        m_mainForm.reset();
    }
    m_devices.ReleaseBluetooth();
    // Bluetooth is released before the HAL is uninitialised, and the other devices after it.
    if (m_halInitialized) {
        if (auto uninitialize = GetHalEntries().VEKHAL_Uninitialize)
            (void)uninitialize();
        m_halInitialized = false;
    }
    m_devices.ReleaseAll();
    m_logger.Stop();
    UnbindZipLibrary();
    m_instanceMutex.reset();
    CameraUnregisterClass();
    m_messageLog.reset();
    // The status is returned unchanged.
    return status;
}

// --- The interpreter's host ------------------------------------------------------------

void CVekRuntime::DeferShowWindow(TVekDisplayContext& display)
{
    SendDeferShowWindow(GetMainWindowHandle(), display);
}

// On the user-interface thread the input is cancelled directly. From another thread, the display's
// address travels in the message, so the display must outlive the send. ExitInstance can abandon
// the send through m_sendCancel. Without a window, nothing is done.
void CVekRuntime::CancelWaitingInput(TVekDisplayContext& display)
{
    if (Platform::GetCurrentThreadId() == m_uiThreadId) {
        CMainForm::CancelWaitingInput(display);
        return;
    }
    const Platform::WindowHandle window = GetMainWindowHandle();
    if (window != Platform::WindowHandle::None)
        (void)Platform::SendMessage(window, CMainForm::GetControlMessage(), CMainForm::kControlCancelInput,
            reinterpret_cast<intptr_t>(&display), &m_sendCancel);
}

void CVekRuntime::ReleaseScreenObjects(TVekDisplayContext& display)
{
    TVekScreen::Release(display);
}

// The script's own box. It is never treated as a runtime error and never ended by the hold modes.
int CVekRuntime::ShowBox(uint32_t style, std::wstring_view caption, std::wstring_view text, uint32_t timeoutMs,
    bool sound, std::span<Platform::Event* const> closeEvents)
{
    return RunBox(false, style, caption, text, timeoutMs, sound, closeEvents);
}

// Registers the calling thread so that CloseOpenBoxes can reach its box. It answers 1 without
// showing anything once shutdown has begun.
int CVekRuntime::RunBox(bool runtimeError, uint32_t style, std::wstring_view caption, std::wstring_view text,
    uint32_t timeoutMs, bool sound, std::span<Platform::Event* const> closeEvents)
{
    const uint32_t thread = Platform::GetCurrentThreadId();
    {
        std::lock_guard lock(m_boxLock);
        if (m_closingBoxes)
            return 1; // shutting down: as if its first button had been chosen
        m_boxThreads.insert(thread);
    }
    // Removes one entry for this thread on every way out, including an exception from DoModal.
    struct Registration {
        CVekRuntime& Runtime;
        uint32_t Thread;
        ~Registration()
        {
            std::lock_guard lock(Runtime.m_boxLock);
            Runtime.m_boxThreads.erase(Runtime.m_boxThreads.find(Thread));
        }
    } registration{*this, thread};
    const MessageBoxInputScope waitsForInput(
        runtimeError ? MessageBoxKind::RuntimeError : MessageBoxKind::Plain, caption, text);
    CVekMessageBox box(GetMainWindowHandle(), style, caption, text, timeoutMs, sound);
    // Without a screen host, the box keeps its built-in look.
    if (IVekScreenHost* host = GetScreenHost())
        box.SetLook(host->GetStyles());
    box.SetWaitHandles(closeEvents);
    // Returns the chosen button's index + 1, or -1 when the box could not be made.
    return box.DoModal();
}

// Re-reads the registered threads every 5 ms and posts a quit to each. It stops when none are left
// or when kBoxCloseWaitMs has passed, in which case boxes may still be open.
void CVekRuntime::CloseOpenBoxes()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoxCloseWaitMs);
    for (;;) {
        std::set<uint32_t> threads;
        {
            std::lock_guard lock(m_boxLock);
            m_closingBoxes = true;
            threads.insert(m_boxThreads.begin(), m_boxThreads.end());
        }
        if (threads.empty() || std::chrono::steady_clock::now() > deadline)
            return;
        // Posted again until the box has gone: a box still opening may not
        // have its queue yet.
        for (uint32_t thread : threads)
            (void)Platform::PostThreadMessage(thread, Platform::kQuitMessage, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int CVekRuntime::ShowOwnBox(OwnBoxKind kind, uint32_t style, std::wstring_view caption, std::wstring_view text,
    uint32_t timeoutMs, bool sound, std::span<Platform::Event* const> closeEvents)
{
    // Takes the cause this thread noted and clears it even if no reporter is set. The reporter
    // alone sees the cause, appended after "\r". The box shows only the text.
    const std::wstring cause = std::exchange(t_errorCause, std::wstring());
    if (m_ownBoxReporter)
        m_ownBoxReporter(caption, cause.empty() ? std::wstring(text) : std::wstring(text) + L"\r" + cause);
    const bool error = kind == OwnBoxKind::Error;
    // Fatal means an error box whose caption is exactly "Fatal Error".
    const bool fatal = error && caption == L"Fatal Error";
    // EndOnAnyError ends on every error box, and EndOnFatal only on fatal ones. Notices, and all
    // boxes in any other mode, are shown.
    const bool ends = (m_errorBoxHold == ErrorBoxHold::EndOnAnyError && error)
        || (m_errorBoxHold == ErrorBoxHold::EndOnFatal && fatal);
    if (!ends)
        return RunBox(error, style, caption, text, timeoutMs, sound, closeEvents);
    // The messages' log keeps what the box would have shown.
    if (sound && m_messageLog)
        m_messageLog->Write(std::nullopt, text);
    // The ending box posts the fatal status or the script-error status. The messages' log keeps
    // its text only when the sound was asked for.
    EndWithStatus(fatal ? kExitFatal : kExitScriptError);
    return 1; // as if its first button had been chosen
}

void CVekRuntime::ShowMessageBox(uint32_t style, std::wstring_view caption, std::wstring_view text,
    uint32_t timeoutMs, bool sound, std::span<Platform::Event* const> closeEvents)
{
    // Only the icon bits decide. For example, style 0x31 is an error only when 0x30 equals
    // kIconError.
    const bool error = (style & 0xF0) == IVekInterpreterHost::kIconError;
    (void)ShowOwnBox(error ? OwnBoxKind::Error : OwnBoxKind::Notice, style, caption, text, timeoutMs, sound,
        closeEvents);
}

// Thread-local. Only the next ShowOwnBox on the same thread uses it.
void CVekRuntime::NoteErrorCause(std::wstring_view cause)
{
    t_errorCause = cause;
}

void CVekRuntime::ShowAboutBox(std::wstring_view text)
{
    // Shown only once m_splashShown is set. Otherwise nothing appears.
    if (m_splashShown)
        (void)CDiagAbout(text).DoModal();
}

std::wstring CVekRuntime::GetVersionText()
{
    return Platform::AnsiToWide(kBuildVersion);
}

bool CVekRuntime::SetWaitTimer(uint32_t delayMs)
{
    // False when there is no main form.
    return m_mainForm != nullptr && m_mainForm->SetWaitTimer(delayMs);
}

// Each call of the returned maker builds a new communication thread whose hooks capture this
// runtime. The runtime must therefore outlive every thread it makes.
CommThreadMaker CVekRuntime::GetCommThreadMaker()
{
    // The communication thread reports through the runtime's log and boxes,
    // and answers host status requests with the platform and version texts.
    return [this](TLogicalFiles& files, TCommCompletion& completion, std::function<void()> wake) {
        auto thread = std::make_unique<TCommThread>(files, completion, std::move(wake));
        TCommHooks hooks;
        hooks.Log = [this](std::string_view line) {
            // The length is passed explicitly because a string_view need not be terminated.
            m_logger.Log("COM", "%.*s", static_cast<int>(line.size()), line.data());
        };
        hooks.TraceApi = [this](std::string_view line) {
            m_logger.LogLevel(254, "API", "%.*s", static_cast<int>(line.size()), line.data());
        };
        hooks.GetGprs = [] { return CVekGprsDialer::ForProcess(); };
        hooks.ShowMessage = [this](std::wstring_view title, std::wstring_view text) {
            constexpr uint32_t kTimeoutMs = TVekInterpreter::kMessageBoxTimeoutMs;
            // Goes through ShowMessageBox with the error icon, so the error-box hold modes apply
            // to communication messages too.
            ShowMessageBox(IVekInterpreterHost::kIconError, title, text, kTimeoutMs, false, {});
        };
        hooks.ShowIndicator = [this](std::wstring_view text) {
            if (m_mainForm)
                m_mainForm->ShowCommunicationLabel(text);
        };
        // A transfer arms the input keys' time-out for its duration, so that
        // an input key can end it (the hot-key runner aborts the exchange).
        hooks.CommsActivity = [this](bool on, uint32_t value) {
            // A non-zero value is passed as the time-out flag when arming.
            if (on)
                m_keys.GetInputKeys().ArmTimeout(value != 0);
            else
                m_keys.GetInputKeys().Disarm();
        };
        hooks.RepaintStatusBar = [this] {
            if (m_mainForm)
                m_mainForm->RepaintStatusBar();
        };
        hooks.GetPlatformText = [] { return Platform::WideToAnsi(CallGetVEKPlatform()); };
        hooks.GetVersionText = [this] { return Platform::WideToAnsi(GetVersionText()); };
        hooks.GetLinkHeader = [] { return GetHalLinkHeader(); };
        hooks.CellularLineUp = [] {
            // Up only when a cellular line name exists and that adapter has an IP address.
            const std::optional<std::string> line = HasCellularLine();
            return line.has_value() && FindAdapterIpAddress(*line);
        };
        hooks.WLanAssociated = [] {
            CVekDeviceWrappers* devices = CVekDeviceWrappers::GetForProcess();
            std::shared_ptr<CVekWLan> wlan = devices != nullptr ? devices->GetWLan() : nullptr;
            return wlan && wlan->IsAssociated() != 0;
        };
        // Files the host replaces or erases leave the program cache; the
        // script waits for the command meanwhile.
        hooks.UnloadProgram = [](std::wstring_view path) {
            if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
                interpreter->UnloadProgram(path);
        };
        hooks.ClearPrograms = [] {
            TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
            if (interpreter == nullptr)
                return;
            TVekSourceCache& cache = interpreter->GetSourceCache();
            // Unloads slot 0 repeatedly, at most as many times as the count read at the start. For
            // example, a cache of 3 gets three unloads. The loop stops early if slot 0 is empty.
            for (uint32_t left = cache.GetCount(); left > 0; --left) {
                const TVekSourceCode* program = cache.GetAt(0);
                if (program == nullptr)
                    break;
                interpreter->UnloadProgram(program->GetName());
            }
        };
        // The link devices that share the terminal's hardware reach the
        // device libraries the script loaded.
        hooks.GetBluetooth = []() -> std::shared_ptr<CVekBaseBluetooth> {
            CVekDeviceWrappers* wrappers = CVekDeviceWrappers::GetForProcess();
            return wrappers != nullptr ? wrappers->GetBluetooth() : nullptr;
        };
        hooks.GetPlatformName = [] { return GetPlatformName(); };
        hooks.GetInternalModem = [] { return GetInternalModemName(); };
        hooks.DisableScanner = [] {
            CVekDeviceWrappers* wrappers = CVekDeviceWrappers::GetForProcess();
            // Does nothing when there are no device wrappers or no scanner.
            if (auto scanner = wrappers != nullptr ? wrappers->GetScanner() : nullptr)
                (void)scanner->Disable();
        };
        hooks.GetAgentCtrl = []() -> IVekCommunicationManager* {
            TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
            return interpreter != nullptr ? interpreter->GetAgentCtrl() : nullptr;
        };
        thread->SetHooks(std::move(hooks));
        return std::unique_ptr<IVekCommThread>(std::move(thread));
    };
}

AgentCtrlMaker CVekRuntime::GetAgentCtrlMaker()
{
    // Each call makes a new agent controller.
    return [] { return std::make_unique<CVekAgentCtrl>(); };
}

AuxDeviceListMaker CVekRuntime::GetAuxDeviceListMaker()
{
    return &CVekAuxDeviceList::Make;
}
