// libjpeg, giflib and libtiff are loaded by name at the first picture of
// their format: a library that is missing or lacks a function is an error
// with its reason, never a crash, and the real one binds every function the
// picture code calls.
#include "platform/ui/gfx/PictureLibraries.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Gfx;

namespace {

struct Library {
    const char* Name;
    const char* FirstFunction; // what a library that is not this one lacks
    std::function<bool(const char* fileName, std::string& error)> Bind;
};

const Library kLibraries[] = {
    {"jpeg", "jpeg_std_error", [](const char* f, std::string& e) { return BindJpeg(f, e).has_value(); }},
    {"gif", "DGifOpen", [](const char* f, std::string& e) { return BindGif(f, e).has_value(); }},
    {"tiff", "TIFFClientOpenExt", [](const char* f, std::string& e) { return BindTiff(f, e).has_value(); }},
};

TEST(PictureLibraries, AMissingLibraryOrFunctionIsAnErrorNamingIt)
{
    struct Case {
        const char* FileName;
        std::string Reason; // a part of the error; empty: the first function's
    };
    const Case cases[] = {
        {"libvek-no-such-picture.so.6", "libvek-no-such-picture.so.6 cannot be loaded: "},
        {"/nonexistent/libpicture.so.6", "/nonexistent/libpicture.so.6 cannot be loaded: "},
        // A library that is there but is not the one asked for.
        {"libm.so.6", ""},
    };
    for (const Library& library : kLibraries) {
        for (const Case& c : cases) {
            std::string error;
            EXPECT_FALSE(library.Bind(c.FileName, error)) << library.Name << " " << c.FileName;
            const std::string reason =
                c.Reason.empty() ? std::string(c.FileName) + " has no function " + library.FirstFunction : c.Reason;
            EXPECT_NE(error.find(reason), std::string::npos) << library.Name << ": " << error;
        }
    }
}

TEST(PictureLibraries, TheInstalledLibrariesBindEveryFunctionOnceForTheProcess)
{
    std::string error;
    const std::optional<JpegEntries> jpeg = BindJpeg(kJpegSoname, error);
    ASSERT_TRUE(jpeg.has_value()) << error;
#define VEK_JPEG_EXPECT_BOUND(name) EXPECT_NE(jpeg->name, nullptr) << #name;
    VEK_JPEG_FUNCTIONS(VEK_JPEG_EXPECT_BOUND)
#undef VEK_JPEG_EXPECT_BOUND
    const std::optional<GifEntries> gif = BindGif(kGifSoname, error);
    ASSERT_TRUE(gif.has_value()) << error;
#define VEK_GIF_EXPECT_BOUND(name) EXPECT_NE(gif->name, nullptr) << #name;
    VEK_GIF_FUNCTIONS(VEK_GIF_EXPECT_BOUND)
#undef VEK_GIF_EXPECT_BOUND
    const std::optional<TiffEntries> tiff = BindTiff(kTiffSoname, error);
    ASSERT_TRUE(tiff.has_value()) << error;
#define VEK_TIFF_EXPECT_BOUND(name) EXPECT_NE(tiff->name, nullptr) << #name;
    VEK_TIFF_FUNCTIONS(VEK_TIFF_EXPECT_BOUND)
#undef VEK_TIFF_EXPECT_BOUND

    const JpegEntries* processJpeg = GetJpeg(&error);
    ASSERT_NE(processJpeg, nullptr) << error;
    EXPECT_EQ(GetJpeg(), processJpeg);
    const GifEntries* processGif = GetGif(&error);
    ASSERT_NE(processGif, nullptr) << error;
    EXPECT_EQ(GetGif(), processGif);
    EXPECT_STREQ(processGif->GifErrorString(D_GIF_ERR_NOT_GIF_FILE), GifErrorString(D_GIF_ERR_NOT_GIF_FILE));
    const TiffEntries* processTiff = GetTiff(&error);
    ASSERT_NE(processTiff, nullptr) << error;
    EXPECT_EQ(GetTiff(), processTiff);
    TIFFOpenOptions* options = processTiff->OpenOptionsAlloc();
    ASSERT_NE(options, nullptr);
    processTiff->OpenOptionsFree(options);
}

} // namespace
