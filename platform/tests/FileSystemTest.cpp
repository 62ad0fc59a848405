/*
 * Tests the Platform file API against a temporary terminal root. The fixture's helpers make host
 * files under Root(), and the Platform calls reach those files through backslash paths from the
 * terminal root, matching names without regard to case. The tests check the attributes derived
 * from host permissions and names, the terminal's error codes for each refusal, moves with and
 * without replacement, sharing checks against open files, copies that keep times and survive a
 * full disk, and folder creation and removal. They also check FileFind searches and masks, and
 * FileTime conversions to and from UTC and terminal local time.
 */
#include "platform/FileSystem.h"

#include "platform/File.h"
#include "platform/FileCalls.h"
#include "platform/FileFind.h"
#include "platform/FileTime.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Platform::Error;
namespace Attr = Platform::FileAttribute;

class FileSystemTest : public VekTest::TemporaryTerminalRoot {
protected:
    // Returns every name a search yields, in the order FileFind gives them, or an empty list when
    // First fails, as it does when nothing matches. The do-while is used because First already
    // holds the first entry; collection stops at the first Next that is not Ok.
    std::vector<std::wstring> Names(const wchar_t* pattern)
    {
        std::vector<std::wstring> names;
        Platform::Result<Platform::FileFind> find = Platform::FileFind::First(pattern);
        if (!find)
            return names;
        do
            names.push_back(find->GetData().Name);
        while (find->Next().Ok());
        return names;
    }
};

TEST_F(FileSystemTest, AttributesFollowPermissionsNamesAndKinds)
{
    MakeFile("plain.txt", "12345");
    MakeFile("ro.txt");
    std::filesystem::permissions(Root() / "ro.txt", std::filesystem::perms::owner_read);
    MakeFile(".hidden");
    MakeFolder("Folder");
    struct Case {
        const wchar_t* Path;
        uint32_t Attributes;
    };
    // Files report Archive, owner-read-only permissions add ReadOnly, and a leading dot adds
    // Hidden; a folder reports Directory alone. The upper-case path shows that names are looked up
    // without regard to case.
    const Case cases[] = {
        {L"\\PLAIN.TXT", Attr::Archive},
        {L"\\ro.txt", Attr::Archive | Attr::ReadOnly},
        {L"\\.hidden", Attr::Archive | Attr::Hidden},
        {L"\\folder", Attr::Directory},
    };
    for (const Case& c : cases) {
        Platform::Result<Platform::FileStatus> status = Platform::GetFileStatus(c.Path);
        ASSERT_TRUE(status.Ok());
        EXPECT_EQ(status->Attributes, c.Attributes);
    }
    EXPECT_EQ(Platform::GetFileStatus(L"\\plain.txt")->Size, 5u);

    // Setting ReadOnly and then Normal switches the read-only bit, and Archive is reported both
    // times.
    ASSERT_TRUE(Platform::SetFileAttributes(L"\\plain.txt", Attr::ReadOnly).Ok());
    EXPECT_EQ(Platform::GetFileStatus(L"\\plain.txt")->Attributes, Attr::Archive | Attr::ReadOnly);
    ASSERT_TRUE(Platform::SetFileAttributes(L"\\plain.txt", Attr::Normal).Ok());
    EXPECT_EQ(Platform::GetFileStatus(L"\\plain.txt")->Attributes, Attr::Archive);
    // A missing last element gives FileNotFound, while a missing parent folder gives PathNotFound.
    EXPECT_EQ(Platform::GetFileStatus(L"\\nothing").GetError(), Error::FileNotFound);
    EXPECT_EQ(Platform::GetFileStatus(L"\\no\\thing").GetError(), Error::PathNotFound);
}

TEST_F(FileSystemTest, SetsAndReportsFileTimes)
{
    MakeFile("t.txt", "x");
    Platform::FileTime access;
    Platform::FileTime write;
    ASSERT_TRUE(Platform::UtcToFileTime({2021, 3, 4, 5, 6, 7, 0, 0}, access));
    ASSERT_TRUE(Platform::UtcToFileTime({2022, 8, 9, 10, 11, 12, 345, 0}, write));
    // The null creation time leaves that time alone; the upper-case name still finds t.txt.
    ASSERT_TRUE(Platform::SetFileTimes(L"\\T.TXT", nullptr, &access, &write).Ok());
    Platform::Result<Platform::FileStatus> status = Platform::GetFileStatus(L"\\t.txt");
    ASSERT_TRUE(status.Ok());
    EXPECT_EQ(status->LastAccessTime, access);
    EXPECT_EQ(status->LastWriteTime, write);
    EXPECT_NE(status->CreationTime.Value, 0u); // the birth time, else the write time
}

TEST_F(FileSystemTest, DeleteRefusesWhatItMustNotDelete)
{
    MakeFile("a.txt");
    MakeFile("ro.txt");
    std::filesystem::permissions(Root() / "ro.txt", std::filesystem::perms::owner_read);
    MakeFolder("Folder");
    EXPECT_EQ(Platform::DeleteFile(L"\\missing.txt").GetError(), Error::FileNotFound);
    EXPECT_EQ(Platform::DeleteFile(L"\\Missing\\a.txt").GetError(), Error::PathNotFound);
    // Deleting a folder or a read-only file is refused with AccessDenied, and the read-only file
    // stays on the host.
    EXPECT_EQ(Platform::DeleteFile(L"\\Folder").GetError(), Error::AccessDenied);
    EXPECT_EQ(Platform::DeleteFile(L"\\ro.txt").GetError(), Error::AccessDenied);
    EXPECT_TRUE(HostExists("ro.txt"));
    EXPECT_TRUE(Platform::DeleteFile(L"\\A.TXT").Ok());
    EXPECT_FALSE(HostExists("a.txt"));
}

TEST_F(FileSystemTest, MoveNeverReplacesAndRenamesCaseOnly)
{
    MakeFile("a.txt", "a");
    MakeFile("b.txt", "b");
    MakeFile("Dir/inner.txt", "i");
    // Without a replace mode, an existing target is refused even when named in other letters, and
    // its content is kept.
    EXPECT_EQ(Platform::MoveFile(L"\\a.txt", L"\\B.TXT").GetError(), Error::AlreadyExists);
    EXPECT_EQ(ReadHost("b.txt"), "b");
    EXPECT_EQ(Platform::MoveFile(L"\\a.txt", L"\\No\\a.txt").GetError(), Error::PathNotFound);
    EXPECT_EQ(Platform::MoveFile(L"\\zz.txt", L"\\y.txt").GetError(), Error::FileNotFound);
    // A rename that changes only letter case succeeds, and the host name takes the new letters.
    ASSERT_TRUE(Platform::MoveFile(L"\\a.txt", L"\\A.TXT").Ok());
    EXPECT_TRUE(std::filesystem::exists(Root() / "A.TXT"));
    EXPECT_FALSE(std::filesystem::exists(Root() / "a.txt"));
    // Folders move with their content, and the source is matched regardless of case.
    ASSERT_TRUE(Platform::MoveFile(L"\\dir", L"\\Moved").Ok());
    EXPECT_EQ(ReadHost("Moved/inner.txt"), "i");
}

TEST_F(FileSystemTest, AReplacingMoveKeepsTheOldTargetUnlessTheNewFileTakesItsPlace)
{
    // For each case, Left names the host file expected to hold content afterwards: the target when
    // the move succeeds, or the untouched file when it is refused. Over a folder, that file is
    // new.txt itself.
    const struct {
        const char* Label;
        const wchar_t* From;
        const wchar_t* To;
        Error Refused; // Error::Success: the move is made
        const char* Left; // the file then holding the target's content
    } cases[] = {
        {"over a file", L"new.txt", L"old.txt", Error::Success, "old.txt"},
        {"over a file named in other letters", L"new.txt", L"OLD.TXT", Error::Success, "OLD.TXT"},
        {"to a free name", L"new.txt", L"free.txt", Error::Success, "free.txt"},
        {"a missing file", L"gone.txt", L"old.txt", Error::FileNotFound, "old.txt"},
        {"over a read-only file", L"new.txt", L"ro.txt", Error::AccessDenied, "ro.txt"},
        {"over a folder", L"new.txt", L"Folder", Error::AccessDenied, "new.txt"},
        {"into a missing folder", L"new.txt", L"No\\old.txt", Error::PathNotFound, "old.txt"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // Each case gets its own CaseN folder, so files moved or left by one case cannot affect
        // the next. The prefix widens the ASCII folder name into a terminal path.
        const std::string folder = "Case" + std::to_string(++number);
        const std::wstring prefix = L"\\" + std::wstring(folder.begin(), folder.end()) + L"\\";
        MakeFile(folder + "/new.txt", "new");
        MakeFile(folder + "/old.txt", "old");
        MakeFile(folder + "/ro.txt", "read-only");
        std::filesystem::permissions(Root() / folder / "ro.txt", std::filesystem::perms::owner_read);
        MakeFolder(folder + "/Folder");
        const Platform::Status moved =
            Platform::MoveFile(prefix + c.From, prefix + c.To, Platform::MoveMode::ReplaceFile);
        const std::string left = folder + "/" + c.Left;
        if (c.Refused != Error::Success) {
            EXPECT_EQ(moved.GetError(), c.Refused);
            // Every file the case sets up has non-empty content, so an empty or missing file here
            // means it was damaged.
            EXPECT_NE(ReadHost(left), "") << "the file it would have replaced is whole";
            continue;
        }
        ASSERT_TRUE(moved.Ok());
        EXPECT_EQ(ReadHost(left), "new");
        EXPECT_FALSE(HostExists(folder + "/new.txt"));
        // One file of the old name is left, in the letters given when replaced.
        int named = 0;
        for (const auto& entry : std::filesystem::directory_iterator(Root() / folder))
            named += entry.path().filename() == "old.txt" || entry.path().filename() == "OLD.TXT";
        EXPECT_EQ(named, 1);
    }
}

TEST_F(FileSystemTest, AReplacingMoveRefusesATargetOpenWithoutSharedDeletion)
{
    MakeFile("new.txt", "new");
    MakeFile("old.txt", "old");
    {
        // The open shares reading only, not deletion, so replacing the file is refused with
        // SharingViolation; once the scope closes it, the same move succeeds.
        Platform::Result<Platform::File> open = Platform::File::Open(L"\\old.txt", Platform::FileAccess::Read,
            Platform::FileShare::Read, Platform::FileDisposition::OpenExisting);
        ASSERT_TRUE(open.Ok());
        EXPECT_EQ(Platform::MoveFile(L"\\new.txt", L"\\old.txt", Platform::MoveMode::ReplaceFile).GetError(),
            Error::SharingViolation);
        EXPECT_EQ(ReadHost("old.txt"), "old");
    }
    ASSERT_TRUE(Platform::MoveFile(L"\\new.txt", L"\\old.txt", Platform::MoveMode::ReplaceFile).Ok());
    EXPECT_EQ(ReadHost("old.txt"), "new");
}

TEST_F(FileSystemTest, AFolderHoldingAnUnsharedOpenFileIsNotRenamed)
{
    MakeFile("Dir/Sub/inner.txt", "i");
    // Dirt starts with Dir's letters, so a file open inside it must not count as being inside Dir.
    MakeFile("Dirt/other.txt", "o"); // a name that starts like the folder's
    const struct {
        const char* Label;
        const wchar_t* Open;
        Platform::FileShare Share;
        bool Moves;
    } cases[] = {
        {"unshared, two folders down", L"\\Dir\\Sub\\inner.txt", Platform::FileShare::Read, false},
        {"shares deletion", L"\\Dir\\Sub\\inner.txt", Platform::FileShare::Read | Platform::FileShare::Delete, true},
        {"in a sibling folder", L"\\Dirt\\other.txt", Platform::FileShare::None, true},
    };
    // Each case opens its file for the loop body only. A case that moves Dir moves it back, so the
    // next case finds it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        Platform::Result<Platform::File> open = Platform::File::Open(c.Open, Platform::FileAccess::Read,
            c.Share, Platform::FileDisposition::OpenExisting);
        ASSERT_TRUE(open.Ok());
        const Platform::Status moved = Platform::MoveFile(L"\\Dir", L"\\Moved");
        if (!c.Moves) {
            EXPECT_EQ(moved.GetError(), Error::SharingViolation);
            EXPECT_EQ(ReadHost("Dir/Sub/inner.txt"), "i");
            continue;
        }
        ASSERT_TRUE(moved.Ok());
        ASSERT_TRUE(Platform::MoveFile(L"\\Moved", L"\\Dir").Ok());
    }
}

TEST_F(FileSystemTest, CopyKeepsTimesAndHonoursTheOverwriteFlag)
{
    MakeFile("src.txt", "new content");
    MakeFile("dst.txt", "old");
    Platform::FileTime write;
    ASSERT_TRUE(Platform::UtcToFileTime({2020, 1, 2, 3, 4, 5, 0, 0}, write));
    // The source gets a known write time, so the copy's kept time can be compared exactly.
    ASSERT_TRUE(Platform::SetFileTimes(L"\\src.txt", nullptr, &write, &write).Ok());

    // Copying over an existing file with FailIfExists gives FileExists, not the AlreadyExists that
    // MoveFile reports.
    EXPECT_EQ(Platform::CopyFile(L"\\src.txt", L"\\dst.txt", Platform::CopyMode::FailIfExists)
                  .GetError(), Error::FileExists);
    EXPECT_EQ(ReadHost("dst.txt"), "old");
    ASSERT_TRUE(Platform::CopyFile(L"\\SRC.txt", L"\\DST.txt", Platform::CopyMode::Overwrite).Ok());
    EXPECT_EQ(ReadHost("dst.txt"), "new content");
    EXPECT_EQ(Platform::GetFileStatus(L"\\dst.txt")->LastWriteTime, write);
    ASSERT_TRUE(Platform::CopyFile(L"\\src.txt", L"\\fresh.txt", Platform::CopyMode::FailIfExists).Ok());
    EXPECT_EQ(ReadHost("fresh.txt"), "new content");

    EXPECT_EQ(Platform::CopyFile(L"\\none.txt", L"\\x.txt", Platform::CopyMode::Overwrite)
                  .GetError(), Error::FileNotFound);
    EXPECT_EQ(Platform::CopyFile(L"\\src.txt", L"\\No\\x.txt", Platform::CopyMode::Overwrite)
                  .GetError(), Error::PathNotFound);
    // A read-only target is refused with AccessDenied even with Overwrite.
    ASSERT_TRUE(Platform::SetFileAttributes(L"\\dst.txt", Attr::ReadOnly).Ok());
    EXPECT_EQ(Platform::CopyFile(L"\\src.txt", L"\\dst.txt", Platform::CopyMode::Overwrite)
                  .GetError(), Error::AccessDenied);
}

TEST_F(FileSystemTest, CopyRefusesAnOpenTargetAndKeepsItWholeOnAFullDisk)
{
    // The 100000-byte source ensures the copy has to write data.
    MakeFile("src.txt", std::string(100000, 's'));
    MakeFile("dst.txt", "old");
    {
        Platform::Result<Platform::File> open = Platform::File::Open(L"\\dst.txt",
            Platform::FileAccess::Read, Platform::FileShare::Read,
            Platform::FileDisposition::OpenExisting);
        ASSERT_TRUE(open.Ok());
        EXPECT_EQ(Platform::CopyFile(L"\\src.txt", L"\\dst.txt", Platform::CopyMode::Overwrite)
                      .GetError(), Error::SharingViolation);
    }
    Platform::FileCalls calls;
    // While inject lives, every write fails with ENOSPC, which CopyFile reports as DiskFull.
    calls.Write = [](int, const void*, size_t) -> int64_t {
        errno = ENOSPC;
        return -1;
    };
    {
        Platform::ScopedFileCalls inject(calls);
        EXPECT_EQ(Platform::CopyFile(L"\\src.txt", L"\\dst.txt", Platform::CopyMode::Overwrite)
                      .GetError(), Error::DiskFull);
    }
    EXPECT_EQ(ReadHost("dst.txt"), "old");
    // The root still holds only src.txt and dst.txt, so the target keeps "old" and any partial
    // output is removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Root()),
                  std::filesystem::directory_iterator()), 2); // no temporary left behind
}

TEST_F(FileSystemTest, FoldersAreCreatedAndRemovedWithTheTerminalsErrors)
{
    EXPECT_TRUE(Platform::CreateDirectory(L"\\New").Ok());
    // Creating a folder whose name matches an existing one in other letters is refused; a missing
    // parent gives PathNotFound.
    EXPECT_EQ(Platform::CreateDirectory(L"\\NEW").GetError(), Error::AlreadyExists);
    EXPECT_EQ(Platform::CreateDirectory(L"\\A\\B").GetError(), Error::PathNotFound);
    MakeFile("New/f.txt");
    // A folder with content gives DirectoryNotEmpty, a file named as a folder gives DirectoryName,
    // and a missing name gives FileNotFound.
    EXPECT_EQ(Platform::RemoveDirectory(L"\\new").GetError(), Error::DirectoryNotEmpty);
    EXPECT_EQ(Platform::RemoveDirectory(L"\\new\\f.txt").GetError(), Error::DirectoryName);
    EXPECT_EQ(Platform::RemoveDirectory(L"\\gone").GetError(), Error::FileNotFound);
    std::filesystem::remove(Root() / "New/f.txt");
    EXPECT_TRUE(Platform::RemoveDirectory(L"\\new").Ok());
    EXPECT_FALSE(HostExists("New"));
}

TEST_F(FileSystemTest, SearchMatchesWildcardsWithoutRegardToCase)
{
    MakeFile("Data/a.TMP");
    MakeFile("Data/b.tmp");
    MakeFile("Data/c.dat");
    MakeFile("Data/README");
    MakeFolder("Data/Sub");
    using List = std::vector<std::wstring>;
    // Masks are matched without regard to case. "*.*" also matches README, which has no dot, and
    // "*e*" matches only README because it is the only name containing an e.
    EXPECT_EQ(Names(L"\\data\\*.tmp"), (List{L"a.TMP", L"b.tmp"}));
    EXPECT_EQ(Names(L"\\data\\*.*"), (List{L"a.TMP", L"b.tmp", L"c.dat", L"README", L"Sub"}));
    EXPECT_EQ(Names(L"\\data\\?.DAT"), (List{L"c.dat"}));
    EXPECT_EQ(Names(L"\\data\\readme"), (List{L"README"}));
    EXPECT_EQ(Names(L"\\data\\*e*"), (List{L"README"}));

    // A search with no match fails at First with NoMoreFiles, while a missing folder gives
    // PathNotFound.
    EXPECT_EQ(Platform::FileFind::First(L"\\data\\*.xyz").GetError(), Error::NoMoreFiles);
    EXPECT_EQ(Platform::FileFind::First(L"\\nowhere\\*.*").GetError(), Error::PathNotFound);
    // A pattern without wildcards that names a folder yields that one folder entry.
    Platform::Result<Platform::FileFind> find = Platform::FileFind::First(L"\\data\\sub");
    ASSERT_TRUE(find.Ok());
    EXPECT_TRUE(find->GetData().IsDirectory());
    EXPECT_EQ(find->Next().GetError(), Error::NoMoreFiles);
}

TEST_F(FileSystemTest, SearchOfTheRootHidesTheRunFolder)
{
    MakeFolder(".vekrun");
    MakeFile("x.txt");
    // The .vekrun folder in the root is left out of root listings, so only x.txt is listed.
    EXPECT_EQ(Names(L"\\*.*"), (std::vector<std::wstring>{L"x.txt"}));
    // Nor by another spelling of the root, or a link to it.
    std::filesystem::create_directory_symlink(Root(), Root() / "top");
    EXPECT_EQ(Names(L"\\top\\*.*"), (std::vector<std::wstring>{L"top", L"x.txt"}));
    // Here ".*" could match only the run folder, so the empty result shows it is hidden when the
    // root is reached through the link too.
    EXPECT_EQ(Names(L"\\top\\..\\.*"), (std::vector<std::wstring>{}));
}

TEST(FileFindMask, MatchesAsTheTerminalsSearch)
{
    struct Case {
        const wchar_t* Name;
        const wchar_t* Mask;
        bool Matches;
    };
    // "*.*" matches a name without a dot, "?" needs exactly one character, and accented letters
    // are compared without regard to case. A trailing "*" may match nothing, and without wildcards
    // the whole name must match.
    const Case cases[] = {
        {L"README", L"*.*", true}, {L"a.b.c", L"*.c", true}, {L"abc", L"a?c", true},
        {L"ac", L"a?c", false}, {L"\u00e9t\u00e9.TXT", L"\u00c9T\u00c9.txt", true},
        {L"abc", L"*", true}, {L"abc", L"abc*", true}, {L"abcd", L"abc", false},
        {L"x.tmp", L"*.tmp*", true}, {L"aXbXc", L"a*b*c", true}, {L"aXbX", L"a*b*c", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::FileFind::MatchesMask(c.Name, c.Mask), c.Matches)
            << std::filesystem::path(c.Name).string() << " / " << std::filesystem::path(c.Mask).string();
}

TEST(FileTimeConversion, CountsFrom1601InHundredNanoseconds)
{
    Platform::FileTime time;
    // 1970-01-01 maps to kUnixEpochOffset and 1601-01-01 maps to 0. A date before 1601, or 29
    // February in a non-leap year, is refused.
    ASSERT_TRUE(Platform::UtcToFileTime({1970, 1, 1, 0, 0, 0, 0, 0}, time));
    EXPECT_EQ(time.Value, Platform::FileTime::kUnixEpochOffset);
    ASSERT_TRUE(Platform::UtcToFileTime({1601, 1, 1, 0, 0, 0, 0, 0}, time));
    EXPECT_EQ(time.Value, 0u);
    EXPECT_FALSE(Platform::UtcToFileTime({1600, 12, 31, 0, 0, 0, 0, 0}, time));
    EXPECT_FALSE(Platform::UtcToFileTime({2023, 2, 29, 0, 0, 0, 0, 0}, time));

    ASSERT_TRUE(Platform::UtcToFileTime({2024, 2, 29, 23, 59, 58, 999, 0}, time));
    Platform::LocalTime back;
    ASSERT_TRUE(Platform::FileTimeToUtc(time, back));
    EXPECT_EQ(back.Year, 2024);
    EXPECT_EQ(back.Month, 2);
    EXPECT_EQ(back.Day, 29);
    EXPECT_EQ(back.Hour, 23);
    EXPECT_EQ(back.Second, 58);
    EXPECT_EQ(back.Milliseconds, 999);
    EXPECT_EQ(back.DayOfWeek, 4); // a Thursday
    // 100 in the second argument adds one unit of the count.
    EXPECT_EQ(Platform::FileTime::FromUnix(0, 100).Value, Platform::FileTime::kUnixEpochOffset + 1);
    EXPECT_EQ(Platform::FileTime::FromUnix(-20000000000, 0).Value, 0u); // before 1601 clamps
}

TEST(FileTimeConversion, TerminalLocalTimeFollowsTheTerminalClock)
{
    Platform::FileTime time = Platform::FileTime::FromUnixMs(1700000000000);
    Platform::LocalTime before;
    ASSERT_TRUE(Platform::FileTimeToTerminalLocal(time, before));
    // An offset of one hour should move the terminal local hour by one. The "+ 24 ... % 24"
    // handles a wrap past midnight, for example 23 to 0 gives (0 - 23 + 24) % 24 = 1.
    Platform::SetLocalTimeOffsetMs(3600000);
    Platform::LocalTime after;
    ASSERT_TRUE(Platform::FileTimeToTerminalLocal(time, after));
    Platform::FileTime back;
    ASSERT_TRUE(Platform::TerminalLocalToFileTime(after, back));
    // This test has no fixture, so it resets the offset itself, before its expectations can stop
    // it. back equal to time shows that both conversions use the same offset.
    Platform::SetLocalTimeOffsetMs(0);
    EXPECT_EQ((after.Hour - before.Hour + 24) % 24, 1);
    EXPECT_EQ(back, time);
}

} // namespace
