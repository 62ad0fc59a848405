// The runtime program's one application object.
//
// It owns the main window, the interpreter, the logger and the error-message
// log, the runtime controller and the expression parser, and runs the
// start-up (InitInstance), the message loop with its key pre-translation
// (Run) and the shutdown (ExitInstance). The interpreter reaches the shell
// through it (IVekInterpreterHost): message boxes, the logger, the parser,
// the makers of the communication worker and of the agent link.
//
// Start-up, in order: the zip library; the "EXE" and "RES" version records;
// the single-instance mutex "VEK_RUNTIME_UNIQUE_MTX" (held: InitInstance
// answers false and nothing else is made); the "SCRIPT" record; the wake-up
// notification (the terminal's wake-ups broadcast "VEK WakeUp"); the main
// window; the base folder (the command line, lower-cased and trimmed, else
// "\Program Files\VEK\") and its "Projects\Default"; the error-message log
// in "<base>log\"; the hardware abstraction library (missing: "Missing
// component: VekHAL.dll"; failing: "VekHAL.dll failed to initialize", both
// under "Fatal Error" for 15 s; an unsupported platform ends silently); the
// interpreter (with every instruction family), the logger, the controller;
// the interpreter thread resumed; the version line and the "VEK_PLATFORM"
// and "OEM_PLATFORM" values. A fatal failure ends the loop at once with
// kExitFatal.
//
// Shutdown, in order: the controller; the wake-up notification; the
// interpreter (its destructor writes "VEK.cfg"); the main window (full
// screen left); the Bluetooth library; the hardware abstraction library; the
// scanner, WLAN, GPRS and RFID libraries; the logger; the zip library; the
// mutex; the error-message log.
//
// Threads: constructed, started, run and destroyed on the process's main
// thread, which is the user-interface thread. One instance per process
// (Get); other threads reach it only through the members that carry their
// own locks (logger, message log) and through messages to the main window.
#pragma once

#include "app/CMainForm.h"
#include "app/CMainFormScreenHost.h"
#include "app/CRuntimeController.h"

#include "input/CVekRuntimeKeys.h"

#include "interpreter/CExpressionParser.h"
#include "interpreter/IVekInterpreterHost.h"
#include "shell/CWakeUpNotification.h"

#include "foundation/CVekLogger.h"
#include "platform/NamedObjects.h"
#include "platform/ui/Messages.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

class CVekMessageLog;
class TVekInterpreter;

class CVekRuntime : public IVekInterpreterHost {
public:
    static constexpr char kBuildVersion[] = "3.30.35-142/4 w5";
    static constexpr char kVersionLine[] = "3.30.35-142/4";
    static constexpr char kMutexName[] = "VEK_RUNTIME_UNIQUE_MTX";
    static constexpr uint32_t kFatalBoxTimeoutMs = 15000;
    static constexpr uint32_t kBoxCloseWaitMs = 2000; // real time

    enum class ControlRequest { Stop, Pause, Restart };
    // Which error boxes of the runtime's own hold the run until they close;
    // the others end it at once (not shown; kExitFatal for a "Fatal Error",
    // kExitScriptError for any other).
    enum class ErrorBoxHold { HoldAll, EndOnFatal, EndOnAnyError };
    // Receives every box the runtime shows itself (not the script's own
    // message boxes), on the thread that shows it.
    using OwnBoxReporter = std::function<void(std::wstring_view caption, std::wstring_view text)>;

    // commandLine: the runtime's own command line (the base folder when not
    // empty); programName: the program file's name for the "EXE" record.
    CVekRuntime(std::wstring commandLine, std::wstring programName);
    ~CVekRuntime() override;
    CVekRuntime(const CVekRuntime&) = delete;
    CVekRuntime& operator=(const CVekRuntime&) = delete;

    // The application object of the process, or none.
    [[nodiscard]] static CVekRuntime* Get();

    // The trace stage: what the user-interface thread was doing, reported
    // when an exception escapes the loop. Any thread (kept per process).
    static void SetTraceStage(const char* label, uint32_t line);
    [[nodiscard]] static std::string GetTraceStage();

    // Runs once InitInstance holds the single-instance mutex, before anything
    // else starts (the headless program opens its control channel there, so
    // a second runtime never touches the first one's).
    void SetInstanceHeldHook(std::function<void()> hook) { m_onInstanceHeld = std::move(hook); }
    // Whether the start shows the splash box (the desktop window does; a
    // headless run never waits for it).
    void SetSplashShown(bool shown) { m_splashShown = shown; }
    // Set before InitInstance.
    void SetOwnBoxReporter(OwnBoxReporter reporter) { m_ownBoxReporter = std::move(reporter); }
    void SetErrorBoxHold(ErrorBoxHold hold) { m_errorBoxHold = hold; }

    // The base folder a runtime command line names (trimmed, in lower case),
    // else "\Program Files\VEK\".
    [[nodiscard]] static std::wstring BaseFolderOf(std::wstring_view commandLine);

    // False only when another runtime runs on this terminal root.
    bool InitInstance();
    // The message loop until WM_QUIT; its exit status.
    int Run();
    // Shuts down in order; answers status.
    int ExitInstance(int status);

    // Keys before they are dispatched: true when the message is consumed.
    bool PreTranslateMessage(Ui::Message& message);

    // A controller command's effects; those on the user-interface thread are
    // sent there (cancel cuts the send short when the controller stops).
    void RunControlRequest(ControlRequest request, const Platform::CancelToken* cancel);
    // Ends the message loop with status (any thread).
    void EndWithStatus(int status);
    // What a reboot of the terminal does to the runtime: a log line and the
    // end with kExitReboot (any thread).
    void EndForReboot(bool clean);

    [[nodiscard]] CMainForm* GetMainForm() { return m_mainForm.get(); }
    [[nodiscard]] TVekInterpreter* GetInterpreter() { return m_interpreter.load(); }
    [[nodiscard]] CVekLogger& GetRuntimeLogger() { return m_logger; }
    [[nodiscard]] CRuntimeController& GetController() { return m_controller; }
    [[nodiscard]] const std::wstring& GetDefaultProjectFolder() const { return m_defaultProjectFolder; }
    // The hot-key tables, key maps and key handling.
    [[nodiscard]] CVekRuntimeKeys& GetKeys() { return m_keys; }
    // The device-library wrappers the initialisation instruction loads.
    [[nodiscard]] CVekDeviceWrappers& GetDevices() { return m_devices; }

    // The runtime's message box with the main window as owner; its result.
    int ShowBox(uint32_t style, std::wstring_view caption, std::wstring_view text, uint32_t timeoutMs, bool sound,
        std::span<Platform::Event* const> closeEvents = {});

    // --- IVekInterpreterHost ----------------------------------------------------------
    void ShowMessageBox(uint32_t style, std::wstring_view caption, std::wstring_view text, uint32_t timeoutMs,
        bool sound, std::span<Platform::Event* const> closeEvents) override;
    void ShowAboutBox(std::wstring_view text) override;
    void NoteErrorCause(std::wstring_view cause) override;
    [[nodiscard]] IRuntimeLogger* GetLogger() override { return &m_logger; }
    [[nodiscard]] CVekLogger* GetTraceLogger() override { return &m_logger; }
    [[nodiscard]] CVekMessageLog* GetMessageLog() override { return m_messageLog.get(); }
    [[nodiscard]] CExpressionParser* GetExpressionParser() override { return &m_parser; }
    [[nodiscard]] std::wstring GetVersionText() override;
    [[nodiscard]] CommThreadMaker GetCommThreadMaker() override;
    [[nodiscard]] AgentCtrlMaker GetAgentCtrlMaker() override;
    [[nodiscard]] AuxDeviceListMaker GetAuxDeviceListMaker() override;
    bool SetWaitTimer(uint32_t delayMs) override;
    [[nodiscard]] CHotKeys* GetKeyboardWaitKeys() override { return &m_keys.GetKeyboardWaitKeys(); }
    void EndKeyboardWait() override { m_keys.GetKeyboardWaitKeys().Disarm(); }
    void EndParametrizedInputWait() override { m_keys.GetInputKeys().Disarm(); }
    [[nodiscard]] CVekRuntimeKeys* GetRuntimeKeys() override { return &m_keys; }
    // The screen objects: shown on the user-interface thread, released with
    // the interpreter.
    void DeferShowWindow(TVekDisplayContext& display) override;
    // On the user-interface thread, which owns the screen objects; another
    // thread's request is sent there and waits until it was done.
    void CancelWaitingInput(TVekDisplayContext& display) override;
    void ReleaseScreenObjects(TVekDisplayContext& display) override;

private:
    enum class OwnBoxKind { Notice, Error };
    // A box the runtime shows itself: reported, then shown, or (an error box
    // the hold setting does not keep) logged as the box would log it while
    // the run ends.
    int ShowOwnBox(OwnBoxKind kind, uint32_t style, std::wstring_view caption, std::wstring_view text,
        uint32_t timeoutMs, bool sound, std::span<Platform::Event* const> closeEvents = {});
    int RunBox(bool runtimeError, uint32_t style, std::wstring_view caption, std::wstring_view text,
        uint32_t timeoutMs, bool sound, std::span<Platform::Event* const> closeEvents);
    // Ends the boxes other threads show (the interpreter's error boxes) with
    // a quit message, and lets no new one open: shutdown never waits for a
    // box's time-out, which on the manual clock would never come. Waits at
    // most kBoxCloseWaitMs of real time.
    void CloseOpenBoxes();
    void RecordLibraryVersion(const wchar_t* component, const char* dllName, bool registerServer);
    void CreateDefaultProjectFolder();
    // A fatal box (15 s, stop icon, sound), then the loop ends with kExitFatal.
    void FailStartUp(std::wstring_view text);
    bool StartInterpreter();

    std::function<void()> m_onInstanceHeld;
    OwnBoxReporter m_ownBoxReporter;
    ErrorBoxHold m_errorBoxHold = ErrorBoxHold::HoldAll;
    std::wstring m_commandLine;
    std::wstring m_programName;
    std::wstring m_defaultProjectFolder;
    std::unique_ptr<Platform::NamedMutex> m_instanceMutex;
    CVekLogger m_logger;
    CVekDeviceWrappers m_devices;
    CVekRuntimeKeys m_keys{m_devices}; // before the interpreter and the windows, which use it
    std::unique_ptr<CVekMessageLog> m_messageLog;
    CExpressionParser m_parser;
    CRuntimeController m_controller;
    CWakeUpNotification m_wakeUp;
    std::unique_ptr<CMainForm> m_mainForm;
    std::unique_ptr<CMainFormScreenHost> m_screenHost; // installed while the main window lives
    // Read by the controller thread; set and cleared on this thread.
    std::atomic<TVekInterpreter*> m_interpreter{nullptr};
    std::unique_ptr<TVekInterpreter> m_ownedInterpreter;
    uint32_t m_uiThreadId = 0;
    // Cuts short another thread's send to the main window once shutdown has
    // begun (the window's thread then no longer answers).
    Platform::CancelToken m_sendCancel;
    uint32_t m_controlMessage = 0;
    bool m_halInitialized = false;
    bool m_splashShown = false;
    std::mutex m_boxLock;
    std::multiset<uint32_t> m_boxThreads; // guarded by m_boxLock: the threads showing a box now
    bool m_closingBoxes = false;         // guarded by m_boxLock: shutdown has begun
};
