// libcurl is loaded by name at the first FTP link: a library that is missing
// or lacks a function is an error with its reason, never a crash, and the
// real one binds every function the client calls.
#include "comms/CurlLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CurlLibrary, AMissingLibraryOrFunctionIsAnErrorNamingIt)
{
    struct Case {
        const char* FileName;
        const char* Reason; // a part of the error
    };
    const Case cases[] = {
        { "libvek-no-such-curl.so.4", "libvek-no-such-curl.so.4 cannot be loaded: " },
        { "/nonexistent/libcurl.so.4", "/nonexistent/libcurl.so.4 cannot be loaded: " },
        // A library that is there but is not libcurl.
        { "libm.so.6", "libm.so.6 has no function curl_" },
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(BindCurl(c.FileName, error).has_value()) << c.FileName;
        EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
    }
}

TEST(CurlLibrary, TheInstalledLibraryBindsEveryFunctionOnceForTheProcess)
{
    std::string error;
    const std::optional<CurlEntries> entries = BindCurl(kCurlSoname, error);
    ASSERT_TRUE(entries.has_value()) << error;
#define VEK_CURL_EXPECT_BOUND(name) EXPECT_NE(entries->name, nullptr) << #name;
    VEK_CURL_FUNCTIONS(VEK_CURL_EXPECT_BOUND)
#undef VEK_CURL_EXPECT_BOUND
    EXPECT_STREQ(entries->easy_strerror(CURLE_OK), "No error");

    const CurlEntries* process = GetCurl(&error);
    ASSERT_NE(process, nullptr) << error;
    EXPECT_EQ(GetCurl(), process);
    CURL* handle = process->easy_init();
    ASSERT_NE(handle, nullptr);
    char* escaped = process->easy_escape(handle, "a b/c", 5);
    ASSERT_NE(escaped, nullptr);
    EXPECT_STREQ(escaped, "a%20b%2Fc");
    process->free(escaped);
    process->easy_cleanup(handle);
}

} // namespace
