/*
 * Tests the core file helpers on a temporary terminal root. They take backslash paths that are
 * counted from the root and matched without regard to letter case. For one copy, RecordingWrite is
 * installed in the platform's file calls so the test can see the block sizes that CopyFilePath
 * writes.
 */
#include "core/FileFunctions.h"

#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Byte counts of each write made while RecordingWrite is installed. Cleared just before the copy
// that is measured.
std::vector<size_t> g_writes;

// Records the requested count, then passes the write to the system call, so the copy still reaches
// the disk.
int64_t RecordingWrite(int fd, const void* buffer, size_t count)
{
    g_writes.push_back(count);
    return Platform::GetSystemFileCalls().Write(fd, buffer, count);
}

class FileFunctions : public VekTest::TemporaryTerminalRoot {};

TEST_F(FileFunctions, PathExistsForFilesAndFolders)
{
    MakeFile("Data/a.txt", "x");
    const struct {
        const wchar_t* Path;
        bool Exists;
    } cases[] = {
        {L"\\Data\\a.txt", true}, {L"\\DATA\\A.TXT", true}, {L"\\Data", true}, {L"\\", true},
        {L"\\Data\\b.txt", false}, {L"\\Nothing\\a.txt", false}, {L"", false},
        {L"\\Data\\*.txt", false},
    };
    // Letter case never matters, and the root and a folder count as existing. An empty path and a
    // path holding "*" are not found.
    for (const auto& c : cases)
        EXPECT_EQ(PathExists(c.Path), c.Exists) << testing::PrintToString(std::wstring(c.Path));
}

TEST_F(FileFunctions, MakeFolderPathMakesEveryMissingFolder)
{
    // Every missing level is created. A later path reuses existing folders given in another case
    // (D goes under the existing A/B/C), and a final backslash or a missing leading one changes
    // nothing. An empty path succeeds.
    EXPECT_TRUE(MakeFolderPath(L"\\A\\B\\C"));
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "A/B/C"));
    EXPECT_TRUE(MakeFolderPath(L"\\a\\b\\C\\D\\")); // existing ones in another case, a final backslash
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "A/B/C/D"));
    EXPECT_TRUE(MakeFolderPath(L"E\\F")); // counted from the root as well
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "E/F"));
    EXPECT_TRUE(MakeFolderPath(L""));

    // A file where a folder should be stops the walk.
    MakeFile("G/file", "x");
    // A file standing where a folder is needed makes the call fail, and nothing is created beneath
    // it.
    EXPECT_FALSE(MakeFolderPath(L"\\G\\file\\H"));
    EXPECT_FALSE(HostExists("G/file/H"));
    // A name the terminal refuses.
    EXPECT_FALSE(MakeFolderPath(L"\\I\\bad*name"));
}

TEST_F(FileFunctions, DeleteMatchingFilesTakesOneFileOrEveryPlainMatch)
{
    MakeFile("Logs/a.log", "1");
    MakeFile("Logs/B.LOG", "2");
    MakeFile("Logs/keep.txt", "3");
    MakeFolder("Logs/folder.log");
    MakeFile("Logs/a1.txt", "4");

    // "*.log" removes the plain files that match in any case, and leaves keep.txt and the folder
    // folder.log.
    EXPECT_TRUE(DeleteMatchingFiles(L"\\logs\\*.log"));
    EXPECT_FALSE(HostExists("Logs/a.log"));
    EXPECT_FALSE(HostExists("Logs/B.LOG"));
    EXPECT_TRUE(HostExists("Logs/keep.txt"));
    EXPECT_TRUE(HostExists("Logs/folder.log"));

    // A pattern that matches nothing still returns true, even when its folder does not exist.
    EXPECT_TRUE(DeleteMatchingFiles(L"\\Logs\\*.none")); // nothing matches: still true
    EXPECT_TRUE(DeleteMatchingFiles(L"\\NoFolder\\*.log"));
    // "?" alone is a file name, not a pattern: nothing is deleted.
    EXPECT_FALSE(DeleteMatchingFiles(L"\\Logs\\a?.txt"));
    EXPECT_TRUE(HostExists("Logs/a1.txt"));

    // A plain name deletes just that file. Asking again once it is gone returns false, as does an
    // empty path.
    EXPECT_TRUE(DeleteMatchingFiles(L"\\Logs\\keep.txt"));
    EXPECT_FALSE(HostExists("Logs/keep.txt"));
    EXPECT_FALSE(DeleteMatchingFiles(L"\\Logs\\keep.txt"));
    EXPECT_FALSE(DeleteMatchingFiles(L""));
}

TEST_F(FileFunctions, CopyFilePathAppendsTheSourceInBlocksOf1024)
{
    const std::string source(3000, 's');
    MakeFile("src.dat", source);
    MakeFile("dst.dat", "0123456789");
    g_writes.clear();
    {
        Platform::FileCalls calls;
        calls.Write = RecordingWrite;
        Platform::ScopedFileCalls scoped(calls);
        // The 3000 source bytes go out in writes of 1024, 1024 and 952 (3000 − 2048). They are
        // appended after the destination's existing 10 bytes instead of replacing them. The
        // recording write is in place only inside this block.
        EXPECT_TRUE(CopyFilePath(L"\\src.dat", L"\\dst.dat"));
    }
    EXPECT_EQ(g_writes, (std::vector<size_t>{1024, 1024, 952}));
    EXPECT_EQ(ReadHost("dst.dat"), "0123456789" + source);
}

TEST_F(FileFunctions, CopyFilePathEdgeCases)
{
    MakeFile("empty.dat", "");
    MakeFile("dst.dat", "0123456789");
    // An empty source succeeds and leaves the destination as it was.
    EXPECT_TRUE(CopyFilePath(L"\\empty.dat", L"\\dst.dat"));
    EXPECT_EQ(ReadHost("dst.dat"), "0123456789");

    // A missing source fails before any destination folder is made, so New does not appear.
    EXPECT_FALSE(CopyFilePath(L"\\missing.dat", L"\\New\\dst.dat"));
    EXPECT_FALSE(HostExists("New"));

    // A destination in missing folders is created with them.
    MakeFile("src.dat", "abc");
    EXPECT_TRUE(CopyFilePath(L"\\src.dat", L"\\X\\Y\\copy.dat"));
    EXPECT_EQ(ReadHost("X/Y/copy.dat"), "abc");

    // A destination that cannot be opened (a folder) fails.
    MakeFolder("Folder");
    EXPECT_FALSE(CopyFilePath(L"\\src.dat", L"\\Folder"));
}

TEST_F(FileFunctions, GetFileTimesAndSizeGivesCalendarFields)
{
    MakeFile("Data/t.dat", std::string(1234, 't'));
    Platform::LocalTime written{2024, 3, 9, 14, 5, 6, 0, 0};
    Platform::FileTime writeTime;
    // The write time is set from terminal local time and read back as std::tm fields. tm_year
    // counts from 1900 (2024 gives 124) and tm_mon from 0 (March gives 2). The path is given in
    // another case.
    ASSERT_TRUE(Platform::TerminalLocalToFileTime(written, writeTime));
    ASSERT_TRUE(Platform::SetFileTimes(L"\\Data\\t.dat", nullptr, nullptr, &writeTime).Ok());

    uint64_t size = 0;
    std::tm lastWrite{};
    std::tm lastAccess{};
    EXPECT_TRUE(GetFileTimesAndSize(L"\\data\\T.DAT", &size, &lastAccess, &lastWrite, nullptr));
    EXPECT_EQ(size, 1234u);
    EXPECT_EQ(lastWrite.tm_year, 124);
    EXPECT_EQ(lastWrite.tm_mon, 2);
    EXPECT_EQ(lastWrite.tm_mday, 9);
    EXPECT_EQ(lastWrite.tm_hour, 14);
    EXPECT_EQ(lastWrite.tm_min, 5);
    EXPECT_EQ(lastWrite.tm_sec, 6);
    // The access time is not set here, so the check only requires a year after 2000.
    EXPECT_GT(lastAccess.tm_year, 100);

    // Every output may be null. A missing file or an empty path returns false.
    EXPECT_TRUE(GetFileTimesAndSize(L"\\Data\\t.dat", nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(GetFileTimesAndSize(L"\\Data\\none.dat", &size, nullptr, nullptr, nullptr));
    EXPECT_FALSE(GetFileTimesAndSize(L"", &size, nullptr, nullptr, nullptr));
}

TEST_F(FileFunctions, MoveFilePathRefusesAnExistingTarget)
{
    MakeFile("a.txt", "a");
    MakeFile("b.txt", "b");
    // A move onto an existing file fails and leaves that file's content untouched. A move to a new
    // name succeeds, and the source is then gone, so a second move fails.
    EXPECT_FALSE(MoveFilePath(L"\\a.txt", L"\\b.txt"));
    EXPECT_EQ(ReadHost("b.txt"), "b");
    EXPECT_TRUE(MoveFilePath(L"\\a.txt", L"\\c.txt"));
    EXPECT_EQ(ReadHost("c.txt"), "a");
    EXPECT_FALSE(MoveFilePath(L"\\a.txt", L"\\d.txt"));
}

} // namespace
