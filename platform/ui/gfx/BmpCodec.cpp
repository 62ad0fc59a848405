// Bitmap files. Every read is bounds-checked against the input, and every
// size against the limits, before anything is allocated.
#include "platform/ui/gfx/BmpCodec.h"

#include <cstring>
#include <string>

namespace Gfx {

namespace {

// Reads little-endian; p[1] << 8 fits in int after promotion.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p)
{
    // Each byte is widened to uint32_t before shifting, so p[3] << 24 with its top bit set cannot
    // overflow a signed int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// Writes the low byte first (little-endian); bits above 16 are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    // Writes the low half first, so 0x12345678 comes out as 78 56 34 12.
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Every error message starts with "bmp: ".
Failure Refuse(const std::string& why) { return Failure{"bmp: " + why}; }

// The information header at offset 14 (the file header checked by the caller).
Outcome<DibHeader> ReadInfoHeader(std::span<const uint8_t> bytes, const ImageLimits& limits)
{
    // Both headers must be fully present before any field is read.
    if (bytes.size() < kBmpFileHeaderBytes + DibHeader::kSize)
        return Refuse("file of " + std::to_string(bytes.size()) + " bytes is too short for the headers");
    const uint8_t* p = bytes.data() + kBmpFileHeaderBytes;
    // Only an information header whose declared size equals DibHeader::kSize is accepted; any
    // other size is refused.
    if (Read32(p) != DibHeader::kSize)
        return Refuse("information header of " + std::to_string(Read32(p)) + " bytes is not supported");
    DibHeader header;
    // Field offsets are counted from the start of the information header.
    header.Width = static_cast<int32_t>(Read32(p + 4));
    header.Height = static_cast<int32_t>(Read32(p + 8));
    header.Planes = Read16(p + 12);
    header.BitCount = Read16(p + 14);
    header.Compression = Read32(p + 16);
    header.SizeImage = Read32(p + 20);
    header.XPelsPerMeter = static_cast<int32_t>(Read32(p + 24));
    header.YPelsPerMeter = static_cast<int32_t>(Read32(p + 28));
    header.ClrUsed = Read32(p + 32);
    header.ClrImportant = Read32(p + 36);
    if (header.Planes != 1)
        return Refuse("planes " + std::to_string(header.Planes) + " is not 1");
    // Only compression 0 is accepted, so DecodeBmp can copy pixel rows as they are.
    if (header.Compression != 0)
        return Refuse("compression " + std::to_string(header.Compression) + " is not supported");
    const uint16_t depth = header.BitCount;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return Refuse(std::to_string(depth) + " bits per pixel is not supported");
    // The most negative height has no positive counterpart; it is over any limit anyway.
    const int64_t height = header.Height < 0 ? -int64_t(header.Height) : header.Height;
    // Width must be positive; height may have either sign but must not be 0.
    if (header.Width <= 0 || height == 0)
        return Refuse("size " + std::to_string(header.Width) + " x " + std::to_string(header.Height) + " is empty");
    // The product is taken in int64_t, where two factors each below 2^31 cannot overflow.
    if (header.Width > limits.MaxWidth || height > limits.MaxHeight ||
        int64_t(header.Width) * height > limits.MaxPixels)
        return Refuse("size " + std::to_string(header.Width) + " x " + std::to_string(height) + " is over the limit");
    // ClrUsed above the depth's palette size is refused, which keeps DecodeBmp's palette copy
    // inside its vector.
    if (header.ClrUsed > Dib::PaletteSize(depth))
        return Refuse(std::to_string(header.ClrUsed) + " palette entries is more than the depth allows");
    return header;
}

} // namespace

Outcome<Dib> DecodeBmp(std::span<const uint8_t> bytes, const ImageLimits& limits)
{
    // The whole-file limit is checked first, before any header is read.
    if (int64_t(bytes.size()) > limits.MaxFileBytes)
        return Refuse("file of " + std::to_string(bytes.size()) + " bytes is over the limit");
    // Checking for 2 bytes first keeps the signature read in bounds for tiny inputs.
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M')
        return Refuse("no \"BM\" signature");
    auto read = ReadInfoHeader(bytes, limits);
    if (!read)
        return Failure{read.GetError()};
    DibHeader header = read.Value();
    // A negative height marks rows stored top to bottom; from here on, the header holds the
    // positive height.
    const bool topDown = header.Height < 0;
    if (topDown)
        header.Height = -header.Height;

    // ClrUsed 0 means the full palette for the depth.
    const uint32_t paletteEntries = header.ClrUsed ? header.ClrUsed : Dib::PaletteSize(header.BitCount);
    const uint64_t paletteOffset = kBmpFileHeaderBytes + DibHeader::kSize;
    // Computed in uint64_t, so a large ClrUsed cannot wrap the bounds check.
    if (paletteOffset + uint64_t(paletteEntries) * 4 > bytes.size())
        return Refuse("the palette is cut short");
    // Sized for the full depth and zero-filled, so entries past ClrUsed read as 0.
    std::vector<uint32_t> palette(Dib::PaletteSize(header.BitCount), 0);
    for (uint32_t i = 0; i < paletteEntries; ++i)
        palette[i] = Read32(bytes.data() + paletteOffset + 4 * i); // the reserved byte too, for writing back

    // The pixel data offset is at byte 10 of the file header, inside bytes already checked to
    // exist.
    const uint64_t pixelOffset = Read32(bytes.data() + 10);
    const uint64_t stride = uint64_t(Dib::StrideFor(header.Width, header.BitCount));
    // The stride and image size are taken in uint64_t, so sizes within the limits cannot wrap.
    const uint64_t imageBytes = stride * uint64_t(header.Height);
    // The pixel data must start after the palette ends.
    if (pixelOffset < paletteOffset + uint64_t(paletteEntries) * 4)
        return Refuse("pixel data offset " + std::to_string(pixelOffset) + " lies inside the headers");
    if (pixelOffset + imageBytes > bytes.size())
        return Refuse("pixel data is cut short: " + std::to_string(imageBytes) + " bytes expected at offset " +
                      std::to_string(pixelOffset) + " of " + std::to_string(bytes.size()));
    // The pixel buffer is allocated only after every bound has passed.
    std::vector<uint8_t> bits(imageBytes);
    // Rows are kept bottom-up. In a top-down file, file row r goes to Height - 1 - r; with 3 rows,
    // 0→2, 1→1 and 2→0. A bottom-up file is copied straight.
    for (int32_t row = 0; row < header.Height; ++row) {
        const int32_t target = topDown ? header.Height - 1 - row : row;
        std::memcpy(bits.data() + stride * uint64_t(target), bytes.data() + pixelOffset + stride * uint64_t(row), stride);
    }
    return DibBuilder::Assemble(header, std::move(palette), std::move(bits));
}

std::vector<uint8_t> EncodeBmp(const Dib& dib, uint32_t gapBytes)
{
    const DibHeader& header = dib.GetHeader();
    const uint32_t paletteEntries = header.ClrUsed ? header.ClrUsed : Dib::PaletteSize(header.BitCount);
    // Pixels start after the file header, the information header, 4 bytes per palette entry and
    // gapBytes of zeros.
    const uint32_t pixelOffset = kBmpFileHeaderBytes + DibHeader::kSize + 4 * paletteEntries + gapBytes;
    const auto& bits = dib.GetBits();
    std::vector<uint8_t> out;
    out.reserve(pixelOffset + bits.size());
    out.push_back('B');
    out.push_back('M');
    // The file size field: pixel offset plus pixel bytes, which is the final length of out.
    Put32(out, pixelOffset + static_cast<uint32_t>(bits.size()));
    Put32(out, 0); // both reserved words
    Put32(out, pixelOffset);
    Put32(out, DibHeader::kSize);
    Put32(out, static_cast<uint32_t>(header.Width));
    // Height is written as stored. A Dib from DecodeBmp has a positive height and bottom-up rows,
    // so its file comes out bottom-up.
    Put32(out, static_cast<uint32_t>(header.Height));
    Put16(out, header.Planes);
    Put16(out, header.BitCount);
    Put32(out, header.Compression);
    Put32(out, header.SizeImage);
    Put32(out, static_cast<uint32_t>(header.XPelsPerMeter));
    Put32(out, static_cast<uint32_t>(header.YPelsPerMeter));
    Put32(out, header.ClrUsed);
    Put32(out, header.ClrImportant);
    // Entries beyond the stored palette are written as 0, so the pixel offset computed above stays
    // right.
    for (uint32_t i = 0; i < paletteEntries; ++i)
        Put32(out, i < dib.GetPalette().size() ? dib.GetPalette()[i] : 0);
    // gapBytes zero bytes between the palette and the pixels, which the offset written above
    // already counts.
    out.insert(out.end(), gapBytes, 0);
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

} // namespace Gfx
