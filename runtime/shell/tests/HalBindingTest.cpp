/*
 * Checks the hardware abstraction binding, the storage folder helpers and the terminal information
 * library inside a temporary terminal root. The tests that need built device libraries in the
 * program folder skip themselves when those files are absent. The missing-library cases always run
 * and fix the defaults every caller falls back to. The last test compares the process-wide binding
 * with whether the library file is present.
 */
#include "shell/CHalBinding.h"
#include "shell/CTerminalInfoLibrary.h"
#include "shell/HalLibrary.h"
#include "shell/StorageFolders.h"

#include "platform/TerminalRoot.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

bool InProgramFolder(const char* file)
{
    // The test looks for the file on disk under its built name (for example "VekHAL.so"), while
    // the bindings are given the terminal name ending in ".dll".
    return std::filesystem::exists(Platform::GetProgramFolder() / file);
}

class HalBindingTest : public VekTest::TemporaryTerminalRoot {};

TEST_F(HalBindingTest, AMissingLibraryLeavesEveryCallSiteOnItsDefault)
{
    CHalBinding hal("VekNoSuchHal.dll");
    EXPECT_FALSE(hal.Bind());
    EXPECT_FALSE(hal.Bind()); // not retried, still false
    EXPECT_EQ(hal.CountBoundEntries(), 0);
    // A binding that never loaded still answers every query: "n/a" for the version, "?" for the
    // text readers, and an empty link header.
    EXPECT_EQ(hal.GetVersion(), L"n/a");

    std::wstring text = L"x";
    ReadHalText(hal, text);
    EXPECT_EQ(text, L"?");
    EXPECT_EQ(GetConnectionStatusText(hal), L"?");
    EXPECT_EQ(GetHalLinkHeader(hal), "");

    std::wstring folder = L"untouched";
    EXPECT_FALSE(GetStorageCardFolder(hal, folder, true));
    EXPECT_FALSE(GetFlashCardFolder(hal, folder, false));
    // The two failing folder helpers leave their output alone; only the RAM disk helper writes its
    // fallback.
    EXPECT_EQ(folder, L"untouched");
    EXPECT_TRUE(GetRamDiskFolder(hal, folder, true));
    EXPECT_EQ(folder, L"\\My Documents");
}

TEST_F(HalBindingTest, NamesWithAFolderAreNeverLoaded)
{
    // The names include a relative path, an absolute path, a backslash folder and an empty name;
    // none of them may bind.
    for (const char* name : {"../VekHAL.dll", "/usr/lib/VekHAL.dll", "sub\\VekHAL.dll", ""}) {
        CHalBinding hal(name);
        EXPECT_FALSE(hal.Bind()) << name;
    }
}

TEST_F(HalBindingTest, BindsTheLibraryOfTheProgramFolderByName)
{
    if (!InProgramFolder("VekHAL.so"))
        GTEST_SKIP() << "the hardware abstraction library is not built";
    CHalBinding hal(kHalLibraryName);
    ASSERT_TRUE(hal.Bind());
    EXPECT_TRUE(hal.Bind());
    EXPECT_EQ(hal.GetVersion(), L"3.30.24-045 w5 SBL");
    const HalEntryTable& entries = hal.GetEntries();
    EXPECT_NE(entries.VEKHAL_Initialize, nullptr);
    EXPECT_NE(entries.VEKHAL_GetPhoneSignal, nullptr);
    EXPECT_NE(entries.VEKHAL_GetStorageCardName, nullptr);
    EXPECT_EQ(entries.VEKHAL_GetProductVersion, nullptr); // the library lacks it
    // At least one entry (the product version above) stays unbound, so the count falls below the
    // full table.
    EXPECT_LT(hal.CountBoundEntries(), kHalEntryCount);
    // The link header comes as a pointer to its bytes; this terminal has none.
    EXPECT_NE(entries.VEKHAL_GetLinkLitePacketHeader, nullptr);
    EXPECT_EQ(GetHalLinkHeader(hal), "");

    // No volume and no RAM disk on this terminal.
    std::wstring folder = L"untouched";
    EXPECT_FALSE(GetStorageCardFolder(hal, folder, false));
    EXPECT_EQ(folder, L"untouched");
    EXPECT_TRUE(GetRamDiskFolder(hal, folder, false));
    EXPECT_EQ(folder, L"\\My Documents");
}

TEST_F(HalBindingTest, StorageFoldersFollowTheVolumesTheLibraryNames)
{
    if (!InProgramFolder("VekHAL.so") || !InProgramFolder("coredll.so"))
        GTEST_SKIP() << "the hardware abstraction library or its stand-ins are not built";
    // The ini file lists two volumes and both folders are created. In the cases below, the first
    // volume comes back as the storage card and the second as the flash card.
    MakeFile("terminal.ini", "[Storage]\nVolumes = Storage Card, On-Board IDE\n");
    MakeFolder("Storage Card");
    MakeFolder("On-Board IDE");
    CHalBinding hal(kHalLibraryName);
    ASSERT_TRUE(hal.Bind());

    struct Case {
        // Helper points at one of the overloads that take a binding, so each case runs against
        // this test's own library.
        bool (*Helper)(CHalBinding&, std::wstring&, bool);
        bool Flag;
        const wchar_t* Expected;
    };
    const Case cases[] = {
        {GetStorageCardFolder, false, L"\\Storage Card\\"},
        {GetStorageCardFolder, true, L"\\Storage Card\\My Vek Projects"},
        {GetFlashCardFolder, false, L"\\On-Board IDE\\"},
        {GetFlashCardFolder, true, L"\\On-Board IDE\\VEK\\My Vek Projects"},
    };
    for (const Case& c : cases) {
        std::wstring folder;
        EXPECT_TRUE(c.Helper(hal, folder, c.Flag));
        EXPECT_EQ(folder, c.Expected);
    }
}

TEST_F(HalBindingTest, TerminalInformationNeedsTheLibraryAndItsInit)
{
    // Each call on a library that did not load answers its fallback: "?" for text and -1 for the
    // platform ID.
    CTerminalInfoLibrary missing("VekNoSuchTerminal.dll");
    EXPECT_EQ(missing.CallText("GetOSVersion"), L"?");
    EXPECT_EQ(missing.CallPlatformID(), -1);
    EXPECT_FALSE(missing.IsLoaded());

    if (!InProgramFolder("VekHAL.so") || !InProgramFolder("VekTerminal.so"))
        GTEST_SKIP() << "the device libraries are not built";
    // A library without "Init" is freed again and answers nothing.
    CTerminalInfoLibrary withoutInit("VekHAL.dll");
    EXPECT_EQ(withoutInit.CallText("GetDllVersion"), L"?");
    EXPECT_EQ(withoutInit.CallPlatformID(), -1);
    EXPECT_FALSE(withoutInit.IsLoaded());

    CTerminalInfoLibrary terminal("VekTerminal.dll");
    // An export the library lacks answers "?" but leaves the library loaded.
    EXPECT_EQ(terminal.CallText("GetNoSuchExport"), L"?");
    EXPECT_TRUE(terminal.IsLoaded());
    std::wstring osType = terminal.CallText("GetOSType");
    EXPECT_FALSE(osType.empty());
    // A real export answers text that is neither empty nor the "?" fallback.
    EXPECT_NE(osType, L"?");
}

} // namespace

namespace {

TEST(HalLibrary, TheProcessBindingFollowsTheProgramFolder)
{
    bool present = InProgramFolder("VekHAL.so");
    // Asking twice must give the same answer, whether or not the library is present.
    EXPECT_EQ(BindHalLibrary(), present);
    EXPECT_EQ(BindHalLibrary(), present);
    EXPECT_EQ(GetHalVersion(), present ? L"3.30.24-045 w5 SBL" : L"n/a");
    // The RAM disk name entry is bound exactly when the library file exists.
    EXPECT_EQ(GetHalEntries().VEKHAL_GetRamDiskName != nullptr, present);
}

} // namespace
