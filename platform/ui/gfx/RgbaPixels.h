// Turning decoded RGBA rows into the library's 24-bit pictures (internal).
#pragma once

#include "platform/ui/gfx/Dib.h"
#include "platform/ui/gfx/Outcome.h"

#include <cstdint>

namespace Gfx {

// A 24-bit picture from top-down rows of 4-byte pixels (red, green, blue,
// alpha), alpha blended over white.
[[nodiscard]] Outcome<Dib> DibFromRgba(const uint8_t* pixels, int32_t width, int32_t height, size_t strideBytes);

} // namespace Gfx
