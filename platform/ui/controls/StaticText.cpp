// The static text control.
#include "platform/ui/controls/StaticText.h"

#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

namespace Ui {

// Destroys the control's window when the object goes.
StaticText::~StaticText()
{
    Destroy();
}

bool StaticText::Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style,
                        const std::wstring& text)
{
    return CreateControl(kClassName, parent, id, bounds, style, text);
}

void StaticText::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const uint32_t style = GetWindowStyle(GetHandle());
    ControlColors colors = QueryColors(WM_CTLCOLORSTATIC, {SystemColor::WindowText, SystemColor::ButtonFace});
    if (!IsEnabled())
        colors.Text = SystemColor::GrayText;
    Gfx::Rect client = GetClientRect(GetHandle());
    painter.FillRect(client, colors.Background);
    painter.SetFont(GetFont());
    painter.SetTextColor(colors.Text);
    painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    uint32_t format = 0;
    // Any alignment other than centre or right is drawn left-aligned.
    switch (style & SS_ALIGNMASK) {
    case SS_CENTER:
        format |= Gfx::TextFormat::Center;
        break;
    case SS_RIGHT:
        format |= Gfx::TextFormat::Right;
        break;
    default:
        break;
    }
    // SS_CENTERIMAGE gives a single line centred vertically. Otherwise the text wraps at word
    // breaks.
    if (style & SS_CENTERIMAGE)
        format |= Gfx::TextFormat::SingleLine | Gfx::TextFormat::VCenter;
    else
        format |= Gfx::TextFormat::WordBreak | Gfx::TextFormat::EditControl;
    if (style & SS_NOPREFIX)
        format |= Gfx::TextFormat::NoPrefix;
    (void)painter.DrawText(GetText(), client, format);
}

// Only with SS_NOTIFY does a tap reach the owner, as STN_CLICKED. The focus never changes.
void StaticText::OnStylusDown(Gfx::Point)
{
    if (GetWindowStyle(GetHandle()) & SS_NOTIFY)
        (void)NotifyOwner(STN_CLICKED);
}

void StaticText::DescribeTo(DumpWriter& writer) const
{
    const uint32_t align = GetWindowStyle(GetHandle()) & SS_ALIGNMASK;
    // Any other alignment value is dumped as left, matching OnPaint.
    writer.Field("align", align == SS_CENTER ? "center" : align == SS_RIGHT ? "right" : "left");
}

} // namespace Ui
