/*
 * Draws a check box or a radio button in its own window and reports taps on it. The create calls
 * turn the style's mark code into a mark kind, copy the style, size and colour into members, then
 * make the window or reuse an existing one. OnPaint fills the client area and centres the mark box
 * vertically at the chosen edge. DrawMark then draws the box outline and, when checked, the mark,
 * and the caption fills the remaining width. The control never changes its own state: a stylus
 * release only notifies the owner, which calls SetChecked, and that repaints. Keys and characters
 * are posted to the parent window.
 */
#include "screen/CVekCheckBox.h"

#include "screen/CVekInputShape.h"

#include "platform/MessageQueue.h"
#include "platform/ui/Dump.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>
#include <array>

namespace {

// Corners of a diamond inscribed in r, in the order top, right, bottom, left; for r = (0,0,10,10)
// the points are (5,0), (9,5), (5,9), (0,5), with Right and Bottom pulled in by one.
std::array<Gfx::Point, 4> Diamond(const Gfx::Rect& r)
{
    const int32_t midX = r.Left + r.Width() / 2;
    const int32_t midY = r.Top + r.Height() / 2;
    return {{{midX, r.Top}, {r.Right - 1, midY}, {midX, r.Bottom - 1}, {r.Left, midY}}};
}

} // namespace

CVekCheckBox::CVekCheckBox(IVekControlOwner* owner)
    : m_owner(owner)
{
}

CVekCheckBox::~CVekCheckBox()
{
    Destroy();
}

int32_t CVekCheckBox::CheckBoxMark(int32_t code)
{
    // Any code other than 1 and 3, including 0 and negatives, gives the default kind.
    return code == 1 ? kCross : code == 3 ? kDot : kTick;
}

int32_t CVekCheckBox::RadioButtonMark(int32_t code)
{
    return code == 1 ? kDot : code == 3 ? kDiamond : kSquare;
}

bool CVekCheckBox::CreateWindow(std::wstring caption, bool visible, bool enabled, const Gfx::Rect& rect,
    const CVekMarkStyleRef& style, Ui::WindowHandle parent, uint32_t id)
{
    // Only the text style is taken from the mark style; the control draws no frame.
    m_style = CVekControlStyle(CVekInputStyleRef{style.Text, CVekControlStyle::kNoFrame, 0});
    m_caption = std::move(caption);
    m_checkColor = style.CheckColor;
    // A zero or negative size gives a 10-pixel square box.
    const int32_t size = style.MarkSize > 0 ? style.MarkSize : 10;
    m_markSize = {size, size};
    m_boxLeft = style.BoxLeft;
    const uint32_t windowStyle = Ui::WS_CHILD | (visible ? Ui::WS_VISIBLE : 0) | (enabled ? 0 : Ui::WS_DISABLED);
    // A window that already exists is not created again, so a second call restyles it and, through
    // MoveWindow below, moves it to rect and repaints it.
    if (!IsCreated() && !Ui::Window::Create({kClassName, windowStyle, rect, parent, id, m_caption}))
        return false;
    (void)Ui::MoveWindow(GetHandle(), rect, Ui::Repaint::Yes);
    return true;
}

bool CVekCheckBox::Create(std::wstring caption, bool enabled, const Gfx::Rect& rect, const CVekMarkStyleRef& style,
    Ui::WindowHandle parent, uint32_t id)
{
    // Check boxes always start hidden; showing them is left to the caller.
    m_markKind = CheckBoxMark(style.MarkCode);
    return CreateWindow(std::move(caption), false, enabled, rect, style, parent, id);
}

bool CVekCheckBox::CreateRadioButton(std::wstring caption, bool visible, bool enabled, const Gfx::Rect& rect,
    const CVekMarkStyleRef& style, Ui::WindowHandle parent, uint32_t id)
{
    m_markKind = RadioButtonMark(style.MarkCode);
    return CreateWindow(std::move(caption), visible, enabled, rect, style, parent, id);
}

void CVekCheckBox::SetChecked(bool checked)
{
    // An unchanged state costs no repaint; before the window exists only the flag is stored, and
    // the first paint uses it.
    if (checked == m_checked)
        return;
    m_checked = checked;
    if (IsCreated())
        (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::No);
}

void CVekCheckBox::DrawMark(Gfx::Painter& painter, const Gfx::Rect& box) const
{
    const int32_t w = box.Width();
    const int32_t h = box.Height();
    // The mark stroke is an eighth of the box width, at least 1: a 16-pixel box gives 2.
    const int32_t pen = std::max(1, w / 8);
    // The outline uses a 1-pixel pen and the background brush, so an unchecked box shows an empty
    // frame of its kind; the diamond outline sits 2 pixels inside the box.
    painter.SetPen(Gfx::Pen::Solid(m_checkColor, 1));
    painter.SetBrush(Gfx::Brush::Solid(m_style.GetBackColor()));
    switch (m_markKind) {
    case kDot: painter.Ellipse(box); break;
    case kDiamond: {
        const auto corners = Diamond(box.Inflate(-2, -2));
        painter.Polygon(corners);
        break;
    }
    default: painter.Rectangle(box); break;
    }
    if (!m_checked)
        return;
    painter.SetPen(Gfx::Pen::Solid(m_checkColor, pen));
    painter.SetBrush(Gfx::Brush::Solid(m_checkColor));
    switch (m_markKind) {
    case kCross: {
        // The cross's right end is pulled in by half the pen plus one so the thick stroke stays
        // inside the box: left 0, width 16 and pen 2 give 14.
        const int32_t right = box.Right - pen / 2 - 1;
        painter.Line({box.Left, box.Top}, {right, box.Bottom - 1});
        painter.Line({box.Left, box.Bottom - 1}, {right, box.Top});
        break;
    }
    case kDot: painter.Ellipse(box.Inflate(-pen, -pen)); break;
    case kTick: {
        // For a 16-pixel box at the origin the tick runs through (3,8), (8,13) and (13,3).
        const std::array<Gfx::Point, 3> tick{{{box.Left + w / 5, box.Top + h / 2}, {box.Left + w / 2, box.Bottom - h / 5},
            {box.Right - w / 5, box.Top + h / 5}}};
        painter.Polyline(tick);
        break;
    }
    // The filled square is inset by an eighth of the box on each side, 2 pixels for a 16-pixel
    // box.
    case kSquare: painter.FillRect(box.Inflate(-w / 8, -h / 8), m_checkColor); break;
    case kDiamond: {
        painter.SetPen(Gfx::Pen::Solid(m_checkColor, 1));
        // The filled diamond lies inside the outline by the pen width and is drawn with a 1-pixel
        // pen.
        const auto corners = Diamond(box.Inflate(-2 - pen, -2 - pen));
        painter.Polygon(corners);
        break;
    }
    default: break;
    }
}

void CVekCheckBox::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    // OnEraseBackground skips erasing, so this fill covers the whole client area before the box
    // and caption are drawn.
    painter.FillRect(client, m_style.GetBackColor());
    // Centres the box vertically: a client height of 24 with a 16-pixel mark gives a top of 4.
    const int32_t top = client.Top + (client.Height() - m_markSize.Height) / 2;
    const int32_t left = m_boxLeft ? client.Left : client.Right - m_markSize.Width;
    const Gfx::Rect box = Gfx::Rect::FromSize(left, top, m_markSize.Width, m_markSize.Height);
    DrawMark(painter, box);
    Gfx::Rect caption = client;
    // The caption takes the rest of the width, with a 2-pixel gap from the box.
    if (m_boxLeft)
        caption.Left = box.Right + 2;
    else
        caption.Right = box.Left - 2;
    painter.SetFont(m_style.GetText().GetFont());
    painter.SetTextColor(m_style.GetTextColor());
    // Transparent text keeps the background that was just filled.
    painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    (void)painter.DrawText(m_caption, caption,
        Gfx::TextFormat::Left | Gfx::TextFormat::VCenter | Gfx::TextFormat::SingleLine | Gfx::TextFormat::NoPrefix);
}

void CVekCheckBox::OnStylusUp(Gfx::Point)
{
    // The handle tells the owner which control was tapped; with no owner, a tap does nothing.
    if (m_owner != nullptr)
        (void)m_owner->OnNotify(kNotifyTapped, static_cast<uintptr_t>(GetHandle()));
}

void CVekCheckBox::OnKeyDown(uint32_t virtualKey, intptr_t keyParam)
{
    (void)Platform::PostMessage(Ui::GetParent(GetHandle()), Ui::WM_KEYDOWN, virtualKey, keyParam);
}

void CVekCheckBox::OnChar(wchar_t character, intptr_t keyParam)
{
    (void)Platform::PostMessage(Ui::GetParent(GetHandle()), Ui::WM_CHAR, static_cast<uintptr_t>(character), keyParam);
}

void CVekCheckBox::DescribeTo(Ui::DumpWriter& writer) const
{
    static const char* const kMarks[] = {"cross", "dot", "tick", "square", "diamond"};
    // Clamping keeps an out-of-range kind within the five names.
    writer.Field("mark", kMarks[std::clamp(m_markKind, 0, 4)]);
    writer.Field("box", m_boxLeft ? "left" : "right");
    writer.Field("mark-size", m_markSize.Width);
    writer.ColorField("check-color", m_checkColor);
    writer.Field("checked", m_checked ? 1 : 0);
    if (m_owner != nullptr)
        m_owner->DescribeObject(writer);
}

void CVekCheckBox::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}
