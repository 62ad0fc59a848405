// Painter: draws on a Surface through a stack of drawing states.
//
// A painter is a surface plus a current state:
//   origin        where logical (0, 0) lies on the surface; every coordinate a
//                 caller passes is logical and moved by the origin;
//   clip          a rectangle of the surface outside which nothing is drawn
//                 (at most the surface's bounds);
//   pen, brush    outlines and fills of shapes (Pen.h);
//   font          the text font (null: nothing is drawn or measured);
//   text colour, background colour and background mode
//                 the colours of text, of the cells behind text in opaque
//                 mode, of dash gaps in opaque mode, and the two colours a
//                 one-bit picture is drawn in.
// Save pushes a copy of the state and Restore pops it, so code that draws a
// part (a window, a control, a cell) can translate and clip without undoing
// by hand. A window's painter is such a painter, translated and clipped to the
// window by the window system.
//
// Defaults: origin (0, 0), clip the surface, a solid black 1-pixel pen, a
// white solid brush, the library's default font (Tahoma 10), black text on a
// white opaque background.
//
// Geometry follows the runtime's conventions: rectangles are half-open; a line
// from A to B leaves out B (so polylines join without double pixels); a shape's
// outline is drawn with the pen centred on the edge of the pixels it covers and
// its inside with the brush; with a null pen a filled shape covers one pixel
// less to the right and bottom.
//
// Coordinates come from scripts and may be anything: device coordinates are
// held within ±kCoordinateLimit, so a huge figure costs bounded time and no
// arithmetic overflows; within that range drawing is exact.
//
// A painter draws on its caller's thread and is not shared between threads.
// The surface must outlive the painter.
#pragma once

#include "platform/ui/gfx/Color.h"
#include "platform/ui/gfx/Dib.h"
#include "platform/ui/gfx/Font.h"
#include "platform/ui/gfx/Geometry.h"
#include "platform/ui/gfx/Pen.h"
#include "platform/ui/gfx/Surface.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Gfx {

enum class BackgroundMode : uint8_t {
    Opaque,      // text cells and dash gaps are filled with the background colour
    Transparent, // only the glyphs and dashes are drawn
};

// How source pixels combine with the pixels already on the surface.
enum class RasterOp : uint8_t {
    Copy,         // destination = source
    And,          // destination &= source
    Or,           // destination |= source
    Xor,          // destination ^= source
    NotCopy,      // destination = inverted source
    InvertTarget, // destination = inverted destination (the source is not read)
};

// DrawText format flags. The values are those the runtime's callers pass.
namespace TextFormat {
inline constexpr uint32_t Top = 0x0;
inline constexpr uint32_t Left = 0x0;
inline constexpr uint32_t Center = 0x1;          // each line centred horizontally
inline constexpr uint32_t Right = 0x2;           // each line right-aligned
inline constexpr uint32_t VCenter = 0x4;         // centred vertically (single line only)
inline constexpr uint32_t Bottom = 0x8;          // at the bottom (single line only)
inline constexpr uint32_t WordBreak = 0x10;      // lines break between words to fit the width
inline constexpr uint32_t SingleLine = 0x20;     // one line; line breaks are not honoured
inline constexpr uint32_t NoClip = 0x100;        // text is not clipped to the rectangle
inline constexpr uint32_t ExternalLeading = 0x200; // line height includes the external leading
inline constexpr uint32_t CalcRect = 0x400;      // measure only: fit the rectangle to the text
inline constexpr uint32_t NoPrefix = 0x800;      // "&" is an ordinary character
inline constexpr uint32_t EditControl = 0x2000;  // a partly visible last line is left out; long words break
inline constexpr uint32_t EndEllipsis = 0x8000;  // a line too wide ends in "..." within the width
inline constexpr uint32_t WordEllipsis = 0x40000; // as EndEllipsis, cutting at a word boundary when one fits
} // namespace TextFormat

class Painter {
public:
    static constexpr int32_t kCoordinateLimit = 1 << 20;

    explicit Painter(Surface& surface);

    [[nodiscard]] Surface& GetSurface() { return m_surface; }

    // ---- State ---------------------------------------------------------------
    void Save();
    // Pops the last saved state; without one it does nothing.
    void Restore();
    [[nodiscard]] size_t GetSaveDepth() const { return m_saved.size(); }

    // Logical (0, 0) on the surface.
    void SetOrigin(Point origin) { m_state.Origin = origin; }
    [[nodiscard]] Point GetOrigin() const { return m_state.Origin; }
    void Translate(int32_t dx, int32_t dy) { m_state.Origin = {m_state.Origin.X + dx, m_state.Origin.Y + dy}; }

    // Narrows the clip to a logical rectangle (the clip never grows, except by Restore).
    void IntersectClip(const Rect& logical);
    // The clip in logical coordinates (empty when nothing can be drawn).
    [[nodiscard]] Rect GetClip() const;
    // The clip in surface coordinates.
    [[nodiscard]] Rect GetDeviceClip() const { return m_state.Clip; }

    void SetPen(const Pen& pen) { m_state.CurrentPen = pen; }
    [[nodiscard]] const Pen& GetPen() const { return m_state.CurrentPen; }
    void SetBrush(const Brush& brush) { m_state.CurrentBrush = brush; }
    [[nodiscard]] const Brush& GetBrush() const { return m_state.CurrentBrush; }
    // A new painter draws text in FontLibrary's default font, fetched when a
    // text or GetFont first needs it (most painters draw no text).
    void SetFont(std::shared_ptr<const Font> font)
    {
        m_state.CurrentFont = std::move(font);
        m_state.DefaultFontPending = false;
    }
    [[nodiscard]] const std::shared_ptr<const Font>& GetFont() const;
    void SetTextColor(Color color) { m_state.TextColor = color; }
    [[nodiscard]] Color GetTextColor() const { return m_state.TextColor; }
    void SetBackgroundColor(Color color) { m_state.BackgroundColor = color; }
    [[nodiscard]] Color GetBackgroundColor() const { return m_state.BackgroundColor; }
    void SetBackgroundMode(BackgroundMode mode) { m_state.Mode = mode; }
    [[nodiscard]] BackgroundMode GetBackgroundMode() const { return m_state.Mode; }

    // ---- Pixels and fills ----------------------------------------------------
    void SetPixel(Point point, Color color);
    // The colour at a logical point; outside the surface gives kBlack.
    [[nodiscard]] Color GetPixel(Point point) const;
    // Fills with a brush (a null brush fills nothing) or a colour; no outline.
    void FillRect(const Rect& rect, const Brush& brush);
    void FillRect(const Rect& rect, Color color) { FillRect(rect, Brush::Solid(color)); }
    // Inverts every colour bit of the pixels of a rectangle.
    void InvertRect(const Rect& rect);

    // ---- Lines and shapes (current pen and brush) -----------------------------
    void MoveTo(Point point) { m_state.Position = point; }
    [[nodiscard]] Point GetPosition() const { return m_state.Position; }
    // A line from the current position to the point (which is left out); the
    // point becomes the current position.
    void LineTo(Point point);
    void Line(Point from, Point to)
    {
        MoveTo(from);
        LineTo(to);
    }
    // Lines through the points; the last point is left out.
    void Polyline(std::span<const Point> points);
    // A closed figure: filled with the brush (alternate rule), outlined with the pen.
    void Polygon(std::span<const Point> points);
    void Rectangle(const Rect& rect);
    // A rectangle with corners rounded by an ellipse of the given size.
    void RoundRect(const Rect& rect, Size corner);
    // The ellipse that fits the rectangle.
    void Ellipse(const Rect& rect);

    // ---- Pictures ------------------------------------------------------------
    // Copies the source rectangle of a surface to a logical point.
    void Blit(Point destination, const Surface& source, const Rect& sourceRect, RasterOp op = RasterOp::Copy);
    // Scales the source rectangle to the destination rectangle (nearest pixel).
    void StretchBlit(const Rect& destination, const Surface& source, const Rect& sourceRect);
    // As StretchBlit, leaving out source pixels of the key colour.
    void TransparentBlit(const Rect& destination, const Surface& source, const Rect& sourceRect, Color key);
    // Draws a one-bit mask (rows top-down, most significant bit leftmost):
    // 0 bits in the text colour, 1 bits in the background colour (left out in
    // transparent mode). This is how one-bit pictures reach a colour surface.
    void DrawMonoMask(Point destination, const uint8_t* bits, int32_t strideBytes, const Rect& sourceRect);
    // Draws a rectangle of a picture scaled to the destination (nearest pixel),
    // leaving out pixels of the key colour when one is given. One-bit pictures
    // draw in the text colour (0 bits) and background colour (1 bits), the
    // others in their own colours. An empty source rectangle means the whole picture.
    void DrawDib(const Rect& destination, const Dib& dib, const Rect& sourceRect,
                 std::optional<Color> key = std::nullopt);

    // ---- Text (current font and colours) ---------------------------------------
    // Draws one line with its cell's top-left corner at the point; in opaque
    // mode the cell is filled with the background colour first.
    void TextOut(Point point, std::wstring_view text);
    // Width and height of a one-line text in the current font ((0, 0) without a font).
    [[nodiscard]] Size GetTextExtent(std::wstring_view text) const;
    // Draws text formatted into a rectangle (TextFormat flags) and answers the
    // height of the text drawn. With CalcRect nothing is drawn and the
    // rectangle becomes the text's: its right edge the widest line's (for word
    // break within the given width), its bottom the last line's.
    int32_t DrawText(std::wstring_view text, Rect& rect, uint32_t format);

private:
    struct State {
        Point Origin;
        Rect Clip; // surface coordinates
        Point Position;
        Pen CurrentPen;
        Brush CurrentBrush;
        mutable std::shared_ptr<const Font> CurrentFont; // the default font once fetched while pending
        mutable bool DefaultFontPending = true;
        Color TextColor = kBlack;
        Color BackgroundColor = kWhite;
        BackgroundMode Mode = BackgroundMode::Opaque;
    };

    [[nodiscard]] static int32_t ClampCoordinate(int64_t value);
    [[nodiscard]] static Rect ClampRect(const Rect& rect);
    [[nodiscard]] Point ToDevice(Point logical) const;
    [[nodiscard]] Rect ToDevice(const Rect& logical) const;
    void FillSpan(int32_t y, int32_t x0, int32_t x1, uint32_t pixel);
    void PlotPen(int32_t x, int32_t y, uint32_t pixel, int32_t width);
    void DrawDeviceLine(Point from, Point to, bool includeEnd);
    void DrawShape(const Rect& device, Size corner);
    void ScaleBlit(const Rect& destination, const Surface& source, const Rect& sourceRect, std::optional<Color> key);
    void DrawTextLine(Point device, std::wstring_view text, int32_t underlinedIndex);

    Surface& m_surface;
    State m_state;
    std::vector<State> m_saved;
    int32_t m_dashPhase = 0; // position within the dash pattern, carried from line to line
};

} // namespace Gfx
