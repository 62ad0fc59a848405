// What the standard controls share.
#include "platform/ui/controls/Control.h"

#include "platform/ui/WindowCalls.h"
#include "platform/ui/gfx/FontLibrary.h"

#include <algorithm>

namespace Ui {

// Clearing the shared flag first lets a SendToOwner still in progress lower down the stack report
// that the object is gone.
Control::~Control()
{
    *m_alive = false;
    // The subclass's handlers are gone by the time Window's destructor runs;
    // the window goes here, while OnDestroy still reaches this object.
    Destroy();
}

bool Control::CreateControl(const std::wstring& className, WindowHandle parent, uint32_t id, const Gfx::Rect& bounds,
                            uint32_t style, const std::wstring& text)
{
    WindowCreation creation;
    creation.ClassName = className;
    creation.Style = style;
    creation.Bounds = bounds;
    creation.Parent = parent;
    creation.ControlId = id;
    creation.Text = text;
    return Create(creation);
}

uint32_t Control::GetControlId() const
{
    return GetWindowControlId(GetHandle());
}

WindowHandle Control::GetOwner() const
{
    // An explicitly set owner wins; WindowHandle::None falls back to the parent.
    return m_owner != WindowHandle::None ? m_owner : GetParent(GetHandle());
}

std::wstring Control::GetText() const
{
    return GetWindowText(GetHandle());
}

bool Control::IsEnabled() const
{
    return IsWindowEnabled(GetHandle());
}

bool Control::HasFocus() const
{
    // Answers false while no window exists, whatever GetFocus returns.
    return IsCreated() && GetFocus() == GetHandle();
}

std::shared_ptr<const Gfx::Font> Control::GetFont() const
{
    // The window font is used only when one is set and the library can create it. Otherwise the
    // default font is used.
    if (const auto description = GetWindowFont(GetHandle())) {
        auto created = Gfx::FontLibrary::CreateFont(*description);
        if (created.Ok())
            return created.Value();
    }
    return Gfx::FontLibrary::GetDefaultFont();
}

bool Control::NotifyOwner(uint16_t code)
{
    // Only the low 16 bits of the id survive: id 0x12345 with BN_CLICKED (0) gives WParam 0x2345.
    return SendToOwner(WM_COMMAND, MakeCommandParam(GetControlId(), code), static_cast<intptr_t>(GetHandle()));
}

bool Control::SendToOwner(uint32_t number, uintptr_t wParam, intptr_t lParam)
{
    const WindowHandle owner = GetOwner();
    // With no owner nothing is sent, and the control is reported as still alive.
    if (owner == WindowHandle::None)
        return true;
    // The copy keeps the flag readable even if the handler deletes this object. Both a deleted
    // object and a destroyed window give false.
    const auto alive = m_alive;
    (void)Platform::SendMessage(owner, number, wParam, lParam);
    return *alive && IsCreated();
}

ControlColors Control::QueryColors(uint32_t message, ControlColors defaults)
{
    // The window's own colours replace the defaults before the owner is asked, so the owner sees
    // them in the structure.
    if (const auto text = GetWindowTextColor(GetHandle()))
        defaults.Text = *text;
    if (const auto background = GetWindowBackgroundColor(GetHandle()))
        defaults.Background = *background;
    const WindowHandle owner = GetOwner();
    if (owner != WindowHandle::None) {
        // The owner edits a copy. Its changes are kept only when the send succeeds and answers
        // nonzero; otherwise they are dropped.
        ControlColors answered = defaults;
        auto sent = Platform::SendMessage(owner, message, reinterpret_cast<uintptr_t>(&answered),
                                          static_cast<intptr_t>(GetHandle()));
        if (sent.Ok() && sent.Value() != 0)
            return answered;
    }
    return defaults;
}

void Control::Redraw()
{
    (void)InvalidateRect(GetHandle(), std::nullopt, Erase::No);
}

void Control::OnSetText(const std::wstring&)
{
    Redraw();
}

void Control::OnSetFont(bool redraw)
{
    if (redraw)
        Redraw();
}

void Control::OnEnable(bool)
{
    Redraw();
}

Gfx::Rect DrawRelief(Gfx::Painter& painter, const Gfx::Rect& rect, Relief relief)
{
    // A side shorter than 4 pixels leaves no room for two rings, so the rectangle is returned
    // unchanged. Flat instead draws a one-pixel shadow outline and returns the rectangle inset by
    // 1, or the empty rectangle unchanged.
    if (rect.Width() < 4 || rect.Height() < 4 || relief == Relief::Flat) {
        if (relief == Relief::Flat && !rect.IsEmpty()) {
            // Save and Restore keep the caller's pen and brush.
            painter.Save();
            painter.SetPen(Gfx::Pen::Solid(SystemColor::ButtonShadow, 1));
            painter.SetBrush(Gfx::Brush::None());
            painter.Rectangle(rect);
            painter.Restore();
            return rect.Inflate(-1, -1);
        }
        return rect;
    }
    const bool raised = relief == Relief::Raised;
    // Sunken swaps the roles: shadow over light outside, dark shadow over face inside.
    const Gfx::Color outerLight = raised ? SystemColor::ButtonLight : SystemColor::ButtonShadow;
    const Gfx::Color outerDark = raised ? SystemColor::DarkShadow : SystemColor::ButtonLight;
    const Gfx::Color innerLight = raised ? SystemColor::ButtonFace : SystemColor::DarkShadow;
    const Gfx::Color innerDark = raised ? SystemColor::ButtonShadow : SystemColor::ButtonFace;
    // The light strips stop one pixel short of the right and bottom, and the dark strips run full
    // length. The dark colour therefore owns the top-right and bottom-left corners.
    const auto edge = [&](const Gfx::Rect& r, Gfx::Color light, Gfx::Color dark) {
        painter.FillRect({r.Left, r.Top, r.Right - 1, r.Top + 1}, light);
        painter.FillRect({r.Left, r.Top, r.Left + 1, r.Bottom - 1}, light);
        painter.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, dark);
        painter.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, dark);
    };
    edge(rect, outerLight, outerDark);
    edge(rect.Inflate(-1, -1), innerLight, innerDark);
    // Each ring takes one pixel per side, so 13 by 13 leaves 9 by 9.
    return rect.Inflate(-2, -2);
}

void DrawArrow(Gfx::Painter& painter, const Gfx::Rect& rect, ArrowDirection direction, Gfx::Color color)
{
    const bool vertical = direction == ArrowDirection::Up || direction == ArrowDirection::Down;
    const int32_t across = vertical ? rect.Width() : rect.Height();
    const int32_t along = vertical ? rect.Height() : rect.Width();
    // Rows of 1, 3, 5 ... pixels: as many as fit in a third of the smaller side.
    const int32_t rows = std::max(1, std::min(across / 3, along / 2));
    const int32_t centreX = rect.Left + rect.Width() / 2;
    const int32_t centreY = rect.Top + rect.Height() / 2;
    for (int32_t row = 0; row < rows; ++row) {
        // Row 0 is the tip.
        const int32_t half = row;
        switch (direction) {
        case ArrowDirection::Up: {
            // With 3 rows the tip sits at centreY - 1 and the base at centreY + 1.
            const int32_t y = centreY - rows / 2 + row;
            painter.FillRect({centreX - half, y, centreX + half + 1, y + 1}, color);
            break;
        }
        case ArrowDirection::Down: {
            // Mirrors Up: with 3 rows the tip is at centreY + 1 and the rows widen upward.
            const int32_t y = centreY + (rows - 1) / 2 - row;
            painter.FillRect({centreX - half, y, centreX + half + 1, y + 1}, color);
            break;
        }
        case ArrowDirection::Left: {
            // The horizontal arrows lay out the same rows as columns, tip at the left.
            const int32_t x = centreX - rows / 2 + row;
            painter.FillRect({x, centreY - half, x + 1, centreY + half + 1}, color);
            break;
        }
        case ArrowDirection::Right: {
            // Mirrors Left: the tip is at the right and the columns widen leftward.
            const int32_t x = centreX + (rows - 1) / 2 - row;
            painter.FillRect({x, centreY - half, x + 1, centreY + half + 1}, color);
            break;
        }
        }
    }
}

} // namespace Ui
