/*
 * Exercises Platform::File through a fixture whose terminal paths, such as \x.dat, land under
 * Root() on the host. Table-driven cases check each open disposition, refusal of folders,
 * read-only files and missing folders, and conflicts between the access and share modes of two
 * opens of one file reached under names that differ in case. Other tests check reads, writes,
 * seeks and lengths. The last two swap the Read or Write entry of the system-call table through
 * ScopedFileCalls to simulate short reads and a filling disk.
 */
#include "platform/File.h"

#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using Platform::Error;
using Platform::File;
using Platform::FileAccess;
using Platform::FileDisposition;
using Platform::FileShare;

// Fixture whose MakeFile, MakeFolder, ReadHost and HostExists work on host files under Root(), the
// same files the terminal paths below open.
class FileTest : public VekTest::TemporaryTerminalRoot {
protected:
    // Defaults to OpenAlways, which the disposition table shows creating a missing file and
    // keeping an existing file's content.
    static Platform::Result<File> Open(const wchar_t* path, FileAccess access, FileShare share,
        FileDisposition disposition = FileDisposition::OpenAlways)
    {
        return File::Open(path, access, share, disposition);
    }
};

TEST_F(FileTest, DispositionsCreateOpenAndEmptyAsTheTerminalDid)
{
    // Exists makes x.dat with the five bytes "12345" before the open, so Length is 5 when content
    // is kept and 0 when the file is new or truncated.
    struct Case {
        FileDisposition Disposition;
        bool Exists;
        Error Expected;
        uint64_t Length; // after opening
    };
    // One row per disposition with the file missing and present. For example, CreateNew on an
    // existing file fails with FileExists, and CreateAlways and TruncateExisting on it succeed
    // with length 0, dropping the five bytes.
    const Case cases[] = {
        {FileDisposition::OpenExisting, false, Error::FileNotFound, 0},
        {FileDisposition::OpenExisting, true, Error::Success, 5},
        {FileDisposition::CreateNew, false, Error::Success, 0},
        {FileDisposition::CreateNew, true, Error::FileExists, 5},
        {FileDisposition::CreateAlways, false, Error::Success, 0},
        {FileDisposition::CreateAlways, true, Error::Success, 0},
        {FileDisposition::OpenAlways, false, Error::Success, 0},
        {FileDisposition::OpenAlways, true, Error::Success, 5},
        {FileDisposition::TruncateExisting, false, Error::FileNotFound, 0},
        {FileDisposition::TruncateExisting, true, Error::Success, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        // Clears what the previous row left so each row starts from a missing file; remove just
        // returns false when nothing is there.
        std::filesystem::remove(Root() / "x.dat");
        if (c.Exists)
            MakeFile("x.dat", "12345");
        // ReadWrite with no sharing; the Result goes out of scope at the end of the iteration,
        // before the next row removes the file.
        Platform::Result<File> file =
            Open(L"\\x.dat", FileAccess::ReadWrite, FileShare::None, c.Disposition);
        EXPECT_EQ(file.GetError(), c.Expected);
        // A failed open must leave the host as it was: it neither creates nor deletes x.dat.
        if (file)
            EXPECT_EQ(file->GetLength().Value(), c.Length);
        else
            EXPECT_EQ(HostExists("x.dat"), c.Exists);
        ++index;
    }
}

TEST_F(FileTest, RefusesFoldersReadOnlyFilesAndMissingFolders)
{
    MakeFolder("Data");
    MakeFile("ro.dat", "keep");
    // Owner read permission only, so an open that writes or truncates ro.dat must be refused.
    std::filesystem::permissions(Root() / "ro.dat", std::filesystem::perms::owner_read);
    // Even dispositions that would create or replace are refused on a folder with AccessDenied,
    // and the folder must survive them.
    for (FileDisposition disposition : {FileDisposition::OpenExisting, FileDisposition::OpenAlways,
             FileDisposition::CreateAlways}) {
        EXPECT_EQ(Open(L"\\Data", FileAccess::Read, FileShare::Read, disposition).GetError(),
            Error::AccessDenied);
    }
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "Data"));
    // CreateAlways would truncate, so the refusal must come before any change: the content stays
    // "keep", and a read-only open still works.
    EXPECT_EQ(Open(L"\\ro.dat", FileAccess::ReadWrite, FileShare::None,
                  FileDisposition::CreateAlways).GetError(), Error::AccessDenied);
    EXPECT_EQ(ReadHost("ro.dat"), "keep");
    EXPECT_TRUE(Open(L"\\ro.dat", FileAccess::Read, FileShare::Read).Ok());
    // A missing parent folder gives PathNotFound rather than FileNotFound, also for OpenAlways,
    // which would otherwise create the file.
    EXPECT_EQ(Open(L"\\Missing\\a.dat", FileAccess::Read, FileShare::Read,
                  FileDisposition::OpenExisting).GetError(), Error::PathNotFound);
    EXPECT_EQ(Open(L"\\Missing\\a.dat", FileAccess::ReadWrite, FileShare::None).GetError(),
        Error::PathNotFound);
}

TEST_F(FileTest, SecondOpenIsRefusedWhenTheSharesConflict)
{
    struct Case {
        FileAccess FirstAccess;
        FileShare FirstShare;
        FileAccess SecondAccess;
        FileShare SecondShare;
        bool Allowed;
    };
    const FileShare readWrite = FileShare::Read | FileShare::Write;
    // Each row opens a.dat twice; Allowed holds only when each open's access is covered by the
    // other's share. Write shared Read, then Read shared Write: each permits the other, so it is
    // allowed. Swap the second share to Read and the second open refuses the first one's writing.
    const Case cases[] = {
        {FileAccess::Read, FileShare::Read, FileAccess::Read, FileShare::Read, true},
        {FileAccess::Read, FileShare::Read, FileAccess::ReadWrite, FileShare::None, false},
        {FileAccess::Read, FileShare::Read, FileAccess::ReadWrite, FileShare::Read, false},
        {FileAccess::ReadWrite, FileShare::None, FileAccess::Read, readWrite, false},
        {FileAccess::ReadWrite, FileShare::None, FileAccess::ReadWrite, FileShare::None, false},
        {FileAccess::Write, FileShare::Read, FileAccess::Read, FileShare::Write, true},
        {FileAccess::Write, FileShare::Read, FileAccess::Read, FileShare::Read, false},
        {FileAccess::ReadWrite, readWrite, FileAccess::ReadWrite, readWrite, true},
        {FileAccess::Read, readWrite, FileAccess::Write, FileShare::None, false},
    };
    MakeFile("a.dat", "abc");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        Platform::Result<File> first = Open(L"\\a.dat", c.FirstAccess, c.FirstShare);
        // Must always succeed, because the previous row's handles closed when its loop body ended.
        ASSERT_TRUE(first.Ok());
        // The upper-case name reaches the same file, so the share check has to match names
        // regardless of case.
        Platform::Result<File> second = Open(L"\\A.DAT", c.SecondAccess, c.SecondShare);
        if (c.Allowed)
            EXPECT_TRUE(second.Ok());
        else
            EXPECT_EQ(second.GetError(), Error::SharingViolation);
    }
    // Every open above has closed: the file is free again.
    EXPECT_TRUE(Open(L"\\a.dat", FileAccess::ReadWrite, FileShare::None).Ok());
}

TEST_F(FileTest, RefusedOpenLeavesTheContentAlone)
{
    MakeFile("a.dat", "precious");
    Platform::Result<File> owner = Open(L"\\a.dat", FileAccess::ReadWrite, FileShare::None);
    ASSERT_TRUE(owner.Ok());
    // Sharing is checked before CreateAlways truncates; otherwise the content would be lost
    // although the open fails.
    EXPECT_EQ(Open(L"\\a.dat", FileAccess::ReadWrite, FileShare::None,
                  FileDisposition::CreateAlways).GetError(), Error::SharingViolation);
    EXPECT_EQ(ReadHost("a.dat"), "precious");
}

TEST_F(FileTest, OpenFileRefusesDeleteAndRenameUnlessSharedForDeletion)
{
    MakeFile("a.dat", "abc");
    {
        // Shared for reading only: deleting and renaming while it is open both give
        // SharingViolation and leave a.dat in place.
        Platform::Result<File> open = Open(L"\\a.dat", FileAccess::Read, FileShare::Read);
        ASSERT_TRUE(open.Ok());
        EXPECT_EQ(Platform::DeleteFile(L"\\a.dat").GetError(), Error::SharingViolation);
        EXPECT_EQ(Platform::MoveFile(L"\\a.dat", L"\\b.dat").GetError(), Error::SharingViolation);
        EXPECT_TRUE(HostExists("a.dat"));
    }
    {
        // Adding FileShare::Delete lets the rename go through while the file is open.
        Platform::Result<File> open =
            Open(L"\\a.dat", FileAccess::Read, FileShare::Read | FileShare::Delete);
        ASSERT_TRUE(open.Ok());
        EXPECT_TRUE(Platform::MoveFile(L"\\a.dat", L"\\b.dat").Ok());
    }
    // Deleting b.dat after the handle closed confirms the rename took place.
    EXPECT_TRUE(Platform::DeleteFile(L"\\b.dat").Ok());
}

TEST_F(FileTest, ReadsWritesSeeksAndSizes)
{
    Platform::Result<File> file = Open(L"\\f.bin", FileAccess::ReadWrite, FileShare::None);
    ASSERT_TRUE(file.Ok());
    ASSERT_TRUE(file->Write("ABCDEFGH", 8).Ok());
    // Seek answers the new absolute position.
    EXPECT_EQ(file->Seek(2, Platform::SeekOrigin::Begin).Value(), 2u);
    char buffer[16] = {};
    // Reads C, D and E from position 2, leaving the position at 5 of 8.
    EXPECT_EQ(file->Read(buffer, 3).Value(), 3u);
    EXPECT_EQ(std::string(buffer, 3), "CDE");
    EXPECT_EQ(file->Read(buffer, 16).Value(), 3u); // the rest only
    EXPECT_EQ(file->Read(buffer, 16).Value(), 0u); // end of file
    // A target before the start is refused rather than clamped to 0.
    EXPECT_EQ(file->Seek(-1, Platform::SeekOrigin::Begin).GetError(), Error::InvalidParameter);
    EXPECT_EQ(file->Seek(0, Platform::SeekOrigin::End).Value(), 8u);
    // Shrinking to 3 keeps ABC; growing to 6 then pads with three zero bytes, as the read below
    // checks.
    ASSERT_TRUE(file->SetLength(3).Ok());
    EXPECT_EQ(file->GetLength().Value(), 3u);
    ASSERT_TRUE(file->SetLength(6).Ok());
    ASSERT_TRUE(file->Seek(0, Platform::SeekOrigin::Begin).Ok());
    EXPECT_EQ(file->Read(buffer, 16).Value(), 6u);
    EXPECT_EQ(std::string(buffer, 6), std::string("ABC\0\0\0", 6));
    ASSERT_TRUE(file->Close().Ok());
    // After Close the object remains, but its operations report InvalidHandle.
    EXPECT_EQ(file->Read(buffer, 1).GetError(), Error::InvalidHandle);

    Platform::Result<File> reader = Open(L"\\f.bin", FileAccess::Read, FileShare::Read);
    ASSERT_TRUE(reader.Ok());
    // A handle opened for Read refuses writes with AccessDenied.
    EXPECT_EQ(reader->Write("x", 1).GetError(), Error::AccessDenied);
}

// Fault injection through the system-call table.
int64_t g_shortReadLimit = 0;
// Forwards to the system calls but caps each request at g_shortReadLimit bytes, so one File::Read
// needs several calls to fill its buffer.
int64_t ShortRead(int fd, void* buffer, size_t count)
{
    return Platform::GetSystemFileCalls().Read(fd, buffer,
        std::min<size_t>(count, static_cast<size_t>(g_shortReadLimit)));
}

int64_t g_roomLeft = 0;
// Accepts at most g_roomLeft bytes in total, then fails with ENOSPC as a full disk would. With 4
// left, a 10-byte write stores 4 and the next call fails.
int64_t FillingWrite(int fd, const void* buffer, size_t count)
{
    if (g_roomLeft <= 0) {
        errno = ENOSPC;
        return -1;
    }
    const size_t part = std::min<size_t>(count, static_cast<size_t>(g_roomLeft));
    const int64_t written = Platform::GetSystemFileCalls().Write(fd, buffer, part);
    // Counts down by the bytes actually written, so later calls see only the room that remains.
    g_roomLeft -= written;
    return written;
}

TEST_F(FileTest, AFullDiskIsReportedAsError39)
{
    Platform::Result<File> file = Open(L"\\full.bin", FileAccess::ReadWrite, FileShare::None);
    ASSERT_TRUE(file.Ok());
    // Only Write is replaced; inject keeps this table in place while it lives.
    Platform::FileCalls calls;
    calls.Write = &FillingWrite;
    Platform::ScopedFileCalls inject(calls);
    // The first call stores 4 of 10 bytes, so File::Write has to go on after a partial write and
    // turn the ENOSPC of its next call into DiskFull instead of returning a short count.
    g_roomLeft = 4; // room for part of the write only
    EXPECT_EQ(file->Write("0123456789", 10).GetError(), Error::DiskFull);
}

TEST_F(FileTest, ShortReadsAreCompletedNotMistakenForTheEnd)
{
    MakeFile("r.bin", "0123456789");
    Platform::Result<File> file = Open(L"\\r.bin", FileAccess::Read, FileShare::Read);
    ASSERT_TRUE(file.Ok());
    Platform::FileCalls calls;
    calls.Read = &ShortRead;
    Platform::ScopedFileCalls inject(calls);
    // With 3 bytes per call the 10 bytes arrive as 3, 3, 3 and 1; a short count must not be
    // mistaken for end of file.
    g_shortReadLimit = 3;
    char buffer[10] = {};
    EXPECT_EQ(file->Read(buffer, 10).Value(), 10u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
}

} // namespace
