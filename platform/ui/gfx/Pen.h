// Pens and brushes: how outlines and fills are drawn.
//
// Both are plain values a Painter holds in its state; selecting one copies it.
#pragma once

#include "platform/ui/gfx/Color.h"

#include <cstdint>

namespace Gfx {

enum class PenStyle : uint8_t {
    Solid, // a line of Width pixels centred on the path
    Dash,  // 1 pixel wide whatever Width says: kDashOn pixels drawn, kDashOff skipped
    Null,  // draws nothing (shapes are filled only)
};

struct Pen {
    static constexpr int32_t kDashOn = 6;  // pixels drawn per dash
    static constexpr int32_t kDashOff = 3; // pixels of the gap; filled with the background colour in opaque mode

    PenStyle Style = PenStyle::Solid;
    int32_t Width = 1; // pixels; 0 counts as 1
    Color Colour = kBlack;

    [[nodiscard]] static constexpr Pen Solid(Color colour, int32_t width = 1)
    {
        return {PenStyle::Solid, width, colour};
    }
    [[nodiscard]] static constexpr Pen Dashed(Color colour) { return {PenStyle::Dash, 1, colour}; }
    [[nodiscard]] static constexpr Pen None() { return {PenStyle::Null, 1, kBlack}; }
    friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle : uint8_t {
    Solid,
    Null, // fills nothing
};

struct Brush {
    BrushStyle Style = BrushStyle::Solid;
    Color Colour = kWhite;

    [[nodiscard]] static constexpr Brush Solid(Color colour) { return {BrushStyle::Solid, colour}; }
    [[nodiscard]] static constexpr Brush None() { return {BrushStyle::Null, kWhite}; }
    friend bool operator==(const Brush&, const Brush&) = default;
};

} // namespace Gfx
