/*
 * Implements the bitmap's pixel access and conversions. Create and DibBuilder::Assemble check the
 * depth, sides and buffer sizes before a Dib exists, so later row addressing stays inside the
 * bits. ReadPixel and WritePixel decode one pixel in a row for the picture's depth, giving a
 * palette index for 1, 4 and 8 bits or 0x00RRGGBB otherwise. GetColor, SetColor, ToSurface and
 * CopyFromSurface go through the palette where there is one, and NearestIndex picks an entry. Rows
 * are stored bottom-up, so every access counts rows from the top through GetRowFromTop.
 */
#include "platform/ui/gfx/Dib.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace Gfx {

namespace {

bool IsSupportedDepth(uint16_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// 5-5-5 words: blue in bits 0-4, green 5-9, red 10-14; five bits widen by
// repeating their top bits so 31 becomes 255.
inline uint32_t PixelFrom555(uint32_t word)
{
    // Widening copies the top three bits into the low bits: 31 gives 248 | 7 = 255, 16 gives 128 |
    // 4 = 132, and 0 stays 0.
    const uint32_t blue = word & 31, green = (word >> 5) & 31, red = (word >> 10) & 31;
    const auto widen = [](uint32_t value) { return (value << 3) | (value >> 2); };
    return (widen(red) << 16) | (widen(green) << 8) | widen(blue);
}
inline uint32_t PixelTo555(uint32_t pixel)
{
    // Keeps the top five bits of each channel, so 132 narrows back to 16; pixel 0x00FF8040 gives
    // red 31, green 16 and blue 8.
    return (((pixel >> 19) & 31) << 10) | (((pixel >> 11) & 31) << 5) | ((pixel >> 3) & 31);
}

} // namespace

uint32_t Dib::PaletteSize(uint16_t bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        // Covers 16, 24 and 32 bits, which hold colours directly, as well as any unsupported
        // depth.
        return 0;
    }
}

int32_t Dib::StrideFor(int32_t width, uint16_t bitsPerPixel)
{
    // Rounds the bit count of a row up to a multiple of 32, then turns it into bytes, in 64 bits
    // so that bits × width cannot overflow. Width 10 at 1 bit: 41 & ~31 = 32 bits, 4 bytes; width
    // 5 at 24 bits: 151 & ~31 = 128 bits, 16 bytes.
    return static_cast<int32_t>(((int64_t(bitsPerPixel) * width + 31) & ~int64_t(31)) / 8);
}

Outcome<Dib> Dib::Create(int32_t width, int32_t height, uint16_t bitsPerPixel)
{
    if (!IsSupportedDepth(bitsPerPixel))
        return Failure{"bitmap: " + std::to_string(bitsPerPixel) + " bits per pixel is not supported"};
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return Failure{"bitmap: size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range"};
    DibHeader header;
    header.Width = width;
    header.Height = height;
    header.BitCount = bitsPerPixel;
    // Fits in 32 bits: the largest case, 32 bits at 16384 × 16384, is 65536 × 16384 = 2^30 bytes.
    header.SizeImage = static_cast<uint32_t>(StrideFor(width, bitsPerPixel)) * static_cast<uint32_t>(height);
    std::vector<uint32_t> palette(PaletteSize(bitsPerPixel), 0);
    // Only palette depths reach this; with zeroed bits every pixel starts as index 0, black.
    if (palette.size() >= 2)
        palette[1] = 0xFFFFFF;
    return DibBuilder::Assemble(header, std::move(palette), std::vector<uint8_t>(header.SizeImage, 0));
}

Outcome<Dib> DibBuilder::Assemble(const DibHeader& header, std::vector<uint32_t> palette, std::vector<uint8_t> bits)
{
    if (!IsSupportedDepth(header.BitCount) || header.Width <= 0 || header.Height <= 0 ||
        header.Width > Dib::kMaxSide || header.Height > Dib::kMaxSide)
        return Failure{"bitmap: header out of range"};
    const int32_t stride = Dib::StrideFor(header.Width, header.BitCount);
    // An exact size match is what lets GetRowFromTop and the pixel readers index without further
    // checks.
    if (bits.size() != size_t(stride) * size_t(header.Height) || palette.size() != Dib::PaletteSize(header.BitCount))
        return Failure{"bitmap: pixel data or palette of the wrong size"};
    Dib dib;
    dib.m_header = header;
    dib.m_stride = stride;
    dib.m_palette = std::move(palette);
    dib.m_bits = std::move(bits);
    return dib;
}

uint32_t Dib::ReadPixel(const uint8_t* row, int32_t x) const
{
    switch (m_header.BitCount) {
    case 1:
        // x = 10 reads byte 1, bit 7 - 2 = 5 counted from the low end.
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
    case 8:
        return row[x];
    case 16:
        return PixelFrom555(row[2 * x] | (uint32_t(row[2 * x + 1]) << 8));
    case 24:
        return row[3 * x] | (uint32_t(row[3 * x + 1]) << 8) | (uint32_t(row[3 * x + 2]) << 16);
    default:
        // The default serves 32 bits; the fourth byte is skipped, so the top byte of the result is
        // 0.
        return row[4 * x] | (uint32_t(row[4 * x + 1]) << 8) | (uint32_t(row[4 * x + 2]) << 16);
    }
}

void Dib::WritePixel(uint8_t* row, int32_t x, uint32_t value)
{
    switch (m_header.BitCount) {
    case 1: {
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
        // Any value other than 0 sets the bit.
        row[x >> 3] = static_cast<uint8_t>(value ? row[x >> 3] | bit : row[x >> 3] & ~bit);
        break;
    }
    case 4:
        // Only the nibble for x changes; the neighbouring pixel in the same byte is kept.
        row[x >> 1] = static_cast<uint8_t>((x & 1) ? (row[x >> 1] & 0xF0u) | (value & 0x0Fu)
                                                   : (row[x >> 1] & 0x0Fu) | ((value & 0x0Fu) << 4));
        break;
    case 8:
        row[x] = static_cast<uint8_t>(value);
        break;
    case 16: {
        const uint32_t word = PixelTo555(value);
        row[2 * x] = static_cast<uint8_t>(word);
        row[2 * x + 1] = static_cast<uint8_t>(word >> 8);
        break;
    }
    case 24:
        row[3 * x] = static_cast<uint8_t>(value);
        row[3 * x + 1] = static_cast<uint8_t>(value >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(value >> 16);
        break;
    default:
        row[4 * x] = static_cast<uint8_t>(value);
        row[4 * x + 1] = static_cast<uint8_t>(value >> 8);
        row[4 * x + 2] = static_cast<uint8_t>(value >> 16);
        row[4 * x + 3] = 0;
        break;
    }
}

// Picks the entry with the smallest squared distance in red, green and blue; ties go to the lowest
// index because only a strictly smaller distance replaces the best. Black-and-white palette,
// colour 0x808080: black is 3 × 128² = 49152 away, white 3 × 127² = 48387, so index 1. An empty
// palette gives 0.
uint32_t Dib::NearestIndex(Color color) const
{
    // Turns the colour into pixel order so its channels line up with the palette entries'
    // 0x00RRGGBB.
    const uint32_t pixel = PixelFromColor(color);
    uint32_t best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (uint32_t i = 0; i < m_palette.size(); ++i) {
        const int64_t dr = int64_t((m_palette[i] >> 16) & 0xFF) - int64_t((pixel >> 16) & 0xFF);
        const int64_t dg = int64_t((m_palette[i] >> 8) & 0xFF) - int64_t((pixel >> 8) & 0xFF);
        const int64_t db = int64_t(m_palette[i] & 0xFF) - int64_t(pixel & 0xFF);
        const int64_t distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0)
                break;
        }
    }
    return best;
}

Color Dib::GetColor(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_header.Width || y >= m_header.Height)
        return kBlack;
    const uint32_t value = ReadPixel(GetRowFromTop(y), x);
    if (!m_palette.empty())
        return value < m_palette.size() ? ColorFromPixel(m_palette[value]) : kBlack;
    return ColorFromPixel(value);
}

void Dib::SetColor(int32_t x, int32_t y, Color color)
{
    if (x < 0 || y < 0 || x >= m_header.Width || y >= m_header.Height)
        return;
    WritePixel(GetRowFromTop(y), x, m_palette.empty() ? PixelFromColor(color) : NearestIndex(color));
}

Surface Dib::ToSurface() const
{
    Surface surface = Surface::Create(m_header.Width, m_header.Height);
    if (surface.IsEmpty())
        return surface;
    for (int32_t y = 0; y < m_header.Height; ++y) {
        const uint8_t* row = GetRowFromTop(y);
        uint32_t* target = surface.Row(y);
        for (int32_t x = 0; x < m_header.Width; ++x) {
            const uint32_t value = ReadPixel(row, x);
            // Palette entries go in with their top byte cleared; an index past the end becomes 0,
            // black.
            target[x] = m_palette.empty() ? value : (value < m_palette.size() ? m_palette[value] & 0x00FFFFFFu : 0);
        }
    }
    return surface;
}

void Dib::CopyFromSurface(const Surface& surface)
{
    const int32_t width = std::min(m_header.Width, surface.GetWidth());
    const int32_t height = std::min(m_header.Height, surface.GetHeight());
    // Drawing usually uses few colours: remember the last match.
    uint32_t lastPixel = 0xFFFFFFFFu;
    uint32_t lastIndex = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* from = surface.Row(y);
        uint8_t* row = GetRowFromTop(y);
        for (int32_t x = 0; x < width; ++x) {
            // The top byte is dropped before comparing, so surface pixels differing only there
            // share one lookup.
            const uint32_t pixel = from[x] & 0x00FFFFFFu;
            if (m_palette.empty()) {
                WritePixel(row, x, pixel);
                continue;
            }
            if (pixel != lastPixel) {
                lastPixel = pixel;
                lastIndex = NearestIndex(ColorFromPixel(pixel));
            }
            WritePixel(row, x, lastIndex);
        }
    }
}

Outcome<Dib> Dib::CopyRect(const Rect& rect) const
{
    const Rect area = rect.Intersect({0, 0, m_header.Width, m_header.Height});
    if (area.IsEmpty())
        return Failure{"bitmap: the rectangle lies outside the picture"};
    // Create gives the default palette, which the next step replaces with the source's; both have
    // the same size since the depth is the same.
    auto copy = Create(area.Width(), area.Height(), m_header.BitCount);
    if (!copy)
        return copy;
    Dib& target = copy.Value();
    target.m_palette = m_palette;
    for (int32_t y = 0; y < area.Height(); ++y) {
        const uint8_t* from = GetRowFromTop(area.Top + y);
        uint8_t* to = target.GetRowFromTop(y);
        // At 8 bits and more, each pixel starts on a byte boundary, so the row part is copied at
        // once; below 8 bits the left edge may fall inside a byte, so pixels go one at a time.
        if (m_header.BitCount >= 8) {
            const size_t bytesPerPixel = m_header.BitCount / 8;
            std::memcpy(to, from + size_t(area.Left) * bytesPerPixel, size_t(area.Width()) * bytesPerPixel);
            continue;
        }
        for (int32_t x = 0; x < area.Width(); ++x)
            target.WritePixel(to, x, ReadPixel(from, area.Left + x));
    }
    return copy;
}

} // namespace Gfx
