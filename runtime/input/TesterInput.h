// Input as a person holding the terminal makes it, for testers: keys by
// their two-letter names, typed text, and the wait until the runtime waits
// for input. The headless control channel serves these commands (so `veksim`
// and application developers' own tests drive a running runtime), and C++
// tests call the same functions in-process.
//
//   press NAME...      each NAME a two-letter key name as scripts name keys
//                      ("EN", "F1", "S3", "^A", "X3", "AQ") or one character,
//                      else a virtual-key name (VirtualKeyOfName: RETURN ...);
//                      pressed and released in order, with shift or control
//                      held only when the name's form says so
//   type TEXT          the characters, each as the keystroke that makes it
//                      (characters without a key arrive as themselves)
//   wait-input MS      returns once the runtime waits for input (a message
//                      box, a key wait, a blocking screen object) and every
//                      input given before has been taken; fails after MS of
//                      real time, and at once with "ERR error box: ..." when
//                      what waits is an error box of the runtime's own (a
//                      script error, a fatal error), which no test means to
//                      answer as a field
//
// Keystrokes enter the window system's input queues (Ui::InjectKeyDown) in
// the order given, exactly like the SDL window's keys; nothing is marked as
// injected by the runtime itself. Any thread.
#pragma once

#include "platform/Wait.h"
#include "platform/ui/Messages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Delivers a runtime key code as the keystroke(s) that make it, with shift or
// control held around it as the code says. Application keys ("X0".."XF") are
// the platform keys 0xC0..0xCF pressed as the terminal's keyboard sends them
// (with the Windows key). False when the code has no keystroke (a runtime
// action such as the trigger or a voice key) or no window takes keys.
bool InjectKeyCodeAsKeystroke(uint32_t code);

// The key code of a tester's key name: a two-letter key name, or a single
// character standing for itself; 0 for anything else.
[[nodiscard]] uint32_t KeyCodeOfTesterName(std::wstring_view name);

// A virtual key by number (decimal or 0xHH, 1..255) or by name: RETURN (or
// ENTER), ESCAPE, LEFT, UP, RIGHT, DOWN, BACK, TAB, SPACE, DELETE, F1..F24,
// a letter or a digit, in any case; 0 for anything else.
[[nodiscard]] uint32_t VirtualKeyOfName(std::string_view name);

// Types text: each character as its keystroke when it has one, else as a
// plain character message to the key window. False when no window takes keys.
bool TypeText(std::wstring_view text);

// A box the script shows (its message-box instruction, a question) or an
// error box of the runtime's own (a script error, a fatal error).
enum class MessageBoxKind { Plain, RuntimeError };

// The message boxes open right now, counted by a scope around each modal run;
// the runtime's error boxes also keep their caption and text for the reply
// of "wait-input".
class MessageBoxInputScope {
public:
    explicit MessageBoxInputScope(
        MessageBoxKind kind = MessageBoxKind::Plain, std::wstring_view caption = {}, std::wstring_view text = {});
    ~MessageBoxInputScope();
    MessageBoxInputScope(const MessageBoxInputScope&) = delete;
    MessageBoxInputScope& operator=(const MessageBoxInputScope&) = delete;

private:
    MessageBoxKind m_kind;
};
[[nodiscard]] uint32_t GetOpenMessageBoxCount();

// What the script waits on right now.
enum class InputWait { None, Input, ErrorBox };

// Whether the script waits for input right now. On the user-interface
// thread only (it reads the screen state that thread owns).
[[nodiscard]] InputWait GetScriptInputWait();
[[nodiscard]] inline bool IsScriptWaitingForInput()
{
    return GetScriptInputWait() != InputWait::None;
}

// Blocks until the runtime waits for input and every window thread is idle,
// at most timeoutMs of real time (None when it did not). The main window
// answers the question on its own thread. Not on the user-interface thread.
// A cancel ends the wait (None), a question the main window has not taken
// yet among it: a window thread that stops taking messages (the runtime
// ending) never holds the asker up.
[[nodiscard]] InputWait WaitUntilWaitingForInput(uint32_t timeoutMs, const Platform::CancelToken* cancel = nullptr);

// One tester command of the control channel ("press", "type", "wait-input");
// the reply ("OK\n" or "ERR <why>\n"), or none for a command of another kind.
// cancel ends a wait-input as its time-out would.
[[nodiscard]] std::optional<std::string> ExecuteTesterCommand(
    std::string_view command, std::string_view argument, const Platform::CancelToken* cancel = nullptr);

// The main window's share: true when message is one of the input messages
// this module posts or sends to it (then result holds the answer). On the
// user-interface thread.
bool HandleInputMessage(const Ui::Message& message, intptr_t& result);
