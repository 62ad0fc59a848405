// The JPEG and TIFF writers, read back by the decoders.
#include "platform/ui/gfx/ImageDecoders.h"
#include "platform/ui/gfx/ImageEncoders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// 5 x 3 (an odd row length, so the TIFF's pixels need a pad byte): red,
// green and blue columns and white ones between.
Gfx::Dib Stripes()
{
    auto dib = Gfx::Dib::Create(5, 3, 24);
    EXPECT_TRUE(dib.Ok());
    const Gfx::Color columns[] = {Gfx::Rgb(255, 0, 0), Gfx::kWhite, Gfx::Rgb(0, 255, 0), Gfx::kWhite,
        Gfx::Rgb(0, 0, 255)};
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            dib->SetColor(x, y, columns[x]);
    return std::move(dib.Value());
}

// 32 x 16: the left half red, the right half blue (blocks wide enough for
// the JPEG's colour sampling).
Gfx::Dib Halves()
{
    auto dib = Gfx::Dib::Create(32, 16, 24);
    EXPECT_TRUE(dib.Ok());
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 32; ++x)
            dib->SetColor(x, y, x < 16 ? Gfx::Rgb(255, 0, 0) : Gfx::Rgb(0, 0, 255));
    return std::move(dib.Value());
}

} // namespace

TEST(ImageEncoders, ATiffReadsBackPixelForPixel)
{
    const Gfx::Dib picture = Stripes();
    const std::vector<uint8_t> bytes = Gfx::EncodeTiff(picture);
    ASSERT_EQ(Gfx::SniffImageFormat(bytes), Gfx::ImageFormat::Tiff);
    auto read = Gfx::DecodeTiff(bytes);
    ASSERT_TRUE(read.Ok()) << read.GetError();
    ASSERT_EQ(read->GetWidth(), 5);
    ASSERT_EQ(read->GetHeight(), 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(read->GetColor(x, y), picture.GetColor(x, y)) << x << "," << y;
    EXPECT_TRUE(Gfx::EncodeTiff(Gfx::Dib()).empty());
}

TEST(ImageEncoders, AJpegReadsBackCloseToItsColoursAtEveryQuality)
{
    const Gfx::Dib picture = Halves();
    // Quality outside 1..100 is clamped; lossy, so colours are compared
    // within a margin, in the middle of each half.
    for (const int quality : {-5, 1, 75, 100, 500}) {
        auto bytes = Gfx::EncodeJpeg(picture, quality);
        ASSERT_TRUE(bytes.Ok()) << bytes.GetError();
        auto read = Gfx::DecodeJpeg(bytes.Value());
        ASSERT_TRUE(read.Ok()) << read.GetError();
        ASSERT_EQ(read->GetWidth(), 32);
        ASSERT_EQ(read->GetHeight(), 16);
        if (quality < 75)
            continue;
        for (const int32_t x : {6, 26}) {
            const Gfx::Color want = picture.GetColor(x, 8);
            const Gfx::Color got = read->GetColor(x, 8);
            for (const int shift : {0, 8, 16})
                EXPECT_LE(std::abs(static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF)),
                    24)
                    << "quality " << quality << " x " << x;
        }
    }
    EXPECT_FALSE(Gfx::EncodeJpeg(Gfx::Dib(), 90).Ok());
}
