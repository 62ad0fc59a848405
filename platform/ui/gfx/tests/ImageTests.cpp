/*
 * Checks the picture decoders. A small sample RGB picture is encoded as PNG, JPEG, GIF and TIFF,
 * each file is decoded through DecodeImage or the format's own decoder, and every pixel is
 * compared with the source within a per-format tolerance. Further cases cover interlaced and
 * transparent GIF, truncated files, size limits, unknown signatures, PNG alpha blended over white,
 * and several PNG colour types and depths. kFormats is the table the looping tests walk, so a row
 * added there is exercised by all of them.
 */
#include "platform/ui/gfx/BmpCodec.h"
#include "platform/ui/gfx/ImageDecoders.h"
#include "platform/ui/gfx/PngCodec.h"

#include "SampleImages.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <functional>
#include <string>

using namespace Gfx;
using GfxTest::RgbPicture;

namespace {

// RgbPicture holds packed rows of three bytes per pixel, so pixel (x, y) starts at (y * Width + x)
// * 3; in a 4-wide picture, pixel (1, 2) starts at byte 27.
Color ExpectedColor(const RgbPicture& picture, int32_t x, int32_t y)
{
    const uint8_t* p = picture.Rgb.data() + (size_t(y) * picture.Width + x) * 3;
    return Rgb(p[0], p[1], p[2]);
}

// Each channel within the tolerance (0 for lossless formats).
void ExpectPicture(const Outcome<Dib>& decoded, const RgbPicture& picture, int tolerance)
{
    // ASSERT_* inside a void helper returns only from the helper, so a failed decode or a wrong
    // size stops this pixel loop while the caller goes on to its next format.
    ASSERT_TRUE(decoded.Ok()) << decoded.GetError();
    ASSERT_EQ(decoded->GetWidth(), picture.Width);
    ASSERT_EQ(decoded->GetHeight(), picture.Height);
    // Every format must come back as a 24-bit Dib, whatever depth or palette the file used.
    EXPECT_EQ(decoded->GetBitCount(), 24);
    for (int32_t y = 0; y < picture.Height; ++y)
        for (int32_t x = 0; x < picture.Width; ++x) {
            const Color got = decoded->GetColor(x, y);
            const Color want = ExpectedColor(picture, x, y);
            // Absolute differences let a lossy decoder land on either side of the source value;
            // the streamed coordinates locate the failing pixel.
            EXPECT_LE(std::abs(RedOf(got) - RedOf(want)), tolerance) << x << "," << y;
            EXPECT_LE(std::abs(GreenOf(got) - GreenOf(want)), tolerance) << x << "," << y;
            EXPECT_LE(std::abs(BlueOf(got) - BlueOf(want)), tolerance) << x << "," << y;
        }
}

// PNG is written by the library's own EncodePng from a Surface instead of a test writer, so this
// row also round-trips the encoder.
std::vector<uint8_t> SamplePng(const RgbPicture& picture)
{
    Surface surface = Surface::Create(picture.Width, picture.Height);
    for (int32_t y = 0; y < picture.Height; ++y)
        for (int32_t x = 0; x < picture.Width; ++x)
            surface.SetPixel(x, y, PixelFromColor(ExpectedColor(picture, x, y)));
    return EncodePng(surface).Value();
}

// One row of the format table: the name that SCOPED_TRACE prints and that decode errors must start
// with, the writer that encodes a picture, and the largest per-channel difference accepted.
struct Format {
    const char* Name;
    std::function<std::vector<uint8_t>(const RgbPicture&)> Write;
    int Tolerance;
};

// Only JPEG gets a tolerance, 8 per channel, because its compression is lossy; the other three
// must match exactly.
const Format kFormats[] = {
    {"png", SamplePng, 0},
    {"jpeg", [](const RgbPicture& p) { return GfxTest::WriteJpeg(p); }, 8},
    {"gif", [](const RgbPicture& p) { return GfxTest::WriteGif(p); }, 0},
    {"tiff", GfxTest::WriteTiff, 0},
};

TEST(ImageDecoders, EachFormatDecodesTheSamplePicture)
{
    const RgbPicture picture = GfxTest::SamplePicture();
    for (const Format& format : kFormats) {
        // Tags every failure inside ExpectPicture with the format, since the helper's own messages
        // give only coordinates.
        SCOPED_TRACE(format.Name);
        ExpectPicture(DecodeImage(format.Write(picture)), picture, format.Tolerance);
    }
}

TEST(ImageDecoders, InterlacedGifRowsLandInPlace)
{
    // A 2 x 9 picture whose rows cycle red, green, blue, so neighbouring rows always differ: an
    // interlaced GIF stores its rows in several passes, and a row placed one or two rows off shows
    // the wrong colour.
    RgbPicture picture{2, 9, {}};
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 2; ++x)
            picture.Rgb.insert(picture.Rgb.end(), {uint8_t(y % 3 == 0 ? 255 : 0), uint8_t(y % 3 == 1 ? 255 : 0),
                                                   uint8_t(y % 3 == 2 ? 255 : 0)});
    ExpectPicture(DecodeGif(GfxTest::WriteGif(picture, -1, true)), picture, 0);
}

TEST(ImageDecoders, TransparentGifPixelsShowWhite)
{
    RgbPicture picture = GfxTest::SamplePicture(); // palette: 0 red, 1 blue, 2 white
    // Palette index 1 (blue) is marked transparent; such a pixel must decode as white while the
    // red pixel at (0, 0) keeps its colour.
    auto decoded = DecodeGif(GfxTest::WriteGif(picture, 1));
    ASSERT_TRUE(decoded.Ok()) << decoded.GetError();
    EXPECT_EQ(decoded->GetColor(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(decoded->GetColor(3, 0), kWhite);
}

TEST(ImageDecoders, CutShortFilesAreRefused)
{
    const RgbPicture picture = GfxTest::SamplePicture();
    for (const Format& format : kFormats) {
        std::vector<uint8_t> bytes = format.Write(picture);
        // Three cut points per format: half, three quarters and all but the last two bytes, so
        // truncation is tried early in the data and right at its end.
        for (const size_t keep : {bytes.size() / 2, bytes.size() * 3 / 4, bytes.size() - 2}) {
            SCOPED_TRACE(std::string(format.Name) + " cut to " + std::to_string(keep));
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + ptrdiff_t(keep));
            auto decoded = DecodeImage(cut);
            EXPECT_FALSE(decoded.Ok());
            // rfind(name, 0) == 0 checks that the error begins with the format name, so a cut file
            // must still be sniffed as its format and refused by that format's decoder, not
            // reported as unknown.
            EXPECT_EQ(decoded.GetError().rfind(format.Name, 0), 0u) << decoded.GetError();
        }
    }
}

TEST(ImageDecoders, PicturesOverTheLimitsAreRefusedBeforeDecoding)
{
    const RgbPicture picture = GfxTest::SamplePicture(); // 4 x 3
    // Each limit lowers one bound just below the sample: width 3 against 4, 11 pixels against 4 *
    // 3 = 12, and 10 bytes, fewer than any of these encoded files.
    ImageLimits narrow;
    narrow.MaxWidth = 3;
    ImageLimits few;
    few.MaxPixels = 11;
    ImageLimits small;
    small.MaxFileBytes = 10;
    for (const Format& format : kFormats) {
        const std::vector<uint8_t> bytes = format.Write(picture);
        for (const ImageLimits& limits : {narrow, few, small}) {
            SCOPED_TRACE(format.Name);
            auto decoded = DecodeImage(bytes, limits);
            EXPECT_FALSE(decoded.Ok());
            EXPECT_NE(decoded.GetError().find("limit"), std::string::npos) << decoded.GetError();
        }
    }
}

TEST(ImageDecoders, UnknownBytesAreNotAPicture)
{
    // Six bytes with no known signature: the sniffer answers Unknown and decoding fails, as it
    // does for an empty buffer.
    const std::vector<uint8_t> bytes{'H', 'E', 'X', '0', '0', '1'};
    EXPECT_EQ(SniffImageFormat(bytes), ImageFormat::Unknown);
    EXPECT_FALSE(DecodeImage(bytes).Ok());
    EXPECT_FALSE(DecodeImage({}).Ok());
    // A printer text's tag is known, but a cut-short text is no picture.
    const std::vector<uint8_t> text{'H', 'E', 'X', ',', '0', '0', '1'};
    EXPECT_EQ(SniffImageFormat(text), ImageFormat::PrinterText);
    EXPECT_FALSE(DecodeImage(text).Ok());
}

TEST(Png, TranslucentPixelsBlendOverWhite)
{
    // One pixel: pure red at alpha 0x80; one fully transparent blue pixel.
    const std::vector<uint8_t> rgba{255, 0, 0, 0x80, 0, 0, 255, 0};
    auto decoded = DecodePng(GfxTest::WritePngRgba(rgba, 2, 1));
    ASSERT_TRUE(decoded.Ok()) << decoded.GetError();
    // Alpha 0x80 = 128 over white gives c * 128 / 255 + 255 * 127 / 255 per channel, so red stays
    // 128 + 127 = 255 and green and blue become 0 + 127 = 127; alpha 0 leaves pure white.
    EXPECT_EQ(decoded->GetColor(0, 0), Rgb(255, 127, 127));
    EXPECT_EQ(decoded->GetColor(1, 0), kWhite);
}

TEST(Png, EveryColourTypeAndDepthDecodesToTheSameColours)
{
    // Two pixels: black and white, or their grey and palette equivalents.
    const uint8_t grey[] = {0, 255};
    const uint8_t greyAlpha[] = {0, 255, 255, 255};
    const uint16_t grey16[] = {0, 65535};
    const uint16_t rgb16[] = {0, 0, 0, 65535, 65535, 65535};
    const uint8_t indexes[] = {1, 0};
    const uint8_t palette[] = {255, 255, 255, 0, 0, 0}; // entry 0 white, entry 1 black
    struct Case {
        const char* Name;
        const void* Pixels;
        uint32_t Format;
        const void* Map = nullptr;
        uint32_t MapEntries = 0;
    };
    // Each case encodes the same black-then-white pair in another libpng simplified-API format:
    // 8-bit grey, grey with opaque alpha, 16-bit linear grey and RGB at 0 and 65535, and a
    // two-entry colour map indexed 1 then 0.
    const Case cases[] = {
        {"grey", grey, PNG_FORMAT_GRAY},
        {"grey alpha", greyAlpha, PNG_FORMAT_GA},
        {"grey 16", grey16, PNG_FORMAT_LINEAR_Y},
        {"rgb 16", rgb16, PNG_FORMAT_LINEAR_RGB},
        {"palette", indexes, PNG_FORMAT_RGB_COLORMAP, palette, 2},
    };
    for (const Case& c : cases) {
        // Only the palette case passes a map and entry count; the others keep the Case defaults of
        // nullptr and 0.
        auto decoded = DecodePng(GfxTest::WritePngAs(c.Pixels, c.Format, 2, 1, c.Map, c.MapEntries));
        ASSERT_TRUE(decoded.Ok()) << c.Name << ": " << decoded.GetError();
        EXPECT_EQ(decoded->GetColor(0, 0), kBlack) << c.Name;
        EXPECT_EQ(decoded->GetColor(1, 0), kWhite) << c.Name;
    }
}

} // namespace
