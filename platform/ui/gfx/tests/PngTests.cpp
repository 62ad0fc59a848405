/*
 * Checks that a Surface survives a PNG encode and decode with every pixel's colour intact, and
 * that WritePngFile replaces a file whole. On success only the new file is left in the folder.
 * When a write, fsync or rename fails through injected Platform::FileCalls, the old content stays
 * and no temporary is left. Each test works in a folder under the temp directory named after the
 * process id and removes it at the end.
 */
#include "platform/ui/gfx/PngCodec.h"

#include "platform/FileCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace Gfx;

namespace {

// Builds a 5 × 3 picture with white and two filled rectangles. The colours 0x0000FF and 0x123456
// have unequal bytes, so a decoder that swapped channel order would fail the comparison.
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
    // The decoder is expected to hand back a 24-bit surface, even though the source was built by
    // Surface::Create.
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
        // A file with other content must already be in place, so the test sees a replacement
        // rather than a first write.
        std::ofstream old(file);
        old << "old content";
    }
    ASSERT_TRUE(WritePngFile(Sample(), file).Ok());
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(DecodePng(bytes).Ok());
    // shot.png must be the only entry, so any temporary used for the write has been renamed or
    // removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1); // no temporary left
    std::filesystem::remove_all(folder);
    // The folder was just removed, so the parent directory does not exist and the write has to
    // fail.
    EXPECT_FALSE(WritePngFile(Sample(), folder / "missing" / "shot.png").Ok());
    EXPECT_FALSE(EncodePng(Surface()).Ok());
}

TEST(Png, AFailedWriteOrRenameLeavesTheOldFileWholeAndNoTemporary)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("gfx-png-fail-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "shot.png";
    struct Case {
        const char* Name;
        Platform::FileCalls Calls;
    };
    // Each FileCalls overrides one call so that it returns -1 with a specific errno. The write
    // case, the flush case and the rename case each fail a different step of the write.
    Platform::FileCalls fullDisk;
    fullDisk.Write = [](int, const void*, size_t) -> int64_t {
        errno = ENOSPC;
        return -1;
    };
    Platform::FileCalls failedFlush;
    failedFlush.Fsync = [](int) {
        errno = EIO;
        return -1;
    };
    Platform::FileCalls failedRename;
    failedRename.Rename = [](const char*, const char*, unsigned) {
        errno = EACCES;
        return -1;
    };
    for (const Case& c : {Case{"write", fullDisk}, Case{"flush", failedFlush}, Case{"rename", failedRename}}) {
        {
            // The old content is rewritten on every pass, so each case starts from the same file.
            std::ofstream old(file);
            old << "old content";
        }
        {
            // The inner block limits the injected calls to the write itself. The file is read back
            // and the folder listed after the block ends.
            Platform::ScopedFileCalls injected(c.Calls);
            const Status written = WritePngFile(Sample(), file);
            EXPECT_FALSE(written.Ok()) << c.Name;
            // The error text must name the target path, whichever step failed.
            EXPECT_NE(written.GetError().find(file.string()), std::string::npos) << written.GetError();
        }
        std::ifstream in(file);
        const std::string content{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(content, "old content") << c.Name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << c.Name;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
