// ScrollBar: a bar with two arrows, a track and a thumb that asks its owner
// to scroll.
//
// Class name "ScrollBar", style SBS_VERT or SBS_HORZ. The bar shows a range
// (Min to Max), a page (how much of the range fits in the owner's view; the
// thumb is that part of the track, at least kMinThumb pixels) and a
// position, which runs from Min to Max - Page + 1 (to Max without a page).
// The bar never moves itself: each user action is a request to the owner in
// WM_VSCROLL (vertical) or WM_HSCROLL, and the owner sets the new position:
//   an arrow tapped         SB_LINEUP / SB_LINEDOWN, repeated while held
//   the track tapped        SB_PAGEUP / SB_PAGEDOWN, repeated while held
//                           and until the thumb reaches the stylus
//   the thumb dragged       SB_THUMBTRACK with each new position, and
//                           SB_THUMBPOSITION with the last when lifted
//   keys (with the focus)   Up/Left, Down/Right, Page Up, Page Down,
//                           Home (SB_TOP), End (SB_BOTTOM)
// and SB_ENDSCROLL when the stylus or key is released. Repeats start after
// kFirstRepeatMs and come every kRepeatMs on the one clock. A bar whose
// range is empty, or that is disabled, shows no thumb and asks nothing.
//
// A window's own vertical bar (SetScrollInfo and the calls below) is such a
// bar, kept along the right edge of the window's client area as a child with
// the id kOwnVerticalBarId; its requests reach the window with LParam 0.
//
// Owner thread only for the member functions and the own-bar calls; the
// SBM_* messages from any thread (see Control).
#pragma once

#include "platform/ui/WindowCalls.h"
#include "platform/ui/controls/Control.h"

#include <optional>

namespace Ui {

class ScrollBar : public Control {
public:
    static constexpr wchar_t kClassName[] = L"ScrollBar";
    static constexpr int32_t kSize = 16;     // width of a vertical bar, height of a horizontal one
    static constexpr int32_t kMinThumb = 8;  // pixels
    static constexpr uint32_t kFirstRepeatMs = 400;
    static constexpr uint32_t kRepeatMs = 100;

    ~ScrollBar() override;

    bool Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style);

    [[nodiscard]] ScrollInfo GetInfo() const { return m_info; }
    // Sets what the mask names; the page and the position are kept within
    // the range. Answers the position.
    int32_t SetInfo(const ScrollInfo& info, Repaint repaint);
    [[nodiscard]] bool IsVertical() const;

    // The parts of the bar in client coordinates, for drawing and tests.
    struct Parts {
        Gfx::Rect LineUp;
        Gfx::Rect PageUp;
        Gfx::Rect Thumb; // empty when the bar is inactive
        Gfx::Rect PageDown;
        Gfx::Rect LineDown;
    };
    [[nodiscard]] Parts GetParts() const;

protected:
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnStylusDown(Gfx::Point point) override;
    void OnDoubleTap(Gfx::Point point) override { OnStylusDown(point); }
    void OnStylusMove(Gfx::Point point, bool down) override;
    void OnStylusUp(Gfx::Point point) override;
    void OnCaptureChanged(WindowHandle next) override;
    void OnTimer(uintptr_t id) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnKeyUp(uint32_t virtualKey, intptr_t keyParam) override;
    void OnDestroy() override;
    intptr_t OnOtherMessage(const Message& message) override;
    void DescribeTo(DumpWriter& writer) const override;

private:
    friend bool SetScrollInfo(WindowHandle, const ScrollInfo&, Repaint);
    friend bool ShowScrollBar(WindowHandle, bool);
    enum class Action { None, LineUp, PageUp, Thumb, PageDown, LineDown };

    [[nodiscard]] bool IsActive() const;
    [[nodiscard]] int32_t GetMaxPos() const;
    [[nodiscard]] Action HitTest(Gfx::Point point) const;
    [[nodiscard]] Parts PartsAt(int32_t position) const;
    // Sends the request to the owner; false when the bar went meanwhile.
    bool Request(uint16_t code, int32_t position = 0);
    bool RepeatAction();
    void EndAction();
    void AttachTo(WindowHandle window);

    ScrollInfo m_info{SIF_ALL, 0, 100, 0, 0, 0};
    Action m_action = Action::None;
    bool m_actionInside = false; // the stylus is over the part it pressed
    Gfx::Point m_stylus;         // where the stylus is
    int32_t m_grab = 0;          // pixels from the thumb's start to where it was taken
    bool m_keyDown = false;
    bool m_ownBar = false;       // a window's own bar: deletes itself with its window
    uint64_t m_sizeHook = 0;     // on the window, for an own bar
};

// A window's own vertical bar. Owner thread of the window only.
inline constexpr uint32_t kOwnVerticalBarId = 0xFFF0;
// Sets the bar's range, page and position (as ScrollBar::SetInfo), making
// the bar (hidden) the first time. False when the window does not exist.
bool SetScrollInfo(WindowHandle window, const ScrollInfo& info, Repaint repaint);
// The bar's state; nullopt while the window has none.
[[nodiscard]] std::optional<ScrollInfo> GetScrollInfo(WindowHandle window);
// Shows or hides the bar (made when missing) and sets or clears WS_VSCROLL.
bool ShowScrollBar(WindowHandle window, bool show);
// The client area less the shown bar: where the window's content goes.
[[nodiscard]] Gfx::Rect GetContentRect(WindowHandle window);

} // namespace Ui
