// Window: one window of the tree, with the handlers a subclass overrides.
//
// Every window has a class name, an owner thread (the thread that created
// it), a parent or none (a top-level window), children in z-order, style bits
// (Messages.h), a rectangle in its parent's client coordinates (screen
// coordinates for a top-level window), a control id, a text, an optional
// font, optional text and background colours and a word of user data. A
// top-level window may be topmost: it then stays above the others.
//
// The tree is shared by every thread: the calls in WindowCalls.h take a
// handle and may be made from any thread. What a window's owner must do
// itself (create, destroy, dispatch, paint) is done there: a call from
// another thread sends the owner a message and waits for it.
//
// Dispatch: the message queue calls HandleMessage on the owner thread. The
// message first goes to the hooks on the window (a combo box's drop-down
// hooks its parent this way), then to Dispatch, one switch that calls the
// protected handler of the message; every handler's default does nothing.
// An exception that escapes a handler is caught there and handed to the
// dispatch exception hook (WindowCalls.h); it never ends the process. A
// handler may destroy its own window, or delete the object: dispatch notices
// and touches nothing afterwards.
//
// Painting: each window draws into its own 32-bit surface. Invalidate adds
// to a bounded list of dirty rectangles (past kMaxDirtyRects it becomes the
// whole window) and marks the window as needing paint; the owner then takes
// WM_PAINT, which opens a PaintContext: it sends WM_ERASEBKGND when an
// invalidation asked for erasing, hands OnPaint a painter translated and
// clipped to the dirty part of the client area, and on closing publishes the
// painted pixels to the compositor (Display.h).
//
// Lifetime: the creator owns the object. Destroying the object destroys its
// window (on the owner thread; from another thread the owner is asked and
// waited for). By then the subclass's part of the object is gone, so a
// subclass whose OnDestroy matters destroys the window in its own
// destructor. A destroyed window's object may be created again.
#pragma once

#include "platform/ui/Messages.h"
#include "platform/ui/gfx/Color.h"
#include "platform/ui/gfx/Font.h"
#include "platform/ui/gfx/Geometry.h"
#include "platform/ui/gfx/Painter.h"
#include "platform/ui/gfx/Surface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {

class DumpWriter;
class PaintContext;
struct WindowState;

// What Create takes.
struct WindowCreation {
    std::wstring ClassName;
    uint32_t Style = 0;
    Gfx::Rect Bounds;                       // in the parent's client coordinates
    WindowHandle Parent = WindowHandle::None;
    uint32_t ControlId = 0;
    std::wstring Text;
    bool Topmost = false;                   // top-level windows only
};

// A hook on one window's messages; answers true (and the result) to consume
// the message. Runs on the window's owner thread.
using MessageHook = std::function<bool(const Message& message, intptr_t& result)>;

class Window : private Platform::MessageHandler {
public:
    // Dirty rectangles kept per window before it counts as wholly dirty.
    static constexpr size_t kMaxDirtyRects = 8;

    Window();
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Makes the window on the calling thread, which becomes its owner. Sends
    // WM_CREATE; a handler answering -1 makes creation fail (then false, and
    // the window is gone again). False too for a parent that does not exist,
    // or when the object already has a window. A visible window starts dirty.
    bool Create(const WindowCreation& creation);
    // Destroys the window and its children: WM_DESTROY to the window, then to
    // each child. False when there is no window. Any thread.
    bool Destroy();

    [[nodiscard]] WindowHandle GetHandle() const { return m_handle; }
    [[nodiscard]] bool IsCreated() const { return m_handle != WindowHandle::None; }

    // The object behind a handle, on the owner thread only (null elsewhere,
    // and for a handle that has gone).
    [[nodiscard]] static Window* FromHandle(WindowHandle window);

    // Hooks run before Dispatch, newest first. Owner thread only; the id is
    // for RemoveMessageHook (0 when there is no window).
    uint64_t AddMessageHook(MessageHook hook);
    void RemoveMessageHook(uint64_t id);

    // A painter over the window's surface outside WM_PAINT (its client area,
    // translated and clipped to it); what it draws is published when the
    // context ends. Owner thread only.
    [[nodiscard]] std::unique_ptr<PaintContext> GetPaintContext();

protected:
    // The one switch from message number to handler; a subclass that needs a
    // message without a handler overrides it and calls the base for the rest.
    virtual intptr_t Dispatch(const Message& message);

    // Handlers; each default does nothing (OnCreate answers 0: go on).
    virtual int OnCreate() { return 0; }
    virtual void OnDestroy() {}
    virtual void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) {}
    // Answers true when it erased; otherwise a set background colour is filled in.
    virtual bool OnEraseBackground(Gfx::Painter& painter) { return false; }
    virtual void OnShowWindow(bool shown) {}
    virtual void OnEnable(bool enabled) {}
    virtual void OnMove(Gfx::Point topLeft) {}
    virtual void OnSize(Gfx::Size size) {}
    virtual void OnSetText(const std::wstring& text) {}
    virtual void OnSetFont(bool redraw) {}
    virtual void OnSetFocus(WindowHandle previous) {}
    virtual void OnKillFocus(WindowHandle next) {}
    virtual void OnCaptureChanged(WindowHandle next) {}
    virtual void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) {}
    virtual void OnKeyUp(uint32_t virtualKey, intptr_t keyParam) {}
    virtual void OnChar(wchar_t character, intptr_t keyParam) {}
    virtual void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) {}
    virtual void OnStylusDown(Gfx::Point point) {}
    virtual void OnStylusUp(Gfx::Point point) {}
    virtual void OnStylusMove(Gfx::Point point, bool down) {}
    virtual void OnDoubleTap(Gfx::Point point) {}
    virtual void OnTimer(uintptr_t id) {}
    virtual void OnClose() { Destroy(); }
    virtual intptr_t OnCommand(uintptr_t wParam, intptr_t lParam) { return 0; }
    // Every other message (the runtime's own, registered ones, control
    // notifications).
    virtual intptr_t OnOtherMessage(const Message& message) { return 0; }

    // Lines and fields of this window in the structural dump beyond the
    // common ones (Dump.h); controls add theirs.
    virtual void DescribeTo(DumpWriter& writer) const {}

private:
    friend class PaintContext;
    friend struct WindowTree;

    intptr_t HandleMessage(const Message& message) override;
    intptr_t RunHooksAndDispatch(const Message& message);
    void DestroyOnOwner();
    void PaintNow();

    WindowHandle m_handle = WindowHandle::None;
    // Shared with the tree (guarded by the tree lock); null while not created.
    std::shared_ptr<WindowState> m_state;
    // True while the object lives; dispatch holds a copy to notice a handler
    // that deleted the object. Owner thread only.
    std::shared_ptr<bool> m_alive;
    std::vector<std::pair<uint64_t, MessageHook>> m_hooks; // owner thread only
    uint64_t m_nextHookId = 1;
    // What the window draws into, the whole window; published to the tree's
    // copy for the compositor when a paint context ends. Empty (no pixels)
    // until the first paint session, and again after a first publish that
    // took it whole as the tree's copy. Owner thread only.
    Gfx::Surface m_surface;
};

} // namespace Ui
