// Bitmap files: our own reader and writer, byte for byte.
//
// Layout (all numbers little-endian):
//
//   offset  size  field
//   0       2     "BM"
//   2       4     file size in bytes
//   6       2     reserved, 0
//   8       2     reserved, 0
//   10      4     offset of the pixel data from the start of the file
//   14      40    information header (DibHeader in Dib.h): size 40, width,
//                 height (negative: rows top-down), planes 1, bits per pixel,
//                 compression 0, image size, resolution x and y, colours
//                 used, colours important
//   54      4 × n palette: blue, green, red, 0; n = colours used when not 0,
//                 else 2, 16 or 256 for 1, 4 or 8 bits per pixel
//   ...           gap bytes up to the pixel offset (writers put 0 bytes there)
//   offset        rows, bottom-up, each padded to a multiple of 4 bytes
//
// The reader keeps the header's fields as they stand, so a file written
// back with the same gap has the same bytes. Rows stored top-down are turned
// bottom-up (and the height made positive); such a file is not written back
// byte for byte. Compressed files and headers other than the 40-byte one are
// refused: the runtime's pictures never use them.
#pragma once

#include "platform/ui/gfx/Dib.h"
#include "platform/ui/gfx/ImageLimits.h"
#include "platform/ui/gfx/Outcome.h"

#include <cstdint>
#include <span>
#include <vector>

namespace Gfx {

inline constexpr uint32_t kBmpFileHeaderBytes = 14;

[[nodiscard]] Outcome<Dib> DecodeBmp(std::span<const uint8_t> bytes, const ImageLimits& limits = {});

// The file bytes of a picture; gapBytes zero bytes stand between the palette
// and the pixel data (the runtime's own picture files put 4 there).
[[nodiscard]] std::vector<uint8_t> EncodeBmp(const Dib& dib, uint32_t gapBytes = 0);

} // namespace Gfx
