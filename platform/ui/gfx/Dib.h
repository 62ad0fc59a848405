// Dib: a device-independent bitmap in the byte layout that bitmap files,
// printer image texts and the runtime's pictures rely on.
//
//   header    the 40-byte information header's fields (below), kept as read
//             so a picture written back gives the same bytes;
//   palette   2, 16 or 256 entries for 1, 4 or 8 bits per pixel, none for 16,
//             24 and 32; each entry 0x00RRGGBB (in a file: blue, green, red, 0);
//   bits      rows bottom-up (the first row in memory is the bottom image
//             row), each row padded to a multiple of 4 bytes:
//             stride = ((bits per pixel × width + 31) & ~31) / 8.
// Pixel layouts within a row: 1 bit, most significant bit leftmost; 4 bits,
// high nibble leftmost; 8 bits, a palette index; 16 bits, little-endian
// 5-5-5 (blue in the low bits); 24 bits, blue, green, red; 32 bits, blue,
// green, red, unused.
//
// Painting into a picture: ToSurface gives a 32-bit copy to draw on with a
// Painter, and CopyFromSurface stores the result back, each colour mapped to
// the nearest palette entry for palette depths (so black and white drawing
// lands exactly in a one-bit picture). Drawing a one-bit picture on a colour
// surface in the text and background colours goes through
// Painter::DrawMonoMask with GetRowFromTop(0) and a negative stride.
//
// A Dib is a value: copies are deep; moving is cheap. Not thread-safe.
#pragma once

#include "platform/ui/gfx/Color.h"
#include "platform/ui/gfx/Geometry.h"
#include "platform/ui/gfx/Outcome.h"
#include "platform/ui/gfx/Surface.h"

#include <cstdint>
#include <vector>

namespace Gfx {

// The information header's fields (little-endian in files, 40 bytes).
struct DibHeader {
    static constexpr uint32_t kSize = 40;
    int32_t Width = 0;
    int32_t Height = 0; // positive: rows bottom-up (always so in memory)
    uint16_t Planes = 1;
    uint16_t BitCount = 24;
    uint32_t Compression = 0; // 0: uncompressed RGB, the only kind held
    uint32_t SizeImage = 0;   // stride × height
    int32_t XPelsPerMeter = 0;
    int32_t YPelsPerMeter = 0;
    uint32_t ClrUsed = 0;
    uint32_t ClrImportant = 0;
    friend bool operator==(const DibHeader&, const DibHeader&) = default;
};

class Dib {
public:
    // Largest side of a picture made here; larger requests fail.
    static constexpr int32_t kMaxSide = 16384;

    Dib() = default; // empty
    // A new picture, bits zeroed, palette entry 0 black and 1 white (the others 0).
    // Depths other than 1, 4, 8, 16, 24 and 32, or sides out of range, fail.
    [[nodiscard]] static Outcome<Dib> Create(int32_t width, int32_t height, uint16_t bitsPerPixel);
    // Palette entries for a depth: 1 → 2, 4 → 16, 8 → 256, any other → 0.
    [[nodiscard]] static uint32_t PaletteSize(uint16_t bitsPerPixel);
    [[nodiscard]] static int32_t StrideFor(int32_t width, uint16_t bitsPerPixel);

    [[nodiscard]] bool IsEmpty() const { return m_header.Width == 0; }
    [[nodiscard]] int32_t GetWidth() const { return m_header.Width; }
    [[nodiscard]] int32_t GetHeight() const { return m_header.Height; }
    [[nodiscard]] uint16_t GetBitCount() const { return m_header.BitCount; }
    [[nodiscard]] int32_t GetStrideBytes() const { return m_stride; }
    [[nodiscard]] const DibHeader& GetHeader() const { return m_header; }
    [[nodiscard]] DibHeader& GetHeader() { return m_header; } // resolution and colour counts only

    [[nodiscard]] std::vector<uint32_t>& GetPalette() { return m_palette; }
    [[nodiscard]] const std::vector<uint32_t>& GetPalette() const { return m_palette; }
    [[nodiscard]] std::vector<uint8_t>& GetBits() { return m_bits; }
    [[nodiscard]] const std::vector<uint8_t>& GetBits() const { return m_bits; }
    // The bytes of an image row counted from the top.
    [[nodiscard]] uint8_t* GetRowFromTop(int32_t y) { return m_bits.data() + ptrdiff_t(m_header.Height - 1 - y) * m_stride; }
    [[nodiscard]] const uint8_t* GetRowFromTop(int32_t y) const
    {
        return m_bits.data() + ptrdiff_t(m_header.Height - 1 - y) * m_stride;
    }

    // The colour of a pixel (x, y from the top-left); outside gives kBlack.
    [[nodiscard]] Color GetColor(int32_t x, int32_t y) const;
    // Sets a pixel to a colour, the nearest palette entry for palette depths.
    void SetColor(int32_t x, int32_t y, Color color);
    // The palette index nearest to a colour (palette depths only).
    [[nodiscard]] uint32_t NearestIndex(Color color) const;

    // A 32-bit copy of the picture, top-down.
    [[nodiscard]] Surface ToSurface() const;
    // Stores a surface's pixels (the common top-left part) into the picture.
    void CopyFromSurface(const Surface& surface);
    // A copy of a rectangle (clipped to the picture) at the same depth and palette.
    [[nodiscard]] Outcome<Dib> CopyRect(const Rect& rect) const;

private:
    uint32_t ReadPixel(const uint8_t* row, int32_t x) const;
    void WritePixel(uint8_t* row, int32_t x, uint32_t value);

    DibHeader m_header{0, 0};
    int32_t m_stride = 0;
    std::vector<uint32_t> m_palette;
    std::vector<uint8_t> m_bits;

    friend class DibBuilder;
};

// Fills in a Dib from parts a decoder has checked (for the file readers).
class DibBuilder {
public:
    // The header's Width, Height (positive) and BitCount must be valid; the
    // bits must hold stride × height bytes and the palette PaletteSize entries.
    [[nodiscard]] static Outcome<Dib> Assemble(const DibHeader& header, std::vector<uint32_t> palette,
                                               std::vector<uint8_t> bits);
};

} // namespace Gfx
