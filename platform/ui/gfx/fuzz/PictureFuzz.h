// The checks every picture-reader fuzz target makes: the reader refuses or
// decodes any input without crashing, overrunning or allocating past its
// limits, and a picture it accepts is whole.
#pragma once

#include "platform/ui/gfx/Dib.h"
#include "platform/ui/gfx/ImageLimits.h"
#include "platform/ui/gfx/Outcome.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace GfxFuzz {

// Limits small enough to keep each run fast; the checks are the same at any limit.
inline Gfx::ImageLimits FuzzLimits()
{
    Gfx::ImageLimits limits;
    limits.MaxWidth = 1024;
    limits.MaxHeight = 1024;
    limits.MaxPixels = 1024 * 1024;
    return limits;
}

// Decodes with the reader and aborts on a picture that breaks its own shape.
template <typename Reader>
Gfx::Outcome<Gfx::Dib> CheckReader(Reader reader, const uint8_t* data, size_t size)
{
    const Gfx::ImageLimits limits = FuzzLimits();
    auto decoded = reader(std::span<const uint8_t>(data, size), limits);
    if (decoded) {
        const Gfx::Dib& dib = decoded.Value();
        if (dib.GetWidth() <= 0 || dib.GetHeight() <= 0 || dib.GetWidth() > limits.MaxWidth ||
            dib.GetHeight() > limits.MaxHeight ||
            dib.GetBits().size() != size_t(dib.GetStrideBytes()) * size_t(dib.GetHeight()))
            std::abort();
    }
    return decoded;
}

} // namespace GfxFuzz
