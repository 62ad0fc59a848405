// PaintContext: one drawing session of a window on its owner thread.
//
// Made by WM_PAINT's dispatch (a paint session: it takes the dirty list,
// clears the paint mark, sends WM_ERASEBKGND when erasing was asked for) or
// by Window::GetPaintContext (drawing outside WM_PAINT, over the whole client
// area). Its painter draws on the window's surface, translated to the client
// area and clipped to the dirty part of it. When the context ends, the pixels
// it could have changed are published to the compositor and the display is
// told that part of the screen changed.
//
// Lives on the owner thread's stack for one session; not shared.
#pragma once

#include "platform/ui/Window.h"

namespace Ui {

class PaintContext {
public:
    ~PaintContext();
    PaintContext(const PaintContext&) = delete;
    PaintContext& operator=(const PaintContext&) = delete;

    [[nodiscard]] Gfx::Painter& GetPainter() { return m_painter; }
    // The part to paint, in client coordinates.
    [[nodiscard]] const Gfx::Rect& GetDirty() const { return m_dirty; }
    // True when an invalidation asked for the background to be erased.
    [[nodiscard]] bool IsEraseWanted() const { return m_eraseWanted; }

private:
    friend class Window;
    enum class Kind { PaintMessage, Outside };
    PaintContext(Window& window, Kind kind);

    Window& m_window;
    std::shared_ptr<bool> m_alive;
    Gfx::Rect m_dirty;        // client coordinates
    Gfx::Rect m_windowArea;   // what may change, in window coordinates
    bool m_eraseWanted = false;
    Gfx::Painter m_painter;
};

} // namespace Ui
