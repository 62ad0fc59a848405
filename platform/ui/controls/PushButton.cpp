// The push button.
#include "platform/ui/controls/PushButton.h"

#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

namespace Ui {

PushButton::~PushButton()
{
    Destroy();
}

bool PushButton::Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style,
                        const std::wstring& caption)
{
    // The type bits are cleared and only BS_DEFPUSHBUTTON's bits are put back, so any other button
    // type is created as a plain push button.
    return CreateControl(kClassName, parent, id, bounds, (style & ~BS_TYPEMASK) | (style & BS_DEFPUSHBUTTON),
                         caption);
}

void PushButton::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    ControlColors colors = QueryColors(WM_CTLCOLORBTN, {SystemColor::WindowText, SystemColor::ButtonFace});
    if (!IsEnabled())
        colors.Text = SystemColor::GrayText;
    Gfx::Rect face = GetClientRect(GetHandle());
    painter.FillRect(face, colors.Background);
    // A default button gets a 1-pixel outer frame, and the relief is drawn inside it.
    if (GetWindowStyle(GetHandle()) & BS_DEFPUSHBUTTON) {
        painter.SetPen(Gfx::Pen::Solid(SystemColor::WindowText, 1));
        painter.SetBrush(Gfx::Brush::None());
        painter.Rectangle(face);
        face = face.Inflate(-1, -1);
    }
    // DrawRelief gives back the area inside the relief, and the caption and focus frame are placed
    // in that area.
    face = DrawRelief(painter, face, IsPressed() ? Relief::Sunken : Relief::Raised);
    // While pressed, the caption moves one pixel down and right so it looks pushed in.
    Gfx::Rect caption = IsPressed() ? face.Offset(1, 1) : face;
    painter.SetFont(GetFont());
    painter.SetTextColor(colors.Text);
    painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    (void)painter.DrawText(GetText(), caption,
                           Gfx::TextFormat::Center | Gfx::TextFormat::VCenter | Gfx::TextFormat::SingleLine);
    if (HasFocus()) {
        painter.SetPen(Gfx::Pen::Dashed(SystemColor::WindowText));
        painter.SetBrush(Gfx::Brush::None());
        painter.Rectangle(face.Inflate(-1, -1));
    }
}

void PushButton::DescribeTo(DumpWriter& writer) const
{
    writer.Field("kind", (GetWindowStyle(GetHandle()) & BS_DEFPUSHBUTTON) ? "default" : "push");
    ButtonBase::DescribeTo(writer);
}

} // namespace Ui
