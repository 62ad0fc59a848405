// The scroll bar control and a window's own vertical bar.
//
// Divisions: state and geometry; the stylus, keys and repeats; painting;
// messages and the dump; a window's own bar.
#include "platform/ui/controls/ScrollBar.h"

#include "platform/ui/Dump.h"

#include <algorithm>

namespace Ui {

namespace {

// The one timer this bar uses, for repeating arrow and page actions while the stylus is held.
constexpr uintptr_t kRepeatTimer = 1;

// A rectangle given along the bar (start and end on its axis) and across it.
Gfx::Rect Span(bool vertical, int32_t from, int32_t to, int32_t across)
{
    return vertical ? Gfx::Rect{0, from, across, to} : Gfx::Rect{from, 0, to, across};
}

} // namespace

// ---------------------------------------------------------------------------
// State and geometry

ScrollBar::~ScrollBar()
{
    Destroy();
}

bool ScrollBar::Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style)
{
    return CreateControl(kClassName, parent, id, bounds, style, {});
}

bool ScrollBar::IsVertical() const
{
    return (GetWindowStyle(GetHandle()) & SBS_VERT) != 0;
}

int32_t ScrollBar::GetMaxPos() const
{
    // With a page, the last position at which a whole page still fits. Example: Min 0, Max 99,
    // Page 10 gives 90.
    return m_info.Page > 0 ? m_info.Max - m_info.Page + 1 : m_info.Max;
}

bool ScrollBar::IsActive() const
{
    // A bar whose range is no larger than one page, or that is disabled, takes no stylus or key
    // input.
    return GetMaxPos() > m_info.Min && IsEnabled();
}

int32_t ScrollBar::SetInfo(const ScrollInfo& info, Repaint repaint)
{
    if (info.Mask & SIF_RANGE) {
        m_info.Min = info.Min;
        m_info.Max = std::max(info.Min, info.Max);
    }
    if (info.Mask & SIF_PAGE)
        m_info.Page = info.Page;
    // The range is computed in 64 bits because Max - Min + 1 can overflow int32_t at the extremes.
    const int64_t range = int64_t(m_info.Max) - m_info.Min + 1;
    // The page is clamped even when SIF_PAGE is not set, because a new range can make the old page
    // too large.
    m_info.Page = static_cast<int32_t>(std::clamp<int64_t>(m_info.Page, 0, range));
    if (info.Mask & SIF_POS)
        m_info.Pos = info.Pos;
    // The position is clamped to the new range every time. The std::max keeps the upper bound from
    // falling below Min.
    m_info.Pos = std::clamp(m_info.Pos, m_info.Min, std::max(m_info.Min, GetMaxPos()));
    // During a thumb drag, TrackPos keeps the dragged position, so a SetInfo from the owner does
    // not make the thumb jump away from the stylus.
    if (m_action != Action::Thumb)
        m_info.TrackPos = m_info.Pos;
    if (repaint == Repaint::Yes)
        Redraw();
    return m_info.Pos;
}

ScrollBar::Parts ScrollBar::PartsAt(int32_t position) const
{
    const Gfx::Rect client = GetClientRect(GetHandle());
    const bool vertical = IsVertical();
    const int32_t length = vertical ? client.Height() : client.Width();
    const int32_t across = vertical ? client.Width() : client.Height();
    // Each arrow is a square as thick as the bar, but shortened to half the length so both arrows
    // always fit.
    const int32_t arrow = std::min(across, length / 2);
    const int32_t trackStart = arrow;
    const int32_t trackEnd = length - arrow;
    const int32_t track = trackEnd - trackStart;
    Parts parts;
    parts.LineUp = Span(vertical, 0, arrow, across);
    parts.LineDown = Span(vertical, trackEnd, length, across);
    int32_t thumb = 0;
    if (IsActive()) {
        const int64_t range = int64_t(m_info.Max) - m_info.Min + 1;
        // The thumb's share of the track is the page's share of the range. With no page, the thumb
        // is as long as an arrow.
        thumb = m_info.Page > 0 ? static_cast<int32_t>(track * int64_t(m_info.Page) / range) : arrow;
        thumb = std::clamp(thumb, std::min(kMinThumb, track), track);
        // A track shorter than the minimum thumb shows no thumb; the whole track then counts as
        // PageUp.
        if (track < kMinThumb)
            thumb = 0;
    }
    if (thumb == 0) {
        parts.PageUp = Span(vertical, trackStart, trackEnd, across);
        return parts;
    }
    const int64_t span = int64_t(GetMaxPos()) - m_info.Min;
    const int32_t room = track - thumb;
    // Span is positive here, because a thumb only exists when IsActive, that is when GetMaxPos() >
    // Min. Example: track 68, Page 50 of a range of 100, so thumb 34 (when kMinThumb is no
    // larger), room 34, span 50; position 25 puts the thumb 17 pixels into the track.
    const int32_t offset = static_cast<int32_t>(room * (int64_t(position) - m_info.Min) / span);
    const int32_t thumbStart = trackStart + std::clamp(offset, 0, room);
    parts.PageUp = Span(vertical, trackStart, thumbStart, across);
    parts.Thumb = Span(vertical, thumbStart, thumbStart + thumb, across);
    parts.PageDown = Span(vertical, thumbStart + thumb, trackEnd, across);
    return parts;
}

ScrollBar::Parts ScrollBar::GetParts() const
{
    // While dragging, the parts follow the dragged position rather than the committed one.
    return PartsAt(m_action == Action::Thumb ? m_info.TrackPos : m_info.Pos);
}

ScrollBar::Action ScrollBar::HitTest(Gfx::Point point) const
{
    const Parts parts = GetParts();
    // The arrows are tested first and even on an inactive bar, so they still hit-test when the
    // rest does not.
    if (parts.LineUp.Contains(point))
        return Action::LineUp;
    if (parts.LineDown.Contains(point))
        return Action::LineDown;
    if (!IsActive())
        return Action::None;
    if (parts.Thumb.Contains(point))
        return Action::Thumb;
    if (parts.PageUp.Contains(point))
        return Action::PageUp;
    if (parts.PageDown.Contains(point))
        return Action::PageDown;
    return Action::None;
}

// ---------------------------------------------------------------------------
// The stylus, keys and repeats

bool ScrollBar::Request(uint16_t code, int32_t position)
{
    // The position goes into the high 16 bits of wParam and is cut to 16 bits there, so large
    // positions cannot be read back from it.
    const uintptr_t wParam = code | (static_cast<uintptr_t>(static_cast<uint16_t>(position)) << 16);
    return SendToOwner(IsVertical() ? WM_VSCROLL : WM_HSCROLL, wParam,
                       m_ownBar ? 0 : static_cast<intptr_t>(GetHandle()));
}

bool ScrollBar::RepeatAction()
{
    // Outside the pressed part, nothing is sent but true is returned, so the repeat timer keeps
    // running and resumes when the stylus comes back.
    if (!m_actionInside)
        return true;
    switch (m_action) {
    case Action::LineUp:
        return Request(SB_LINEUP);
    case Action::LineDown:
        return Request(SB_LINEDOWN);
    case Action::PageUp:
    case Action::PageDown:
        // Paging stops once the thumb has come to the stylus.
        if (HitTest(m_stylus) != m_action)
            return true;
        // A false result from the owner is passed on, so OnStylusDown then starts no repeat timer.
        return Request(m_action == Action::PageUp ? SB_PAGEUP : SB_PAGEDOWN);
    default:
        return true;
    }
}

void ScrollBar::OnStylusDown(Gfx::Point point)
{
    if (!IsActive())
        return;
    const Action action = HitTest(point);
    if (action == Action::None)
        return;
    (void)SetCapture(GetHandle());
    m_action = action;
    m_actionInside = true;
    m_stylus = point;
    if (action == Action::Thumb) {
        const Parts parts = GetParts();
        // The grab offset keeps the thumb at the same distance from the stylus while dragging,
        // instead of snapping its start to the stylus.
        m_grab = IsVertical() ? point.Y - parts.Thumb.Top : point.X - parts.Thumb.Left;
        m_info.TrackPos = m_info.Pos;
        Redraw();
        return;
    }
    Redraw();
    // The first step happens at once; the timer then waits kFirstRepeatMs before repeating.
    if (!RepeatAction())
        return;
    (void)Ui::SetTimer(GetHandle(), kRepeatTimer, kFirstRepeatMs);
}

void ScrollBar::OnStylusMove(Gfx::Point point, bool down)
{
    if (m_action == Action::None || !down)
        return;
    m_stylus = point;
    if (m_action != Action::Thumb) {
        // For paging, anywhere in the bar counts as inside; RepeatAction still stops paging once
        // the thumb reaches the stylus.
        const bool inside = HitTest(point) == m_action ||
                            ((m_action == Action::PageUp || m_action == Action::PageDown) &&
                             GetClientRect(GetHandle()).Contains(point));
        if (inside != m_actionInside) {
            m_actionInside = inside;
            Redraw();
        }
        return;
    }
    // The parts are measured at Min, where the thumb sits at the track's start, to get the track
    // ends and the thumb length whatever the current position.
    const Parts parts = PartsAt(m_info.Min);
    const bool vertical = IsVertical();
    const int32_t trackStart = vertical ? parts.LineUp.Bottom : parts.LineUp.Right;
    const int32_t trackEnd = vertical ? parts.LineDown.Top : parts.LineDown.Left;
    const int32_t thumb = vertical ? parts.Thumb.Height() : parts.Thumb.Width();
    const int32_t room = trackEnd - trackStart - thumb;
    // No room means the thumb fills the track and there is nothing to drag.
    if (room <= 0)
        return;
    const int32_t start = std::clamp((vertical ? point.Y : point.X) - m_grab - trackStart, 0, room);
    const int64_t span = int64_t(GetMaxPos()) - m_info.Min;
    // The pixel offset is mapped back to a position, rounded to the nearest. Example: room 34,
    // span 50, start 17 gives (850 + 17) / 34 = 25 past Min.
    const auto position = static_cast<int32_t>(m_info.Min + (start * span + room / 2) / room);
    // SB_THUMBTRACK goes out only when the position actually changes, not on every move.
    if (position == m_info.TrackPos)
        return;
    m_info.TrackPos = position;
    Redraw();
    (void)Request(SB_THUMBTRACK, position);
}

void ScrollBar::EndAction()
{
    m_action = Action::None;
    (void)Ui::KillTimer(GetHandle(), kRepeatTimer);
    Redraw();
}

void ScrollBar::OnStylusUp(Gfx::Point)
{
    if (m_action == Action::None)
        return;
    const bool thumb = m_action == Action::Thumb;
    const int32_t track = m_info.TrackPos;
    // EndAction clears m_action first, so the OnCaptureChanged that ReleaseCapture may cause
    // returns early instead of sending a second SB_ENDSCROLL.
    EndAction(); // before the capture goes, so losing it ends nothing twice
    if (GetCapture() == GetHandle())
        ReleaseCapture();
    // A drag reports where it ended with SB_THUMBPOSITION; if the owner returns false for that, no
    // SB_ENDSCROLL follows.
    if (thumb && !Request(SB_THUMBPOSITION, track))
        return;
    (void)Request(SB_ENDSCROLL);
}

void ScrollBar::OnCaptureChanged(WindowHandle next)
{
    // Capture lost to another window, while an action is under way, ends the action as if the
    // stylus was lifted, but without SB_THUMBPOSITION.
    if (m_action == Action::None || next == GetHandle())
        return;
    EndAction();
    (void)Request(SB_ENDSCROLL);
}

void ScrollBar::OnTimer(uintptr_t id)
{
    if (id != kRepeatTimer || m_action == Action::None)
        return;
    (void)Ui::SetTimer(GetHandle(), kRepeatTimer, kRepeatMs);
    (void)RepeatAction();
}

void ScrollBar::OnKeyDown(uint32_t virtualKey, intptr_t)
{
    if (!IsActive())
        return;
    uint16_t code = 0;
    switch (virtualKey) {
    case VK_UP:
    case VK_LEFT:
        code = SB_LINEUP;
        break;
    case VK_DOWN:
    case VK_RIGHT:
        code = SB_LINEDOWN;
        break;
    case VK_PRIOR:
        code = SB_PAGEUP;
        break;
    case VK_NEXT:
        code = SB_PAGEDOWN;
        break;
    case VK_HOME:
        code = SB_TOP;
        break;
    case VK_END:
        code = SB_BOTTOM;
        break;
    default:
        return;
    }
    // The flag makes key-up send SB_ENDSCROLL only after a key that produced a scroll request.
    m_keyDown = true;
    (void)Request(code);
}

void ScrollBar::OnKeyUp(uint32_t, intptr_t)
{
    if (!m_keyDown)
        return;
    m_keyDown = false;
    (void)Request(SB_ENDSCROLL);
}

// ---------------------------------------------------------------------------
// Painting

void ScrollBar::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const ControlColors colors =
        QueryColors(WM_CTLCOLORSCROLLBAR, {SystemColor::WindowText, SystemColor::ScrollTrack});
    const Parts parts = GetParts();
    const bool active = IsActive();
    const bool vertical = IsVertical();
    painter.FillRect(GetClientRect(GetHandle()), colors.Background);
    // The pressed look shows only while the stylus is still over the part it pressed.
    const bool pressedInside = m_action != Action::None && m_actionInside;
    if (pressedInside && m_action == Action::PageUp)
        painter.FillRect(parts.PageUp, SystemColor::ButtonShadow);
    if (pressedInside && m_action == Action::PageDown)
        painter.FillRect(parts.PageDown, SystemColor::ButtonShadow);
    const auto arrowButton = [&](const Gfx::Rect& rect, ArrowDirection direction, bool pressed) {
        if (rect.IsEmpty())
            return;
        painter.FillRect(rect, SystemColor::ButtonFace);
        // A pressed arrow is drawn flat with the arrow moved one pixel, not sunken.
        Gfx::Rect face = DrawRelief(painter, rect, pressed ? Relief::Flat : Relief::Raised);
        if (pressed)
            face = face.Offset(1, 1);
        // Arrows are grey when the bar is inactive, although they still hit-test.
        DrawArrow(painter, face, direction, active ? colors.Text : SystemColor::GrayText);
    };
    arrowButton(parts.LineUp, vertical ? ArrowDirection::Up : ArrowDirection::Left,
                pressedInside && m_action == Action::LineUp);
    arrowButton(parts.LineDown, vertical ? ArrowDirection::Down : ArrowDirection::Right,
                pressedInside && m_action == Action::LineDown);
    if (!parts.Thumb.IsEmpty()) {
        painter.FillRect(parts.Thumb, SystemColor::ButtonFace);
        (void)DrawRelief(painter, parts.Thumb, Relief::Raised);
    }
}

// ---------------------------------------------------------------------------
// Messages and the dump

intptr_t ScrollBar::OnOtherMessage(const Message& message)
{
    // The value goes through intptr_t so negative values passed in wParam keep their sign.
    const auto asInt = [](uintptr_t value) { return static_cast<int32_t>(static_cast<intptr_t>(value)); };
    switch (message.Number) {
    case SBM_SETPOS: {
        const int32_t old = m_info.Pos;
        ScrollInfo info;
        info.Mask = SIF_POS;
        info.Pos = asInt(message.WParam);
        (void)SetInfo(info, message.LParam ? Repaint::Yes : Repaint::No);
        // SBM_SETPOS answers the position from before the change; LParam decides the repaint.
        return old;
    }
    case SBM_GETPOS:
        return m_info.Pos;
    case SBM_SETRANGE: {
        ScrollInfo info;
        info.Mask = SIF_RANGE;
        info.Min = asInt(message.WParam);
        info.Max = static_cast<int32_t>(message.LParam);
        (void)SetInfo(info, Repaint::Yes);
        // SBM_SETRANGE answers the position after the clamp to the new range.
        return m_info.Pos;
    }
    case SBM_GETRANGE:
        if (message.WParam)
            *reinterpret_cast<int32_t*>(message.WParam) = m_info.Min;
        if (message.LParam)
            *reinterpret_cast<int32_t*>(message.LParam) = m_info.Max;
        return 0;
    case SBM_SETSCROLLINFO:
        if (!message.LParam)
            return m_info.Pos;
        return SetInfo(*reinterpret_cast<const ScrollInfo*>(message.LParam),
                       message.WParam ? Repaint::Yes : Repaint::No);
    case SBM_GETSCROLLINFO: {
        auto* info = reinterpret_cast<ScrollInfo*>(message.LParam);
        if (!info)
            return 0;
        // Only the fields named in the caller's mask are filled; the rest of its structure is left
        // as it was.
        const uint32_t mask = info->Mask;
        if (mask & SIF_RANGE) {
            info->Min = m_info.Min;
            info->Max = m_info.Max;
        }
        if (mask & SIF_PAGE)
            info->Page = m_info.Page;
        if (mask & SIF_POS)
            info->Pos = m_info.Pos;
        if (mask & SIF_TRACKPOS)
            info->TrackPos = m_info.TrackPos;
        return 1;
    }
    default:
        return Control::OnOtherMessage(message);
    }
}

void ScrollBar::DescribeTo(DumpWriter& writer) const
{
    writer.Field("kind", IsVertical() ? "vertical" : "horizontal");
    writer.Field("own", m_ownBar ? 1 : 0);
    writer.Field("min", m_info.Min);
    writer.Field("max", m_info.Max);
    writer.Field("page", m_info.Page);
    writer.Field("pos", m_info.Pos);
    writer.Field("track", m_info.TrackPos);
    writer.Field("active", IsActive() ? 1 : 0);
}

// ---------------------------------------------------------------------------
// A window's own bar

namespace {

ScrollBar* OwnBarOf(WindowHandle window)
{
    const WindowHandle bar = GetChildById(window, kOwnVerticalBarId);
    // The child with the reserved id counts only if its object is a ScrollBar on this thread;
    // otherwise it gives null.
    return bar == WindowHandle::None ? nullptr : dynamic_cast<ScrollBar*>(Window::FromHandle(bar));
}

Gfx::Rect OwnBarBounds(WindowHandle window)
{
    const Gfx::Rect client = GetClientRect(window);
    // A strip kSize wide along the right edge, starting no further left than 0 in a narrow window.
    return {std::max(0, client.Width() - ScrollBar::kSize), 0, client.Width(), client.Height()};
}

ScrollBar* MakeOwnBar(WindowHandle window)
{
    if (ScrollBar* bar = OwnBarOf(window))
        return bar;
    if (!Window::FromHandle(window))
        return nullptr; // gone, or not this thread's
    auto bar = std::make_unique<ScrollBar>();
    // The bar is created without WS_VISIBLE; it stays hidden until ShowScrollBar. If creation
    // fails, the unique_ptr deletes the object.
    if (!bar->Create(window, kOwnVerticalBarId, OwnBarBounds(window), WS_CHILD | SBS_VERT))
        return nullptr;
    return bar.release(); // deletes itself with its window (ScrollBar::OnDestroy)
}

} // namespace

void ScrollBar::AttachTo(WindowHandle window)
{
    // Marks the bar as a window's own bar, which makes Request send lParam 0 and OnDestroy delete
    // the object.
    m_ownBar = true;
    Window* owner = Window::FromHandle(window);
    const WindowHandle bar = GetHandle();
    // The bar follows the window's size; the hook knows the bar by handle only.
    m_sizeHook = owner->AddMessageHook([bar](const Message& message, intptr_t&) {
        if (message.Number == WM_SIZE)
            (void)MoveWindow(bar, OwnBarBounds(message.Target), Repaint::Yes);
        return false;
    });
}

void ScrollBar::OnDestroy()
{
    // Only bars that AttachTo has marked delete themselves; any other bar is left to whoever holds
    // it.
    if (!m_ownBar)
        return;
    // The hook is removed only if the parent still has a Window object on this thread.
    if (Window* owner = Window::FromHandle(GetParent(GetHandle())))
        owner->RemoveMessageHook(m_sizeHook);
    delete this; // the window system notices and touches the object no more
}

bool SetScrollInfo(WindowHandle window, const ScrollInfo& info, Repaint repaint)
{
    ScrollBar* bar = MakeOwnBar(window);
    if (!bar)
        return false;
    // AttachTo runs once per bar, on the first SetScrollInfo or ShowScrollBar after the bar is
    // made.
    if (!bar->m_ownBar)
        bar->AttachTo(window);
    (void)bar->SetInfo(info, repaint);
    return true;
}

std::optional<ScrollInfo> GetScrollInfo(WindowHandle window)
{
    const ScrollBar* bar = OwnBarOf(window);
    // A window without its own bar gives nullopt; no bar is created just to be read.
    return bar ? std::optional<ScrollInfo>(bar->GetInfo()) : std::nullopt;
}

bool ShowScrollBar(WindowHandle window, bool show)
{
    ScrollBar* bar = MakeOwnBar(window);
    if (!bar)
        return false;
    if (!bar->m_ownBar)
        bar->AttachTo(window);
    (void)ShowWindow(bar->GetHandle(), show ? ShowMode::Show : ShowMode::Hide);
    // WS_VSCROLL on the window mirrors whether its own bar is shown.
    return ModifyWindowStyle(window, show ? 0 : WS_VSCROLL, show ? WS_VSCROLL : 0);
}

Gfx::Rect GetContentRect(WindowHandle window)
{
    Gfx::Rect client = GetClientRect(window);
    const WindowHandle bar = GetChildById(window, kOwnVerticalBarId);
    // Only a visible own bar takes its strip from the content, and the right edge never goes left
    // of the left edge.
    if (bar != WindowHandle::None && (GetWindowStyle(bar) & WS_VISIBLE))
        client.Right = std::max(client.Left, client.Right - ScrollBar::kSize);
    return client;
}

} // namespace Ui
