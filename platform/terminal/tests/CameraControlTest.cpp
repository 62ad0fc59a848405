// The simulated camera's pictures: what a tester may give it, and the order
// in which its library takes them from the root's folder "\Camera".
#include "platform/TerminalRoot.h"
#include "platform/terminal/CameraControl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using Platform::CameraControl;

namespace {

// Each picture begins with its format's file signature. The tests rely on the library checking
// content rather than the extension: "png-named.png" holds plain text and is refused.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg body";
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "png body";

// Each test runs against its own new temporary folder, set as the terminal root and removed
// afterwards, so no queued picture carries over between tests.
class CameraControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vekcameraXXXXXX";
        // mkdtemp fills in the X's of the pattern in place and creates the folder.
        m_root = ::mkdtemp(pattern);
        Platform::SetTerminalRoot(m_root);
    }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }
    // A host file beside the pictures (not in the camera's folder).
    std::string Write(const std::string& name, const std::string& bytes)
    {
        // Files are put under "given" so that they reach the camera's folder only through
        // QueuePicture.
        const std::filesystem::path path = m_root / "given" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    // Places a file directly in "\Camera", as a tester copying it there by hand would.
    void WriteInFolder(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(m_root / "Camera");
        std::ofstream(m_root / "Camera" / name, std::ios::binary) << bytes;
    }

    std::filesystem::path m_root;
};

} // namespace

TEST_F(CameraControlTest, TakesOnlyJpegAndPngFiles)
{
    struct Case {
        const char* Name;
        std::string Bytes;
        Platform::Error Expected;
    };
    // Empty files and files over kMaxPictureBytes fail as invalid parameters; content of the wrong
    // form fails as invalid data.
    const Case cases[] = {
        {"a.jpg", kJpeg, Platform::Error::Success},
        {"b.png", kPng, Platform::Error::Success},
        {"c.bmp", "BM not a camera picture", Platform::Error::InvalidData},
        {"png-named.png", "text", Platform::Error::InvalidData},
        {"empty.jpg", "", Platform::Error::InvalidParameter},
        {"huge.jpg", kJpeg + std::string(CameraControl::kMaxPictureBytes, 'x'), Platform::Error::InvalidParameter},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(CameraControl::QueuePicture(Write(entry.Name, entry.Bytes)).GetError(), entry.Expected) << entry.Name;
    EXPECT_EQ(CameraControl::QueuePicture((m_root / "missing.jpg").string()).GetError(), Platform::Error::FileNotFound);
    // A folder is treated like a missing file.
    EXPECT_EQ(CameraControl::QueuePicture((m_root / "given").string()).GetError(), Platform::Error::FileNotFound);
    // Only the two accepted pictures were queued; every refusal left the queue unchanged.
    EXPECT_EQ(CameraControl::CountQueuedPictures(), 2u);
}

TEST_F(CameraControlTest, PicturesAreTakenOnceInTheOrderOfTheirNames)
{
    // A picture put there by hand, one that is none, a writer's temporary.
    WriteInFolder("000005.JPG", kJpeg + "hand");
    WriteInFolder("000003.png", "not a png");
    WriteInFolder(".000001.jpg.vekrep42-0", kJpeg + "temporary");
    WriteInFolder("readme.txt", "notes");
    // Given pictures come after every numbered one.
    ASSERT_TRUE(CameraControl::QueuePicture(Write("x.png", kPng + "given")).Ok());
    // The queued copy takes the number after the highest one in the folder (5, so 000006) and an
    // extension from its format.
    EXPECT_TRUE(std::filesystem::exists(m_root / "Camera" / "000006.png"));
    // Counts the three numbered files, including the one that is not a valid PNG; the temporary
    // and the text file are not counted.
    EXPECT_EQ(CameraControl::CountQueuedPictures(), 3u);

    // Pictures are taken in name order, so 000003.png comes first; being no picture, it is dropped
    // and 000005.JPG is returned.
    auto first = CameraControl::TakeNextPicture(); // 000003.png is dropped on the way
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->PictureFormat, CameraControl::Format::Jpeg);
    EXPECT_EQ(first->Bytes, kJpeg + "hand");
    auto second = CameraControl::TakeNextPicture();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->PictureFormat, CameraControl::Format::Png);
    EXPECT_EQ(second->Bytes, kPng + "given");
    // Each picture is taken once and leaves the queue; files that are not numbered pictures are
    // left where they were.
    EXPECT_FALSE(CameraControl::TakeNextPicture().has_value());
    EXPECT_EQ(CameraControl::CountQueuedPictures(), 0u);
    EXPECT_TRUE(std::filesystem::exists(m_root / "Camera" / "readme.txt"));
    EXPECT_TRUE(std::filesystem::exists(m_root / "Camera" / ".000001.jpg.vekrep42-0"));
}

TEST_F(CameraControlTest, StateIsCutToItsBound)
{
    EXPECT_EQ(CameraControl::ReadState(), "");
    // Publishing more than kMaxStateBytes still succeeds; the state is cut to exactly that many
    // bytes.
    ASSERT_TRUE(CameraControl::PublishState(std::string(CameraControl::kMaxStateBytes + 10, 's')).Ok());
    EXPECT_EQ(CameraControl::ReadState().size(), CameraControl::kMaxStateBytes);
}
