/*
 * Tests TFile against files in a temporary terminal root, starting with its open modes. It checks
 * the TXCeptFile codes thrown for missing files, refused modes, bad paths, sharing conflicts and a
 * full disk. It checks how the TFiles of one TFileDescription share a kept platform file, and when
 * Release closes it. It also covers project-relative names, checksums, in-place resizing, copying,
 * renaming and removal, file times, and the search records of FindFirstEntry and FindNextEntry.
 */
#include "foundation/TFile.h"

#include "foundation/Checksums.h"
#include "foundation/RuntimeFolders.h"
#include "foundation/TException.h"
#include "foundation/TFileSearch.h"
#include "platform/FileCalls.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

namespace {

class TFileTest : public VekTest::TemporaryTerminalRoot {
protected:
    // The file's TXCeptFile code, or -1 when nothing is thrown.
    template <typename Action>
    static int FileErrorOf(Action action)
    {
        try {
            action();
        } catch (const TXCeptFile& error) {
            return static_cast<int>(error.GetCode());
        }
        return -1;
    }

    std::string Content(const wchar_t* name)
    {
        TFile file(name, 0);
        std::string text(file.GetLength(), '\0');
        EXPECT_EQ(file.Read(text.data(), static_cast<uint32_t>(text.size())), text.size());
        return text;
    }
};

TEST_F(TFileTest, OpenModesReadCreateAndEmpty)
{
    MakeFile("a.dat", "content");
    // Mode 0 needs an existing file, and a missing one throws code 0; modes 3 and -1 are refused
    // with code 3 even though a.dat exists.
    EXPECT_EQ(FileErrorOf([] { TFile file(L"\\missing.dat", 0); }), 0);
    EXPECT_EQ(FileErrorOf([] { TFile file(L"\\a.dat", 3); }), 3);
    EXPECT_EQ(FileErrorOf([] { TFile file(L"\\a.dat", -1); }), 3);
    EXPECT_EQ(FileErrorOf([] { TFile file(L"\\No\\a.dat", 0); }), 3); // a bad path
    {
        // Mode 1 creates a missing file, empty.
        TFile created(L"\\new.dat", 1);
        EXPECT_EQ(created.GetLength(), 0u);
    }
    EXPECT_TRUE(HostExists("new.dat"));
    {
        // Mode 1 opens an existing file unchanged, here found by its name in another case, while
        // mode 2 empties it.
        TFile kept(L"\\A.DAT", 1);
        EXPECT_EQ(kept.GetLength(), 7u);
    }
    {
        TFile emptied(L"\\a.dat", 2);
        EXPECT_EQ(emptied.GetLength(), 0u);
    }
    EXPECT_EQ(ReadHost("a.dat"), "");
}

TEST_F(TFileTest, OpenFilesRefuseConflictingOpensWithCode1)
{
    MakeFile("a.dat", "x");
    // While this writer holds a.dat, a second open in either mode, a removal and a rename all fail
    // with code 1.
    TFile writer(L"\\a.dat", 1);
    EXPECT_EQ(FileErrorOf([] { TFile second(L"\\a.dat", 1); }), 1);
    EXPECT_EQ(FileErrorOf([] { TFile reader(L"\\a.dat", 0); }), 1);
    EXPECT_EQ(FileErrorOf([] { TFile::Remove(L"\\a.dat"); }), 1);
    EXPECT_EQ(FileErrorOf([] { TFile::Rename(L"\\a.dat", L"\\b.dat"); }), 1);
}

TEST_F(TFileTest, FilesOfOneEntryShareThePlatformFile)
{
    MakeFile("d.dat", "0123456789");
    // The entry outlives each TFile opened through it and holds the platform file between them.
    TFileDescription entry;
    {
        TFile first(L"\\d.dat", 0, &entry);
        char buffer[4];
        EXPECT_EQ(first.Read(buffer, 4), 4u);
    }
    ASSERT_NE(entry.GetKeptFile(), nullptr); // kept open after the TFile
    Platform::File* kept = entry.GetKeptFile();
    {
        // The second TFile reuses the kept file, so its read goes on from offset 4, where the
        // first one stopped.
        TFile second(L"\\d.dat", 0, &entry);
        EXPECT_EQ(entry.GetKeptFile(), kept);
        char buffer[2];
        ASSERT_EQ(second.Read(buffer, 2), 2u);
        EXPECT_EQ(std::string(buffer, 2), "45"); // the first one's position
    }
    {
        // The new open starts at offset 0, and the entry now records mode 1.
        TFile writer(L"\\d.dat", 1, &entry); // another mode: reopened
        EXPECT_EQ(entry.GetKeptMode(), 1);
        char buffer[2];
        ASSERT_EQ(writer.Read(buffer, 2), 2u);
        EXPECT_EQ(std::string(buffer, 2), "01");
    }
    // After a failed open the entry holds no kept file, not even the mode-1 file from before.
    EXPECT_EQ(FileErrorOf([&] { TFile failed(L"\\gone.dat", 0, &entry); }), 0);
    EXPECT_EQ(entry.GetKeptFile(), nullptr); // a failed open keeps nothing
}

TEST_F(TFileTest, ReleaseFollowsTheEntrysClosePolicy)
{
    MakeFile("d.dat", "x");
    struct Case {
        int32_t Policy;
        int32_t Flag;
        bool StaysOpen;
    };
    // Policy 1 closes at every flag shown, policy 0 keeps the file only for flag 1, and policy 2
    // keeps it for flags 1 and 2. Flag 0 closes under each policy tried.
    const Case cases[] = {
        {0, 1, true}, {0, 2, false}, {0, 0, false},
        {1, 1, false}, {1, 2, false},
        {2, 1, true}, {2, 2, true}, {2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "policy " << c.Policy << " flag " << c.Flag);
        TFileDescription entry;
        entry.SetClosePolicy(c.Policy);
        TFile file(L"\\d.dat", 0, &entry);
        file.Release(c.Flag);
        EXPECT_EQ(file.IsOpen(), c.StaysOpen);
        EXPECT_EQ(entry.GetKeptFile() != nullptr, c.StaysOpen);
    }
    TFile plain(L"\\d.dat", 1);
    plain.Release(1); // without an entry every flag closes
    EXPECT_FALSE(plain.IsOpen());
    // A closed TFile throws code 3 when asked for its length.
    EXPECT_EQ(FileErrorOf([&] { (void)plain.GetLength(); }), 3);
    // This mode-1 open would throw code 1 if the released file still held d.dat.
    TFile again(L"\\d.dat", 1); // and the file is free again
}

TEST_F(TFileTest, MakeAbsolutePathPutsTheProjectFolderInFront)
{
    // With an empty project folder, relative names go under the default project folder shown in
    // the table.
    SetProjectFolder(L"");
    struct Case {
        const wchar_t* Name;
        const wchar_t* Absolute;
    };
    // Names with a device colon or a leading backslash stay as given, apart from runs of
    // backslashes, which shrink to one. A leading double backslash is kept. Relative names get the
    // project folder in front.
    const Case cases[] = {
        {L"COM1:", L"COM1:"},
        {L"\\Temp\\a.txt", L"\\Temp\\a.txt"},
        {L"a.txt", L"\\Program Files\\VEK\\Projects\\Default\\a.txt"},
        {L"\\\\srv\\x", L"\\\\srv\\x"},
        {L"\\\\srv\\a\\\\b", L"\\\\srv\\a\\b"},
        {L"\\Temp\\\\\\x", L"\\Temp\\x"},
        {L"sub\\\\b.txt", L"\\Program Files\\VEK\\Projects\\Default\\sub\\b.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFile::MakeAbsolutePath(c.Name), c.Absolute);
    std::wstring empty;
    EXPECT_FALSE(CollapseBackslashes(empty));
}

TEST_F(TFileTest, RelativeNamesLiveInTheProjectFolder)
{
    SetProjectFolder(L"");
    // The relative name lands in this folder, which is made on the host first.
    MakeFolder("Program Files/VEK/Projects/Default");
    {
        TFile file(L"rel.dat", 2);
        file.Write("abc", 3);
    }
    EXPECT_EQ(ReadHost("Program Files/VEK/Projects/Default/rel.dat"), "abc");
    // Exists finds the file under an upper-case name. GetFileSize gives 0 for a missing file, the
    // same as for an empty one.
    EXPECT_TRUE(TFile::Exists(L"REL.DAT"));
    EXPECT_EQ(TFile::GetFileSize(L"rel.dat"), 3u);
    EXPECT_EQ(TFile::GetFileSize(L"none.dat"), 0u);
    EXPECT_FALSE(TFile::Exists(L"\\Program Files")); // a folder is no file
}

TEST_F(TFileTest, CleanDirectoryKeepsTheStartProgramAndTheSettings)
{
    MakeFile("Data/SYSTEM.SYS");
    MakeFile("Data/vek.CFG");
    MakeFile("Data/a.dat");
    MakeFile("Data/ro.dat");
    MakeFolder("Data/Sub");
    // Only the owner may read ro.dat; CleanDirectory leaves it in place and goes on with the other
    // files.
    std::filesystem::permissions(Root() / "Data/ro.dat", std::filesystem::perms::owner_read);
    // SYSTEM.SYS and vek.CFG survive because of their names, and the subfolder is left alone.
    TFile::CleanDirectory(L"\\Data\\*.*");
    EXPECT_TRUE(HostExists("Data/SYSTEM.SYS"));
    EXPECT_TRUE(HostExists("Data/vek.CFG"));
    EXPECT_TRUE(HostExists("Data/ro.dat")); // read-only: skipped, not fatal
    EXPECT_TRUE(HostExists("Data/Sub"));
    EXPECT_FALSE(HostExists("Data/a.dat"));
    TFile::CleanDirectory(L"\\Nowhere\\*.*"); // nothing found: nothing happens
}

TEST_F(TFileTest, ChecksumsOfTheWholeContentKeepThePosition)
{
    MakeFile("check.dat", "123456789");
    MakeFile("empty.dat", "");
    MakeFile("x80.dat", "\x80");
    MakeFile("x7f.dat", "\x7f");
    // The position is moved to 4 first: the checksums still cover the whole content, and the read
    // of '5' afterwards shows the position was kept.
    TFile check(L"\\check.dat", 0);
    check.Seek(4);
    EXPECT_EQ(check.Crc16(), 0xB4C8);
    // 0xCBF43926 is the standard CRC-32 check value for "123456789".
    EXPECT_EQ(check.Crc32(), 0xCBF43926u);
    uint8_t digest[20];
    check.Sha1(digest);
    EXPECT_EQ(digest[0], 0xF7); // SHA-1 of "123456789": F7C3BC1D ... A7AE3441
    EXPECT_EQ(digest[19], 0x41);
    char next = 0;
    ASSERT_EQ(check.Read(&next, 1), 1u);
    EXPECT_EQ(next, '5');

    TFile empty(L"\\empty.dat", 0);
    // An empty file gives each checksum's starting value, all ones.
    EXPECT_EQ(empty.Crc16(), 0xFFFF);
    EXPECT_EQ(empty.Crc32(), 0xFFFFFFFFu);
    // One byte with its top bit set, 0x80, gives 0xFF80, while 0x7F gives 0x007F. So the high byte
    // fills with ones exactly when the byte's top bit is set.
    EXPECT_EQ(TFile(L"\\x80.dat", 0).ChecksumXor(), 0xFF80);
    EXPECT_EQ(TFile(L"\\x7f.dat", 0).ChecksumXor(), 0x007F);
}

TEST_F(TFileTest, ChecksumsSpanManyBlocks)
{
    std::string content;
    for (int i = 0; i < 5000; ++i)
        content += static_cast<char>(i * 7);
    MakeFile("big.dat", content);
    TFile big(L"\\big.dat", 0);
    // The free functions run over the whole buffer at once, with the same starting value and final
    // argument, so the file's results must match them.
    EXPECT_EQ(big.Crc32(), Crc32(content.data(), static_cast<uint32_t>(content.size()), 0xFFFFFFFF, 0));
    EXPECT_EQ(big.Crc16(), Crc16(content.data(), static_cast<uint32_t>(content.size()), 0xFFFF, 0));
}

TEST_F(TFileTest, ResizeAtRemovesAndOpensGaps)
{
    struct Case {
        const char* Before;
        uint32_t Position;
        int32_t Mode;
        uint32_t Count;
        std::string After;
    };
    // Mode 0 removes Count bytes at Position, stopping at the end. Mode 1 moves the tail up by
    // Count: for "ABCDE" at 2 with 3, the tail "CDE" lands at 5, and the gap keeps its old "CDE".
    // Zeros appear only where the file grows past its old end. A position past the end, or an
    // unknown mode, leaves the file as it was.
    const Case cases[] = {
        {"ABCDEFGH", 2, 0, 3, "ABFGH"},
        {"ABCDEFGH", 2, 0, 100, "AB"},     // a count past the end stops at it
        {"ABCDEFGH", 2, 0, 6, "AB"},
        {"ABCDEFGH", 0, 0, 8, ""},
        {"ABCDEFGH", 9, 0, 1, "ABCDEFGH"}, // nothing after the position
        {"ABCDE", 2, 1, 3, "ABCDECDE"},    // the gap keeps the old bytes
        {"ABCDE", 5, 1, 2, std::string("ABCDE\0\0", 7)},
        {"", 0, 1, 3, std::string(3, '\0')},
        {"ABCDE", 6, 1, 3, "ABCDE"},       // past the end: nothing
        {"ABCDE", 1, 7, 3, "ABCDE"},       // unknown mode: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Before << " " << c.Position << " " << c.Mode << " " << c.Count);
        MakeFile("r.dat", c.Before);
        {
            TFile file(L"\\r.dat", 1);
            file.ResizeAt(c.Position, c.Mode, c.Count);
        }
        EXPECT_EQ(ReadHost("r.dat"), c.After);
    }
}

TEST_F(TFileTest, ResizeAtMovesBlocksLargerThanItsBuffer)
{
    std::string content;
    for (int i = 0; i < 20000; ++i)
        content += static_cast<char>('a' + i % 26);
    MakeFile("r.dat", content);
    {
        TFile file(L"\\r.dat", 1);
        // A 50-byte gap opened and then removed at the same place gives back the original content.
        file.ResizeAt(100, 1, 50);
        file.ResizeAt(100, 0, 50);
    }
    EXPECT_EQ(ReadHost("r.dat"), content);
    {
        TFile file(L"\\r.dat", 1);
        // Removing 9000 bytes at offset 10 moves the remaining 10990 bytes down by 9000.
        file.ResizeAt(10, 0, 9000);
    }
    EXPECT_EQ(ReadHost("r.dat"), content.substr(0, 10) + content.substr(9010));
}

TEST_F(TFileTest, CopyFromAppendsFromTheSourcesPosition)
{
    MakeFile("src.dat", "0123456789ABCDEF");
    MakeFile("dst.dat", "xy");
    TFile source(L"\\src.dat", 0);
    source.Seek(10);
    TFile target(L"\\dst.dat", 1);
    // The result is 8, the target's length once the 6 bytes from offset 10 ("ABCDEF") follow its 2
    // bytes; the source's position stays at 10.
    EXPECT_EQ(target.CopyFrom(source), 8u);
    char next = 0;
    ASSERT_EQ(source.Read(&next, 1), 1u);
    EXPECT_EQ(next, 'A');
    // Without an entry, Release(0) closes the target before the host read.
    target.Release(0);
    EXPECT_EQ(ReadHost("dst.dat"), "xyABCDEF");
}

TEST_F(TFileTest, CopyRenameAndRemoveByName)
{
    MakeFile("a.dat", "new");
    MakeFile("b.dat", "old");
    // Copy overwrites an existing target; a missing source throws code 0.
    TFile::Copy(L"\\a.dat", L"\\b.dat");
    EXPECT_EQ(ReadHost("b.dat"), "new");
    EXPECT_EQ(FileErrorOf([] { TFile::Copy(L"\\none.dat", L"\\b.dat"); }), 0);

    MakeFile("c.dat", "third");
    // On the host, the file keeps the name exactly as given here, B.DAT.
    TFile::Rename(L"\\c.dat", L"\\B.DAT"); // replaces the existing b.dat
    EXPECT_FALSE(HostExists("c.dat"));
    EXPECT_EQ(ReadHost("B.DAT"), "third"); // the new name as given
    // A rename that cannot be made leaves the file of the new name whole.
    EXPECT_EQ(FileErrorOf([] { TFile::Rename(L"\\none.dat", L"\\b.dat"); }), 0);
    EXPECT_EQ(ReadHost("B.DAT"), "third");
    // Renaming to the same name in another case keeps the file's content, and the file takes the
    // new case.
    TFile::Rename(L"\\b.dat", L"\\b.DAT"); // the same file in another case survives
    EXPECT_EQ(ReadHost("b.DAT"), "third");
    // The first removal succeeds and throws nothing; the second finds no file and throws code 0.
    EXPECT_EQ(FileErrorOf([] { TFile::Remove(L"\\b.dat"); }), -1);
    EXPECT_EQ(FileErrorOf([] { TFile::Remove(L"\\b.dat"); }), 0);
}

// A disk that is full from the start.
int64_t NoRoom(int, const void*, size_t)
{
    // The platform layer must turn ENOSPC into code 2.
    errno = ENOSPC;
    return -1;
}

TEST_F(TFileTest, AFullDiskIsCode2)
{
    TFile file(L"\\full.dat", 2);
    Platform::FileCalls calls;
    // Only Write is replaced, and only while inject lives; the file was already created through
    // the normal system calls.
    calls.Write = &NoRoom;
    Platform::ScopedFileCalls inject(calls);
    EXPECT_EQ(FileErrorOf([&] { file.Write("abc", 3); }), 2);
}

TEST_F(TFileTest, TimesOfOpenFilesAndNames)
{
    MakeFile("t.dat", "x");
    {
        TFile file(L"\\t.dat", 1);
        // GetStatusTimes returns the new time without its milliseconds, as the 0 below shows.
        EXPECT_TRUE(file.SetModifiedTime(CVekTime(2022, 6, 7, 8, 9, 10, 500)));
        int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        file.GetDateFields(year, month, day, hour, minute, second);
        EXPECT_EQ(year, 2022);
        EXPECT_EQ(month, 6);
        CVekTime status = file.GetStatusTimes();
        EXPECT_EQ(status.GetMilliseconds(), 0);
        EXPECT_EQ(status.GetMinute(), 9);
        file.Release(0);
        // After Release the file is closed: setting the time fails, and GetStatusTimes gives year
        // 2001, month 1. GetModifiedTime gives the same year for a missing file below.
        EXPECT_FALSE(file.SetModifiedTime(CVekTime(2022, 6, 7)));
        CVekTime none = file.GetStatusTimes();
        EXPECT_EQ(none.GetYear(), 2001);
        EXPECT_EQ(none.GetMonth(), 1);
    }
    CVekTime modified = TFile::GetModifiedTime(L"\\T.DAT");
    EXPECT_EQ(modified.GetYear(), 2022);
    EXPECT_EQ(modified.GetHour(), 8); // the file time itself, no local time
    EXPECT_EQ(modified.GetSecond(), 10);
    EXPECT_EQ(modified.GetMilliseconds(), 0);
    EXPECT_EQ(TFile::GetModifiedTime(L"\\none.dat").GetYear(), 2001);
}

TEST_F(TFileTest, SearchRecordsTellNothingFoundFromFailure)
{
    MakeFile("Data/a.dat");
    MakeFile("Data/b.dat");
    TFileSearch search;
    ASSERT_TRUE(FindFirstEntry(L"\\Data\\*.dat", search));
    // FindFirstEntry sets Found to 1 when it matched, and to 0 for a pattern in an existing folder
    // that matches nothing.
    EXPECT_EQ(search.Found, 1u);
    EXPECT_EQ(search.Data.Name, L"a.dat");
    EXPECT_TRUE(FindNextEntry(search));
    EXPECT_EQ(search.Data.Name, L"b.dat");
    EXPECT_FALSE(FindNextEntry(search));
    // Once the search runs out, its handle is let go, and later FindNextEntry calls keep returning
    // false.
    EXPECT_FALSE(search.Handle.has_value());
    EXPECT_FALSE(FindNextEntry(search));

    // No match in an existing folder still returns true, with Found 0, while a missing folder
    // returns false.
    EXPECT_TRUE(FindFirstEntry(L"\\Data\\*.xyz", search));
    EXPECT_EQ(search.Found, 0u);
    EXPECT_FALSE(FindFirstEntry(L"\\Nowhere\\*.*", search));

    std::tm broken{};
    Platform::FileTime time;
    // A terminal-local time turned into a file time and back keeps its fields, in tm's counting:
    // years from 1900 and months from 0, so April 2023 reads as 123 and 3.
    ASSERT_TRUE(Platform::TerminalLocalToFileTime({2023, 4, 5, 6, 7, 8, 0, 0}, time));
    ASSERT_TRUE(FileTimeToLocalTm(time, broken));
    EXPECT_EQ(broken.tm_year, 123);
    EXPECT_EQ(broken.tm_mon, 3);
    EXPECT_EQ(broken.tm_mday, 5);
    EXPECT_EQ(broken.tm_hour, 6);
}

} // namespace
