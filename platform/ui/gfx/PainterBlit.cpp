// Painter: pictures. Plain copies go through pixman; nearest-pixel scaling,
// raster operations, colour keys and one-bit masks are short loops here.
//
// Source and destination rectangles are clipped together: the part of the
// destination outside the clip, and of the source outside its surface, is
// left out without shifting what remains.
#include "platform/ui/gfx/Painter.h"

#include <pixman.h>

#include <algorithm>
#include <cstring>

namespace Gfx {

namespace {

pixman_image_t* WrapImage(const Surface& surface)
{
    // pixman takes a non-const pointer but only reads a source image.
    return pixman_image_create_bits(PIXMAN_x8r8g8b8, surface.GetWidth(), surface.GetHeight(),
                                    const_cast<uint32_t*>(surface.GetPixels()), surface.GetStrideBytes());
}

uint32_t Combine(RasterOp op, uint32_t target, uint32_t source)
{
    switch (op) {
    case RasterOp::Copy:
        return source;
    case RasterOp::And:
        return target & source;
    case RasterOp::Or:
        return target | source;
    case RasterOp::Xor:
        return target ^ source;
    case RasterOp::NotCopy:
        return ~source & 0x00FFFFFFu;
    case RasterOp::InvertTarget:
        return ~target & 0x00FFFFFFu;
    }
    return source;
}

// The source column of destination column dx when w source pixels cover d
// destination pixels: the source pixel under the destination pixel's centre.
inline int32_t ScaledIndex(int32_t index, int32_t source, int32_t destination)
{
    return static_cast<int32_t>((int64_t(2 * index + 1) * source) / (int64_t(2) * destination));
}

} // namespace

void Painter::Blit(Point destination, const Surface& source, const Rect& requested, RasterOp op)
{
    const Rect sourceRect = ClampRect(requested);
    if (source.IsEmpty() && op != RasterOp::InvertTarget)
        return;
    // Clip the source to its surface, moving the destination along.
    Rect from = op == RasterOp::InvertTarget ? sourceRect : sourceRect.Intersect(source.GetBounds());
    const Point base = ToDevice(destination);
    const Point device{ClampCoordinate(int64_t(base.X) + from.Left - sourceRect.Left),
                       ClampCoordinate(int64_t(base.Y) + from.Top - sourceRect.Top)};
    const Rect to = Rect::FromSize(device.X, device.Y, from.Width(), from.Height()).Intersect(m_state.Clip);
    if (to.IsEmpty())
        return;
    from = Rect::FromSize(from.Left + (to.Left - device.X), from.Top + (to.Top - device.Y), to.Width(), to.Height());

    if (op == RasterOp::Copy && source.GetPixels() == m_surface.GetPixels()) {
        // Within one surface (scrolling): rows in the order that reads each
        // before it is overwritten, memmove within a row.
        const bool upwards = to.Top <= from.Top;
        for (int32_t i = 0; i < to.Height(); ++i) {
            const int32_t y = upwards ? i : to.Height() - 1 - i;
            std::memmove(m_surface.Row(to.Top + y) + to.Left, m_surface.Row(from.Top + y) + from.Left,
                         size_t(to.Width()) * 4);
        }
        return;
    }
    if (op == RasterOp::Copy) {
        pixman_image_t* src = WrapImage(source);
        pixman_image_t* dst = WrapImage(m_surface);
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, from.Left, from.Top, 0, 0, to.Left, to.Top,
                                 to.Width(), to.Height());
        pixman_image_unref(src);
        pixman_image_unref(dst);
        return;
    }
    for (int32_t y = 0; y < to.Height(); ++y) {
        uint32_t* target = m_surface.Row(to.Top + y) + to.Left;
        const uint32_t* pixels = op == RasterOp::InvertTarget ? nullptr : source.Row(from.Top + y) + from.Left;
        for (int32_t x = 0; x < to.Width(); ++x)
            target[x] = Combine(op, target[x], pixels ? pixels[x] : 0) & 0x00FFFFFFu;
    }
}

// Nearest-pixel scaling shared by StretchBlit and TransparentBlit. Sampled
// source positions outside the source surface are left out, so a source
// rectangle that overhangs its surface draws only the part it covers.
void Painter::ScaleBlit(const Rect& destination, const Surface& source, const Rect& requested,
                        std::optional<Color> key)
{
    const Rect sourceRect = ClampRect(requested);
    if (destination.IsEmpty() || sourceRect.IsEmpty() || source.IsEmpty())
        return;
    const Rect device = ToDevice(destination);
    const Rect to = device.Intersect(m_state.Clip);
    const Rect bounds = source.GetBounds();
    const uint32_t keyPixel = key ? PixelFromColor(*key) : 0xFFFFFFFFu; // never a stored pixel
    for (int32_t y = to.Top; y < to.Bottom; ++y) {
        const int32_t sy = sourceRect.Top + ScaledIndex(y - device.Top, sourceRect.Height(), device.Height());
        if (sy < bounds.Top || sy >= bounds.Bottom)
            continue;
        const uint32_t* from = source.Row(sy);
        uint32_t* target = m_surface.Row(y);
        for (int32_t x = to.Left; x < to.Right; ++x) {
            const int32_t sx = sourceRect.Left + ScaledIndex(x - device.Left, sourceRect.Width(), device.Width());
            if (sx < bounds.Left || sx >= bounds.Right)
                continue;
            const uint32_t pixel = from[sx] & 0x00FFFFFFu;
            if (pixel != keyPixel)
                target[x] = pixel;
        }
    }
}

void Painter::StretchBlit(const Rect& requestedDestination, const Surface& source, const Rect& requestedSource)
{
    const Rect destination = ClampRect(requestedDestination);
    const Rect sourceRect = ClampRect(requestedSource);
    if (destination.Width() == sourceRect.Width() && destination.Height() == sourceRect.Height())
        Blit({destination.Left, destination.Top}, source, sourceRect);
    else
        ScaleBlit(destination, source, sourceRect, std::nullopt);
}

void Painter::TransparentBlit(const Rect& destination, const Surface& source, const Rect& sourceRect, Color key)
{
    ScaleBlit(destination, source, sourceRect, key);
}

void Painter::DrawMonoMask(Point destination, const uint8_t* bits, int32_t strideBytes, const Rect& sourceRect)
{
    if (bits == nullptr || sourceRect.IsEmpty())
        return;
    const Point device = ToDevice(destination);
    const Rect to = Rect::FromSize(device.X, device.Y, sourceRect.Width(), sourceRect.Height()).Intersect(m_state.Clip);
    const uint32_t foreground = PixelFromColor(m_state.TextColor);
    const uint32_t background = PixelFromColor(m_state.BackgroundColor);
    const bool opaque = m_state.Mode == BackgroundMode::Opaque;
    for (int32_t y = to.Top; y < to.Bottom; ++y) {
        const uint8_t* row = bits + ptrdiff_t(sourceRect.Top + (y - device.Y)) * strideBytes;
        uint32_t* target = m_surface.Row(y);
        for (int32_t x = to.Left; x < to.Right; ++x) {
            const int32_t sx = sourceRect.Left + (x - device.X);
            const bool set = (row[sx >> 3] & (0x80u >> (sx & 7))) != 0;
            if (!set)
                target[x] = foreground;
            else if (opaque)
                target[x] = background;
        }
    }
}

void Painter::DrawDib(const Rect& requestedDestination, const Dib& dib, const Rect& requestedSource,
                      std::optional<Color> key)
{
    const Rect destination = ClampRect(requestedDestination);
    const Rect sourceRect = ClampRect(requestedSource);
    if (dib.IsEmpty() || destination.IsEmpty())
        return;
    const Rect source = sourceRect.IsEmpty() ? Rect{0, 0, dib.GetWidth(), dib.GetHeight()} : sourceRect;
    const bool unscaled = destination.Width() == source.Width() && destination.Height() == source.Height();
    const Rect inside = source.Intersect({0, 0, dib.GetWidth(), dib.GetHeight()});
    if (dib.GetBitCount() == 1 && unscaled && !key && inside == source) {
        // Rows are stored bottom-up: start at the top row and step backwards.
        DrawMonoMask({destination.Left, destination.Top}, dib.GetRowFromTop(0), -dib.GetStrideBytes(), source);
        return;
    }
    Surface pixels = dib.ToSurface();
    if (pixels.IsEmpty())
        return;
    if (dib.GetBitCount() == 1) {
        // A one-bit picture takes the painter's colours, as when drawn unscaled.
        const uint32_t foreground = PixelFromColor(m_state.TextColor);
        const uint32_t background = PixelFromColor(m_state.BackgroundColor);
        for (int32_t y = 0; y < pixels.GetHeight(); ++y) {
            const uint8_t* row = dib.GetRowFromTop(y);
            for (int32_t x = 0; x < pixels.GetWidth(); ++x)
                pixels.SetPixel(x, y, (row[x >> 3] & (0x80u >> (x & 7))) ? background : foreground);
        }
    }
    if (key)
        TransparentBlit(destination, pixels, source, *key);
    else
        StretchBlit(destination, pixels, source);
}

} // namespace Gfx
