// The checks of the printer-image text fuzz targets: the reader of one tag
// refuses or decodes any data without crashing, overrunning or allocating
// past its limits, and a picture it accepts is written by the same kind's
// writer and read back to the same pixels.
#pragma once

#include "PictureFuzz.h"

#include "platform/ui/gfx/PrinterImageText.h"

#include <string>

namespace GfxFuzz {

inline bool SamePixels(const Gfx::Dib& a, const Gfx::Dib& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        for (int32_t x = 0; x < a.GetWidth(); ++x)
            if (a.GetColor(x, y) != b.GetColor(x, y))
                return false;
    return true;
}

// The fuzzer's bytes are the text after the tag.
inline int CheckPrinterText(const char* tag, const uint8_t* data, size_t size)
{
    std::string text(tag);
    text.append(reinterpret_cast<const char*>(data), size);
    auto reader = [](std::span<const uint8_t> bytes, const Gfx::ImageLimits& limits) {
        return Gfx::DecodePrinterImage(bytes, limits);
    };
    auto decoded = CheckReader(reader, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!decoded)
        return 0;
    const Gfx::Dib& dib = decoded.Value();
    std::string written;
    switch (Gfx::PrinterImageKindOf(text)) {
    case Gfx::PrinterImageKind::Hex: written = Gfx::EncodeHexText(dib); break;
    case Gfx::PrinterImageKind::Zpl: written = Gfx::EncodeZplText(dib); break;
    default: {
        auto blc = Gfx::EncodeBlcText(dib);
        if (!blc) // sides that are no multiple of 4 are read but never written
            return 0;
        written = std::move(blc.Value());
    }
    }
    auto again = Gfx::DecodePrinterImage(written, FuzzLimits());
    if (!again || !SamePixels(again.Value(), dib))
        std::abort();
    return 0;
}

} // namespace GfxFuzz
