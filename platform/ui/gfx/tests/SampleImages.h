// Sample pictures made in the test through each format's own library writer.
#pragma once

#include <cstdint>
#include <vector>

namespace GfxTest {

// The sample: width × height pixels, rows top-down, 3 bytes (red, green, blue) each.
struct RgbPicture {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Rgb;
};

// A 4 × 3 picture of flat colour blocks (left half red, right half blue,
// bottom row white), chosen so lossy JPEG stays close.
RgbPicture SamplePicture();

std::vector<uint8_t> WriteJpeg(const RgbPicture& picture, int quality = 95);
// The palette holds the picture's colours; transparentIndex (or -1) marks one palette entry transparent.
std::vector<uint8_t> WriteGif(const RgbPicture& picture, int transparentIndex = -1, bool interlaced = false);
std::vector<uint8_t> WriteTiff(const RgbPicture& picture);
// A PNG with an alpha channel from rows of red, green, blue, alpha bytes.
std::vector<uint8_t> WritePngRgba(const std::vector<uint8_t>& rgba, int32_t width, int32_t height);
// A PNG of the given libpng simplified format (grey, grey-alpha, palette, 16-bit ...) from pixels in that format.
std::vector<uint8_t> WritePngAs(const void* pixels, uint32_t format, int32_t width, int32_t height,
                                const void* colourMap = nullptr, uint32_t colourMapEntries = 0);

} // namespace GfxTest
