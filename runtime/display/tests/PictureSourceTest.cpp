// Picture sources: inline printer texts, resources, files and frames of picture strips.
#include "display/PictureSource.h"

#include "foundation/TException.h"

#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

namespace {

class PictureSources : public VekTest::TemporaryTerminalRoot {
protected:

    // A 64 x 96 strip of 32 x 32 frames, each frame in its own colour
    // (red = 40 x column + 1, green = 40 x row + 1), saved as "\strip.bmp".
    void MakeStrip()
    {
        auto dib = Gfx::Dib::Create(64, 96, 24);
        ASSERT_TRUE(dib.Ok());
        for (int32_t y = 0; y < 96; ++y)
            for (int32_t x = 0; x < 64; ++x)
                dib->SetColor(x, y, Gfx::Rgb(static_cast<uint8_t>(40 * (x / 32) + 1), static_cast<uint8_t>(40 * (y / 32) + 1), 0));
        ASSERT_TRUE(CVekBitmap(std::move(dib.Value())).SaveToFile(L"\\strip.bmp", Gfx::PrinterImageKind::Bitmap));
    }
};

} // namespace

TEST_F(PictureSources, FramesAreCutByTheirFields)
{
    MakeStrip();
    const struct {
        const char* Source;
        int32_t Width;
        int32_t Height;
        Gfx::Color TopLeft;
    } cases[] = {
        {"\\strip.bmp", 64, 96, Gfx::Rgb(1, 1, 0)},
        {"\\strip.bmp;32;32;3;v", 32, 32, Gfx::Rgb(1, 81, 0)},  // down: 3 per column, so column 0, row 2
        {"\\strip.bmp;32;32;3;h", 32, 32, Gfx::Rgb(1, 41, 0)},  // across: 2 per row, so column 0, row 1
        {"\\strip.bmp;32;32;4", 32, 32, Gfx::Rgb(41, 41, 0)},   // across by default
        {"\\strip.bmp;32;32;9;v", 64, 96, Gfx::Rgb(1, 1, 0)},   // beyond the strip: the whole picture
        {"\\strip.bmp;64;32;2;v", 64, 96, Gfx::Rgb(1, 1, 0)},   // a single column is not cut
        {"\\strip.bmp;32;32;0", 64, 96, Gfx::Rgb(1, 1, 0)},     // no frame number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        PictureFrame frame;
        auto picture = LoadPictureSource(FrameCut::CutFrame, c.Source, &frame);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->GetWidth(), c.Width);
        EXPECT_EQ(picture->GetHeight(), c.Height);
        EXPECT_EQ(picture->GetDib().GetColor(0, 0), c.TopLeft);
    }
    PictureFrame frame;
    auto whole = LoadPictureSource(FrameCut::WholePicture, "\\strip.bmp;32;32;3;V;1:2:3", &frame);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetWidth(), 64);
    EXPECT_EQ(whole->GetTransparentColor(), Gfx::Rgb(1, 2, 3));
    EXPECT_EQ(frame.Width, 32);
    EXPECT_EQ(frame.Height, 32);
    EXPECT_EQ(frame.Number, 3);
    EXPECT_EQ(frame.Orientation, 1);
}

TEST_F(PictureSources, BadFieldsAreRefusedAndMissingPicturesGiveNone)
{
    MakeStrip();
    EXPECT_THROW((void)LoadPictureSource(FrameCut::CutFrame, "\\strip.bmp;32;32;3;x"), TException);
    EXPECT_THROW((void)LoadPictureSource(FrameCut::CutFrame, "\\strip.bmp;3a;32;3"), TException);
    EXPECT_THROW((void)LoadPictureSource(FrameCut::CutFrame, "\\strip.bmp;32;32;-3"), TException);
    auto uncoloured = LoadPictureSource(FrameCut::CutFrame, "\\strip.bmp;;;;;300:0:0");
    ASSERT_NE(uncoloured, nullptr);
    EXPECT_FALSE(uncoloured->GetTransparentColor().has_value()); // a bad colour: none of its own
    EXPECT_EQ(LoadPictureSource(FrameCut::CutFrame, "\\missing.bmp"), nullptr);
    EXPECT_EQ(LoadPictureSource(FrameCut::CutFrame, "#a"), nullptr);
    EXPECT_EQ(LoadPictureSource(FrameCut::CutFrame, "#"), nullptr);
    EXPECT_EQ(LoadPictureSource(FrameCut::CutFrame, "#99999"), nullptr);
    EXPECT_EQ(LoadPictureSource(FrameCut::CutFrame, "HEX,002,016,00,0"), nullptr);
}

TEST_F(PictureSources, InlineTextsNeedNoFile)
{
    // The root is empty: the inline text never reaches the file system, and
    // it is the whole source (what follows the last row is ignored).
    for (const char* source : {"HEX,002,016,00,ff000000", "HEX,002,016,00,ff000000;32;32;1"}) {
        SCOPED_TRACE(source);
        auto hex = LoadPictureSource(FrameCut::CutFrame, source);
        ASSERT_NE(hex, nullptr);
        EXPECT_EQ(hex->GetWidth(), 16);
        EXPECT_EQ(hex->GetDib().GetBitCount(), 1);
        EXPECT_EQ(hex->GetDib().GetColor(0, 0), Gfx::kBlack);
    }
}
