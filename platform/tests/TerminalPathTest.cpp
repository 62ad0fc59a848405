/*
 * Tests the mapping between backslash-separated terminal paths and host paths under a temporary
 * root. It covers case-insensitive lookup of existing names and dot segments that never climb
 * above the root. It also covers refusal of malformed names, overly long names and links out of
 * the root or into the run folder, and mapping host paths back. The fixture seeds two files in
 * mixed case. Mapped turns each result into root-relative text or an error number so cases compare
 * as strings.
 */
#include "platform/TerminalPath.h"

#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using Platform::Error;

class TerminalPath : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        // The base SetUp must run first, so the root exists before the files are made.
        TemporaryTerminalRoot::SetUp();
        MakeFile("My Documents/A.DAT", "a");
        MakeFile("Program Files/VEK/System/system.sys", "s");
    }

    std::string Mapped(std::wstring_view terminalPath)
    {
        Platform::Result<std::filesystem::path> host = Platform::ToHostPath(terminalPath);
        if (!host)
            return "error " + std::to_string(static_cast<uint32_t>(host.GetError()));
        // lexically_relative works on text only, so the host path must begin with the root's text;
        // the root itself gives ".".
        return host->lexically_relative(Root()).generic_string();
    }
};

TEST_F(TerminalPath, MapsTerminalPathsUnderTheRoot)
{
    struct Case {
        const wchar_t* Terminal;
        const char* Host; // relative to the root
    };
    // Existing names take their stored case, while new names keep the case given, even below a
    // missing folder. A ".." at the root stays there, so "\A\..\..\..\B" gives "B".
    const Case cases[] = {
        {L"\\", "."},
        {L"\\My Documents\\A.DAT", "My Documents/A.DAT"},
        {L"\\my documents\\a.dat", "My Documents/A.DAT"},           // found without regard to case
        {L"\\PROGRAM FILES\\vek\\SYSTEM\\SYSTEM.SYS", "Program Files/VEK/System/system.sys"},
        {L"My Documents\\A.DAT", "My Documents/A.DAT"},              // relative counts from the root
        {L"\\My Documents\\New.Txt", "My Documents/New.Txt"},        // a new name keeps its case
        {L"\\my documents\\Sub\\New.Txt", "My Documents/Sub/New.Txt"}, // below a missing folder too
        {L"\\A\\.\\B\\..\\C", "A/C"},
        {L"\\My Documents\\\\A.DAT", "My Documents/A.DAT"},
        {L"\\My Documents/A.DAT", "My Documents/A.DAT"},
        {L"\\My Documents\\", "My Documents"},
        {L"\\..\\..\\etc\\passwd", "etc/passwd"},                   // never above the root
        {L"\\A\\..\\..\\..\\B", "B"},
        {L"\\Donn\u00e9es\\\u00c9t\u00e9.txt", "Donn\xc3\xa9" "es/\xc3\x89t\xc3\xa9.txt"}, // UTF-8 on disk
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mapped(c.Terminal), c.Host) << std::filesystem::path(c.Terminal).string();
}

TEST_F(TerminalPath, RefusesWhatIsNoTerminalFilePath)
{
    struct Case {
        std::wstring Terminal;
        Error Expected;
    };
    // Absolute host paths, drive letters, devices and UNC paths are bad path names. Wildcards and
    // an embedded zero are invalid names. A component of 256 "x" characters, or of 128 "é" at two
    // UTF-8 bytes each, is too long.
    const Case cases[] = {
        {L"", Error::PathNotFound},
        {L"/etc/passwd", Error::BadPathName},
        {L"C:\\Windows\\x.dat", Error::BadPathName},
        {L"COM1:", Error::BadPathName},
        {L"\\\\server\\share\\x", Error::BadPathName},
        {L"\\Temp\\*.dat", Error::InvalidName},
        {L"\\Temp\\a?.dat", Error::InvalidName},
        {std::wstring(L"\\Temp\\a\0b", 9), Error::InvalidName},
        {L"\\" + std::wstring(256, L'x'), Error::FilenameTooLong},
        {L"\\" + std::wstring(128, L'\u00e9'), Error::FilenameTooLong}, // 256 bytes in UTF-8
    };
    for (const Case& c : cases) {
        Platform::Result<std::filesystem::path> host = Platform::ToHostPath(c.Terminal);
        // A wrongly accepted path is printed so the failure shows what it mapped to.
        ASSERT_FALSE(host.Ok()) << host->string();
        EXPECT_EQ(host.GetError(), c.Expected) << std::filesystem::path(c.Terminal).string();
    }
    // Forty components of 120 characters, each acceptable alone, make a path of 40 × 121 = 4840
    // characters, which is too long as a whole.
    std::wstring deep;
    for (int i = 0; i < 40; ++i)
        deep += L"\\" + std::wstring(120, L'd');
    EXPECT_EQ(Platform::ToHostPath(deep).GetError(), Error::FilenameTooLong);
}

TEST_F(TerminalPath, PicksTheFirstOfSeveralCaseVariantsInByteOrder)
{
    MakeFile("Temp/b.txt");
    MakeFile("Temp/B.txt");
    EXPECT_EQ(Mapped(L"\\temp\\b.txt"), "Temp/b.txt"); // exact case wins
    EXPECT_EQ(Mapped(L"\\temp\\B.TXT"), "Temp/B.txt"); // "B.txt" < "b.txt" in byte order
}

TEST_F(TerminalPath, RefusesALinkThatLeadsOutOfTheRoot)
{
    // /etc is outside the root, so a link to it is refused, while a link to a folder inside the
    // root is followed.
    std::filesystem::create_directory_symlink("/etc", Root() / "escape");
    EXPECT_EQ(Platform::ToHostPath(L"\\escape\\passwd").GetError(), Error::AccessDenied);
    std::filesystem::create_directory_symlink(Root() / "My Documents", Root() / "inside");
    EXPECT_TRUE(Platform::ToHostPath(L"\\inside\\A.DAT").Ok());

    // Beside the root, a folder whose name begins with the root's.
    const std::filesystem::path sibling = Root().string() + "x";
    std::filesystem::create_directory(sibling);
    std::filesystem::create_directory_symlink(sibling, Root() / "beside");
    EXPECT_EQ(Platform::ToHostPath(L"\\beside\\new.txt").GetError(), Error::AccessDenied);
    EXPECT_EQ(Platform::ToHostPath(L"\\beside").GetError(), Error::AccessDenied);
    // Removed by hand, because TearDown removes only the root.
    std::filesystem::remove(sibling);
}

// A root set as a link: its links are resolved for the root set, and set
// again after the link moved, the root leads where the link leads now.
TEST_F(TerminalPath, ARootSetThroughALinkKeepsEveryCheck)
{
    namespace fs = std::filesystem;
    const fs::path first = MakeFolder("first");
    const fs::path second = MakeFolder("second");
    MakeFile("first/A.DAT", "a");
    MakeFile("second/B.DAT", "b");
    const fs::path link = Root() / "terminal";
    fs::create_directory_symlink(first, link);
    fs::create_directory_symlink("/etc", first / "escape");
    fs::create_directory_symlink(first, first / "back");           // the root by its own path
    fs::create_directory_symlink(link / "A.DAT", first / "viaLink"); // the root by the link
    fs::create_directory_symlink(second, first / "beside");        // out of the root, though the link's folder
    Platform::SetTerminalRoot(link);

    struct Case {
        const wchar_t* Terminal;
        Error Answer;
        const char* Target; // relative to the first root
    };
    // Target is the fully resolved path. "back" and "viaLink" reach the first folder by its own
    // path and through the link, both inside the root, while "beside" leads to the second folder,
    // outside it. Climbing twice from "back" stays at the root, so "second\B.DAT" is a new name
    // under the first folder.
    const Case cases[] = {
        {L"\\A.DAT", Error::Success, "A.DAT"},
        {L"\\back\\A.DAT", Error::Success, "A.DAT"},
        {L"\\viaLink", Error::Success, "A.DAT"},
        {L"\\escape\\passwd", Error::AccessDenied, ""},
        {L"\\beside\\B.DAT", Error::AccessDenied, ""},
        {L"\\back\\..\\..\\second\\B.DAT", Error::Success, "second/B.DAT"}, // never above the root
    };
    for (int pass = 0; pass < 2; ++pass) { // the second from what the first found
        for (const Case& c : cases) {
            Platform::Result<Platform::ResolvedHostPath> resolved = Platform::ResolveHostPath(c.Terminal);
            ASSERT_EQ(resolved.GetError(), c.Answer) << fs::path(c.Terminal).string();
            if (resolved) {
                EXPECT_EQ(resolved->Target, first / c.Target) << fs::path(c.Terminal).string();
            }
        }
    }

    // After the link is repointed and the root set again, Host keeps the link's path and Target
    // follows it into the second folder. A name only the first folder had becomes a new name
    // there.
    fs::remove(link);
    fs::create_directory_symlink(second, link);
    Platform::SetTerminalRoot(link);
    Platform::Result<Platform::ResolvedHostPath> moved = Platform::ResolveHostPath(L"\\B.DAT");
    ASSERT_TRUE(moved.Ok());
    EXPECT_EQ(moved->Host, link / "B.DAT");
    EXPECT_EQ(moved->Target, second / "B.DAT");
    EXPECT_EQ(Platform::ResolveHostPath(L"\\A.DAT")->Target, second / "A.DAT"); // a new name there
}

TEST_F(TerminalPath, TheRunFolderIsOutOfReach)
{
    MakeFile(".vekrun/named/event.obj", "shared state");
    MakeFile("Temp/.vekrun/x.txt", "an ordinary folder of that name deeper down");
    std::filesystem::create_directory_symlink(Root(), Root() / "Temp" / "top");
    std::filesystem::create_directory_symlink(Root() / ".vekrun", Root() / "run");
    // Every route to the run folder at the root is refused: by name in any case, relative, through
    // "..", through a link to the root, and through a link to the run folder itself.
    for (const wchar_t* path : {L"\\.vekrun", L"\\.vekrun\\named\\event.obj", L"\\.VEKRUN\\named\\x.obj",
             L".vekrun\\new.obj", L"\\Temp\\..\\.vekrun\\named", L"\\Temp\\top\\.vekrun\\named\\event.obj",
             L"\\run\\named\\event.obj", L"\\run"})
        EXPECT_EQ(Platform::ToHostPath(path).GetError(), Error::AccessDenied)
            << std::filesystem::path(path).string();
    // A folder of the same name deeper down, and a longer name that begins with it, are mapped as
    // usual.
    EXPECT_EQ(Mapped(L"\\Temp\\.vekrun\\x.txt"), "Temp/.vekrun/x.txt");
    EXPECT_EQ(Mapped(L"\\.vekrunner"), ".vekrunner");
}

TEST_F(TerminalPath, MapsHostPathsBackForListings)
{
    // The root maps to a single backslash, and UTF-8 host names come back as wide characters.
    EXPECT_EQ(Platform::ToTerminalPath(Root()).Value(), L"\\");
    EXPECT_EQ(Platform::ToTerminalPath(Root() / "My Documents" / "A.DAT").Value(),
        L"\\My Documents\\A.DAT");
    EXPECT_EQ(Platform::ToTerminalPath(Root() / "Donn\xc3\xa9" "es").Value(), L"\\Donn\u00e9es");
    // Host paths outside the root, including ones that leave it through "..", are an invalid
    // parameter.
    EXPECT_EQ(Platform::ToTerminalPath("/etc/passwd").GetError(), Error::InvalidParameter);
    EXPECT_EQ(Platform::ToTerminalPath(Root() / ".." / "x").GetError(), Error::InvalidParameter);
}

TEST_F(TerminalPath, SplitsAtTheLastSeparator)
{
    // The folder keeps its trailing separator and the name may be a pattern; with no separator the
    // folder is empty.
    Platform::TerminalPathParts parts = Platform::SplitTerminalPath(L"\\Data\\Sub\\*.tmp");
    EXPECT_EQ(parts.Folder, L"\\Data\\Sub\\");
    EXPECT_EQ(parts.Name, L"*.tmp");
    parts = Platform::SplitTerminalPath(L"*.tmp");
    EXPECT_EQ(parts.Folder, L"");
    EXPECT_EQ(parts.Name, L"*.tmp");
}

} // namespace
