// What the interpreter uses of the application shell: the runtime's message
// box and about box, its logger, error-message log and expression parser,
// the hot-key waits, the voice focus, the screen objects, the timer clocks
// and the main window's wait timer, and the maker of the communication
// worker.
//
// The application object implements it and outlives the interpreter; tests
// use a small stand-in. Message boxes are shown modally on the calling thread
// (the interpreter's); the other operations may be called from the
// interpreter thread or, for EndKeyboardWait, from any thread.
#pragma once

#include "comms/IVekAuxDeviceList.h"
#include "comms/IVekCommThread.h"
#include "comms/IVekCommunicationManager.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class CExpressionParser;
class CHotKeys;
class CVekRuntimeKeys;
class CVekLogger;
class CVekMessageLog;
class IRuntimeLogger;
struct TVekDisplayContext;

namespace Platform {
class Event;
}

class IVekInterpreterHost {
public:
    // Message-box styles the interpreter uses.
    static constexpr uint32_t kIconError = 0x10;
    static constexpr uint32_t kIconExclamation = 0x30;

    virtual ~IVekInterpreterHost() = default;

    // Shows the runtime's message box with the main window as parent and
    // waits until it closes: after timeoutMs (0: none), or when any of
    // closeEvents is set. With sound it plays its error sound.
    virtual void ShowMessageBox(uint32_t style, std::wstring_view caption, std::wstring_view text,
        uint32_t timeoutMs, bool sound, std::span<Platform::Event* const> closeEvents) = 0;
    // What was wrong, in words, with the statement whose script error is
    // shown next on this thread (the box keeps its own text); for the
    // developer's reports beside the box.
    virtual void NoteErrorCause(std::wstring_view cause) {}
    // The about box, modal.
    virtual void ShowAboutBox(std::wstring_view text) {}

    // The logger (none: nothing is logged), its trace side (source lines,
    // variable dumps) and the error-message log.
    [[nodiscard]] virtual IRuntimeLogger* GetLogger() { return nullptr; }
    [[nodiscard]] virtual CVekLogger* GetTraceLogger() { return nullptr; }
    [[nodiscard]] virtual CVekMessageLog* GetMessageLog() { return nullptr; }
    // The runtime's one expression parser (none: ":==" tokens give "?").
    [[nodiscard]] virtual CExpressionParser* GetExpressionParser() { return nullptr; }
    [[nodiscard]] virtual std::wstring GetVersionText() { return {}; }

    // Ends the keyboard wait (its hot-key time-out and scanner read) and the
    // parametrised-input wait.
    virtual void EndKeyboardWait() {}
    virtual void EndParametrizedInputWait() {}
    // The keyboard-wait hot-key table that the key-wait instruction fills
    // and arms (none: the runtime has no keyboard waits).
    [[nodiscard]] virtual CHotKeys* GetKeyboardWaitKeys() { return nullptr; }
    // The application's keys: the parametrised-input table and the key maps
    // that the input parameters fill (none: the runtime has no keys).
    [[nodiscard]] virtual CVekRuntimeKeys* GetRuntimeKeys() { return nullptr; }
    // Takes the focus away from the voice engine (after each statement of a
    // program, while the script goes on), when the host has one: a host
    // that overrides RemoveVoiceFocus answers true here. Asked once per run
    // of statements.
    virtual void RemoveVoiceFocus() {}
    [[nodiscard]] virtual bool HasVoiceFocus() const { return false; }

    // Screen objects: shows windows created hidden, cancels the input of the
    // object that waits, releases every screen object at shutdown.
    virtual void DeferShowWindow(TVekDisplayContext& display) {}
    virtual void CancelWaitingInput(TVekDisplayContext& display) {}
    virtual void ReleaseScreenObjects(TVekDisplayContext& display) {}

    // Sets the clocks of the timer instructions to tick.
    virtual void ResetTimerClocks(uint32_t tick) {}
    // Sets the main window's wait timer to fire once after delayMs on the
    // platform clock, replacing a pending one. When it fires the main window
    // kills it and posts "BSK|+1" to the interpreter, waking it, so that a
    // script the wait instruction stopped goes on with its next line. False
    // when there is no main window to time the wait (the instruction then
    // sleeps on the interpreter thread).
    virtual bool SetWaitTimer(uint32_t delayMs) { return false; }

    // The communication worker's maker; an empty one: the runtime has none.
    [[nodiscard]] virtual CommThreadMaker GetCommThreadMaker() { return {}; }
    // The agent link's maker; an empty one: the runtime has no agent link.
    [[nodiscard]] virtual AgentCtrlMaker GetAgentCtrlMaker() { return {}; }
    // The auxiliary-device list's maker; an empty one: no auxiliary devices.
    [[nodiscard]] virtual AuxDeviceListMaker GetAuxDeviceListMaker() { return {}; }
};
