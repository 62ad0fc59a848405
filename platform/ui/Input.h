// Input: keys, characters and the stylus entering the window system.
//
// Injected input becomes input messages in the queue of the window it is
// for (Platform::PostInputMessage), so it is handled after the owner's posted
// messages and in the order it was injected. Any thread may inject: the SDL
// presenter's thread, a test, the simulator.
//
// Keys go to the window with the focus (else the top of the top-level
// windows); a key that matches a registered hot key goes to the hot key's
// window as WM_HOTKEY instead. Characters come from TranslateMessage, which
// posts WM_CHAR after a WM_KEYDOWN that makes one, or are injected directly.
//
// The stylus goes to the window that has the capture, else to the deepest
// visible window under the point, searched from the top of the z-order. A
// tap on a disabled window (or one inside a disabled parent) is dropped. A
// second tap on the same window within kDoubleTapMs on the one clock and
// kDoubleTapDistance pixels becomes WM_LBUTTONDBLCLK.
#pragma once

#include "platform/ui/Messages.h"
#include "platform/ui/gfx/Geometry.h"

#include <cstdint>
#include <string_view>

namespace Ui {

inline constexpr uint32_t kDoubleTapMs = 500;
inline constexpr int32_t kDoubleTapDistance = 4;

// A key goes down or up. scanCode goes into the message's LParam. Answers
// false when no window took it (no window at all).
bool InjectKeyDown(uint32_t virtualKey, uint8_t scanCode = 0);
bool InjectKeyUp(uint32_t virtualKey, uint8_t scanCode = 0);
// Down and up.
bool InjectKeystroke(uint32_t virtualKey, uint8_t scanCode = 0);
// WM_CHAR for each character, to the key window; scanCode 0 for characters a
// program makes, else the scan code of the keyboard's key that typed them.
bool InjectText(std::wstring_view text, uint8_t scanCode = 0);

enum class StylusAction { Down, Move, Up };
// point in screen coordinates. False when it was dropped (no window there,
// or a disabled one).
bool InjectStylus(StylusAction action, Gfx::Point point);

// The deepest visible window at a screen point (None when there is none).
[[nodiscard]] WindowHandle WindowFromPoint(Gfx::Point point);

// A key's state: bit 15 set while it is down, bit 0 toggled by every press.
// GetKeyState follows the key messages as TranslateMessage sees them, so a
// handler reads the state of the moment its message was made (shift held
// for this key, even when it was released since); GetAsyncKeyState follows
// the injected input itself.
[[nodiscard]] uint16_t GetKeyState(uint32_t virtualKey);
[[nodiscard]] uint16_t GetAsyncKeyState(uint32_t virtualKey);

// Hot keys: modifiers are MOD_* bits (MOD_KEYUP: fire on release, and the
// press is swallowed too). False when that key and modifiers are already
// registered by another window or id, or the window does not exist.
bool RegisterHotKey(WindowHandle window, int id, uint32_t modifiers, uint32_t virtualKey);
bool UnregisterHotKey(WindowHandle window, int id);

// Follows WM_KEYDOWN and WM_KEYUP in GetKeyState; after WM_KEYDOWN of a key
// that makes a character, posts WM_CHAR with the same LParam to the same
// window (so it is the next message taken). Answers whether it posted.
bool TranslateMessage(const Message& message);

// The character a key makes with the current shift state (0: none).
[[nodiscard]] wchar_t CharacterOfKey(uint32_t virtualKey, bool shifted);

// Forgets key states, hot keys and the last tap (for tests).
void ResetInput();

} // namespace Ui
