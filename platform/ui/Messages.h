// Message numbers, window style bits, key codes and parameter packing of the
// window system.
//
// The numbers are the ones the runtime and its controls are written against:
// the standard messages keep their well-known values, the runtime's own
// messages start at WM_USER, and names registered at run time get numbers
// from 0xC000 (Platform::RegisterWindowMessage).
//
// Parameters of input messages:
//   keys (WM_KEYDOWN, WM_KEYUP, WM_CHAR)  WParam the virtual key or character;
//       LParam bits 0-15 the repeat count, 16-23 the scan code, 30 the key was
//       down before, 31 the key is being released.
//   stylus (WM_LBUTTON*, WM_MOUSEMOVE)    WParam the button state (MK_LBUTTON);
//       LParam the point in the receiver's client coordinates, x in the low
//       16 bits, y in the high 16 bits (both signed).
//   WM_HOTKEY                             WParam the hot-key id; LParam the
//       modifiers in the low 16 bits and the virtual key in the high 16 bits.
#pragma once

#include "platform/MessageQueue.h"

#include <cstdint>

namespace Ui {

using Platform::Message;
using Platform::WindowHandle;

// ---------------------------------------------------------------------------
// Standard messages

inline constexpr uint32_t WM_NULL = 0x0000;
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_MOVE = 0x0003;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_ACTIVATE = 0x0006;
inline constexpr uint32_t WM_SETFOCUS = 0x0007;
inline constexpr uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr uint32_t WM_ENABLE = 0x000A;
inline constexpr uint32_t WM_SETTEXT = 0x000C;
inline constexpr uint32_t WM_PAINT = Platform::kPaintMessage;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = Platform::kQuitMessage;
inline constexpr uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr uint32_t WM_SHOWWINDOW = 0x0018;
inline constexpr uint32_t WM_SETTINGCHANGE = 0x001A;
inline constexpr uint32_t WM_SETFONT = 0x0030;
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t WM_KEYUP = 0x0101;
inline constexpr uint32_t WM_CHAR = 0x0102;
inline constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr uint32_t WM_INITDIALOG = 0x0110;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_TIMER = Platform::kTimerMessage;
inline constexpr uint32_t WM_HSCROLL = 0x0114;
inline constexpr uint32_t WM_VSCROLL = 0x0115;
inline constexpr uint32_t WM_CTLCOLOREDIT = 0x0133;
inline constexpr uint32_t WM_CTLCOLORSTATIC = 0x0138;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_CAPTURECHANGED = 0x0215;
inline constexpr uint32_t WM_HOTKEY = 0x0312;
inline constexpr uint32_t WM_USER = 0x0400;

// ---------------------------------------------------------------------------
// The runtime's own messages

inline constexpr uint32_t UM_SCAN = 0x0500;
inline constexpr uint32_t UM_TRIGSCAN = 0x0501;
inline constexpr uint32_t UM_SCAN_INSERT = 0x0502;
inline constexpr uint32_t UM_SCAN_REMOVE = 0x0503;
inline constexpr uint32_t UM_KEYBOARD_NOTIFICATION = 0x0601;
inline constexpr uint32_t UM_TRIGGER_STATE = 0x0602;
inline constexpr uint32_t UM_BRING_TO_FRONT = 0x0606;
inline constexpr uint32_t UM_KEYBOARD_EVENT = 0x0800;
inline constexpr uint32_t UM_KEY_STATE = 0x0810;
inline constexpr uint32_t UM_EXECUTE_FUNCTION = 0x0B00;
inline constexpr uint32_t UM_RFID = 0x0C00;
inline constexpr uint32_t UM_VOICE_ACTION = 0x2400;
inline constexpr uint32_t UM_VOICE_BEGIN_OF_SPEECH = 0x2410;

// ---------------------------------------------------------------------------
// Window style bits

inline constexpr uint32_t WS_POPUP = 0x80000000;
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_DISABLED = 0x08000000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_VSCROLL = 0x00200000;
inline constexpr uint32_t WS_HSCROLL = 0x00100000;

// ---------------------------------------------------------------------------
// Keys, buttons and hot-key modifiers

inline constexpr uint32_t VK_BACK = 0x08;
inline constexpr uint32_t VK_TAB = 0x09;
inline constexpr uint32_t VK_RETURN = 0x0D;
inline constexpr uint32_t VK_SHIFT = 0x10;
inline constexpr uint32_t VK_CONTROL = 0x11;
inline constexpr uint32_t VK_MENU = 0x12;
inline constexpr uint32_t VK_ESCAPE = 0x1B;
inline constexpr uint32_t VK_SPACE = 0x20;
inline constexpr uint32_t VK_PRIOR = 0x21; // Page Up
inline constexpr uint32_t VK_NEXT = 0x22;  // Page Down
inline constexpr uint32_t VK_END = 0x23;
inline constexpr uint32_t VK_HOME = 0x24;
inline constexpr uint32_t VK_LEFT = 0x25;
inline constexpr uint32_t VK_UP = 0x26;
inline constexpr uint32_t VK_RIGHT = 0x27;
inline constexpr uint32_t VK_DOWN = 0x28;
inline constexpr uint32_t VK_DELETE = 0x2E;
inline constexpr uint32_t VK_LWIN = 0x5B;
inline constexpr uint32_t VK_NUMPAD0 = 0x60;
inline constexpr uint32_t VK_F1 = 0x70;
inline constexpr uint32_t VK_F12 = 0x7B;

inline constexpr uintptr_t MK_LBUTTON = 0x0001;

inline constexpr uint32_t MOD_ALT = 0x0001;
inline constexpr uint32_t MOD_CONTROL = 0x0002;
inline constexpr uint32_t MOD_SHIFT = 0x0004;
inline constexpr uint32_t MOD_WIN = 0x0008;
inline constexpr uint32_t MOD_KEYUP = 0x1000; // fires when the key is released

// ---------------------------------------------------------------------------
// Parameter packing

[[nodiscard]] constexpr intptr_t MakePointParam(int32_t x, int32_t y)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                                 static_cast<uint16_t>(x));
}
[[nodiscard]] constexpr int32_t PointParamX(intptr_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
[[nodiscard]] constexpr int32_t PointParamY(intptr_t lParam)
{
    return static_cast<int16_t>((lParam >> 16) & 0xFFFF);
}

// LParam of a key message.
[[nodiscard]] constexpr intptr_t MakeKeyParam(uint16_t repeatCount, uint8_t scanCode, bool wasDown, bool released)
{
    return static_cast<intptr_t>(repeatCount | (static_cast<uint32_t>(scanCode) << 16) |
                                 (wasDown ? 1u << 30 : 0u) | (released ? 1u << 31 : 0u));
}
[[nodiscard]] constexpr uint16_t KeyParamRepeatCount(intptr_t lParam) { return static_cast<uint16_t>(lParam); }
[[nodiscard]] constexpr uint8_t KeyParamScanCode(intptr_t lParam) { return static_cast<uint8_t>(lParam >> 16); }

} // namespace Ui
