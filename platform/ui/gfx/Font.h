// Fonts: a face at one pixel size, with its metrics, measuring and glyphs.
//
// A font is made from a FontDescription, the runtime's logical font: a face
// name ("Tahoma", "Courier New", ...), a logical height, a weight and three
// style flags. FontLibrary (FontLibrary.h) maps the face name to a font file
// that is pinned by path, so the same text gives the same pixels on every
// machine, and caches fonts so that equal descriptions share one Font.
//
// Logical height: a negative height is the character height in pixels (the
// em size: -13 is a 10-point font at 96 dots per inch); a positive height is
// the cell height (ascent + descent); 0 picks the default of -13.
//
// Glyphs are rendered as one-bit masks (no anti-aliasing), so text looks the
// same on a colour surface and in a one-bit bitmap, and pixel tests are exact.
// Bold asked of a face without a bold file is emboldened, italic without an
// italic file is slanted. Underline and strike-out are lines the painter draws
// from the metrics below.
//
// Threads: a Font is immutable after creation except its glyph cache, which is
// guarded by an internal lock; any thread may measure or draw with it.
#pragma once

#include "platform/ui/gfx/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Gfx {

struct FontDescription {
    int32_t Height = 0;   // logical height, see above
    int32_t Weight = 400; // 100 to 900; 700 and above is bold (600 too)
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    std::wstring Face = L"Tahoma"; // an empty or unknown face takes the default face
    friend bool operator==(const FontDescription&, const FontDescription&) = default;
};

// The metrics of a created font, in pixels, as controls read them to lay out text.
struct TextMetrics {
    int32_t Height = 0;          // ascent + descent: the line height
    int32_t Ascent = 0;          // baseline to the top of the cell
    int32_t Descent = 0;         // baseline to the bottom of the cell
    int32_t InternalLeading = 0; // Height minus the em size (accent room inside the cell)
    int32_t ExternalLeading = 0; // extra space the font suggests between lines
    int32_t AveCharWidth = 0;    // average width of lower-case letters (the font's own figure)
    int32_t MaxCharWidth = 0;    // widest advance of any glyph
    int32_t Weight = 400;
    bool Italic = false;
    bool Underlined = false;
    bool StruckOut = false;
    wchar_t FirstChar = 0x20;
    wchar_t LastChar = 0xFFFC;
    wchar_t DefaultChar = 0x1F; // drawn for characters the font lacks
    wchar_t BreakChar = 0x20;   // where word wrapping breaks lines
};

// The extent of a measured text and how many leading characters fit in a width.
struct TextExtent {
    Size Extent;          // of the whole text
    int32_t FitCount = 0; // characters whose right edge lies within the maximum width
};

// One rendered glyph: a one-bit mask, most significant bit leftmost, rows top-down.
struct Glyph {
    int32_t Advance = 0;  // pen movement in pixels
    int32_t OffsetX = 0;  // mask left edge relative to the pen position
    int32_t OffsetY = 0;  // mask top edge relative to the baseline (negative: above it)
    int32_t Width = 0;    // mask size in pixels
    int32_t Height = 0;
    int32_t PitchBytes = 0;
    std::vector<uint8_t> Mask;

    [[nodiscard]] bool IsSet(int32_t x, int32_t y) const
    {
        return (Mask[size_t(y) * size_t(PitchBytes) + size_t(x >> 3)] & (0x80u >> (x & 7))) != 0;
    }
};

class Font {
public:
    virtual ~Font() = default;

    [[nodiscard]] virtual const FontDescription& GetDescription() const = 0;
    [[nodiscard]] virtual const TextMetrics& GetMetrics() const = 0;
    // The font file this font was made from (for messages and tests).
    [[nodiscard]] virtual const std::string& GetFilePath() const = 0;

    // Underline and strike-out lines: offsets from the baseline (positive is
    // below it) and thickness, in pixels.
    [[nodiscard]] virtual int32_t GetUnderlineOffset() const = 0;
    [[nodiscard]] virtual int32_t GetStrikeOutOffset() const = 0;
    [[nodiscard]] virtual int32_t GetLineThickness() const = 0;

    // The glyph of a character; characters the font lacks give its missing-glyph
    // box. The reference stays valid for the font's lifetime.
    [[nodiscard]] virtual const Glyph& GetGlyph(char32_t character) const = 0;

    // Width and height (Height of the metrics) of a one-line text.
    [[nodiscard]] Size GetTextExtent(std::wstring_view text) const;
    // Measures a one-line text against a maximum width (negative: no limit).
    // partialWidths, when given, receives the width up to and including each character.
    [[nodiscard]] TextExtent GetTextExtentEx(std::wstring_view text, int32_t maxWidth,
                                             std::vector<int32_t>* partialWidths = nullptr) const;
};

} // namespace Gfx
