// The check box.
#include "platform/ui/controls/CheckBox.h"

#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <array>

namespace Ui {

CheckBox::~CheckBox()
{
    // Destroys the window while the object is still a CheckBox, so messages sent during
    // destruction reach CheckBox's overrides.
    Destroy();
}

bool CheckBox::Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style,
                      const std::wstring& caption)
{
    // Every type other than BS_CHECKBOX becomes BS_AUTOCHECKBOX, so BS_PUSHBUTTON (0) yields an
    // auto check box. The other style bits are kept.
    const uint32_t kind = (style & BS_TYPEMASK) == BS_CHECKBOX ? BS_CHECKBOX : BS_AUTOCHECKBOX;
    return CreateControl(kClassName, parent, id, bounds, (style & ~BS_TYPEMASK) | kind, caption);
}

void CheckBox::OnClicked()
{
    // Only the auto style toggles here. With BS_CHECKBOX the owner gets BN_CLICKED with the check
    // unchanged.
    if ((GetWindowStyle(GetHandle()) & BS_TYPEMASK) == BS_AUTOCHECKBOX)
        SetCheck(IsChecked() ? BST_UNCHECKED : BST_CHECKED);
}

void CheckBox::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const bool leftText = (GetWindowStyle(GetHandle()) & BS_LEFTTEXT) != 0;
    ControlColors colors = QueryColors(WM_CTLCOLORSTATIC, {SystemColor::WindowText, SystemColor::ButtonFace});
    if (!IsEnabled())
        colors.Text = SystemColor::GrayText;
    const Gfx::Rect client = GetClientRect(GetHandle());
    painter.FillRect(client, colors.Background);

    // Centres the box vertically: a client 20 high gives top = (20 - 13) / 2 = 3 below the client
    // top.
    const int32_t top = client.Top + (client.Height() - kBoxSize) / 2;
    const int32_t left = leftText ? client.Right - kBoxSize : client.Left;
    const Gfx::Rect box{left, top, left + kBoxSize, top + kBoxSize};
    // The two-pixel sunken frame leaves a 9 by 9 interior for the 13-pixel box.
    const Gfx::Rect inside = DrawRelief(painter, box, Relief::Sunken);
    painter.FillRect(inside, IsPressed() || !IsEnabled() ? SystemColor::ButtonFace : SystemColor::Window);
    if (IsChecked()) {
        // A tick three pixels thick.
        const Gfx::Color mark = IsEnabled() ? SystemColor::WindowText : SystemColor::GrayText;
        painter.SetPen(Gfx::Pen::Solid(mark, 1));
        // Three copies of the tick, each one pixel lower, give it thickness. Relative to the
        // interior, it runs from (1,3) down to (3,5) and up to (8,0), so the lowest copy reaches y
        // = 7, inside the 9-pixel interior.
        for (int32_t dy = 0; dy < 3; ++dy) {
            const std::array<Gfx::Point, 3> tick{Gfx::Point{inside.Left + 1, inside.Top + 3 + dy},
                                                 Gfx::Point{inside.Left + 3, inside.Top + 5 + dy},
                                                 Gfx::Point{inside.Left + 8, inside.Top + dy}};
            painter.Polyline(tick);
        }
    }

    // A four-pixel gap separates the caption from the box, on whichever side the caption lies.
    Gfx::Rect caption = leftText ? Gfx::Rect{client.Left, client.Top, box.Left - 4, client.Bottom}
                                 : Gfx::Rect{box.Right + 4, client.Top, client.Right, client.Bottom};
    painter.SetFont(GetFont());
    painter.SetTextColor(colors.Text);
    painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    (void)painter.DrawText(GetText(), caption, Gfx::TextFormat::VCenter | Gfx::TextFormat::SingleLine);
    if (HasFocus()) {
        const Gfx::Size extent = painter.GetTextExtent(GetText());
        // Centres the measured text as VCenter does, so the focus rectangle hugs the text rather
        // than the whole caption area. It is grown by one pixel and then clipped to the client.
        const int32_t textTop = caption.Top + (caption.Height() - extent.Height) / 2;
        const Gfx::Rect measured{caption.Left, textTop, caption.Left + extent.Width, textTop + extent.Height};
        painter.SetPen(Gfx::Pen::Dashed(SystemColor::WindowText));
        painter.SetBrush(Gfx::Brush::None());
        painter.Rectangle(measured.Inflate(1, 1).Intersect(client));
    }
}

void CheckBox::DescribeTo(DumpWriter& writer) const
{
    writer.Field("kind", (GetWindowStyle(GetHandle()) & BS_TYPEMASK) == BS_AUTOCHECKBOX ? "autocheck" : "check");
    writer.Field("checked", IsChecked() ? 1 : 0);
    ButtonBase::DescribeTo(writer);
}

} // namespace Ui
