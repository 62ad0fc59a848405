// Pictures written to files and read back: printer image texts and bitmap
// files through the terminal's file system.
#include "screen/CVekBitmap.h"

#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class BitmapFiles : public VekTest::TemporaryTerminalRoot {
};

// A 16 x 2 one-bit picture: the top row's first byte black, the rest white.
CVekBitmap Sample()
{
    auto dib = Gfx::Dib::Create(16, 2, 1);
    EXPECT_TRUE(dib.Ok());
    std::fill(dib->GetBits().begin(), dib->GetBits().end(), uint8_t{0xFF});
    dib->GetRowFromTop(0)[0] = 0x00;
    return CVekBitmap(std::move(dib.Value()));
}

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

} // namespace

TEST_F(BitmapFiles, SavesEachKindAsItsBytes)
{
    const CVekBitmap picture = Sample();
    // A bitmap file: 14 + 40 + 2 palette entries + the 4-byte gap, so pixels at 66.
    const std::string bitmapFile = Bytes({
        'B', 'M', 74, 0, 0, 0, 0, 0, 0, 0, 66, 0, 0, 0,                // size 66 + 8, pixel offset 66
        40, 0, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, // 16 x 2, one bit, uncompressed
        8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // image size 8
        0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0,                               // black, white
        0, 0, 0, 0,                                                    // the gap
        0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF,                // bottom row, then the top row
    });
    const struct {
        Gfx::PrinterImageKind Kind;
        const char* Name;
        std::string Content;
    } cases[] = {
        {Gfx::PrinterImageKind::Bitmap, "p.bmp", bitmapFile},
        {Gfx::PrinterImageKind::Hex, "p.hex", "HEX,002,016,00,ff000000"},
        {Gfx::PrinterImageKind::Zpl, "p.zpl", "ZPL,002,016,00,HFL0"},
        {Gfx::PrinterImageKind::Blc, "p.blc", Bytes({'B', 'L', 'C', ',', '0', '0', '2', ',', '0', '1', '6', ',', '1', ','})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::wstring path = L"\\" + std::wstring(c.Name, c.Name + std::strlen(c.Name));
        if (c.Kind == Gfx::PrinterImageKind::Blc) {
            // Two rows are no band of cells: an empty file and false.
            EXPECT_FALSE(picture.SaveToFile(path, c.Kind));
            EXPECT_EQ(ReadHost(c.Name), "");
            continue;
        }
        ASSERT_TRUE(picture.SaveToFile(path, c.Kind));
        EXPECT_EQ(ReadHost(c.Name), c.Content);
        CVekBitmap read;
        ASSERT_TRUE(read.LoadFile(path));
        EXPECT_EQ(read.EncodeHex(), picture.EncodeHex());
    }
}

TEST_F(BitmapFiles, LoadsPrinterTextFilesAndKeepsThePictureOnBadOnes)
{
    MakeFile("white.blc", Bytes({'B', 'L', 'C', ',', '0', '4', '0', ',', '0', '4', '8', ',', '1', ',', 0xEF, 0xC7}));
    MakeFile("bad.hex", "HEX,002,016,00,ff");
    MakeFile("bad.bmp", Bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 66, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                  1, 0, 24, 0, 1, 0, 0, 0})); // compressed and cut short
    CVekBitmap picture;
    ASSERT_TRUE(picture.LoadFile(L"\\WHITE.BLC"));
    EXPECT_EQ(picture.GetWidth(), 48);
    EXPECT_EQ(picture.GetHeight(), 40);
    EXPECT_EQ(picture.GetDib().GetBitCount(), 1);
    EXPECT_FALSE(picture.LoadFile(L"\\bad.hex"));
    EXPECT_FALSE(picture.LoadFile(L"\\bad.bmp"));
    EXPECT_FALSE(picture.LoadFile(L"\\missing.bmp"));
    EXPECT_EQ(picture.GetWidth(), 48); // the picture before stays
}

TEST(CVekBitmap, DecodingKeepsThePictureWhenTheTextIsRefused)
{
    CVekBitmap picture;
    ASSERT_TRUE(picture.DecodePrinterImage("HEX,002,016,00,00000000"));
    picture.SetTransparentColor(0x00FF00);
    EXPECT_FALSE(picture.DecodePrinterImage("HEX,002,016,00,0000000"));
    EXPECT_EQ(picture.GetWidth(), 16);
    EXPECT_EQ(picture.GetTransparentColor(), 0x00FF00u);
    ASSERT_TRUE(picture.DecodePrinterImage("ZPL,001,008,00,F0"));
    EXPECT_FALSE(picture.GetTransparentColor().has_value());
    EXPECT_EQ(picture.EncodeHex(), "HEX,001,008,00,f0");
    EXPECT_FALSE(picture.EncodeBlc().has_value());
}

TEST(CVekBitmap, DrawFrameStretchesOneFrameOfAStrip)
{
    // Three frames of 4 x 2 across: red, green, blue (0x00BBGGRR).
    const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
    auto dib = Gfx::Dib::Create(12, 2, 24);
    ASSERT_TRUE(dib.Ok());
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 12; ++x)
            dib->SetColor(x, y, colours[x / 4]);
    const CVekBitmap strip(std::move(dib.Value()));
    const struct {
        int32_t Frame;
        int32_t Orientation;
        Gfx::Size Size;
        uint32_t Colour;
        Gfx::Point Beyond; // the first pixel not drawn
    } cases[] = {
        {2, 0, {8, 4}, 0x00FF00, {8, 0}},
        {3, 0, {0, 0}, 0xFF0000, {12, 0}}, // no size: the picture's own
        {3, 1, {4, 2}, 0xFF0000, {4, 0}},  // one frame a column: the third column
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Frame);
        Gfx::Surface surface = Gfx::Surface::Create(16, 8, Gfx::kWhite);
        Gfx::Painter painter(surface);
        ASSERT_TRUE(strip.DrawFrame(painter, 0, 0, c.Size, 4, 2, c.Frame, c.Orientation));
        EXPECT_EQ(surface.GetColor(0, 0), c.Colour);
        EXPECT_EQ(surface.GetColor(c.Beyond.X - 1, 1), c.Colour);
        EXPECT_EQ(surface.GetColor(c.Beyond.X, 0), Gfx::kWhite);
    }
    Gfx::Surface surface = Gfx::Surface::Create(4, 4, Gfx::kWhite);
    Gfx::Painter painter(surface);
    EXPECT_FALSE(CVekBitmap().DrawFrame(painter, 0, 0, {}, 4, 2, 1, 0));
}
