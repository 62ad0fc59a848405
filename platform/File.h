// An open file, with the terminal's access and sharing rules.
//
// Opened by terminal path (or, for the platform's own files, by host path)
// with an access, a share mode and a disposition. A terminal path opens where
// its links lead (ResolveHostPath, platform/TerminalPath.h), by a path that
// must still hold no link when it is opened: a link put on it since it was
// resolved is refused (5), never followed out of the root. The terminal refused a
// second open that conflicts with the share modes of the opens already there,
// and refused to delete or rename a file open without FileShare::Delete, with
// Error 32 (sharing violation); File emulates that for every open of this
// process through one table keyed by device and inode. It is not enforced
// against other processes.
//
// The read-only attribute (no write permission bit) refuses an open for
// writing with Error 5 even for a privileged user, as on the terminal.
//
// Errors are the terminal's numbers: 2 file not found, 3 path not found,
// 5 access denied (also for a folder opened as a file), 32 sharing violation,
// 39 disk full, 80 file exists (CreateNew). Writes, reads and fsync go through
// the replaceable FileCalls table.
//
// Owned by its creator and used by one thread at a time; it may move between
// threads. The destructor closes without reporting (as Abort).
#pragma once

#include "platform/FileStatus.h"
#include "platform/FileTime.h"
#include "platform/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace Platform {

enum class FileAccess : uint32_t { Read = 1, Write = 2, ReadWrite = 3 };

// What later opens of the same file may do (flags).
enum class FileShare : uint32_t { None = 0, Read = 1, Write = 2, Delete = 4 };
[[nodiscard]] constexpr FileShare operator|(FileShare a, FileShare b)
{
    return static_cast<FileShare>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

enum class FileDisposition {
    CreateNew,        // fails with 80 when it exists
    CreateAlways,     // created or emptied
    OpenExisting,     // fails with 2 when missing
    OpenAlways,       // opened or created empty
    TruncateExisting, // emptied; fails with 2 when missing (needs write access)
};

enum class SeekOrigin { Begin, Current, End };

// Counts of the changes made to files through this layer: every write,
// length change, time change, truncating open, rename and delete moves them
// once its system call has returned (so a reader that sees a count move finds
// the change made). Process counts this process's changes; Terminal
// those of every process of the terminal (the runtime, the agent, their
// tools), kept in the run folder and shared by mapping, when the root has a
// run folder (the runtime and the agent make it when they start). A cache of file bytes that saw the same counts before and after
// a step knows that no open of the system changed a file meanwhile; a program
// outside the system writing a file is not counted. Any thread.
struct FileChangeCounts {
    uint64_t Process = 0;
    uint64_t Terminal = 0;
    bool TerminalKnown = false; // false: no run folder holds the shared count
    friend bool operator==(const FileChangeCounts&, const FileChangeCounts&) = default;
};
[[nodiscard]] FileChangeCounts GetFileChangeCounts();
// The run folder was just made (GetRunFolder): the shared count is looked
// for again at the next call, not only once the pause after a miss is over.
void NoteRunFolderMade();

class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    [[nodiscard]] static Result<File> Open(std::wstring_view terminalPath, FileAccess access,
        FileShare share, FileDisposition disposition);
    [[nodiscard]] static Result<File> OpenHost(const std::filesystem::path& hostPath,
        FileAccess access, FileShare share, FileDisposition disposition);

    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    [[nodiscard]] const std::filesystem::path& GetHostPath() const { return m_hostPath; }

    // Reads up to count bytes; fewer only at the end of the file (0 there).
    [[nodiscard]] Result<uint32_t> Read(void* buffer, uint32_t count);
    // Writes all count bytes or fails (39 when the disk is full).
    [[nodiscard]] Status Write(const void* buffer, uint32_t count);
    // The same at an offset, without moving the position (one system call
    // for the whole count, short only at the end of the file or of the disk).
    [[nodiscard]] Result<uint32_t> ReadAt(uint64_t offset, void* buffer, uint32_t count);
    [[nodiscard]] Status WriteAt(uint64_t offset, const void* buffer, uint32_t count);
    // The new position from the beginning; a position before 0 is refused (87).
    [[nodiscard]] Result<uint64_t> Seek(int64_t offset, SeekOrigin origin);
    [[nodiscard]] Result<uint64_t> GetLength() const;
    // Truncates or extends with zero bytes; the position stays.
    [[nodiscard]] Status SetLength(uint64_t length);
    // Writes the file's data through to the disk.
    [[nodiscard]] Status Flush();
    [[nodiscard]] Result<FileStatus> GetStatus() const;
    // Sets the last-access and last-write times (a null pointer keeps one).
    // The creation time cannot be set on the host and is ignored.
    [[nodiscard]] Status SetTimes(const FileTime* creation, const FileTime* lastAccess,
        const FileTime* lastWrite);

    // Closes and reports a failure of the close.
    [[nodiscard]] Status Close();
    // Closes and reports nothing (the terminal's abort).
    void Abort() noexcept;

    // Runs action while no open of this process can start on the host path,
    // after checking that every open of the file (of every file below it, for
    // a folder) shares deletion: the guard of delete and rename. Error 32 without running action otherwise.
    [[nodiscard]] static Status WithDeleteAccess(const std::filesystem::path& hostPath,
        const std::function<Status()>& action);
    // The same for two paths at once (a rename that replaces its target).
    [[nodiscard]] static Status WithDeleteAccess(const std::filesystem::path& first,
        const std::filesystem::path& second, const std::function<Status()>& action);
    // Error 32 when the file is open at all in this process (a copy's target
    // is replaced whole), else runs action under the same guard.
    [[nodiscard]] static Status WithExclusiveAccess(const std::filesystem::path& hostPath,
        const std::function<Status()>& action);

private:
    // Opens openPath; the file answers hostPath as its path. linksRefused:
    // openPath was resolved and holds no link.
    [[nodiscard]] static Result<File> OpenPath(const std::filesystem::path& openPath,
        const std::filesystem::path& hostPath, FileAccess access, FileShare share,
        FileDisposition disposition, bool linksRefused);

    int m_fd = -1;
    FileAccess m_access = FileAccess::Read;
    uint64_t m_shareId = 0; // entry in the sharing table; 0 = none
    std::filesystem::path m_hostPath;
};

} // namespace Platform
