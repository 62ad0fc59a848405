// libjpeg, giflib and libtiff are loaded by name at the first picture of
// their format, FreeType at the first font: a library that is missing or
// lacks a function is an error with its reason, never a crash, and the real
// one binds every function the picture and font code calls.
#include "platform/ui/gfx/PictureLibraries.h"

#include "platform/ui/gfx/FontLibrary.h"
#include "platform/ui/gfx/Painter.h"

#include <dlfcn.h>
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
    {"freetype", "FT_Init_FreeType", [](const char* f, std::string& e) { return BindFreeType(f, e).has_value(); }},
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

    const std::optional<FreeTypeEntries> freeType = BindFreeType(kFreeTypeSoname, error);
    ASSERT_TRUE(freeType.has_value()) << error;
#define VEK_FREETYPE_EXPECT_BOUND(name) EXPECT_NE(freeType->name, nullptr) << #name;
    VEK_FREETYPE_FUNCTIONS(VEK_FREETYPE_EXPECT_BOUND)
#undef VEK_FREETYPE_EXPECT_BOUND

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
    const FreeTypeEntries* processFreeType = GetFreeType(&error);
    ASSERT_NE(processFreeType, nullptr) << error;
    EXPECT_EQ(GetFreeType(), processFreeType);
}

bool IsLoaded(const char* soname)
{
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr)
        ::dlclose(library); // drops the reference NOLOAD took
    return library != nullptr;
}

// Drawing without text leaves FreeType (and the Brotli decoder it brings)
// unloaded; the first font loads it, and text draws with it. Its own suite:
// every suite runs in a process of its own, and the one above loads it.
TEST(FirstFont, LoadsFreeTypeAndNothingBeforeItDoes)
{
    ASSERT_FALSE(IsLoaded(kFreeTypeSoname)) << "linked, or loaded before the test";
    Surface surface = Surface::Create(60, 16, kWhite);
    {
        Painter painter(surface);
        painter.FillRect(Rect{0, 0, 4, 4}, kBlack);
    }
    EXPECT_FALSE(IsLoaded(kFreeTypeSoname));
    EXPECT_FALSE(IsLoaded("libbrotlidec.so.1"));

    const std::shared_ptr<const Font> font = FontLibrary::GetDefaultFont();
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(IsLoaded(kFreeTypeSoname));
    Painter painter(surface);
    painter.SetFont(font);
    painter.TextOut({10, 0}, L"Ag");
    int32_t dark = 0;
    for (int32_t y = 0; y < surface.GetHeight(); ++y)
        for (int32_t x = 10; x < surface.GetWidth(); ++x)
            dark += surface.GetPixel(x, y) != surface.GetPixel(59, 15) ? 1 : 0;
    EXPECT_GT(dark, 0) << "the text drew nothing";
}

} // namespace
