/*
 * Tests the bitmap-file reader and writer, Dib pictures and DrawDib. Most BMP tests start from
 * kTwoByTwo and require a read followed by a write to give back the same bytes; damaged copies
 * must be refused with an error naming the field. The Dib tests pin stride, palette and pixel
 * packing, and the PainterDib tests compare drawn surfaces through the letters of Grid.h.
 */
#include "platform/ui/gfx/BmpCodec.h"
#include "platform/ui/gfx/Painter.h"

#include "Grid.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

using namespace Gfx;

namespace {

// A 2 × 2 24-bit file as another writer lays it out: top row red, white; bottom row blue, green.
const std::vector<uint8_t> kTwoByTwo{
    'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,              // file header
    40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, // size, width, height, planes, depth, compression
    16, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0xFF, 0, 0, 0, 0xFF, 0, 0, 0, // bottom row: blue, green, padding
    0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, // top row: red, white, padding
};

// Writes value little-endian at offset, the order of the file's fields; uint32_t(-2) becomes FE FF
// FF FF.
void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The resolution bytes 0x13 0x0B read as 2835; writing back must reproduce every header field for
// the bytes to match.
TEST(Bmp, ReadsAnotherWritersFileAndWritesTheSameBytesBack)
{
    auto dib = DecodeBmp(kTwoByTwo);
    ASSERT_TRUE(dib.Ok()) << dib.GetError();
    EXPECT_EQ(dib->GetColor(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(dib->GetColor(1, 0), kWhite);
    EXPECT_EQ(dib->GetColor(0, 1), Rgb(0, 0, 255));
    EXPECT_EQ(dib->GetColor(1, 1), Rgb(0, 255, 0));
    EXPECT_EQ(dib->GetHeader().XPelsPerMeter, 2835);
    EXPECT_EQ(EncodeBmp(dib.Value()), kTwoByTwo);
}

TEST(Bmp, EveryDepthRoundTripsByteForByte)
{
    for (const uint16_t depth : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        auto created = Dib::Create(5, 3, depth);
        ASSERT_TRUE(created.Ok());
        Dib& dib = created.Value();
        // The 1-bit palette holds only black and white, so red would come out white there, which
        // is why that depth paints white instead.
        if (depth == 4 || depth == 8)
            dib.GetPalette()[2] = 0xFF0000; // red as 0x00RRGGBB
        dib.SetColor(0, 0, kWhite);
        dib.SetColor(4, 2, kWhite);
        dib.SetColor(2, 1, depth >= 4 ? Rgb(255, 0, 0) : kWhite);
        const std::vector<uint8_t> bytes = EncodeBmp(dib);
        // Headers, four bytes per palette entry, then three padded rows: at depth 24 the stride
        // for width 5 is 16, so 54 + 0 + 48 = 102 bytes.
        const uint32_t palette = Dib::PaletteSize(depth) * 4;
        EXPECT_EQ(bytes.size(), 54 + palette + Dib::StrideFor(5, depth) * 3u);
        auto read = DecodeBmp(bytes);
        ASSERT_TRUE(read.Ok()) << read.GetError();
        EXPECT_EQ(EncodeBmp(read.Value()), bytes);
        EXPECT_EQ(read->GetColor(0, 0), kWhite);
        EXPECT_EQ(read->GetColor(4, 2), kWhite);
        EXPECT_EQ(read->GetColor(1, 1), kBlack);
        EXPECT_EQ(read->GetColor(2, 1), depth >= 4 ? Rgb(255, 0, 0) : kWhite);
    }
}

TEST(Bmp, OneBitPictureWithTheFourByteGapHasPixelsAtOffset66)
{
    auto dib = Dib::Create(8, 2, 1);
    ASSERT_TRUE(dib.Ok());
    // The four-byte gap makes the pixel offset 54 + 8 palette bytes + 4 = 66, and two 4-byte rows
    // make the file 74 bytes.
    const std::vector<uint8_t> bytes = EncodeBmp(dib.Value(), 4);
    EXPECT_EQ(bytes[10], 66);
    EXPECT_EQ(bytes.size(), 66u + 8u);
    EXPECT_EQ(bytes[2], 74);
    auto read = DecodeBmp(bytes);
    ASSERT_TRUE(read.Ok()) << read.GetError();
    EXPECT_EQ(EncodeBmp(read.Value(), 4), bytes);
}

TEST(Bmp, TopDownRowsAreTurnedBottomUp)
{
    std::vector<uint8_t> topDown = kTwoByTwo;
    // A negative height means top-down rows; two 3-byte pixels pad to an 8-byte row, so the swap
    // moves the 8-byte blocks at 54 and 62.
    Put32(topDown, 22, uint32_t(-2));
    // Swap the two rows so the picture stays the same.
    std::vector<uint8_t> rows(topDown.begin() + 54, topDown.end());
    std::copy(rows.begin() + 8, rows.end(), topDown.begin() + 54);
    std::copy(rows.begin(), rows.begin() + 8, topDown.begin() + 62);
    auto dib = DecodeBmp(topDown);
    ASSERT_TRUE(dib.Ok()) << dib.GetError();
    EXPECT_EQ(dib->GetHeight(), 2);
    EXPECT_EQ(EncodeBmp(dib.Value()), kTwoByTwo);
}

TEST(Bmp, DamagedHeadersAreRefusedWithTheirFault)
{
    struct Case {
        const char* Fault;
        std::function<void(std::vector<uint8_t>&)> Damage;
    };
    // Offsets damaged: 10 pixel offset, 14 information-header size, 18 width, 22 height, 26
    // planes, 28 depth, 30 compression, 46 palette entries. The limit cases are a width of 70000,
    // a height of INT_MIN and 4096 × 4097 pixels; a pixel offset of 0xFFFFFFF0 counts as cut
    // short.
    const Case cases[] = {
        {"signature", [](auto& b) { b[0] = 'X'; }},
        {"too short", [](auto& b) { b.resize(40); }},
        {"information header", [](auto& b) { Put32(b, 14, 12); }},
        {"planes", [](auto& b) { b[26] = 2; }},
        {"compression", [](auto& b) { Put32(b, 30, 1); }},
        {"bits per pixel", [](auto& b) { b[28] = 3; }},
        {"empty", [](auto& b) { Put32(b, 18, 0); }},
        {"over the limit", [](auto& b) { Put32(b, 18, 70000); }},
        {"over the limit", [](auto& b) { Put32(b, 22, uint32_t(INT_MIN)); }},
        {"over the limit", [](auto& b) { Put32(b, 18, 4096), Put32(b, 22, 4097); }},
        {"cut short", [](auto& b) { b.pop_back(); }},
        {"cut short", [](auto& b) { Put32(b, 10, 0xFFFFFFF0); }},
        {"inside the headers", [](auto& b) { Put32(b, 10, 20); }},
        {"palette entries", [](auto& b) { Put32(b, 46, 3); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = kTwoByTwo;
        c.Damage(bytes);
        auto dib = DecodeBmp(bytes);
        ASSERT_FALSE(dib.Ok()) << c.Fault;
        EXPECT_NE(dib.GetError().find(c.Fault), std::string::npos) << dib.GetError();
    }
}

TEST(Dib, NewPicturesHaveTheRuntimesPaletteAndStride)
{
    struct Case {
        uint16_t Depth;
        int32_t Width;
        int32_t Stride;
        size_t Palette;
    };
    // Each row is depth, width, stride, palette size: 33 one-bit pixels take 5 bytes, rounded up
    // to 8; five 24-bit pixels take 15, rounded up to 16.
    const Case cases[] = {{1, 33, 8, 2}, {4, 9, 8, 16}, {8, 5, 8, 256}, {16, 3, 8, 0}, {24, 5, 16, 0}, {32, 3, 12, 0}};
    for (const Case& c : cases) {
        auto dib = Dib::Create(c.Width, 2, c.Depth);
        ASSERT_TRUE(dib.Ok());
        EXPECT_EQ(dib->GetStrideBytes(), c.Stride) << c.Depth;
        EXPECT_EQ(dib->GetHeader().SizeImage, uint32_t(c.Stride * 2)) << c.Depth;
        ASSERT_EQ(dib->GetPalette().size(), c.Palette) << c.Depth;
        if (c.Palette) {
            EXPECT_EQ(dib->GetPalette()[0], 0u);
            EXPECT_EQ(dib->GetPalette()[1], 0xFFFFFFu);
        }
    }
    EXPECT_FALSE(Dib::Create(0, 1, 24).Ok());
    EXPECT_FALSE(Dib::Create(1, 1, 2).Ok());
    EXPECT_FALSE(Dib::Create(Dib::kMaxSide + 1, 1, 1).Ok());
}

TEST(Dib, DrawingIntoAOneBitPictureLandsOnItsTwoColours)
{
    auto created = Dib::Create(10, 3, 1);
    ASSERT_TRUE(created.Ok());
    Dib& dib = created.Value();
    Surface surface = dib.ToSurface();
    Painter painter(surface);
    painter.FillRect({0, 0, 10, 3}, kWhite);
    // Right is exclusive, so row 1 is dark at x = 1 to 8 and stays white at 0 and 9.
    painter.FillRect({1, 1, 9, 2}, Rgb(40, 40, 40)); // dark grey: nearest is black
    painter.SetPixel({0, 0}, Rgb(200, 200, 200));    // light grey: nearest is white
    dib.CopyFromSurface(surface);
    // Bottom-up rows: the middle image row is the second stored row.
    const uint8_t* middle = dib.GetBits().data() + dib.GetStrideBytes();
    // Leftmost pixel in the high bit, 1 for white: byte 0 is white pixel 0 then seven black ones;
    // byte 1 is black pixel 8 and white pixel 9.
    EXPECT_EQ(middle[0], 0b10000000);
    EXPECT_EQ(middle[1], 0b01000000);
    EXPECT_EQ(dib.GetRowFromTop(0)[0], 0xFF);
    EXPECT_EQ(dib.GetColor(5, 1), kBlack);
}

TEST(Dib, SixteenBitPixelsKeepFiveBitsPerChannel)
{
    auto dib = Dib::Create(1, 1, 16);
    ASSERT_TRUE(dib.Ok());
    dib->SetColor(0, 0, Rgb(255, 8, 0x84));
    // Five bits per channel, red highest: 255, 8 and 0x84 keep 31, 1 and 16.
    EXPECT_EQ(dib->GetBits()[0] | (dib->GetBits()[1] << 8), (31 << 10) | (1 << 5) | 16);
    EXPECT_EQ(dib->GetColor(0, 0), Rgb(255, 8, 0x84));
}

TEST(Dib, CopyRectCutsSubBytePixelsAtAnyColumn)
{
    auto created = Dib::Create(12, 2, 1);
    ASSERT_TRUE(created.Ok());
    for (int32_t x = 3; x < 12; x += 2)
        created->SetColor(x, 1, kWhite);
    auto part = created->CopyRect({3, 1, 8, 2});
    ASSERT_TRUE(part.Ok());
    EXPECT_EQ(part->GetWidth(), 5);
    // Columns 3 to 7 of row 1 read white, black, white, black, white; the copy starts them at its
    // own high bit although column 3 sat in the middle of a byte.
    EXPECT_EQ(part->GetRowFromTop(0)[0], 0b10101000);
    EXPECT_FALSE(created->CopyRect({20, 0, 30, 2}).Ok());
}

} // namespace

namespace {

TEST(PainterDib, OneBitPicturesTakeThePaintersColoursScaledOrNot)
{
    auto created = Dib::Create(2, 2, 1);
    ASSERT_TRUE(created.Ok());
    created->SetColor(1, 0, kWhite);
    created->SetColor(0, 1, kWhite);
    Surface surface = Surface::Create(6, 2, 0x808080);
    Painter painter(surface);
    painter.SetTextColor(0x0000FF);       // red for 0 bits
    painter.SetBackgroundColor(0xFF0000); // blue for 1 bits
    // An empty source rectangle draws the whole picture: r b over b r.
    painter.DrawDib({0, 0, 2, 2}, created.Value(), {});
    // The 2 × 1 top row, r b, stretched into 4 × 2 gives rrbb on both rows.
    painter.DrawDib({2, 0, 6, 2}, created.Value(), {0, 0, 2, 1}); // the top row, doubled across
    EXPECT_EQ(GfxTest::Grid(surface), "rbrrbb\n"
                                      "brrrbb\n");
}

TEST(PainterDib, ColourKeyLeavesOutMatchingPixels)
{
    auto created = Dib::Create(2, 1, 24);
    ASSERT_TRUE(created.Ok());
    created->SetColor(0, 0, 0xFF00FF);
    created->SetColor(1, 0, 0x00FF00);
    Surface surface = Surface::Create(2, 1, kWhite);
    Painter painter(surface);
    // The pixel equal to the key is skipped, leaving the white surface showing.
    painter.DrawDib({0, 0, 2, 1}, created.Value(), {}, Color(0xFF00FF));
    EXPECT_EQ(GfxTest::Grid(surface), ".g\n");
    EXPECT_TRUE(created->CopyRect({0, 0, 1, 1}).Ok());
}

} // namespace
