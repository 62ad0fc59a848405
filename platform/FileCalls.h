// The system calls through which every file write, read, fsync, rename and
// delete of the platform layer goes, and the open of a terminal path.
//
// A replaceable table of function pointers, so a test can make a disk fill up,
// a read come back short or a rename fail, and check that nothing is lost or
// reported as success. Each entry behaves as its system call: it answers -1
// and sets errno on failure.
//
// Replace the table only while no other thread uses files (tests do it in a
// fixture); ScopedFileCalls puts the previous table back.
#pragma once

#include <cstddef>
#include <cstdint>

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
};

// The plain system calls.
[[nodiscard]] FileCalls GetSystemFileCalls();
// The table in use.
[[nodiscard]] const FileCalls& GetFileCalls();
// Installs a table (entries left null take the system call); returns the
// previous one.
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
