#include "platform/ui/gfx/PngCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace Gfx;

namespace {

Surface Sample()
{
    Surface surface = Surface::Create(5, 3, kWhite);
    surface.Fill({0, 0, 2, 1}, 0x0000FF);
    surface.Fill({2, 1, 5, 3}, 0x123456);
    return surface;
}

TEST(Png, EncodedSurfaceDecodesToTheSameColours)
{
    const Surface surface = Sample();
    auto encoded = EncodePng(surface);
    ASSERT_TRUE(encoded.Ok()) << encoded.GetError();
    auto decoded = DecodePng(encoded.Value());
    ASSERT_TRUE(decoded.Ok()) << decoded.GetError();
    ASSERT_EQ(decoded->GetWidth(), 5);
    ASSERT_EQ(decoded->GetHeight(), 3);
    EXPECT_EQ(decoded->GetBitCount(), 24);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(decoded->GetColor(x, y), surface.GetColor(x, y)) << x << "," << y;
}

TEST(Png, WriteReplacesTheFileWhole)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("gfx-png-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "shot.png";
    {
        std::ofstream old(file);
        old << "old content";
    }
    ASSERT_TRUE(WritePngFile(Sample(), file).Ok());
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(DecodePng(bytes).Ok());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1); // no temporary left
    std::filesystem::remove_all(folder);
    EXPECT_FALSE(WritePngFile(Sample(), folder / "missing" / "shot.png").Ok());
    EXPECT_FALSE(EncodePng(Surface()).Ok());
}

} // namespace
