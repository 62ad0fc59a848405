// libtiff is loaded by name at the first TIFF picture: a library that is
// missing or lacks a function is an error with its reason, never a crash,
// and the real one binds every function the reader calls.
#include "platform/ui/gfx/TiffLibrary.h"

#include <gtest/gtest.h>

#include <string>

using namespace Gfx;

namespace {

TEST(TiffLibrary, AMissingLibraryOrFunctionIsAnErrorNamingIt)
{
    struct Case {
        const char* FileName;
        const char* Reason; // a part of the error
    };
    const Case cases[] = {
        { "libvek-no-such-tiff.so.6", "libvek-no-such-tiff.so.6 cannot be loaded: " },
        { "/nonexistent/libtiff.so.6", "/nonexistent/libtiff.so.6 cannot be loaded: " },
        // A library that is there but is not libtiff.
        { "libm.so.6", "libm.so.6 has no function TIFF" },
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(BindTiff(c.FileName, error).has_value()) << c.FileName;
        EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    }
}

TEST(TiffLibrary, TheInstalledLibraryBindsEveryFunctionOnceForTheProcess)
{
    std::string error;
    const std::optional<TiffEntries> entries = BindTiff(kTiffSoname, error);
    ASSERT_TRUE(entries.has_value()) << error;
#define VEK_TIFF_EXPECT_BOUND(name) EXPECT_NE(entries->name, nullptr) << #name;
    VEK_TIFF_FUNCTIONS(VEK_TIFF_EXPECT_BOUND)
#undef VEK_TIFF_EXPECT_BOUND
    const TiffEntries* process = GetTiff(&error);
    ASSERT_NE(process, nullptr) << error;
    EXPECT_EQ(GetTiff(), process);
    TIFFOpenOptions* options = process->OpenOptionsAlloc();
    ASSERT_NE(options, nullptr);
    process->OpenOptionsFree(options);
}

} // namespace
