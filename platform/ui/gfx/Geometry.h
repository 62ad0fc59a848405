// Points, sizes and rectangles in pixels.
//
// A Rect is half-open, as the runtime's rectangles are: it covers the pixels
// from Left to Right - 1 and from Top to Bottom - 1. A rectangle whose Right is
// not beyond Left (or Bottom not beyond Top) is empty and covers no pixel.
#pragma once

#include <algorithm>
#include <cstdint>

namespace Gfx {

struct Point {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int32_t Width = 0;
    int32_t Height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    [[nodiscard]] static constexpr Rect FromSize(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        return {x, y, x + width, y + height};
    }
    [[nodiscard]] constexpr int32_t Width() const { return Right - Left; }
    [[nodiscard]] constexpr int32_t Height() const { return Bottom - Top; }
    [[nodiscard]] constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    [[nodiscard]] constexpr bool Contains(Point point) const
    {
        return point.X >= Left && point.X < Right && point.Y >= Top && point.Y < Bottom;
    }
    // The common part; empty rectangles intersect to an empty rectangle.
    [[nodiscard]] constexpr Rect Intersect(const Rect& other) const
    {
        Rect result{std::max(Left, other.Left), std::max(Top, other.Top), std::min(Right, other.Right),
                    std::min(Bottom, other.Bottom)};
        return result.IsEmpty() ? Rect{} : result;
    }
    // The smallest rectangle that covers both; an empty side is ignored.
    [[nodiscard]] constexpr Rect Union(const Rect& other) const
    {
        if (IsEmpty())
            return other;
        if (other.IsEmpty())
            return *this;
        return {std::min(Left, other.Left), std::min(Top, other.Top), std::max(Right, other.Right),
                std::max(Bottom, other.Bottom)};
    }
    [[nodiscard]] constexpr Rect Offset(int32_t dx, int32_t dy) const
    {
        return {Left + dx, Top + dy, Right + dx, Bottom + dy};
    }
    // Grows every side by dx and dy (negative values shrink).
    [[nodiscard]] constexpr Rect Inflate(int32_t dx, int32_t dy) const
    {
        return {Left - dx, Top - dy, Right + dx, Bottom + dy};
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace Gfx
