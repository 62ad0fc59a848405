/*
 * Tests CVekZipArchive under a terminal root where backslashed terminal paths map to host folders.
 * It covers adding files, listing with masks, extracting, locating single entries and deleting.
 * Where python3 is available, archives are cross-checked with Python's zipfile module in both
 * directions, including climbing entry names and a damaged entry. Injected file calls show that a
 * failed replace keeps the old archive. The last tests unbind the zip library and check that every
 * operation then fails without touching the disk, with first-use binding checked in a separate
 * process.
 */
#include "foundation/CVekZipArchive.h"
#include "foundation/TStringsFields.h"

#include "foundation/ZipLibrary.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/FileTime.h"
#include "platform/Text.h"
#include "foundation/tests/ZipTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using ZipArchive = VekTest::ZipTerminalRoot;

// Follows the Next chain from the first match. When FindEntries finds no match it returns false
// and the list stays empty.
std::vector<std::wstring> EntryNames(CVekZipArchive& zip, std::wstring_view mask)
{
    std::vector<std::wstring> names;
    CVekZipArchive::FindInfo first;
    if (zip.FindEntries(mask, first)) {
        // Next is a smart pointer whose get() gives the following entry, or null after the last
        // one.
        for (const CVekZipArchive::FindInfo* entry = &first; entry != nullptr; entry = entry->Next.get())
            names.push_back(entry->Name);
    }
    return names;
}

// The names in a host folder under the root, sorted.
std::vector<std::string> HostNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ASSERT_TRUE in a void helper returns only from this helper, so a failure here does not stop the
// calling test by itself.
void SetLastWrite(const std::wstring& path, int year, int month, int day, int hour, int minute, int second)
{
    Platform::FileTime time;
    ASSERT_TRUE(Platform::UtcToFileTime({ year, month, day, hour, minute, second, 0, 0 }, time));
    ASSERT_TRUE(Platform::SetFileTimes(path, nullptr, &time, &time).Ok());
}

TEST(ZipMatchMask, MatchesWholeNamesByteByByte)
{
    struct Case {
        const char* Mask;
        const char* Name;
        bool Matches;
    };
    const Case cases[] = {
        { "*.txt", "a.txt", true },
        { "*.txt", ".txt", true },
        { "*.txt", "a.txt.bak", false },
        { "a?c", "abc", true },
        { "a?c", "ac", false },
        { "*", "anything at all", true },
        { "*", "", true },
        { "ab", "abc", false },
        { "abc", "ab", false },
        { "A.*", "a.txt", false }, // letter case counts
        { "a*b*c", "axxbyyc", true },
        { "a*b*c", "axxbyy", false },
        { "*ab", "aab", true },    // the "*" must retry with one more character
        { "a**", "a", true },
        { "", "", true },
        { "", "a", false },
        { "sub/*", "sub/a.txt", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVekZipArchive::MatchMask(c.Mask, c.Name), c.Matches) << c.Mask << " vs " << c.Name;
}

TEST_F(ZipArchive, AddsListsExtractsAndDeletesEntries)
{
    MakeFile("Data/a.txt", "alpha");
    MakeFile("Data/b.bin", std::string(100000, 'b')); // several 4096-byte blocks
    MakeFile("Data/x.log", "log");
    CVekZipArchive zip(L"\\Zips\\New\\test.zip"); // folders made on the way
    EXPECT_TRUE(zip.AddFile(L"\\Data\\a.txt"));
    EXPECT_TRUE(zip.AddFile(L"\\Data\\b.bin"));
    EXPECT_TRUE(zip.AddFile(L"\\Data\\x.log"));
    // A missing source file fails that one add, and the archive still closes normally.
    EXPECT_FALSE(zip.AddFile(L"\\Data\\missing.txt"));
    ASSERT_TRUE(zip.Close());
    ASSERT_TRUE(HostExists("Zips/New/test.zip"));

    const std::string before = ReadHost("Zips/New/test.zip");
    EXPECT_FALSE(zip.AddFile(L"\\Data\\a.txt")); // never replaced
    ASSERT_TRUE(zip.Close());
    EXPECT_EQ(ReadHost("Zips/New/test.zip"), before);

    // Lookups ignore letter case for both wide and narrow names, even though MatchMask counts it.
    EXPECT_TRUE(zip.HasEntry(L"A.TXT"));
    EXPECT_TRUE(zip.HasEntry("b.bin"));
    EXPECT_FALSE(zip.HasEntry(L"c.txt"));
    EXPECT_EQ(EntryNames(zip, L"*"), (std::vector<std::wstring> { L"a.txt", L"b.bin", L"x.log" }));
    EXPECT_EQ(EntryNames(zip, L"*.txt"), (std::vector<std::wstring> { L"a.txt" }));
    EXPECT_TRUE(EntryNames(zip, L"*.none").empty());

    // Each entry comes out under its own name in the target folder, and the 100000-byte entry
    // comes out whole.
    EXPECT_TRUE(zip.ExtractEntry(L"*", L"\\Temp\\Out"));
    EXPECT_EQ(ReadHost("Temp/Out/a.txt"), "alpha");
    EXPECT_EQ(ReadHost("Temp/Out/b.bin"), std::string(100000, 'b'));
    // Found without regard to case and written to the given path under the new name.
    EXPECT_TRUE(zip.LocateEntry(L"X.LOG", L"\\Temp\\renamed.log"));
    EXPECT_EQ(ReadHost("Temp/renamed.log"), "log");
    EXPECT_FALSE(zip.LocateEntry(L"none.txt", L"\\Temp\\none.txt"));
    EXPECT_FALSE(HostExists("Temp/none.txt"));

    // A delete rewrites the archive, and only test.zip remains in its folder afterwards.
    EXPECT_TRUE(zip.DeleteEntries(L"*.log"));
    EXPECT_EQ(EntryNames(zip, L"*"), (std::vector<std::wstring> { L"a.txt", L"b.bin" }));
    EXPECT_EQ(HostNames(Root() / "Zips/New"), std::vector<std::string>{"test.zip"});
    // The copied entries still extract whole (their compressed bytes moved raw).
    EXPECT_TRUE(zip.ExtractEntry(L"b*", L"\\Again"));
    EXPECT_EQ(ReadHost("Again/b.bin"), std::string(100000, 'b'));

    // Deleting every entry leaves an empty archive that can be added to again.
    EXPECT_TRUE(zip.DeleteEntries(L"*"));
    EXPECT_TRUE(EntryNames(zip, L"*").empty());
    // Extracting from an empty archive succeeds with nothing written.
    EXPECT_TRUE(zip.ExtractEntry(L"*", L"\\Nothing"));
    EXPECT_TRUE(zip.AddFile(L"\\Data\\a.txt"));
    EXPECT_EQ(EntryNames(zip, L"*"), (std::vector<std::wstring> { L"a.txt" }));
}

TEST_F(ZipArchive, EntriesNamedLikeAnotherEntrysTemporaryExtractWhole)
{
    // Every name a writer beside "a" ever used for its temporary.
    const std::string names[] = {"a.~vek", "a_temp", "a.tmp", ".a.vektmp1-0", "a"};
    CVekZipArchive zip(L"\\t.zip");
    // Each file goes into the same open archive, so a later add must not take an existing entry
    // named like a temporary for one and drop it.
    for (const std::string& name : names) {
        MakeFile("Data/" + name, "content of " + name);
        ASSERT_TRUE(zip.AddFile(Platform::AnsiToWide("\\Data\\" + name)));
    }
    ASSERT_TRUE(zip.Close());
    EXPECT_TRUE(zip.ExtractEntry(L"*", L"\\Out"));
    for (const std::string& name : names)
        EXPECT_EQ(ReadHost("Out/" + name), "content of " + name) << name;
    // Equal counts show that nothing but the extracted files is in Out.
    EXPECT_EQ(HostNames(Root() / "Out").size(), std::size(names)); // nothing else left
}

TEST_F(ZipArchive, EntryCarriesTheFileDateAndAttributes)
{
    MakeFile("Data/dated.txt", "x");
    SetLastWrite(L"\\Data\\dated.txt", 2010, 12, 31, 23, 59, 58);
    CVekZipArchive zip(L"\\d.zip");
    ASSERT_TRUE(zip.AddFile(L"\\Data\\dated.txt"));
    CVekZipArchive::FindInfo first;
    ASSERT_TRUE(zip.FindEntries(L"*", first));
    const CVekZipArchive::FileInfo& info = first.Info;
    EXPECT_EQ(info.Year, 2010);
    EXPECT_EQ(info.Month, 11); // counted from 0
    EXPECT_EQ(info.Day, 31);
    EXPECT_EQ(info.Hour, 23);
    EXPECT_EQ(info.Minute, 59);
    EXPECT_EQ(info.Second, 58);
    // Only the low byte holds host attributes, and here that byte is exactly the archive flag.
    EXPECT_EQ(info.ExternalAttributes & 0xFF, Platform::FileAttribute::Archive);
    // Method 8 is deflate in the zip format, used here even for a one-byte file.
    EXPECT_EQ(info.CompressionMethod, 8u);
    EXPECT_EQ(info.UncompressedSize, 1u);
}

TEST_F(ZipArchive, ArchiveMadeHereListsWithPython)
{
    if (!HasPython())
        GTEST_SKIP() << "python3 is not available";
    MakeFile("Data/report.txt", "hello, world");
    SetLastWrite(L"\\Data\\report.txt", 2010, 12, 31, 23, 59, 58);
    MakeFile("Data/empty.dat");
    {
        CVekZipArchive zip(L"\\out.zip");
        ASSERT_TRUE(zip.AddFile(L"\\Data\\report.txt"));
        ASSERT_TRUE(zip.AddFile(L"\\Data\\empty.dat"));
    } // the destructor closes the archive
    const std::string listing = RunPython( // python3 -m zipfile -l out.zip
        "import subprocess, sys\n"
        "run = subprocess.run([sys.executable, '-m', 'zipfile', '-l', 'out.zip'],\n"
        "                     capture_output=True, text=True, check=True)\n"
        "sys.stdout.write(run.stdout)\n");
    EXPECT_NE(listing.find("report.txt"), std::string::npos) << listing;
    // zipfile's listing prints the entry's date and time and then its size of 12. The spaces are
    // that module's column layout.
    EXPECT_NE(listing.find("2010-12-31 23:59:58           12"), std::string::npos) << listing;
    EXPECT_NE(listing.find("empty.dat"), std::string::npos) << listing;
    // testzip returns None only when every entry's CRC checks out.
    EXPECT_EQ(RunPython("import zipfile\n"
                        "z = zipfile.ZipFile('out.zip')\n"
                        "assert z.testzip() is None\n"
                        "print(z.read('report.txt').decode(), end='')\n"),
        "hello, world");
}

TEST_F(ZipArchive, ArchiveMadeByPythonExtractsHere)
{
    if (!HasPython())
        GTEST_SKIP() << "python3 is not available";
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('py.zip', 'w') as z:\n"
                        "    z.writestr('top.txt', 'top' * 5000, zipfile.ZIP_DEFLATED)\n"
                        "    z.writestr('stored.bin', bytes(range(256)), zipfile.ZIP_STORED)\n"
                        "    z.writestr('sub/', '')\n"
                        "    z.writestr('sub/inner.txt', 'inner', zipfile.ZIP_DEFLATED)\n"),
        "");
    CVekZipArchive zip(L"\\py.zip");
    // The archive mixes a deflated entry, a stored one, a folder entry "sub/" and a file inside
    // that folder. All of them come out, the inner file into its folder.
    EXPECT_TRUE(zip.ExtractEntry(L"*", L"\\Temp"));
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[static_cast<size_t>(i)] = static_cast<char>(i);
    EXPECT_EQ(ReadHost("Temp/top.txt").size(), 15000u);
    EXPECT_EQ(ReadHost("Temp/stored.bin"), all);
    EXPECT_EQ(ReadHost("Temp/sub/inner.txt"), "inner");
    EXPECT_TRUE(zip.LocateEntry(L"SUB/INNER.TXT", {})); // no target: named like the entry
    // With no target, the entry is written under its own path from the root.
    EXPECT_EQ(ReadHost("sub/inner.txt"), "inner");
}

TEST_F(ZipArchive, EntriesClimbingOutOfTheFolderAreRefused)
{
    if (!HasPython())
        GTEST_SKIP() << "python3 is not available";
    // The names climb with "..", start from "/", use a backslash, or start with a drive letter.
    // The backslash is doubled twice, once for C++ and once for Python.
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('evil.zip', 'w') as z:\n"
                        "    for name in ['../evil1.txt', 'ok.txt', 'a/../../evil2.txt',\n"
                        "                 '/evil3.txt', '..\\\\evil4.txt', 'C:/evil5.txt', 'a/b/ok2.txt']:\n"
                        "        z.writestr(name, 'payload')\n"),
        "");
    MakeFolder("Box/Target");
    CVekZipArchive zip(L"\\evil.zip");
    EXPECT_FALSE(zip.ExtractEntry(L"*", L"\\Box\\Target")); // refused entries are failed writes
    EXPECT_EQ(ReadHost("Box/Target/ok.txt"), "payload");      // the others still come out
    EXPECT_EQ(ReadHost("Box/Target/a/b/ok2.txt"), "payload");
    // Both the target's parent and the root are checked, since each refused name could have landed
    // in either.
    for (const char* escaped : { "Box/evil1.txt", "Box/evil2.txt", "evil3.txt", "Box/evil4.txt",
             "evil1.txt", "evil2.txt", "evil4.txt", "evil5.txt" })
        EXPECT_FALSE(HostExists(escaped)) << escaped;
    EXPECT_FALSE(zip.LocateEntry(L"../evil1.txt")); // named like the entry: refused too
    EXPECT_FALSE(HostExists("evil1.txt"));
}

TEST_F(ZipArchive, DeletingKeepsTheOtherEntriesAsStored)
{
    if (!HasPython())
        GTEST_SKIP() << "python3 is not available";
    // Prints the archive comment and each entry's stored fields and first eight bytes. Deleting
    // x.log must leave this dump unchanged except for that entry's line.
    const std::string dump = "import zipfile\n"
                             "z = zipfile.ZipFile('c.zip')\n"
                             "print(z.comment)\n"
                             "for i in z.infolist():\n"
                             "    print(i.filename, i.date_time, i.compress_type, i.compress_size,\n"
                             "          i.file_size, hex(i.CRC), i.comment, z.read(i.filename)[:8])\n";
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('c.zip', 'w') as z:\n"
                        "    z.comment = b'archive comment'\n"
                        "    for name, data, kind in [('a.txt', 'a' * 3000, zipfile.ZIP_DEFLATED),\n"
                        "                             ('x.log', 'log', zipfile.ZIP_STORED),\n"
                        "                             ('c.bin', 'c' * 10, zipfile.ZIP_STORED)]:\n"
                        "        info = zipfile.ZipInfo(name, (2011, 2, 3, 4, 5, 6))\n"
                        "        info.compress_type = kind\n"
                        "        info.comment = ('note of ' + name).encode()\n"
                        "        z.writestr(info, data)\n"),
        "");
    std::string expected = RunPython(dump);
    ASSERT_EQ(expected.find("<failed>"), std::string::npos) << expected;
    const size_t logLine = expected.find("x.log");
    // Cuts the x.log line, newline included, to get what the dump must print after the delete.
    expected.erase(logLine, expected.find('\n', logLine) + 1 - logLine);

    CVekZipArchive zip(L"\\c.zip");
    ASSERT_TRUE(zip.DeleteEntries(L"*.log"));
    EXPECT_EQ(RunPython(dump), expected);
}

TEST_F(ZipArchive, DeletingAMissingPlainNameLeavesTheArchiveUntouched)
{
    MakeFile("a.txt", "a");
    CVekZipArchive zip(L"\\p.zip");
    ASSERT_TRUE(zip.AddFile(L"\\a.txt"));
    ASSERT_TRUE(zip.Close());
    const auto written = std::filesystem::last_write_time(Root() / "p.zip");
    const auto inode = std::filesystem::hard_link_count(Root() / "p.zip");
    // A plain name that matches no entry still succeeds.
    EXPECT_TRUE(zip.DeleteEntries(L"b.txt"));
    // An unchanged write time and link count show that the file was left as it was rather than
    // rewritten.
    EXPECT_EQ(std::filesystem::last_write_time(Root() / "p.zip"), written);
    EXPECT_EQ(std::filesystem::hard_link_count(Root() / "p.zip"), inode);
    EXPECT_EQ(HostNames(Root()), (std::vector<std::string>{"a.txt", "p.zip"}));
    EXPECT_TRUE(zip.HasEntry(L"a.txt"));
}

// Fails every rename with EIO, so the step that puts a rewritten archive in place fails.
int FailingRename(const char*, const char*, unsigned)
{
    errno = EIO;
    return -1;
}

TEST_F(ZipArchive, AFailedReplaceKeepsTheOldArchiveWhole)
{
    MakeFile("a.txt", "a");
    MakeFile("b.log", "b");
    CVekZipArchive zip(L"\\r.zip");
    ASSERT_TRUE(zip.AddFile(L"\\a.txt"));
    ASSERT_TRUE(zip.AddFile(L"\\b.log"));
    ASSERT_TRUE(zip.Close());
    const std::string before = ReadHost("r.zip");
    {
        Platform::FileCalls calls;
        calls.Rename = FailingRename;
        // Scoped, so renames work again once the block ends and the checks below run through the
        // normal calls.
        Platform::ScopedFileCalls failing(calls);
        EXPECT_FALSE(zip.DeleteEntries(L"*.log"));
    }
    EXPECT_EQ(ReadHost("r.zip"), before);
    // The rewritten copy is gone too, and only the three original names remain.
    EXPECT_EQ(HostNames(Root()), (std::vector<std::string>{"a.txt", "b.log", "r.zip"}));
    EXPECT_EQ(EntryNames(zip, L"*"), (std::vector<std::wstring> { L"a.txt", L"b.log" }));
}

TEST_F(ZipArchive, ADamagedEntryNeverReplacesAGoodFile)
{
    if (!HasPython())
        GTEST_SKIP() << "python3 is not available";
    ASSERT_EQ(RunPython("import zipfile\n"
                        "with zipfile.ZipFile('bad.zip', 'w') as z:\n"
                        "    z.writestr('data.txt', 'GOODGOODGOOD', zipfile.ZIP_STORED)\n"
                        "raw = bytearray(open('bad.zip', 'rb').read())\n"
                        "at = raw.find(b'GOODGOODGOOD')\n"
                        "raw[at] = ord('X')\n"
                        "open('bad.zip', 'wb').write(raw)\n"),
        "");
    MakeFile("Out/data.txt", "previous");
    CVekZipArchive zip(L"\\bad.zip");
    EXPECT_FALSE(zip.ExtractEntry(L"*", L"\\Out")); // CRC mismatch
    // The previous file survives the failed extraction, and it is the only name in Out.
    EXPECT_EQ(ReadHost("Out/data.txt"), "previous");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Root() / "Out"),
                  std::filesystem::directory_iterator()),
        1); // no temporary left behind

    // A listing whose checksum is read from the content shows "?" for it.
    uint32_t entries = 0;
    uint32_t files = 0;
    uint32_t total = 0;
    // Lists the archive into bad.txt with SHA-1 checksums computed from each entry's content. The
    // damaged entry is still listed, and its line ends with "?".
    ASSERT_TRUE(TStringsFields::LoadZipEntries(L"\\bad.zip", L"*", L"", L"\\bad.txt", L"N", entries, files, total,
        TStringsFields::kChecksumSha1, TStringsFields::Layout::Full));
    const std::string listing = ReadHost("bad.txt");
    EXPECT_EQ(listing.substr(0, 16), "F;data.txt;txt;1");
    EXPECT_EQ(listing.substr(listing.size() - 4), ";?\r\n");
}

TEST_F(ZipArchive, EmptyAndForeignArchives)
{
    if (!HasPython())
        GTEST_SKIP() << "python3 is not available";
    ASSERT_EQ(RunPython("import zipfile\nzipfile.ZipFile('empty.zip', 'w').close()\n"), "");
    CVekZipArchive empty(L"\\empty.zip");
    EXPECT_TRUE(empty.ExtractEntry(L"*", L"\\Out")); // nothing to write
    CVekZipArchive::FindInfo first;
    EXPECT_FALSE(empty.FindEntries(L"*", first));
    // Deleting "*" from an empty archive succeeds with nothing to remove.
    EXPECT_TRUE(empty.DeleteEntries(L"*"));

    MakeFile("text.zip", "this is no archive at all");
    CVekZipArchive foreign(L"\\text.zip");
    // A file that is no archive fails every operation, an add included, and its bytes stay as they
    // were.
    EXPECT_FALSE(foreign.Open(CVekZipArchive::kOpenForReading));
    EXPECT_FALSE(foreign.HasEntry(L"a"));
    EXPECT_FALSE(foreign.ExtractEntry(L"*", L"\\Out"));
    EXPECT_FALSE(foreign.DeleteEntries(L"*"));
    MakeFile("a.txt", "a");
    EXPECT_FALSE(foreign.AddFile(L"\\a.txt")); // cannot be added to either
    EXPECT_EQ(ReadHost("text.zip"), "this is no archive at all");

    // With no path, opening for adding fails, and so does every add.
    CVekZipArchive none(nullptr);
    EXPECT_FALSE(none.Open(CVekZipArchive::kOpenForAdding));
    EXPECT_FALSE(none.AddFile(L"\\a.txt"));
}

TEST_F(ZipArchive, WithoutTheLibraryEveryOperationFailsAndNothingIsCreated)
{
    MakeFile("a.txt", "a");
    {
        // Made while the library is still bound, so there is an archive on disk for the unbound
        // checks.
        CVekZipArchive zip(L"\\made.zip");
        ASSERT_TRUE(zip.AddFile(L"\\a.txt"));
    }
    UnbindZipLibrary();
    const std::filesystem::path emptyFolder = Root() / "NoLibrary";
    std::filesystem::create_directories(emptyFolder);
    // Binding from a folder without the library fails and leaves it unbound.
    EXPECT_FALSE(BindZipLibraryFrom(emptyFolder));
    EXPECT_FALSE(IsZipLibraryBound());

    CVekZipArchive missing(L"\\Zips\\new.zip");
    EXPECT_FALSE(missing.Open(CVekZipArchive::kOpenForAdding));
    EXPECT_FALSE(missing.AddFile(L"\\a.txt"));
    // A failed add creates not even the folders on the way to the archive.
    EXPECT_FALSE(HostExists("Zips"));

    CVekZipArchive made(L"\\made.zip");
    const std::string before = ReadHost("made.zip");
    EXPECT_FALSE(made.Open(CVekZipArchive::kOpenForReading));
    EXPECT_FALSE(made.Close());
    EXPECT_FALSE(made.HasEntry(L"a.txt"));
    EXPECT_FALSE(made.LocateEntry(L"a.txt", L"\\x.txt"));
    EXPECT_FALSE(made.ExtractEntry(L"*", L"\\Out"));
    CVekZipArchive::FindInfo first;
    EXPECT_FALSE(made.FindEntries(L"*", first));
    EXPECT_FALSE(made.DeleteEntries(L"*"));
    EXPECT_FALSE(HostExists("x.txt"));
    EXPECT_FALSE(HostExists("Out"));
    EXPECT_EQ(ReadHost("made.zip"), before);

    EXPECT_TRUE(BindZipLibrary()); // and back, for whatever runs next in this process
    EXPECT_TRUE(BindZipLibrary()); // a second call answers at once
}

// What a process that asked for no binding sees: the library unbound until
// its first archive, which binds it; after an unbind asked for, the next
// archive binds nothing. An exit code names the first step that went wrong.
int FirstUseOfTheLibrary()
{
    // Each return code names the step that failed, and 0 means every check passed.
    if (IsZipLibraryBound())
        return 2;
    {
        CVekZipArchive zip(L"\\first.zip");
        if (!zip.AddFile(L"\\a.txt"))
            return 3;
    }
    if (!IsZipLibraryBound())
        return 4;
    // After an unbind is asked for, opening an archive must not bind the library again, so the
    // entry is not found either.
    UnbindZipLibrary();
    CVekZipArchive after(L"\\first.zip");
    if (after.HasEntry(L"a.txt") || IsZipLibraryBound())
        return 5;
    return 0;
}

class ZipLibraryFirstUse : public VekTest::TemporaryTerminalRoot { };

// The other tests bind first thing, so the check runs in a fresh process of
// this test program (the "threadsafe" style starts the program again).
TEST_F(ZipLibraryFirstUse, TheFirstArchiveOfAProcessBindsTheLibraryAndAnUnbindStands)
{
    MakeFile("a.txt", "a");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit carries the helper's code out of the child process, so a nonzero exit names the
    // failed step.
    EXPECT_EXIT(std::exit(FirstUseOfTheLibrary()), testing::ExitedWithCode(0), "");
}

} // namespace
