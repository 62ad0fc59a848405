// The window tree shared by every thread (internal to libvekui).
//
// One lock guards the whole tree: the state of every window, the z-order of
// top-level windows, focus and capture. Nothing is called while it is held
// except the display's damage list (whose lock comes after it); messages are
// sent only after it is released.
//
// Children and top-level windows are kept top of the z-order first; topmost
// top-level windows come before the others.
#pragma once

#include "platform/ui/Window.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Ui {

// What the tree knows of one window. Fields guarded by WindowTree::Lock.
struct WindowState {
    Window* Object = nullptr;
    WindowHandle Handle = WindowHandle::None;
    uint32_t OwnerThreadId = 0;
    std::wstring ClassName;
    uint32_t Style = 0;
    bool Topmost = false;
    Gfx::Rect Bounds;                 // in the parent's client coordinates
    std::weak_ptr<WindowState> Parent;
    std::vector<std::shared_ptr<WindowState>> Children; // top of the z-order first
    uint32_t ControlId = 0;
    std::wstring Text;
    std::optional<Gfx::FontDescription> Font;
    std::optional<Gfx::Color> TextColor;
    std::optional<Gfx::Color> BackgroundColor;
    intptr_t UserData = 0;
    std::vector<Gfx::Rect> Dirty;     // client coordinates; at most Window::kMaxDirtyRects
    bool EraseWanted = false;
    // The whole window as the compositor shows it. Empty until the window
    // first publishes a paint: meanwhile it shows white of UnpaintedSize (its
    // size when created or at a publish that found it moved), so a window
    // that never paints (most start hidden) costs no pixels.
    Gfx::Surface Pixels;
    Gfx::Size UnpaintedSize;
    bool Destroyed = false;
};

struct WindowTree {
    std::mutex Lock;
    std::unordered_map<uintptr_t, std::shared_ptr<WindowState>> Windows; // guarded by Lock
    std::vector<std::shared_ptr<WindowState>> TopLevel;                  // guarded by Lock
    WindowHandle Focus = WindowHandle::None;                            // guarded by Lock
    WindowHandle Capture = WindowHandle::None;                          // guarded by Lock

    static WindowTree& Get();

    // Lock held for the following.
    std::shared_ptr<WindowState> Find(WindowHandle window);
    // The window's rectangle and client area in screen coordinates.
    static Gfx::Rect ScreenRect(const WindowState& state);
    static Gfx::Rect ClientScreenRect(const WindowState& state);
    // The client rectangle in the window's own coordinates (inside its border).
    static Gfx::Rect ClientInWindow(const WindowState& state);
    // Visible with every ancestor; enabled with every ancestor.
    static bool IsShown(const WindowState& state);
    static bool IsEnabledAll(const WindowState& state);
    // The sibling list that holds the window.
    std::vector<std::shared_ptr<WindowState>>& SiblingsOf(const WindowState& state);
    // Adds to the dirty list (client coordinates; nullopt: the whole client
    // area) and marks the window for paint when it is shown.
    static void AddDirty(WindowState& state, std::optional<Gfx::Rect> rect, bool erase);
    // Marks the window and its visible descendants with a dirty list for
    // paint (after the window became visible).
    static void MarkShownForPaint(const WindowState& state);
    // Tells the display that this part of the screen changes.
    static void DamageScreen(const WindowState& state);
};

} // namespace Ui
