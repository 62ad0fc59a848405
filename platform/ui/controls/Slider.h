// Slider: a thumb on a channel that picks a value in a range.
//
// Class name "Slider". Horizontal (TBS_HORZ, the minimum at the left) or
// vertical (TBS_VERT, the minimum at the top), with tick marks below or
// right of the channel (TBS_TOP / TBS_LEFT: above or left; TBS_BOTH: both;
// TBS_NOTICKS: none): at both ends always, and at every tick step with
// TBS_AUTOTICKS.
//
// Unlike a scroll bar the slider moves itself, then tells its owner in
// WM_HSCROLL (WM_VSCROLL when vertical), LParam the slider's handle:
//   the thumb dragged        TB_THUMBTRACK with each new position, and
//                            TB_THUMBPOSITION when lifted
//   the channel tapped       a page towards the stylus (TB_PAGEUP /
//                            TB_PAGEDOWN), repeated while held until the
//                            thumb reaches it
//   keys (with the focus)    Left/Up a line down, Right/Down a line up,
//                            Page Up, Page Down, Home (TB_TOP), End (TB_BOTTOM)
// and TB_ENDTRACK when the stylus or key is released. A tap gives it the
// focus. Disabled, it is drawn grey and takes no input.
//
// Owner thread only for the member functions; TBM_* messages from any
// thread (see Control).
#pragma once

#include "platform/ui/WindowCalls.h"
#include "platform/ui/controls/Control.h"

#include <algorithm>
#include <vector>

namespace Ui {

class Slider : public Control {
public:
    static constexpr wchar_t kClassName[] = L"Slider";
    static constexpr int32_t kThumbLength = 11; // along the channel, pixels
    static constexpr int32_t kTickSpace = 6;    // across, for a row of ticks

    ~Slider() override;

    bool Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style);

    [[nodiscard]] int32_t GetMin() const { return m_min; }
    [[nodiscard]] int32_t GetMax() const { return m_max; }
    [[nodiscard]] int32_t GetPos() const { return m_pos; }
    // The position is kept within the range.
    void SetRange(int32_t min, int32_t max, Repaint repaint);
    void SetPos(int32_t position, Repaint repaint);
    void SetTickStep(int32_t step);
    void SetLineSize(int32_t line) { m_line = std::max(1, line); }
    void SetPageSize(int32_t page) { m_page = std::max(1, page); }
    [[nodiscard]] bool IsVertical() const;

    // Where the thumb is, and the positions that have tick marks.
    [[nodiscard]] Gfx::Rect GetThumbRect() const;
    [[nodiscard]] std::vector<int32_t> GetTicks() const;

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
    void OnSetFocus(WindowHandle previous) override { Redraw(); }
    void OnKillFocus(WindowHandle next) override { Redraw(); }
    intptr_t OnOtherMessage(const Message& message) override;
    void DescribeTo(DumpWriter& writer) const override;

private:
    enum class Action { None, Thumb, Page };
    struct Geometry {
        int32_t Start = 0;     // the thumb's centre at the minimum, along the channel
        int32_t End = 0;       // and at the maximum
        int32_t BandTop = 0;   // the thumb's band, across
        int32_t BandBottom = 0;
    };
    [[nodiscard]] Geometry GetGeometry() const;
    [[nodiscard]] int32_t CentreOf(int32_t position) const;
    [[nodiscard]] int32_t PositionAt(int32_t along) const;
    [[nodiscard]] int32_t Along(Gfx::Point point) const { return IsVertical() ? point.Y : point.X; }
    // Moves to the position and tells the owner; false when the slider went meanwhile.
    bool MoveTo(int32_t position, uint16_t code);
    bool Tell(uint16_t code);
    bool PageTowardsStylus();
    void EndAction();

    int32_t m_min = 0;
    int32_t m_max = 100;
    int32_t m_pos = 0;
    int32_t m_line = 1;
    int32_t m_page = 20;
    int32_t m_tickStep = 1;
    Action m_action = Action::None;
    int32_t m_grab = 0;      // pixels from the thumb's centre to where it was taken
    int32_t m_stylusAlong = 0;
    int32_t m_pageDirection = 0; // -1 towards the minimum, +1 towards the maximum
    bool m_keyDown = false;
};

} // namespace Ui
