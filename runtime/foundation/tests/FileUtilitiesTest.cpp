/*
 * Checks the terminal's folder helpers (creating paths, counting, deleting, copying and moving
 * trees, deleting and copying by mask) and the look-up of a process by name. Each test builds its
 * own files under the fixture's host root. Calls take terminal paths with a leading backslash, and
 * results are read back on the host with forward slashes through Root(), HostExists and ReadHost.
 * Several cases pass an existing folder in another letter case or with a trailing backslash and
 * expect it to resolve to that folder.
 */
#include "foundation/FileUtilities.h"

#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

using FileUtilities = VekTest::TemporaryTerminalRoot;

TEST_F(FileUtilities, CreateDirectoryPathMakesEveryFolder)
{
    MakeFolder("A");
    EXPECT_TRUE(CreateDirectoryPath(L"\\A"));
    EXPECT_TRUE(CreateDirectoryPath(L"\\A\\B\\C"));
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "A/B/C"));
    EXPECT_TRUE(CreateDirectoryPath(L"\\a\\b\\c\\")); // existing, in another case
    MakeFile("file");
    EXPECT_FALSE(CreateDirectoryPath(L"\\file"));     // a file is no folder
    EXPECT_FALSE(CreateDirectoryPath(L"\\file\\sub"));
    std::wstring longPath = L"\\A";
    // Thirty components, each a backslash plus 200 characters, follow "\\A": 2 + 30 × 201 = 6032
    // characters, which the call must answer with false.
    for (int i = 0; i < 30; ++i)
        longPath += L"\\" + std::wstring(200, L'n');
    EXPECT_FALSE(CreateDirectoryPath(longPath)); // refused whole, not cut short
}

TEST_F(FileUtilities, CreateFileFoldersStopsBeforeTheFileName)
{
    // Answers 0 on success and a numeric code otherwise. Only the folders before the last
    // backslash are made.
    EXPECT_EQ(CreateFileFolders(L"\\A\\B\\file.txt"), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "A/B"));
    EXPECT_FALSE(HostExists("A/B/file.txt"));
    MakeFile("plain");
    EXPECT_EQ(CreateFileFolders(L"\\plain\\x\\f.txt"), 3u); // a file on the way: path not found
    std::wstring longPath = L"\\A\\" + std::wstring(300, L'n') + L"\\f.txt";
    EXPECT_EQ(CreateFileFolders(longPath), 206u);
}

TEST_F(FileUtilities, FindFilesRecursiveCountsFilesAndBytes)
{
    MakeFile("Tree/a.bin", std::string(10, 'a'));
    MakeFile("Tree/Sub/b.bin", std::string(20, 'b'));
    MakeFolder("Tree/Empty");
    uint32_t count = 0;
    uint32_t total = 0;
    // Files in Sub are counted with those at the top, so 10 + 20 bytes give 30. The empty folder
    // adds neither a file nor a byte.
    EXPECT_TRUE(FindFilesRecursive(L"\\Tree", count, total));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(total, 30u);
    count = total = 0;
    EXPECT_TRUE(FindFilesRecursive(L"\\Tree\\Empty\\", count, total));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(FindFilesRecursive(L"\\Nowhere\\Deeper", count, total));
}

TEST_F(FileUtilities, FolderWalksEndOnALinkIntoThemselves)
{
    MakeFile("Loop/a.bin", "x");
    // The link points at Loop from inside Loop, so following it would revisit the same tree
    // without end.
    std::filesystem::create_directory_symlink(Root() / "Loop", Root() / "Loop/self");
    uint32_t count = 0;
    uint32_t total = 0;
    EXPECT_TRUE(FindFilesRecursive(L"\\Loop", count, total));
    EXPECT_EQ(count, 1u); // the link is not walked
    uint32_t deleted = 0;
    EXPECT_FALSE(DeleteTree(L"\\Loop", deleted)); // nor deleted through
    EXPECT_TRUE(HostExists("Loop/self"));
}

TEST_F(FileUtilities, ACopyIntoItselfEnds)
{
    MakeFile("A/a.bin", "x");
    // The destination lies inside the source, so each copied level can become new source content.
    // The test requires only that the call returns with a bounded count, whatever it answers.
    uint32_t copied = 0;
    (void)CopyTree(L"\\A", L"\\A\\B", copied);
    EXPECT_LE(copied, 70u); // bounded by the walk's depth
}

TEST_F(FileUtilities, DeleteTreeRemovesEverythingAndCounts)
{
    MakeFile("Tree/a.bin");
    MakeFile("Tree/Sub/b.bin");
    MakeFile("Tree/Sub/Deeper/c.bin");
    uint32_t count = 0;
    // The lower-case "\\tree" finds Tree. The count covers files only, three of them at three
    // depths, though the folders go too.
    EXPECT_TRUE(DeleteTree(L"\\tree", count));
    EXPECT_EQ(count, 3u);
    EXPECT_FALSE(HostExists("Tree"));
    MakeFolder("Empty");
    EXPECT_TRUE(DeleteTree(L"\\Empty\\", count));
    EXPECT_FALSE(DeleteTree(L"\\Empty", count));

    MakeFile("Stuck/ro.bin");
    MakeFile("Stuck/z.bin");
    std::filesystem::permissions(Root() / "Stuck/ro.bin", std::filesystem::perms::owner_read);
    count = 0;
    EXPECT_FALSE(DeleteTree(L"\\Stuck", count));
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(HostExists("Stuck/z.bin")); // nothing more deleted after a failure
}

TEST_F(FileUtilities, CopyTreeCopiesEveryLevelOverReadOnlyCopies)
{
    MakeFile("Src/a.txt", "a");
    MakeFile("Src/Sub/b.txt", "b");
    uint32_t count = 0;
    EXPECT_EQ(CopyTree(L"\\Src", L"\\Dst\\Deep", count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ReadHost("Dst/Deep/Sub/b.txt"), "b");
    ASSERT_TRUE(Platform::SetFileAttributes(L"\\Dst\\Deep\\a.txt", Platform::FileAttribute::ReadOnly).Ok());
    MakeFile("Src/a.txt", "changed");
    EXPECT_EQ(CopyTree(L"\\Src", L"\\Dst\\Deep", count), 0);
    EXPECT_EQ(ReadHost("Dst/Deep/a.txt"), "changed");
    MakeFolder("EmptySrc");
    // Return codes seen here: 0 when there is nothing to copy, -2 when the source is missing, and
    // -1 when the destination is an existing file.
    EXPECT_EQ(CopyTree(L"\\EmptySrc", L"\\Dst2", count), 0);
    EXPECT_EQ(CopyTree(L"\\NoSrc", L"\\Dst3", count), -2);
    MakeFile("blocker");
    EXPECT_EQ(CopyTree(L"\\Src", L"\\blocker", count), -1);
}

TEST_F(FileUtilities, MoveTreeRenamesAndIgnoresACaseOnlyMove)
{
    MakeFile("Src/a.txt", "a");
    MakeFile("Src/Sub/b.txt", "b");
    uint32_t count = 0;
    EXPECT_EQ(MoveTree(L"\\Src", L"\\src", count), 0);
    EXPECT_TRUE(HostExists("Src/a.txt"));
    MakeFile("Target/old.txt", "old");
    // An existing destination is replaced whole: its old.txt is gone, and the source's tree, Sub
    // included, stands in its place.
    EXPECT_EQ(MoveTree(L"\\Src", L"\\Target", count), 0);
    EXPECT_FALSE(HostExists("Src"));
    EXPECT_FALSE(HostExists("Target/old.txt"));
    EXPECT_EQ(ReadHost("Target/Sub/b.txt"), "b");
    MakeFile("blocker");
    EXPECT_EQ(MoveTree(L"\\Target", L"\\blocker\\x", count), -1);
}

// A deletion that finds the file already gone, as when another program got
// there first.
int64_t VanishedBeforeUs(const char* path)
{
    // Removes the file through the real system calls and then reports failure with ENOENT. The
    // code under test therefore sees an unlink that failed because the file was already gone.
    Platform::GetSystemFileCalls().Unlink(path);
    errno = ENOENT;
    return -1;
}

int VanishedUnlink(const char* path)
{
    return static_cast<int>(VanishedBeforeUs(path));
}

TEST_F(FileUtilities, DeleteFilesByMaskDeletesMatchesAndCountsVanishedFiles)
{
    MakeFile("Data/a.tmp");
    MakeFile("Data/B.TMP");
    MakeFile("Data/keep.dat");
    MakeFile("Data/ro.tmp");
    std::filesystem::permissions(Root() / "Data/ro.tmp", std::filesystem::perms::owner_read);
    // Seeded with 99, so the count must come back as this call's deletions alone. a.tmp, B.TMP and
    // ro.tmp match in either letter case, giving 3.
    uint32_t count = 99;
    EXPECT_TRUE(DeleteFilesByMask(L"\\Data\\*.tmp", count));
    EXPECT_EQ(count, 3u); // read-only ones too
    EXPECT_TRUE(HostExists("Data/keep.dat"));
    EXPECT_FALSE(HostExists("Data/B.TMP"));

    EXPECT_TRUE(DeleteFilesByMask(L"\\Data\\*.tmp", count)); // nothing left: still true
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(DeleteFilesByMask(L"\\Nowhere\\*.tmp", count));

    MakeFile("Data/v.tmp");
    // Only the Unlink entry is replaced, and the scope ends the injection before the count is
    // checked. The file that vanished still counts as deleted.
    Platform::FileCalls calls;
    calls.Unlink = &VanishedUnlink;
    {
        Platform::ScopedFileCalls inject(calls);
        EXPECT_TRUE(DeleteFilesByMask(L"\\Data\\v.tmp", count));
    }
    EXPECT_EQ(count, 1u);
}

TEST_F(FileUtilities, DeleteFilesByMaskEmptiesAndRemovesAMatchingFolder)
{
    MakeFile("Data/old/a.txt");
    MakeFile("Data/old/Sub/Deeper/b.txt");
    MakeFile("Data/other.txt");
    uint32_t count = 0;
    // A mask naming a folder deletes its files at every depth and then the folder. Only the two
    // files are counted.
    EXPECT_TRUE(DeleteFilesByMask(L"\\Data\\old", count));
    EXPECT_EQ(count, 2u);
    EXPECT_FALSE(HostExists("Data/old"));
    EXPECT_TRUE(HostExists("Data/other.txt"));
}

TEST_F(FileUtilities, CopyFilesByMaskSkipsUpToDateFiles)
{
    MakeFile("Src/a.dat", "aaa");
    MakeFile("Src/b.dat", "bb");
    MakeFile("Src/c.txt", "c");
    MakeFolder("Src/Sub.dat");
    uint32_t count = 0;
    EXPECT_TRUE(CopyFilesByMask(L"\\Src\\*.dat", L"\\Out\\Deep", count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ReadHost("Out/Deep/a.dat"), "aaa");
    EXPECT_FALSE(HostExists("Out/Deep/c.txt"));
    EXPECT_FALSE(HostExists("Out/Deep/Sub.dat"));
    // Run again with nothing changed, no file is copied. After a.dat is rewritten, only that file
    // is copied.
    EXPECT_TRUE(CopyFilesByMask(L"\\Src\\*.dat", L"\\Out\\Deep", count));
    EXPECT_EQ(count, 0u);
    MakeFile("Src/a.dat", "changed");
    EXPECT_TRUE(CopyFilesByMask(L"\\Src\\*.dat", L"\\Out\\Deep", count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(ReadHost("Out/Deep/a.dat"), "changed");
    EXPECT_TRUE(CopyFilesByMask(L"\\Src\\*.none", L"\\Out", count));
    EXPECT_FALSE(CopyFilesByMask(L"\\NoSrc\\*.*", L"\\Out", count));
}

TEST(ProcessByName, FindsThisProgramAndNotAMissingOne)
{
    // The running test program's file name, widened byte by byte, which is correct for ASCII
    // names.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    std::wstring name(self.begin(), self.end());
    const uint32_t pid = IsProcessRunning(name);
    EXPECT_NE(pid, 0u);
    // Other copies of this test program may run beside it (a parallel suite):
    // each look-up finds one of them, not necessarily the same one.
    EXPECT_NE(IsProcessRunning(name + L".EXE"), 0u);
    EXPECT_EQ(IsProcessRunning(L"no-such-program-xyz.exe"), 0u);
}

} // namespace
