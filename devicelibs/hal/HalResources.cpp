/*
 * Draws one handheld picture into a 24-bit image with plain rectangle fills and encodes it once as
 * a bitmap file. The same bytes serve both the splash bitmap and the first background.
 */
#include "HalResources.h"

#include "platform/ui/gfx/BmpCodec.h"
#include "platform/ui/gfx/Dib.h"

#include <algorithm>
#include <vector>

namespace HalResources {
namespace {

// Colours as 0x00BBGGRR.
constexpr int32_t kWidth = 120;
constexpr int32_t kHeight = 240;
constexpr Gfx::Color kWhite = 0xFFFFFF;
constexpr Gfx::Color kBody = 0x3C3C3C;
constexpr Gfx::Color kBezel = 0x202020;
constexpr Gfx::Color kScreen = 0xC8DCB4;
constexpr Gfx::Color kKey = 0xA0A0A0;
constexpr Gfx::Color kEnterKey = 0x50A030;
constexpr Gfx::Color kScanWindow = 0x2020C0;

void Fill(Gfx::Dib& dib, int32_t left, int32_t top, int32_t right, int32_t bottom, Gfx::Color colour)
{
    // Clipped to the 120 x 240 canvas: a rectangle reaching past an edge is drawn only where it
    // overlaps.
    for (int32_t y = std::max(top, 0); y < std::min(bottom, kHeight); ++y)
        for (int32_t x = std::max(left, 0); x < std::min(right, kWidth); ++x)
            dib.SetColor(x, y, colour);
}

// A rectangle with its corners cut by radius pixels, as a body is shaped.
void FillRounded(Gfx::Dib& dib, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t radius,
    Gfx::Color colour)
{
    // With radius 12, the top row is inset 12 pixels from each side and row 11 by 1, mirrored at
    // the bottom; the middle band fills the rest at full width.
    for (int32_t row = 0; row < radius; ++row) {
        const int32_t inset = radius - row;
        Fill(dib, left + inset, top + row, right - inset, top + row + 1, colour);
        Fill(dib, left + inset, bottom - row - 1, right - inset, bottom - row, colour);
    }
    Fill(dib, left, top + radius, right, bottom - radius, colour);
}

// A handheld seen from the front: the scan window on top, the screen, the
// keypad of three columns with the green enter key; a 24-bit bitmap file.
std::vector<uint8_t> DrawTerminal()
{
    auto created = Gfx::Dib::Create(kWidth, kHeight, 24);
    if (!created.Ok())
        return {};
    Gfx::Dib& dib = created.Value();
    // Order matters: each fill paints over the earlier ones, so background, body, scan window,
    // bezel and screen go in that order.
    Fill(dib, 0, 0, kWidth, kHeight, kWhite);
    FillRounded(dib, 10, 4, kWidth - 10, kHeight - 4, 12, kBody);
    Fill(dib, 40, 8, kWidth - 40, 14, kScanWindow);
    Fill(dib, 20, 20, kWidth - 20, 120, kBezel);
    Fill(dib, 26, 26, kWidth - 26, 114, kScreen);
    constexpr int32_t kKeyWidth = 20;
    constexpr int32_t kKeyHeight = 14;
    for (int32_t row = 0; row < 5; ++row) {
        for (int32_t column = 0; column < 3; ++column) {
            // Keys start at x 26, 52 and 78 and at y 132 to 212 in steps of 20; row 4, column 2 is
            // the enter key.
            const int32_t left = 26 + column * (kKeyWidth + 6);
            const int32_t top = 132 + row * (kKeyHeight + 6);
            const bool enter = row == 4 && column == 2;
            Fill(dib, left, top, left + kKeyWidth, top + kKeyHeight, enter ? kEnterKey : kKey);
        }
    }
    return Gfx::EncodeBmp(dib);
}

} // namespace

std::span<const uint8_t> Find(std::string_view kind, uint32_t id)
{
    if ((kind == "BITMAP" && id == kSplashBitmap) || (kind == "JPEG" && id == kTerminalBackground)) {
        // Built once on the first matching call; if the drawing failed, the vector is empty and so
        // is the returned span.
        static const std::vector<uint8_t> terminal = DrawTerminal();
        return terminal;
    }
    return {};
}

} // namespace HalResources
