/*
 * Resolves the colours an input control paints with and draws its frame, from the control's own
 * copy of the input style's text style plus the frame kind and colour. A colour that follows the
 * form is read from the form background at each call, so a change of that colour shows at the next
 * paint. FrameInset gives, per kind, how far in a control places its inner window so the frame
 * PaintFrame draws around the area stays uncovered.
 */
#include "screen/CVekControlStyle.h"

#include "screen/CFormBackground.h"

#include <array>

// With no text style given, one is built from the description "Tahoma,10"; either way the control
// keeps its own copy.
CVekControlStyle::CVekControlStyle(const CVekInputStyleRef& style)
    : m_text(style.Text != nullptr ? std::make_unique<CVekStyles::CTextStyle>(*style.Text)
                                   : std::make_unique<CVekStyles::CTextStyle>("Tahoma,10"))
    , m_frameKind(style.FrameKind)
    , m_frameColor(style.FrameColor)
{
}

uint32_t CVekControlStyle::GetTextColor() const
{
    return m_text->TextKind == CVekStyles::ColorKind::Default ? CFormBackground::Get().GetColor() : m_text->TextColor;
}

uint32_t CVekControlStyle::GetBackColor() const
{
    // An input field has no see-through background: transparent counts as the form's.
    return m_text->BackKind == CVekStyles::ColorKind::Explicit ? m_text->BackColor : CFormBackground::Get().GetColor();
}

Gfx::Size CVekControlStyle::FrameInset(int32_t kind)
{
    if (kind == 1 || kind == 3)
        return {1, 1};
    if (kind == kNoFrame)
        return {0, 0};
    return {0, 1}; // a bottom line: one pixel at top and bottom
}

void CVekControlStyle::PaintFrame(Gfx::Painter& painter, const Gfx::Rect& rect, int32_t kind) const
{
    painter.FillRect(rect, GetBackColor());
    if (kind == kNoFrame)
        return;
    // Kinds 1 and 2 use a solid one-pixel pen; 3, 4 and any other kind that reaches this point use
    // a dashed pen.
    const bool dashed = kind != 1 && kind != 2;
    painter.SetPen(dashed ? Gfx::Pen::Dashed(m_frameColor) : Gfx::Pen::Solid(m_frameColor, 1));
    painter.SetBackgroundMode(Gfx::BackgroundMode::Transparent);
    if (kind == 1 || kind == 3) {
        const std::array<Gfx::Point, 5> outline{{{rect.Left, rect.Top}, {rect.Right - 1, rect.Top},
            {rect.Right - 1, rect.Bottom - 1}, {rect.Left, rect.Bottom - 1}, {rect.Left, rect.Top}}};
        painter.Polyline(outline);
        painter.SetPixel({rect.Left, rect.Top}, m_frameColor);
    } else {
        painter.Line({rect.Left, rect.Bottom - 1}, {rect.Right, rect.Bottom - 1});
    }
}
