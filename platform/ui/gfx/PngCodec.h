// PNG pictures through libpng: writing screenshots, reading pictures.
#pragma once

#include "platform/ui/gfx/Dib.h"
#include "platform/ui/gfx/ImageLimits.h"
#include "platform/ui/gfx/Outcome.h"
#include "platform/ui/gfx/Surface.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace Gfx {

// A surface as an 8-bit RGB PNG (no alpha; the surface's top byte is ignored).
[[nodiscard]] Outcome<std::vector<uint8_t>> EncodePng(const Surface& surface);
// EncodePng, written to a file that is replaced whole (a screenshot).
[[nodiscard]] Status WritePngFile(const Surface& surface, const std::filesystem::path& path);

// Decodes a PNG into a 24-bit picture. Transparent pixels are blended over
// white, as pictures are shown on a white ground. Sizes past the limits, a
// damaged or truncated stream give a failure naming the fault.
[[nodiscard]] Outcome<Dib> DecodePng(std::span<const uint8_t> bytes, const ImageLimits& limits = {});

} // namespace Gfx
