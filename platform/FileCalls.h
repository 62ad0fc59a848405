// The system calls through which every file write, read, seek, status query,
// fsync, rename and delete of the platform layer goes, and the open of a
// terminal path.
//
// A replaceable table of function pointers, so a test can make a disk fill up,
// a read come back short or a rename fail, and check that nothing is lost or
// reported as success. Each entry behaves as its system call: it answers -1
// and sets errno on failure.
//
// It is also where a test counts what an operation costs in system calls (the
// data files' page cache is checked that way).
//
// Replace the table only while no other thread uses files (tests do it in a
// fixture); ScopedFileCalls puts the previous table back.
#pragma once

#include <cstddef>
#include <cstdint>

struct stat;

namespace Platform {

// Flag of FileCalls::Rename: fail with EEXIST instead of replacing the target.
inline constexpr unsigned kRenameNoReplace = 1u;

struct FileCalls {
    int64_t (*Read)(int fd, void* buffer, size_t count) = nullptr;
    int64_t (*Write)(int fd, const void* buffer, size_t count) = nullptr;
    int (*Fsync)(int fd) = nullptr;
    int (*Rename)(const char* from, const char* to, unsigned flags) = nullptr;
    int (*Unlink)(const char* path) = nullptr;
    // Opens a path that was resolved to hold no symbolic link (open(2)'s
    // flags and mode): a link on it, put there since, fails with ELOOP
    // instead of being followed. The whole path is checked where the kernel
    // has openat2; elsewhere only its last component (O_NOFOLLOW).
    int (*OpenWithoutLinks)(const char* path, int flags, unsigned mode) = nullptr;
    // The entries below came later: tables written in order end above them.
    // pread(2) and pwrite(2): at an offset, the position unchanged.
    int64_t (*ReadAt)(int fd, void* buffer, size_t count, int64_t offset) = nullptr;
    int64_t (*WriteAt)(int fd, const void* buffer, size_t count, int64_t offset) = nullptr;
    // lseek(2) and fstat(2).
    int64_t (*Seek)(int fd, int64_t offset, int whence) = nullptr;
    int (*Stat)(int fd, struct stat* info) = nullptr;
};

// Moves the counts of file changes (GetFileChangeCounts, platform/File.h):
// the layer's own writes, length changes, renames and deletes call it once
// their system call has returned, failed or not.
void NoteFileChange();

// The plain system calls.
[[nodiscard]] FileCalls GetSystemFileCalls();
// The table in use.
[[nodiscard]] const FileCalls& GetFileCalls();
// Installs a table (entries left null take the system call, except that a
// table with Read or Write but without ReadAt or WriteAt reads or writes at
// an offset through its own Read or Write after a seek); returns the previous
// one.
FileCalls SetFileCalls(const FileCalls& calls);

// Installs a table for the lifetime of the object.
class ScopedFileCalls {
public:
    explicit ScopedFileCalls(const FileCalls& calls) : m_previous(SetFileCalls(calls)) {}
    ~ScopedFileCalls() { SetFileCalls(m_previous); }
    ScopedFileCalls(const ScopedFileCalls&) = delete;
    ScopedFileCalls& operator=(const ScopedFileCalls&) = delete;

private:
    FileCalls m_previous;
};

} // namespace Platform
