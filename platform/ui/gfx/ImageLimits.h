// Limits every image decoder applies before it allocates.
//
// A picture file is outside input: its header is checked against these
// limits, and a file that states a larger picture is refused with a message
// instead of making the decoder allocate what the file asks for.
#pragma once

#include <cstdint>

namespace Gfx {

struct ImageLimits {
    int32_t MaxWidth = 4096;   // pixels
    int32_t MaxHeight = 4096;  // pixels
    int64_t MaxPixels = 16 * 1024 * 1024; // width × height
    int64_t MaxFileBytes = 64 * 1024 * 1024; // encoded input
};

} // namespace Gfx
