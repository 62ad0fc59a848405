// The calls on windows by handle; any thread may make them.
//
// A call on a window owned by another thread changes the shared tree at once
// and then sends the owner the message that tells the window (WM_SHOWWINDOW,
// WM_SETTEXT, WM_KILLFOCUS ...), waiting until it was handled, so that
// handlers always run on their owner thread. Calls on a handle that has gone
// answer false, None, an empty value or 0.
#pragma once

#include "platform/ui/Window.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace Ui {

enum class ShowMode { Hide, Show };
enum class Erase { No, Yes };
enum class Repaint { No, Yes };
// Where SetWindowZOrder puts a window among its siblings. Topmost and
// NotTopmost are for top-level windows: topmost ones stay above the others.
enum class ZOrder { Top, Bottom, Topmost, NotTopmost };
// What GetRelatedWindow walks to: the first or last sibling in z-order, the
// next one below or above, the parent, the topmost child.
enum class Relation { First, Last, Next, Previous, Parent, Child };

bool DestroyWindow(WindowHandle window);
[[nodiscard]] bool IsWindow(WindowHandle window);

// Answers whether the window was visible before.
bool ShowWindow(WindowHandle window, ShowMode mode);
// Visible itself and every ancestor.
[[nodiscard]] bool IsWindowVisible(WindowHandle window);
// Answers whether the window was disabled before. A window that loses its
// enabled state loses the focus and the capture too.
bool EnableWindow(WindowHandle window, bool enable);
// Enabled itself and every ancestor.
[[nodiscard]] bool IsWindowEnabled(WindowHandle window);

// Places the window (parent's client coordinates); sends WM_MOVE and WM_SIZE
// for what changed. With Repaint::Yes the window is invalidated with erase.
bool MoveWindow(WindowHandle window, const Gfx::Rect& bounds, Repaint repaint);
bool SetWindowZOrder(WindowHandle window, ZOrder order);
[[nodiscard]] WindowHandle GetRelatedWindow(WindowHandle window, Relation relation);
// Top-level windows, top of the z-order first (None: the first top-level window).
[[nodiscard]] std::vector<WindowHandle> GetTopLevelWindows();

// The window's rectangle in screen coordinates; its client rectangle in its
// own client coordinates (0, 0, width, height; a border takes one pixel).
[[nodiscard]] Gfx::Rect GetWindowRect(WindowHandle window);
[[nodiscard]] Gfx::Rect GetClientRect(WindowHandle window);
[[nodiscard]] Gfx::Point ClientToScreen(WindowHandle window, Gfx::Point point);
[[nodiscard]] Gfx::Point ScreenToClient(WindowHandle window, Gfx::Point point);

bool SetWindowText(WindowHandle window, const std::wstring& text);
[[nodiscard]] std::wstring GetWindowText(WindowHandle window);
[[nodiscard]] std::wstring GetWindowClassName(WindowHandle window);
// nullopt: the system's default font.
bool SetWindowFont(WindowHandle window, const std::optional<Gfx::FontDescription>& font, Repaint repaint);
[[nodiscard]] std::optional<Gfx::FontDescription> GetWindowFont(WindowHandle window);
// Colours the window paints with (nullopt: none set); a set background
// colour erases the window when its erase handler does not.
bool SetWindowColors(WindowHandle window, std::optional<Gfx::Color> text, std::optional<Gfx::Color> background);
[[nodiscard]] std::optional<Gfx::Color> GetWindowTextColor(WindowHandle window);
[[nodiscard]] std::optional<Gfx::Color> GetWindowBackgroundColor(WindowHandle window);

[[nodiscard]] uint32_t GetWindowStyle(WindowHandle window);
// Removes, then adds style bits, and repaints the window when they changed.
// Only a class's own bits (the low 16) and the scroll-bar bits may change
// this way (false for others); visibility, enabling and the border have
// their own calls or are fixed at creation. Tells the window nothing.
bool ModifyWindowStyle(WindowHandle window, uint32_t remove, uint32_t add);
[[nodiscard]] WindowHandle GetParent(WindowHandle window);
[[nodiscard]] uint32_t GetWindowControlId(WindowHandle window);
[[nodiscard]] WindowHandle GetChildById(WindowHandle parent, uint32_t controlId);
bool SetWindowUserData(WindowHandle window, intptr_t data);
[[nodiscard]] intptr_t GetWindowUserData(WindowHandle window);

// Focus and capture are one each for the whole screen. SetFocus answers the
// previous focus (None also when the window cannot take it: gone, hidden or
// disabled) and sends WM_KILLFOCUS to the old window, then WM_SETFOCUS to the
// new one. SetCapture answers the previous capture and sends it
// WM_CAPTURECHANGED.
WindowHandle SetFocus(WindowHandle window);
[[nodiscard]] WindowHandle GetFocus();
WindowHandle SetCapture(WindowHandle window);
void ReleaseCapture();
[[nodiscard]] WindowHandle GetCapture();

// Adds a rectangle (client coordinates; nullopt: the whole client area) to
// the window's dirty list.
bool InvalidateRect(WindowHandle window, const std::optional<Gfx::Rect>& rect, Erase erase);
// Empties the dirty list without painting.
bool ValidateWindow(WindowHandle window);
// The bounds of the dirty list (client coordinates); false when clean.
bool GetUpdateRect(WindowHandle window, Gfx::Rect& rect);
// Paints the window now when it is dirty (WM_PAINT sent, not queued).
bool UpdateWindow(WindowHandle window);

// Timers of Platform::SetTimer: WM_TIMER on the owner thread.
bool SetTimer(WindowHandle window, uintptr_t id, uint32_t periodMs);
bool KillTimer(WindowHandle window, uintptr_t id);

// Posts the message to every top-level window.
void BroadcastMessage(uint32_t number, uintptr_t wParam, intptr_t lParam);

// Where an exception that escaped a handler goes (the message it happened
// in, the exception). The default writes one line to stderr. nullptr
// restores the default. Any thread; the hook runs on the owner thread.
using DispatchExceptionHook = std::function<void(const Message&, std::exception_ptr)>;
void SetDispatchExceptionHook(DispatchExceptionHook hook);

// Runs the calling thread's message loop until WM_QUIT (answering its exit
// code) or cancellation (answering kCancelledLoop): translate, dispatch.
// Modal loops nest: a handler may run one and end it with PostQuitMessage.
inline constexpr int kCancelledLoop = -1;
int RunMessageLoop(const Platform::CancelToken* cancel = nullptr);

} // namespace Ui
