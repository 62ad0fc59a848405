/*
 * Converts top-down RGBA rows into a new 24-bit Dib, blending each pixel over white.
 */
#include "platform/ui/gfx/RgbaPixels.h"

namespace Gfx {

Outcome<Dib> DibFromRgba(const uint8_t* pixels, int32_t width, int32_t height, size_t strideBytes)
{
    auto created = Dib::Create(width, height, 24);
    // A failed Dib::Create is handed back unchanged.
    if (!created)
        return created;
    Dib& dib = created.Value();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = pixels + size_t(y) * strideBytes;
        uint8_t* row = dib.GetRowFromTop(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t alpha = from[4 * x + 3];
            // c × a + 255 × (1 - a), rounded: over white.
            const auto blend = [alpha](uint32_t channel) {
                // Example: alpha 0 gives 255 (white); alpha 255 gives the channel itself.
                return static_cast<uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
            };
            // The row is written blue, green, red, the reverse of the source order.
            row[3 * x] = blend(from[4 * x + 2]);
            row[3 * x + 1] = blend(from[4 * x + 1]);
            row[3 * x + 2] = blend(from[4 * x]);
        }
    }
    return created;
}

} // namespace Gfx
