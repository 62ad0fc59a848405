// Writing pictures as JPEG and TIFF files in memory (bitmap files: BmpCodec.h;
// PNG: PngCodec.h). Both write the picture's colours as 24-bit RGB.
//
//   JPEG  libjpeg-turbo, baseline, quality 1..100 (outside: clamped)
//   TIFF  our own writer: little-endian ("II*\0"), one uncompressed RGB
//         strip, 8 bits a sample; libtiff reads it (ImageDecoders.h)
#pragma once

#include "platform/ui/gfx/Dib.h"
#include "platform/ui/gfx/Outcome.h"

#include <cstdint>
#include <vector>

namespace Gfx {

[[nodiscard]] Outcome<std::vector<uint8_t>> EncodeJpeg(const Dib& dib, int quality);
// Empty for an empty picture.
[[nodiscard]] std::vector<uint8_t> EncodeTiff(const Dib& dib);

} // namespace Gfx
