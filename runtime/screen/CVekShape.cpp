/*
 * Draws a box-shaped figure window on a form and describes it for the window dump. Create
 * normalizes the look and sizes the window, and a box with no width or no height becomes a line.
 * OnPaint fills the background, shrinks the client rectangle by the pen inset, and calls
 * DrawFigure once for a single line. It calls it twice for a double figure, and pen-width times
 * for a dashed one. Colours left unset are read from CFormBackground on each paint, so a change to
 * the form colour appears at the next repaint.
 */
#include "screen/CVekShape.h"

#include "screen/CFormBackground.h"

#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>

namespace {

uint32_t ShapeColour(const std::optional<uint32_t>& colour)
{
    return colour ? *colour : CFormBackground::Get().GetColor();
}

void DescribeShapeColour(Ui::DumpWriter& writer, const char* name, const std::optional<uint32_t>& colour)
{
    if (colour)
        writer.ColorField(std::string(name) + "-color", *colour);
    else
        writer.Field(std::string(name) + "-kind", "default");
}

} // namespace

CVekShape::CVekShape(IVekControlOwner* owner)
    : m_owner(owner)
{
}

CVekShape::~CVekShape()
{
    Destroy();
}

bool CVekShape::Create(bool enabled, const Gfx::Rect& rect, const Look& look, Ui::WindowHandle parent, uint32_t id)
{
    m_look = look;
    // A pen width of zero or less is raised to 1, so the line-box and inset arithmetic below
    // always has at least one pixel.
    m_look.PenWidth = std::max(m_look.PenWidth, 1);
    Gfx::Rect box = rect;
    // A single line with pen 2 gets a 2-pixel box; a double line with pen 2 gets 6 pixels, which
    // leaves room for the second line drawn 2 * pen further in.
    const int32_t lineBox = m_look.Line == kDouble ? 3 * m_look.PenWidth : m_look.PenWidth;
    if (box.Width() == 0) {
        box.Right = box.Left + lineBox;
        // Whatever shape was requested is replaced here, because a zero-width box can only show a
        // line.
        m_look.Shape = kVerticalLine;
    } else if (box.Height() == 0) {
        box.Bottom = box.Top + lineBox;
        m_look.Shape = kHorizontalLine;
    }
    const uint32_t windowStyle = Ui::WS_CHILD | (enabled ? 0 : Ui::WS_DISABLED);
    // A shape that is already created is not made again; it is only moved to the new box.
    if (!IsCreated() && !Ui::Window::Create({kClassName, windowStyle, box, parent, id, L""}))
        return false;
    (void)Ui::MoveWindow(GetHandle(), box, Ui::Repaint::Yes);
    return true;
}

void CVekShape::DrawFigure(Gfx::Painter& painter, const Gfx::Rect& figure) const
{
    // A line has one non-zero dimension, so the figure is skipped only when both are zero or
    // negative.
    if (figure.Width() <= 0 && figure.Height() <= 0)
        return;
    const int32_t offset = 2 * m_look.PenWidth; // a double line's second line
    switch (m_look.Shape) {
    case kNothing: break;
    case kEllipse: painter.Ellipse(figure); break;
    case kRoundRectangle:
        // Corner radii are a quarter of each side, capped at 25: an 80x40 figure gets {20, 10},
        // and a 200x200 figure gets {25, 25}.
        painter.RoundRect(figure, {std::min(figure.Width() / 4, 25), std::min(figure.Height() / 4, 25)});
        break;
    case kVerticalLine:
        painter.Line({figure.Left, figure.Top}, {figure.Left, figure.Bottom});
        if (m_look.Line == kDouble)
            painter.Line({figure.Left + offset, figure.Top}, {figure.Left + offset, figure.Bottom});
        break;
    case kHorizontalLine:
        painter.Line({figure.Left, figure.Top}, {figure.Right, figure.Top});
        if (m_look.Line == kDouble)
            painter.Line({figure.Left, figure.Top + offset}, {figure.Right, figure.Top + offset});
        break;
    // kRectangle and any unrecognized Shape value are both drawn as a rectangle.
    default: painter.Rectangle(figure); break;
    }
}

void CVekShape::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    painter.FillRect(client, ShapeColour(m_look.Background));
    const int32_t width = m_look.PenWidth;
    // Pen 1 gives an inset of 0, pen 3 gives 1, and pen 5 gives 2.
    const int32_t inset = (2 * width - 1) / 4; // (width - 0.5) / 2 toward zero: the pen stays inside
    const Gfx::Rect figure = client.Inflate(-inset, -inset);
    const uint32_t pen = ShapeColour(m_look.Pen);
    painter.SetPen(m_look.Line == kDashed ? Gfx::Pen::Dashed(pen) : Gfx::Pen::Solid(pen, width));
    painter.SetBrush(Gfx::Brush::Solid(ShapeColour(m_look.Fill)));
    const bool line = m_look.Shape == kVerticalLine || m_look.Shape == kHorizontalLine;
    DrawFigure(painter, figure);
    // Lines draw their second stroke inside DrawFigure, so only closed figures get the inner copy
    // here.
    if (m_look.Line == kDouble && !line)
        DrawFigure(painter, figure.Inflate(-2 * width, -2 * width));
    if (m_look.Line == kDashed)
        for (int32_t i = 1; i < width; ++i)
            DrawFigure(painter, figure.Inflate(-i, -i));
}

void CVekShape::DescribeTo(Ui::DumpWriter& writer) const
{
    const char* shape = "rectangle";
    switch (m_look.Shape) {
    case kNothing: shape = "none"; break;
    case kEllipse: shape = "ellipse"; break;
    case kRoundRectangle: shape = "round"; break;
    case kVerticalLine: shape = "vline"; break;
    case kHorizontalLine: shape = "hline"; break;
    // kRectangle and unrecognized values are both reported as "rectangle", which matches how
    // DrawFigure treats them.
    default: break;
    }
    writer.Field("shape", shape);
    writer.Field("line", m_look.Line == kDouble ? "double" : m_look.Line == kDashed ? "dashed" : "single");
    writer.Field("pen-width", m_look.PenWidth);
    DescribeShapeColour(writer, "pen", m_look.Pen);
    DescribeShapeColour(writer, "fill", m_look.Fill);
    DescribeShapeColour(writer, "back", m_look.Background);
    // The owning screen object adds its own fields after the shape's fields.
    if (m_owner != nullptr)
        m_owner->DescribeObject(writer);
}
