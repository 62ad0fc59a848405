/*
 * Checks the agent's binding to the terminal information library through the probe library. Text
 * wrappers convert the export's wide answer to the ANSI code page and leave the buffer untouched
 * on any failure. A library without Init, or no library at all, counts as missing, and binding is
 * tried again on the next call. Special paths come from the export, except "vek", which is the
 * nearest enclosing folder of that name. Version blocks are read from programs and libraries,
 * parsed, and searched for a translation by language.
 */
#include "links/TerminalLibrary.h"
#include "links/VersionBlock.h"

#include "TerminalProbe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace VekAgent;

TEST(TerminalLibrary, TextWrappersConvertTheExportsAnswerOrLeaveTheBufferAlone)
{
    // Binds the agent to VekTerminalProbe.dll for this scope; its destructor points the binding
    // back at VekTerminal.dll.
    TerminalProbe probe;
    char text[32];
    // Filling with '#' shows whether the wrapper wrote anything and where it stopped.
    std::memset(text, '#', sizeof text);
    ASSERT_TRUE(TerminalGetOSVersion(text, sizeof text));
    EXPECT_STREQ(text, "CE50");

    // The eight ASCII characters, é and the terminator need exactly the 10 bytes given below.
    probe.SetOSVersion(L"Version \u00e9"); // é is one byte in the ANSI code page
    ASSERT_TRUE(TerminalGetOSVersion(text, 10));
    EXPECT_STREQ(text, "Version \xE9");

    // Each row must fail. The 9 bytes cannot hold the nine characters of "Version é" and a
    // terminator, GetSN's probe writes "garbage" but answers 0, and the probe exports neither
    // GetESN nor GetManufacturer.
    const struct {
        const char* Name;
        bool (*Wrapper)(char*, size_t);
        size_t Size;
    } refusals[] = {
        { "text and zero do not fit", TerminalGetOSVersion, 9 },
        { "the export answers false", TerminalGetSN, sizeof text },
        { "the library lacks the export", TerminalGetESN, sizeof text },
        { "the library lacks the export", TerminalGetManufacturer, sizeof text },
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.Name);
        std::memset(text, '#', sizeof text);
        EXPECT_FALSE(c.Wrapper(text, c.Size));
        // The whole buffer, not just a leading string, must still be all '#'.
        EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, '#'));
    }
}

TEST(TerminalLibrary, ALibraryWithoutInitOrNoLibraryCountsAsMissing)
{
    TerminalProbe probe;
    probe.SetLinkLiteHeader("TL");
    for (const wchar_t* name : { L"VekTerminalNoInit.dll", L"NoSuchTerminal.dll" }) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        SetTerminalLibraryName(name);
        // Both names fail to bind: one library lacks Init and the other does not exist.
        EXPECT_EQ(BindTerminalExport("GetOSVersion"), nullptr);
        char text[16] = "untouched";
        EXPECT_FALSE(TerminalGetOSVersion(text, sizeof text));
        EXPECT_STREQ(text, "untouched");
        uint8_t header[kLinkLiteHeaderMax] = {};
        EXPECT_EQ(TerminalGetLinkLiteHeader(header), 0u);
    }
    // The next call tries again: once the library is there, it binds.
    const int before = probe.LinkLiteHeaderCalls();
    SetTerminalLibraryName(L"VekTerminalProbe.dll");
    uint8_t header[kLinkLiteHeaderMax] = {};
    // The returned length counts the header's two bytes without a terminator.
    ASSERT_EQ(TerminalGetLinkLiteHeader(header), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header), 2), "TL");
    EXPECT_EQ(probe.LinkLiteHeaderCalls() - before, 1);
}

TEST(TerminalLibrary, TheSystemsOwnTerminalLibraryBindsByName)
{
    SetTerminalLibraryName(L"VekTerminal.dll");
    for (const char* name : { "Init", "GetOSVersion", "GetSpecialPath", "GetLinkLiteHeader", "GetESN" })
        EXPECT_NE(BindTerminalExport(name), nullptr) << name;
    EXPECT_EQ(BindTerminalExport("NoSuchExport"), nullptr);
    // Releases the real library so later tests bind afresh.
    UnbindTerminalLibrary();
}

TEST(TerminalLibrary, SpecialPathsComeFromTheLibraryExceptTheProductFolder)
{
    TerminalProbe probe;
    wchar_t path[260];
    ASSERT_TRUE(TerminalGetSpecialPath(L"FLASH", path, 260));
    EXPECT_STREQ(path, L"\\Flash File Store");
    // The probe answers only "FLASH", so "vek" must come from the product-folder lookup, which
    // ends the folder with a backslash.
    ASSERT_TRUE(TerminalGetSpecialPath(L"vek", path, 260));
    EXPECT_STREQ(path, L"\\Program Files\\VEK\\");

    // Copies ten wide characters, the terminator included.
    std::wmemcpy(path, L"untouched", 10);
    EXPECT_FALSE(TerminalGetSpecialPath(L"SD", path, 260)) << "the export answers false";
    // "\Flash File Store" has 17 characters, more than the 10 given.
    EXPECT_FALSE(TerminalGetSpecialPath(L"FLASH", path, 10)) << "does not fit";
    EXPECT_STREQ(path, L"untouched");
}

TEST(TerminalLibrary, TheProductFolderIsTheNearestEnclosingFolderNamedVek)
{
    const struct {
        const wchar_t* Program;
        const wchar_t* Expected; // null: none
    } cases[] = {
        { L"\\Program Files\\VEK\\Agent", L"\\Program Files\\VEK\\" },
        { L"\\Program Files\\vek", L"\\Program Files\\vek\\" },
        { L"\\VEK\\a\\VEK\\b\\c", L"\\VEK\\a\\VEK\\" },
        { L"\\Program Files\\VEKTOR\\Agent", nullptr },
        { L"\\Windows", nullptr },
        { L"VEK", nullptr },
    };
    // The inner VEK of "\VEK\a\VEK\b\c" wins, and "vek" matches in any case. "VEKTOR" fails
    // because the whole folder name must match, and a bare "VEK" yields no folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.Program)));
        std::wstring folder;
        ASSERT_EQ(FindProductFolder(c.Program, folder), c.Expected != nullptr);
        if (c.Expected) {
            EXPECT_EQ(folder, c.Expected);
        }
    }
}

// --- Version blocks ------------------------------------------------------------------

TEST(VersionBlock, EveryProgramAndLibraryOfTheBuildCarriesItsBlock)
{
    char text[64] = {};
    // A null module reads the block of the running test program itself.
    ASSERT_TRUE(ReadVersionString(nullptr, "InternalName", text, sizeof text));
    EXPECT_STREQ(text, "agent_links_tests");
    // Key names match in any case, as "fileversion" shows.
    ASSERT_TRUE(ReadVersionString(L"VekTerminal.dll", "fileversion", text, sizeof text));
    EXPECT_STREQ(text, VEK_TEST_PROJECT_VERSION);
    ASSERT_TRUE(ReadVersionString(L"\\Windows\\VekTerminalProbe.dll", "FileDescription", text, sizeof text));
    EXPECT_STREQ(text, "VekTerminalProbe");
    // A size of 3 keeps two characters and the terminator.
    ASSERT_TRUE(ReadVersionString(L"VekTerminal.dll", "ProductName", text, 3));
    EXPECT_STREQ(text, "VE") << "cut to the buffer";

    std::memcpy(text, "untouched", 10);
    // No CompanyName entry, and no such library; neither call writes to the buffer.
    EXPECT_FALSE(ReadVersionString(nullptr, "CompanyName", text, sizeof text));
    EXPECT_FALSE(ReadVersionString(L"NoSuchLibrary.dll", "FileVersion", text, sizeof text));
    EXPECT_STREQ(text, "untouched");
}

TEST(VersionBlock, FilesWithoutABlockAnswerFalse)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        { "not-elf.bin", "just some text" },
        { "short-elf.bin",
            std::string("\x7F"
                        "ELF\x02\x01",
                6) },
        { "empty.bin", "" },
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = folder / (std::string("vek-version-") + c.Name);
        // Each case is written to a temporary file and removed after its check.
        std::ofstream(file, std::ios::binary) << c.Bytes;
        char text[16] = {};
        EXPECT_FALSE(ReadVersionString(file.wstring().c_str(), "FileVersion", text, sizeof text)) << c.Name;
        std::filesystem::remove(file);
    }
}

TEST(VersionBlock, TheTranslationIsChosenByLanguage)
{
    const struct {
        const char* Translations;
        uint16_t Expected;
    } cases[] = {
        { "Translation 040904E4\n", 0x0409 }, // one: whatever the language
        { "Translation 040704E4\n", 0x0407 },
        { "Translation 040704E4\nTranslation 040904B0\n", 0x0409 }, // the platform's language
        { "Translation 040704E4\nTranslation 000004B0\nTranslation 080904E4\n", 0x0000 },
        { "Translation 040704E4\nTranslation 080904E4\n", 0x0809 },
        { "Translation 040704E4\nTranslation 041004E4\n", 0x0407 }, // else the first
    };
    // The cases show the order of choice. A single translation is taken whatever its language;
    // otherwise the platform language 0x0409 itself, then the neutral 0x0000, then the same
    // primary language (0x0809 shares 0x09), else the first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Translations);
        auto block = TVersionBlock::Parse(std::string("VEKVERSION 1\n") + c.Translations);
        ASSERT_TRUE(block.has_value());
        auto chosen = block->ChooseTranslation(kPlatformDefaultLanguage);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->Language, c.Expected);
    }
    // Strings are keyed by language and code page. The malformed "String zz" line is skipped
    // without failing the parse.
    auto block = TVersionBlock::Parse("VEKVERSION 1\nTranslation 040904E4\nString 040904E4 FileVersion=1.2\n"
                                      "String 040704E4 FileVersion=9\nString zz bad line\n");
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->GetString({ 0x0409, 0x04E4 }, "FILEVERSION"), "1.2");
    EXPECT_EQ(block->GetString({ 0x0407, 0x04E4 }, "FileVersion"), "9");
    // Same language but code page 0x04B0, so nothing matches.
    EXPECT_FALSE(block->GetString({ 0x0409, 0x04B0 }, "FileVersion").has_value());
    // An unknown header version or empty text does not parse. A block with no Translation lines
    // parses but offers no translation.
    EXPECT_FALSE(TVersionBlock::Parse("VEKVERSION 2\n").has_value());
    EXPECT_FALSE(TVersionBlock::Parse("").has_value());
    EXPECT_FALSE(TVersionBlock::Parse("VEKVERSION 1\n")->ChooseTranslation(0x0409).has_value());
}

} // namespace
