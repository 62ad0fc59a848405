// The slider.
//
// Divisions: state and geometry; the stylus, keys and repeats; painting;
// messages and the dump.
#include "platform/ui/controls/Slider.h"

#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/controls/ScrollBar.h"

#include <algorithm>

namespace Ui {

namespace {

// Identifies the page-repeat timer, and OnTimer acts on no other id. OnStylusDown sets it and
// EndAction kills it.
constexpr uintptr_t kRepeatTimer = 1;
// With kThumbLength 11 this is 5, so the thumb reaches 5 pixels either side of its centre pixel.
constexpr int32_t kHalfThumb = Slider::kThumbLength / 2;

// A rectangle given along the channel and across it.
Gfx::Rect Oriented(bool vertical, int32_t alongFrom, int32_t alongTo, int32_t acrossFrom, int32_t acrossTo)
{
    // A vertical slider puts the along values on the vertical edges, so one piece of drawing and
    // hit code serves both orientations.
    return vertical ? Gfx::Rect{acrossFrom, alongFrom, acrossTo, alongTo} : Gfx::Rect{alongFrom, acrossFrom, alongTo, acrossTo};
}

} // namespace

// ---------------------------------------------------------------------------
// State and geometry

Slider::~Slider()
{
    // Destroys the control's window when the object goes.
    Destroy();
}

bool Slider::Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style)
{
    return CreateControl(kClassName, parent, id, bounds, style, {});
}

bool Slider::IsVertical() const
{
    // Read from the live style on each call, so a style change takes effect at the next use.
    return (GetWindowStyle(GetHandle()) & TBS_VERT) != 0;
}

// A max below min is raised to min: SetRange(10, 5) gives the range 10..10. The clamp then keeps
// m_min <= m_pos <= m_max.
void Slider::SetRange(int32_t min, int32_t max, Repaint repaint)
{
    m_min = min;
    m_max = std::max(min, max);
    m_pos = std::clamp(m_pos, m_min, m_max);
    if (repaint == Repaint::Yes)
        Redraw();
}

// Clamps into the range and returns early when the position is unchanged, so there is no redraw.
// The owner is never told from here.
void Slider::SetPos(int32_t position, Repaint repaint)
{
    position = std::clamp(position, m_min, m_max);
    if (position == m_pos)
        return;
    m_pos = position;
    if (repaint == Repaint::Yes)
        Redraw();
}

void Slider::SetTickStep(int32_t step)
{
    // The step is at least 1, which keeps GetTicks' loop advancing. It redraws whatever the caller
    // wants.
    m_tickStep = std::max(1, step);
    Redraw();
}

// Example: a horizontal 100x30 client with default style has ticks after the channel only. That
// gives BandTop 0, BandBottom 30-6=24, Start 6 and End 100-5-2=93. The max calls keep End >= Start
// and BandBottom >= BandTop on a control too small for them.
Slider::Geometry Slider::GetGeometry() const
{
    const uint32_t style = GetWindowStyle(GetHandle());
    const Gfx::Rect client = GetClientRect(GetHandle());
    const bool vertical = IsVertical();
    const int32_t length = vertical ? client.Height() : client.Width();
    const int32_t across = vertical ? client.Width() : client.Height();
    const bool ticks = !(style & TBS_NOTICKS);
    const bool before = ticks && (style & (TBS_TOP | TBS_BOTH));
    const bool after = ticks && (!(style & TBS_TOP) || (style & TBS_BOTH));
    Geometry geometry;
    geometry.BandTop = before ? kTickSpace : 0;
    geometry.BandBottom = std::max(geometry.BandTop, across - (after ? kTickSpace : 0));
    geometry.Start = kHalfThumb + 1;
    geometry.End = std::max(geometry.Start, length - kHalfThumb - 2);
    return geometry;
}

// Maps a position linearly onto Start..End in 64 bits, so large ranges cannot overflow. An empty
// range puts the thumb at Start. Example: range 0..100, travel 87, position 50 gives 6 + 4350/100
// = 6 + 43 = 49.
int32_t Slider::CentreOf(int32_t position) const
{
    const Geometry geometry = GetGeometry();
    if (m_max <= m_min)
        return geometry.Start;
    const int64_t travel = geometry.End - geometry.Start;
    return geometry.Start + static_cast<int32_t>(travel * (int64_t(position) - m_min) / (int64_t(m_max) - m_min));
}

// Inverse of CentreOf, rounded to the nearest position by adding half the travel. Points beyond
// either end clamp to min or max. Example with the same geometry: along 50 gives offset 44, and
// (4400+43)/87 = 51. A slider too short to travel always answers m_min.
int32_t Slider::PositionAt(int32_t along) const
{
    const Geometry geometry = GetGeometry();
    const int64_t travel = geometry.End - geometry.Start;
    if (travel <= 0)
        return m_min;
    const int64_t offset = std::clamp<int64_t>(along - geometry.Start, 0, travel);
    const int64_t range = int64_t(m_max) - m_min;
    return static_cast<int32_t>(m_min + (offset * range + travel / 2) / travel);
}

Gfx::Rect Slider::GetThumbRect() const
{
    const Geometry geometry = GetGeometry();
    const int32_t centre = CentreOf(m_pos);
    // Across the channel the thumb keeps one pixel inside the band and is at least one pixel
    // thick.
    return Oriented(IsVertical(), centre - kHalfThumb, centre + kHalfThumb + 1, geometry.BandTop + 1,
                    std::max(geometry.BandTop + 2, geometry.BandBottom - 1));
}

// With TBS_NOTICKS there are none. Otherwise min always comes first and max comes last when it
// differs. Example: 0..10 with step 4 gives 0, 4, 8, 10. The 64-bit counter cannot wrap near the
// int32 limit.
std::vector<int32_t> Slider::GetTicks() const
{
    if (GetWindowStyle(GetHandle()) & TBS_NOTICKS)
        return {};
    std::vector<int32_t> ticks{m_min};
    if (GetWindowStyle(GetHandle()) & TBS_AUTOTICKS) {
        for (int64_t position = int64_t(m_min) + m_tickStep; position < m_max; position += m_tickStep)
            ticks.push_back(static_cast<int32_t>(position));
    }
    if (m_max != m_min)
        ticks.push_back(m_max);
    return ticks;
}

// ---------------------------------------------------------------------------
// The stylus, keys and repeats

bool Slider::Tell(uint16_t code)
{
    // Only the thumb codes carry the position, cut to 16 bits in the high word. LParam is the
    // slider's own handle.
    uintptr_t wParam = code;
    if (code == TB_THUMBTRACK || code == TB_THUMBPOSITION)
        wParam |= static_cast<uintptr_t>(static_cast<uint16_t>(m_pos)) << 16;
    return SendToOwner(IsVertical() ? WM_VSCROLL : WM_HSCROLL, wParam, static_cast<intptr_t>(GetHandle()));
}

// SetPos may clamp the position or leave it unchanged, but the owner is told anyway. For example,
// Right at the max still sends TB_LINEDOWN.
bool Slider::MoveTo(int32_t position, uint16_t code)
{
    SetPos(position, Repaint::Yes);
    return Tell(code);
}

// Example: centre 49 with the stylus at 80 fixes the direction at +1. Since 80 > 54 it pages down
// by m_page. Answers true when no page is needed, otherwise what MoveTo answers.
bool Slider::PageTowardsStylus()
{
    // Paging keeps the direction it started in and stops once the thumb has
    // come to the stylus (or, after the last page, gone past it).
    const int32_t centre = CentreOf(m_pos);
    if (m_pageDirection == 0)
        m_pageDirection = m_stylusAlong < centre ? -1 : 1;
    if (m_pageDirection < 0) {
        if (m_stylusAlong >= centre - kHalfThumb)
            return true;
        return MoveTo(m_pos - m_page, TB_PAGEUP);
    }
    if (m_stylusAlong <= centre + kHalfThumb)
        return true;
    return MoveTo(m_pos + m_page, TB_PAGEDOWN);
}

// Capture keeps moves and the lift reaching the slider after the stylus leaves it.
void Slider::OnStylusDown(Gfx::Point point)
{
    if (!IsEnabled())
        return;
    if (!HasFocus())
        (void)SetFocus(GetHandle());
    (void)SetCapture(GetHandle());
    if (GetThumbRect().Contains(point)) {
        m_action = Action::Thumb;
        // Keeps the offset from the thumb's centre, so a drag does not make the thumb jump under
        // the stylus.
        m_grab = Along(point) - CentreOf(m_pos);
        Redraw();
        return;
    }
    m_action = Action::Page;
    m_stylusAlong = Along(point);
    m_pageDirection = 0;
    // False means the slider went during the notification, so no timer is set. Reaching the stylus
    // at once still arms the timer, and later ticks then do nothing.
    if (!PageTowardsStylus())
        return;
    (void)Ui::SetTimer(GetHandle(), kRepeatTimer, ScrollBar::kFirstRepeatMs);
}

void Slider::OnStylusMove(Gfx::Point point, bool down)
{
    if (!down || m_action == Action::None)
        return;
    // While paging, only the stylus is tracked for the next repeat; the direction stays as first
    // chosen.
    if (m_action == Action::Page) {
        m_stylusAlong = Along(point);
        return;
    }
    // Only a real change notifies, so a move within the same position sends no TB_THUMBTRACK.
    const int32_t position = PositionAt(Along(point) - m_grab);
    if (position != m_pos)
        (void)MoveTo(position, TB_THUMBTRACK);
}

// The redraw restores the thumb's normal fill after a drag.
void Slider::EndAction()
{
    m_action = Action::None;
    (void)Ui::KillTimer(GetHandle(), kRepeatTimer);
    Redraw();
}

void Slider::OnStylusUp(Gfx::Point)
{
    if (m_action == Action::None)
        return;
    // Read before EndAction clears m_action. Clearing it before ReleaseCapture makes
    // OnCaptureChanged return early, so TB_ENDTRACK is not sent twice.
    const bool thumb = m_action == Action::Thumb;
    EndAction();
    if (GetCapture() == GetHandle())
        ReleaseCapture();
    // When the slider went while being told the position, TB_ENDTRACK is skipped.
    if (thumb && !Tell(TB_THUMBPOSITION))
        return;
    (void)Tell(TB_ENDTRACK);
}

// Losing capture to another window ends the action with TB_ENDTRACK but no TB_THUMBPOSITION.
void Slider::OnCaptureChanged(WindowHandle next)
{
    if (m_action == Action::None || next == GetHandle())
        return;
    EndAction();
    (void)Tell(TB_ENDTRACK);
}

void Slider::OnTimer(uintptr_t id)
{
    // The first tick comes after ScrollBar::kFirstRepeatMs. Each tick re-arms at the shorter
    // ScrollBar::kRepeatMs before paging.
    if (id != kRepeatTimer || m_action != Action::Page)
        return;
    (void)Ui::SetTimer(GetHandle(), kRepeatTimer, ScrollBar::kRepeatMs);
    (void)PageTowardsStylus();
}

void Slider::OnKeyDown(uint32_t virtualKey, intptr_t)
{
    if (!IsEnabled())
        return;
    // Left and Up move towards the minimum. m_keyDown is set only for these keys, so OnKeyUp ends
    // only what they began, whichever key is then lifted.
    switch (virtualKey) {
    case VK_LEFT:
    case VK_UP:
        m_keyDown = true;
        (void)MoveTo(m_pos - m_line, TB_LINEUP);
        break;
    case VK_RIGHT:
    case VK_DOWN:
        m_keyDown = true;
        (void)MoveTo(m_pos + m_line, TB_LINEDOWN);
        break;
    case VK_PRIOR:
        m_keyDown = true;
        (void)MoveTo(m_pos - m_page, TB_PAGEUP);
        break;
    case VK_NEXT:
        m_keyDown = true;
        (void)MoveTo(m_pos + m_page, TB_PAGEDOWN);
        break;
    case VK_HOME:
        m_keyDown = true;
        (void)MoveTo(m_min, TB_TOP);
        break;
    case VK_END:
        m_keyDown = true;
        (void)MoveTo(m_max, TB_BOTTOM);
        break;
    default:
        break;
    }
}

void Slider::OnKeyUp(uint32_t, intptr_t)
{
    if (!m_keyDown)
        return;
    m_keyDown = false;
    (void)Tell(TB_ENDTRACK);
}

// ---------------------------------------------------------------------------
// Painting

void Slider::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const bool enabled = IsEnabled();
    // The owner may replace the text and background colours through WM_CTLCOLORSTATIC.
    ControlColors colors = QueryColors(WM_CTLCOLORSTATIC, {SystemColor::WindowText, SystemColor::ButtonFace});
    if (!enabled)
        colors.Text = SystemColor::GrayText;
    const Gfx::Rect client = GetClientRect(GetHandle());
    painter.FillRect(client, colors.Background);
    const bool vertical = IsVertical();
    const Geometry geometry = GetGeometry();
    const int32_t middle = (geometry.BandTop + geometry.BandBottom) / 2;

    // The channel reaches a little past both ends of the thumb's travel and sits about four pixels
    // thick in the middle of the band.
    const Gfx::Rect channel = Oriented(vertical, geometry.Start - 2, geometry.End + 3, middle - 2, middle + 2);
    painter.FillRect(channel, enabled ? SystemColor::Window : SystemColor::ButtonFace);
    (void)DrawRelief(painter, channel, enabled ? Relief::Sunken : Relief::Flat);

    const uint32_t style = GetWindowStyle(GetHandle());
    // Unlike GetGeometry this ignores TBS_NOTICKS, but GetTicks returns nothing then. Tick marks
    // sit in the rows GetGeometry reserves beside the band.
    const bool before = style & (TBS_TOP | TBS_BOTH);
    const bool after = !(style & TBS_TOP) || (style & TBS_BOTH);
    for (int32_t tick : GetTicks()) {
        const int32_t at = CentreOf(tick);
        if (before)
            painter.FillRect(Oriented(vertical, at, at + 1, geometry.BandTop - 4, geometry.BandTop - 1), colors.Text);
        if (after)
            painter.FillRect(Oriented(vertical, at, at + 1, geometry.BandBottom + 1, geometry.BandBottom + 4),
                             colors.Text);
    }

    const Gfx::Rect thumb = GetThumbRect();
    // The thumb is filled with the track colour only while it is being dragged.
    painter.FillRect(thumb, m_action == Action::Thumb ? SystemColor::ScrollTrack : SystemColor::ButtonFace);
    (void)DrawRelief(painter, thumb, enabled ? Relief::Raised : Relief::Flat);
    if (HasFocus()) {
        painter.SetPen(Gfx::Pen::Dashed(SystemColor::WindowText));
        painter.SetBrush(Gfx::Brush::None());
        painter.Rectangle(client);
    }
}

// ---------------------------------------------------------------------------
// Messages and the dump

intptr_t Slider::OnOtherMessage(const Message& message)
{
    // For the set messages, a nonzero WParam asks for a repaint and LParam carries the value.
    const auto repaint = [&] { return message.WParam ? Repaint::Yes : Repaint::No; };
    const auto value = [&] { return static_cast<int32_t>(message.LParam); };
    switch (message.Number) {
    case TBM_GETPOS:
        return m_pos;
    case TBM_GETRANGEMIN:
        return m_min;
    case TBM_GETRANGEMAX:
        return m_max;
    case TBM_SETPOS:
        SetPos(value(), repaint());
        return 0;
    case TBM_SETRANGE:
        // The minimum comes from the low word and the maximum from the high word, both unsigned,
        // so this form reaches only 0..65535.
        SetRange(static_cast<uint16_t>(message.LParam), static_cast<uint16_t>(message.LParam >> 16), repaint());
        return 0;
    case TBM_SETRANGEMIN:
        // The maximum is raised to the new minimum when needed. TBM_SETRANGEMAX likewise lowers
        // the minimum.
        SetRange(value(), std::max(value(), m_max), repaint());
        return 0;
    case TBM_SETRANGEMAX:
        SetRange(std::min(m_min, value()), value(), repaint());
        return 0;
    case TBM_SETTICFREQ:
        SetTickStep(static_cast<int32_t>(message.WParam));
        return 0;
    // Answers the old page size. SetPageSize raises anything below 1 to 1.
    case TBM_SETPAGESIZE: {
        const int32_t old = m_page;
        SetPageSize(value());
        return old;
    }
    case TBM_GETPAGESIZE:
        return m_page;
    case TBM_SETLINESIZE: {
        const int32_t old = m_line;
        SetLineSize(value());
        return old;
    }
    case TBM_GETLINESIZE:
        return m_line;
    default:
        return Control::OnOtherMessage(message);
    }
}

void Slider::DescribeTo(DumpWriter& writer) const
{
    // Dumps the state and the number of tick marks, not their positions.
    writer.Field("kind", IsVertical() ? "vertical" : "horizontal");
    writer.Field("min", m_min);
    writer.Field("max", m_max);
    writer.Field("pos", m_pos);
    writer.Field("line", m_line);
    writer.Field("page", m_page);
    writer.Field("ticks", static_cast<int64_t>(GetTicks().size()));
}

} // namespace Ui
