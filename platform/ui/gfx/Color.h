// Colours and pixels.
//
// A Color is a colour value as the runtime stores it in styles and scripts:
// 0x00BBGGRR, red in the low byte (so 0xFF0000 is blue and 0x0000FF is red).
// A pixel is how a Surface stores a colour: 0x00RRGGBB in a 32-bit word, which
// in memory on a little-endian machine is the byte sequence B, G, R, X, the
// layout of a 32-bit device-independent bitmap row. The top byte of a pixel is
// ignored on reading and written as 0.
#pragma once

#include <cstdint>

namespace Gfx {

using Color = uint32_t;

[[nodiscard]] constexpr Color Rgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<Color>(red) | (static_cast<Color>(green) << 8) | (static_cast<Color>(blue) << 16);
}
[[nodiscard]] constexpr uint8_t RedOf(Color color) { return static_cast<uint8_t>(color); }
[[nodiscard]] constexpr uint8_t GreenOf(Color color) { return static_cast<uint8_t>(color >> 8); }
[[nodiscard]] constexpr uint8_t BlueOf(Color color) { return static_cast<uint8_t>(color >> 16); }

[[nodiscard]] constexpr uint32_t PixelFromColor(Color color)
{
    return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}
[[nodiscard]] constexpr Color ColorFromPixel(uint32_t pixel)
{
    return ((pixel & 0xFFu) << 16) | (pixel & 0xFF00u) | ((pixel >> 16) & 0xFFu);
}

inline constexpr Color kBlack = 0x000000;
inline constexpr Color kWhite = 0xFFFFFF;

} // namespace Gfx
