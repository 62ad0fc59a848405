// What a hot-key table (CHotKeys) needs of the application object: the
// command runner's way into the interpreter, the script's variables, the
// main window (bring to front, the phone program's dialog), the scanner read
// of the scan key, the AC power test and the runtime's key handler.
//
// The application object implements it and outlives its hot-key tables;
// tests use a stand-in. The shell must not depend on the interpreter, so the
// interpreter side of the command runner lies behind this interface.
// Operations may be called from any thread that delivers keys, from the
// interpreter thread and from the timer thread (time-outs).
#pragma once

#include <cstdint>
#include <string_view>

class CHotKeys;

class IVekHotKeyHost {
public:
    // The main window's user message that brings the runtime to the front.
    static constexpr uint32_t kBringToFrontMessage = 0x606;

    virtual ~IVekHotKeyHost() = default;

    // Posts statement (a skip to the script's target) to the interpreter;
    // inputMode is set for the parametrised-input table, clear for the
    // keyboard-wait table.
    virtual void PostHotKeyCommand(std::string_view statement, bool inputMode) = 0;
    // Ends the input of the field that waits, as the statement of the
    // parametrised-input table does before it is posted (nothing when no
    // field waits, or when its input has already ended).
    virtual void EndWaitingInput() {}
    // A time-out of table expired on the timer thread: the host may run it
    // on its own user-interface thread, as the main window's timer would,
    // by calling table.OnTimerDelivered(generation) there; true when it
    // took it over. False (the default): the timer thread runs it.
    virtual bool DeliverTimeout(CHotKeys& table, uint64_t generation) { return false; }
    // Script variable number := text.
    virtual void SetScriptVariable(uint32_t number, std::string_view text) = 0;

    // True when the phone program's dialog lies above the main window (the
    // runtime then stays behind it).
    [[nodiscard]] virtual bool IsForeignDialogAbove() = 0;
    // Posts kBringToFrontMessage to the main window (none: nothing).
    virtual void BringToFront() = 0;

    // True when the terminal runs on external power.
    [[nodiscard]] virtual bool IsOnAcPower() = 0;
    // The runtime's key handler: actions of special keys, then the hot-key
    // lists (DoHotKeyLists); non-zero when the key was taken.
    virtual int32_t DoHotKeys(uint32_t code, uint32_t flag) = 0;

    // The scanner read that an armed scan key ("_S") keeps running.
    virtual void SubmitScannerRead() {}
    virtual void CancelScannerRead() {}
};
