/*
 * Loads the resource library and checks its two exports against the ids and formats it is meant to
 * carry. SetUp loads the library and looks up VekFindResource once, and every test reads through
 * Find, which checks that a miss also zeroes the size. The tests cover the version bytes, the
 * hundred printer-image texts and the bitmap and JPEG ids with the gap at 1110.
 */
#include "platform/Library.h"
#include "platform/ui/gfx/ImageDecoders.h"
#include "platform/ui/gfx/PrinterImageText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

using VersionFunction = char* (*)(char* buffer);
using FindFunction = const uint8_t* (*)(const char* kind, uint32_t id, uint32_t* size);

class ResourceLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto loaded = Platform::Library::Load(L"VekRes.dll");
        ASSERT_TRUE(loaded.Ok()) << Platform::Library::GetLastLoadError();
        m_library = std::move(loaded.Value());
        auto find = m_library.GetFunction("VekFindResource");
        ASSERT_TRUE(find.Ok());
        m_find = reinterpret_cast<FindFunction>(find.Value());
    }

    std::string Find(const char* kind, uint32_t id) const
    {
        // Starts nonzero so the check below proves the export sets size to 0 when it finds
        // nothing.
        uint32_t size = 12345;
        const uint8_t* bytes = m_find(kind, id, &size);
        if (bytes == nullptr) {
            EXPECT_EQ(size, 0u);
            return {};
        }
        // The bytes carry no trailing zero and bitmaps hold zero bytes, so the length must come
        // from size.
        return std::string(reinterpret_cast<const char*>(bytes), size);
    }

    // Kept open for the whole test: m_find and the returned bytes are valid only while the library
    // stays loaded.
    Platform::Library m_library;
    FindFunction m_find = nullptr;
};

} // namespace

TEST_F(ResourceLibrary, AnswersItsVersionAsFifteenSingleByteCharacters)
{
    auto function = m_library.GetFunction("GetDllVersion");
    ASSERT_TRUE(function.Ok());
    char buffer[32];
    // The 'x' filling shows that exactly 15 bytes were written, the zero included.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(reinterpret_cast<VersionFunction>(function.Value())(buffer), buffer);
    EXPECT_EQ(std::memcmp(buffer, "3.30.02-003 w5\0", 15), 0);
    EXPECT_EQ(buffer[15], 'x'); // nothing past the zero
}

TEST_F(ResourceLibrary, CarriesAHundredPrinterImageTextsOfFortyRowsByFortyEight)
{
    std::set<std::string> distinct;
    for (uint32_t id = 101; id <= 200; ++id) {
        SCOPED_TRACE(id);
        const std::string text = Find("STRING", id);
        // The header gives the row count 040 before the column count 048.
        ASSERT_EQ(text.rfind("BLC,040,048,1,", 0), 0u) << text.substr(0, 20);
        auto picture = Gfx::DecodePrinterImage(std::string_view(text));
        ASSERT_TRUE(picture.Ok()) << picture.GetError();
        EXPECT_EQ(picture.Value().GetWidth(), 48);
        EXPECT_EQ(picture.Value().GetHeight(), 40);
        EXPECT_EQ(picture.Value().GetBitCount(), 1);
        distinct.insert(text);
    }
    // A hundred distinct texts means no two ids drew the same picture.
    EXPECT_EQ(distinct.size(), 100u); // each shows its own number
    EXPECT_TRUE(Find("STRING", 100).empty());
    EXPECT_TRUE(Find("STRING", 201).empty());
}

TEST_F(ResourceLibrary, CarriesFortyThreeBitmapsAndTwoJpegPictures)
{
    int bitmaps = 0;
    for (uint32_t id = 1101; id <= 1146; ++id) {
        SCOPED_TRACE(id);
        const std::string bitmap = Find("BITMAP", id);
        const std::string jpeg = Find("JPEG", id);
        // 1110 carries neither kind, so it skips the format checks.
        if (id == 1110) {
            EXPECT_TRUE(bitmap.empty() && jpeg.empty()); // holds nothing
            continue;
        }
        const bool isJpeg = id == 1126 || id == 1142;
        EXPECT_EQ(jpeg.empty(), !isJpeg);
        EXPECT_EQ(bitmap.empty(), isJpeg);
        const std::string& bytes = isJpeg ? jpeg : bitmap;
        // The first two bytes tell the format: the JPEG start marker or a bitmap file's "BM".
        EXPECT_EQ(bytes.substr(0, 2), isJpeg ? "\xFF\xD8" : "BM");
        auto picture = Gfx::DecodeImage(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(picture.Ok()) << picture.GetError();
        EXPECT_GT(picture.Value().GetWidth(), 0);
        bitmaps += isJpeg ? 0 : 1;
    }
    EXPECT_EQ(bitmaps, 43);
    EXPECT_EQ(Find("bitmap", 1101), Find("BITMAP", 1101)); // kinds compare without regard to case
    EXPECT_TRUE(Find("ICON", 1101).empty());
    // A null kind answers null without writing through the null size pointer.
    EXPECT_EQ(m_find(nullptr, 1101, nullptr), nullptr);
}
