// Painter: state, pixels, fills, lines and shapes.
//
// Map of the file:
//   state         Save, Restore, clip
//   pixels        SetPixel, GetPixel, FillRect, InvertRect, FillSpan
//   lines         LineTo, Polyline, the line walker with pen width and dashes
//   shapes        Rectangle, RoundRect, Ellipse (one span-based routine), Polygon
// Pictures are in PainterBlit.cpp, text in PainterText.cpp.
#include "platform/ui/gfx/Painter.h"

#include "platform/ui/gfx/FontLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Gfx {

Painter::Painter(Surface& surface) : m_surface(surface)
{
    m_state.Clip = surface.GetBounds();
}

const std::shared_ptr<const Font>& Painter::GetFont() const
{
    if (m_state.DefaultFontPending) {
        m_state.CurrentFont = FontLibrary::GetDefaultFont();
        m_state.DefaultFontPending = false;
    }
    return m_state.CurrentFont;
}

// ---- State ------------------------------------------------------------------

int32_t Painter::ClampCoordinate(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, -kCoordinateLimit, kCoordinateLimit));
}

Rect Painter::ClampRect(const Rect& rect)
{
    return {ClampCoordinate(rect.Left), ClampCoordinate(rect.Top), ClampCoordinate(rect.Right),
            ClampCoordinate(rect.Bottom)};
}

Point Painter::ToDevice(Point logical) const
{
    return {ClampCoordinate(int64_t(logical.X) + m_state.Origin.X), ClampCoordinate(int64_t(logical.Y) + m_state.Origin.Y)};
}

Rect Painter::ToDevice(const Rect& logical) const
{
    const Point topLeft = ToDevice(Point{logical.Left, logical.Top});
    const Point bottomRight = ToDevice(Point{logical.Right, logical.Bottom});
    return {topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y};
}

void Painter::Save() { m_saved.push_back(m_state); }

void Painter::Restore()
{
    if (m_saved.empty())
        return;
    m_state = std::move(m_saved.back());
    m_saved.pop_back();
}

void Painter::IntersectClip(const Rect& logical) { m_state.Clip = m_state.Clip.Intersect(ToDevice(logical)); }

Rect Painter::GetClip() const
{
    return m_state.Clip.IsEmpty() ? Rect{} : m_state.Clip.Offset(-m_state.Origin.X, -m_state.Origin.Y);
}

// ---- Pixels and fills -------------------------------------------------------

void Painter::FillSpan(int32_t y, int32_t x0, int32_t x1, uint32_t pixel)
{
    const Rect& clip = m_state.Clip;
    if (y < clip.Top || y >= clip.Bottom)
        return;
    x0 = std::max(x0, clip.Left);
    x1 = std::min(x1, clip.Right);
    if (x0 >= x1)
        return;
    std::fill(m_surface.Row(y) + x0, m_surface.Row(y) + x1, pixel);
}

void Painter::SetPixel(Point point, Color color)
{
    const Point device = ToDevice(point);
    if (m_state.Clip.Contains(device))
        m_surface.SetPixel(device.X, device.Y, PixelFromColor(color));
}

Color Painter::GetPixel(Point point) const
{
    const Point device = ToDevice(point);
    return m_surface.GetColor(device.X, device.Y);
}

void Painter::FillRect(const Rect& rect, const Brush& brush)
{
    if (brush.Style == BrushStyle::Null)
        return;
    const Rect area = ToDevice(rect).Intersect(m_state.Clip);
    const uint32_t pixel = PixelFromColor(brush.Colour);
    for (int32_t y = area.Top; y < area.Bottom; ++y)
        std::fill(m_surface.Row(y) + area.Left, m_surface.Row(y) + area.Right, pixel);
}

void Painter::InvertRect(const Rect& rect)
{
    const Rect area = ToDevice(rect).Intersect(m_state.Clip);
    for (int32_t y = area.Top; y < area.Bottom; ++y) {
        uint32_t* row = m_surface.Row(y);
        for (int32_t x = area.Left; x < area.Right; ++x)
            row[x] = ~row[x] & 0x00FFFFFFu;
    }
}

// ---- Lines ------------------------------------------------------------------

// A pen wider than one pixel is a disc stamped at every point of the line,
// covering offsets -(w / 2) to w - 1 - w / 2 on each axis (so even widths
// lean up and left), which gives round ends and joins.
void Painter::PlotPen(int32_t x, int32_t y, uint32_t pixel, int32_t width)
{
    if (width <= 1) {
        if (m_state.Clip.Contains({x, y}))
            m_surface.SetPixel(x, y, pixel);
        return;
    }
    const double centre = (width - 1) / 2.0;
    const double radiusSquared = (width / 2.0) * (width / 2.0);
    for (int32_t j = 0; j < width; ++j) {
        const double dy = j - centre;
        const double half = std::sqrt(std::max(0.0, radiusSquared - dy * dy));
        const int32_t i0 = static_cast<int32_t>(std::ceil(centre - half));
        const int32_t i1 = static_cast<int32_t>(std::floor(centre + half));
        FillSpan(y + j - width / 2, x + i0 - width / 2, x + i1 - width / 2 + 1, pixel);
    }
}

void Painter::DrawDeviceLine(Point from, Point to, bool includeEnd)
{
    const Pen& pen = m_state.CurrentPen;
    if (pen.Style == PenStyle::Null)
        return;
    const uint32_t penPixel = PixelFromColor(pen.Colour);
    const uint32_t gapPixel = PixelFromColor(m_state.BackgroundColor);
    const bool dashed = pen.Style == PenStyle::Dash;
    const bool fillGaps = dashed && m_state.Mode == BackgroundMode::Opaque;
    const int32_t width = dashed ? 1 : std::max(pen.Width, 1);

    // Bresenham's walk over the major axis; the end point is left out unless asked.
    int32_t x = from.X;
    int32_t y = from.Y;
    const int32_t dx = std::abs(to.X - from.X);
    const int32_t dy = -std::abs(to.Y - from.Y);
    const int32_t stepX = from.X < to.X ? 1 : -1;
    const int32_t stepY = from.Y < to.Y ? 1 : -1;
    int32_t error = dx + dy;
    for (;;) {
        const bool atEnd = x == to.X && y == to.Y;
        if (atEnd && !includeEnd)
            break;
        if (!dashed) {
            PlotPen(x, y, penPixel, width);
        } else {
            const bool on = m_dashPhase < Pen::kDashOn;
            if (on || fillGaps)
                PlotPen(x, y, on ? penPixel : gapPixel, 1);
            m_dashPhase = (m_dashPhase + 1) % (Pen::kDashOn + Pen::kDashOff);
        }
        if (atEnd)
            break;
        const int32_t doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x += stepX;
        }
        if (doubled <= dx) {
            error += dx;
            y += stepY;
        }
    }
}

void Painter::LineTo(Point point)
{
    m_dashPhase = 0;
    DrawDeviceLine(ToDevice(m_state.Position), ToDevice(point), false);
    m_state.Position = point;
}

void Painter::Polyline(std::span<const Point> points)
{
    if (points.empty())
        return;
    m_dashPhase = 0;
    for (size_t i = 1; i < points.size(); ++i)
        DrawDeviceLine(ToDevice(points[i - 1]), ToDevice(points[i]), false);
}

// ---- Shapes -----------------------------------------------------------------

namespace {

struct Span {
    int32_t Left = 0;
    int32_t Right = 0; // exclusive; Left >= Right is empty
};

// The pixels of row y inside a rectangle whose corners are rounded by
// ellipses of radii rx and ry, tested at pixel centres. Radii of half the
// sides give an ellipse; radii 0 a plain rectangle.
Span RoundedRowSpan(const Rect& bounds, double rx, double ry, int32_t y)
{
    if (bounds.IsEmpty() || y < bounds.Top || y >= bounds.Bottom)
        return {};
    const double centreY = y + 0.5;
    double inset = 0;
    if (ry > 0) {
        double dy = 0;
        if (centreY < bounds.Top + ry)
            dy = bounds.Top + ry - centreY;
        else if (centreY > bounds.Bottom - ry)
            dy = centreY - (bounds.Bottom - ry);
        if (dy > 0) {
            const double ratio = dy / ry;
            if (ratio >= 1)
                return {};
            inset = rx - rx * std::sqrt(1 - ratio * ratio);
        }
    }
    const int32_t left = static_cast<int32_t>(std::ceil(bounds.Left + inset - 0.5));
    const int32_t right = static_cast<int32_t>(std::floor(bounds.Right - inset - 0.5)) + 1;
    return {left, right};
}

} // namespace

// Rectangle, RoundRect and Ellipse: the figure covers `outer`; the pen's
// ring is what lies in `outer` and not in `inner` (outer shrunk by the pen
// width), and the brush fills `inner`. A dashed outline is walked as a path
// so the dashes run round the figure.
void Painter::DrawShape(const Rect& device, Size corner)
{
    const Pen& pen = m_state.CurrentPen;
    const Brush& brush = m_state.CurrentBrush;
    const int32_t width = pen.Style == PenStyle::Solid ? std::max(pen.Width, 1) : 1;
    Rect outer = device;
    if (pen.Style == PenStyle::Null)
        outer = {device.Left, device.Top, device.Right - 1, device.Bottom - 1};
    else if (pen.Style == PenStyle::Solid)
        outer = {device.Left - width / 2, device.Top - width / 2, device.Right + (width - 1 - width / 2),
                 device.Bottom + (width - 1 - width / 2)};
    if (outer.IsEmpty())
        return;
    const double rx = std::min(corner.Width / 2.0, outer.Width() / 2.0);
    const double ry = std::min(corner.Height / 2.0, outer.Height() / 2.0);
    const int32_t ring = pen.Style == PenStyle::Null ? 0 : width;
    const Rect inner = outer.Inflate(-ring, -ring);
    const double innerRx = std::max(0.0, rx - ring);
    const double innerRy = std::max(0.0, ry - ring);
    const bool fill = brush.Style == BrushStyle::Solid;
    const uint32_t brushPixel = PixelFromColor(brush.Colour);
    const uint32_t penPixel = PixelFromColor(pen.Colour);
    const int32_t top = std::max(outer.Top, m_state.Clip.Top);
    const int32_t bottom = std::min(outer.Bottom, m_state.Clip.Bottom);
    for (int32_t y = top; y < bottom; ++y) {
        const Span out = RoundedRowSpan(outer, rx, ry, y);
        const Span in = RoundedRowSpan(inner, innerRx, innerRy, y);
        if (in.Left >= in.Right) {
            if (pen.Style == PenStyle::Solid)
                FillSpan(y, out.Left, out.Right, penPixel);
            else if (fill && pen.Style == PenStyle::Null)
                FillSpan(y, out.Left, out.Right, brushPixel);
            continue;
        }
        if (fill)
            FillSpan(y, in.Left, in.Right, brushPixel);
        if (pen.Style == PenStyle::Solid) {
            FillSpan(y, out.Left, in.Left, penPixel);
            FillSpan(y, in.Right, out.Right, penPixel);
        }
    }
    if (pen.Style != PenStyle::Dash)
        return;

    // The dashed outline: the corner arcs as short segments, the straight
    // sides as lines, clockwise from the top-left end of the top side.
    std::vector<Point> path;
    const double right = outer.Right - 1;
    const double bottomEdge = outer.Bottom - 1;
    const double arcRx = std::max(0.0, rx - 0.5);
    const double arcRy = std::max(0.0, ry - 0.5);
    const auto addArc = [&](double centreX, double centreY, double startAngle) {
        const int32_t steps = std::max(2, static_cast<int32_t>(std::ceil((arcRx + arcRy) * 1.6)));
        for (int32_t i = 0; i <= steps; ++i) {
            const double angle = startAngle + (M_PI / 2) * i / steps;
            const Point point{static_cast<int32_t>(std::lround(centreX + arcRx * std::cos(angle))),
                              static_cast<int32_t>(std::lround(centreY + arcRy * std::sin(angle)))};
            if (path.empty() || !(path.back() == point))
                path.push_back(point);
        }
    };
    addArc(outer.Left + arcRx, outer.Top + arcRy, M_PI);
    addArc(right - arcRx, outer.Top + arcRy, 1.5 * M_PI);
    addArc(right - arcRx, bottomEdge - arcRy, 0);
    addArc(outer.Left + arcRx, bottomEdge - arcRy, 0.5 * M_PI);
    path.push_back(path.front());
    m_dashPhase = 0;
    for (size_t i = 1; i < path.size(); ++i)
        DrawDeviceLine(path[i - 1], path[i], false);
}

void Painter::Rectangle(const Rect& rect) { DrawShape(ToDevice(rect), {0, 0}); }

void Painter::RoundRect(const Rect& rect, Size corner) { DrawShape(ToDevice(rect), corner); }

void Painter::Ellipse(const Rect& rect)
{
    const Rect device = ToDevice(rect);
    // Large enough corners: DrawShape clamps them to half of each side.
    DrawShape(device, {std::abs(device.Width()) * 2 + 2, std::abs(device.Height()) * 2 + 2});
}

// The inside is filled row by row with the alternate (even-odd) rule, then
// the closed outline is drawn with the pen. Vertices name pixel centres, as
// the line walker takes them, so the fill meets the outline without a gap:
// row y is filled from each crossing up to (not including) the next.
void Painter::Polygon(std::span<const Point> points)
{
    if (points.size() < 2)
        return;
    std::vector<Point> device(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        device[i] = ToDevice(points[i]);

    if (m_state.CurrentBrush.Style == BrushStyle::Solid && device.size() >= 3) {
        const uint32_t pixel = PixelFromColor(m_state.CurrentBrush.Colour);
        int32_t top = device[0].Y;
        int32_t bottom = device[0].Y;
        for (const Point& point : device) {
            top = std::min(top, point.Y);
            bottom = std::max(bottom, point.Y);
        }
        top = std::max(top, m_state.Clip.Top);
        bottom = std::min(bottom + 1, m_state.Clip.Bottom);
        std::vector<double> crossings;
        for (int32_t y = top; y < bottom; ++y) {
            const double centreY = y;
            crossings.clear();
            for (size_t i = 0; i < device.size(); ++i) {
                const Point& a = device[i];
                const Point& b = device[(i + 1) % device.size()];
                if ((a.Y <= centreY) == (b.Y <= centreY))
                    continue;
                crossings.push_back(a.X + (centreY - a.Y) * (b.X - a.X) / double(b.Y - a.Y));
            }
            std::sort(crossings.begin(), crossings.end());
            for (size_t i = 0; i + 1 < crossings.size(); i += 2)
                FillSpan(y, static_cast<int32_t>(std::ceil(crossings[i])),
                         static_cast<int32_t>(std::ceil(crossings[i + 1])), pixel);
        }
    }
    m_dashPhase = 0;
    for (size_t i = 0; i < device.size(); ++i)
        DrawDeviceLine(device[i], device[(i + 1) % device.size()], false);
}

} // namespace Gfx
