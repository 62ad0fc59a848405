#include "platform/FileCalls.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdio.h>

namespace Platform {
namespace {

int64_t SystemRead(int fd, void* buffer, size_t count)
{
    return ::read(fd, buffer, count);
}

int64_t SystemWrite(int fd, const void* buffer, size_t count)
{
    return ::write(fd, buffer, count);
}

int64_t SystemReadAt(int fd, void* buffer, size_t count, int64_t offset)
{
    return ::pread(fd, buffer, count, static_cast<off_t>(offset));
}

int64_t SystemWriteAt(int fd, const void* buffer, size_t count, int64_t offset)
{
    return ::pwrite(fd, buffer, count, static_cast<off_t>(offset));
}

int64_t SystemSeek(int fd, int64_t offset, int whence)
{
    return ::lseek(fd, static_cast<off_t>(offset), whence);
}

int SystemStat(int fd, struct stat* info)
{
    return ::fstat(fd, info);
}

int SystemFsync(int fd)
{
    return ::fsync(fd);
}

int SystemRename(const char* from, const char* to, unsigned flags)
{
    if ((flags & kRenameNoReplace) == 0)
        return ::rename(from, to);
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
    // A file system without the no-replace flag: check, then rename. A link
    // counts as there even when its target is not.
    struct stat info {};
    if (::lstat(to, &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from, to);
}

int SystemUnlink(const char* path)
{
    return ::unlink(path);
}

// False once openat2 proved missing (an older kernel) or filtered out (a
// sandbox's system-call filter).
std::atomic<bool> g_hasOpenat2{true};

int SystemOpenWithoutLinks(const char* path, int flags, unsigned mode)
{
    if (g_hasOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags);
        how.mode = (flags & O_CREAT) != 0 ? mode : 0; // any other mode is refused
        how.resolve = RESOLVE_NO_SYMLINKS;
        int fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path, &how, sizeof how));
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return fd;
        if (errno == EPERM) {
            // Either the file refuses (an immutable file opened for writing)
            // or a filter refuses openat2: only the plain open tells.
            fd = ::open(path, flags | O_NOFOLLOW, mode);
            if (fd >= 0)
                g_hasOpenat2.store(false, std::memory_order_relaxed);
            return fd;
        }
        g_hasOpenat2.store(false, std::memory_order_relaxed);
    }
    return ::open(path, flags | O_NOFOLLOW, mode);
}

FileCalls& Table()
{
    static FileCalls calls = GetSystemFileCalls();
    return calls;
}

// A table that replaces Read or Write but not their positioned forms gets
// positioned forms that go through its own (a seek, then its call), so that
// an injected failure or a count sees every read and write.
int64_t ReadAtThroughRead(int fd, void* buffer, size_t count, int64_t offset)
{
    if (Table().Seek(fd, offset, SEEK_SET) < 0)
        return -1;
    return Table().Read(fd, buffer, count);
}

int64_t WriteAtThroughWrite(int fd, const void* buffer, size_t count, int64_t offset)
{
    if (Table().Seek(fd, offset, SEEK_SET) < 0)
        return -1;
    return Table().Write(fd, buffer, count);
}

} // namespace

FileCalls GetSystemFileCalls()
{
    FileCalls calls;
    calls.Read = &SystemRead;
    calls.Write = &SystemWrite;
    calls.ReadAt = &SystemReadAt;
    calls.WriteAt = &SystemWriteAt;
    calls.Seek = &SystemSeek;
    calls.Stat = &SystemStat;
    calls.Fsync = &SystemFsync;
    calls.Rename = &SystemRename;
    calls.Unlink = &SystemUnlink;
    calls.OpenWithoutLinks = &SystemOpenWithoutLinks;
    return calls;
}

const FileCalls& GetFileCalls()
{
    return Table();
}

FileCalls SetFileCalls(const FileCalls& calls)
{
    FileCalls previous = Table();
    FileCalls system = GetSystemFileCalls();
    FileCalls& table = Table();
    table.Read = calls.Read ? calls.Read : system.Read;
    table.Write = calls.Write ? calls.Write : system.Write;
    table.ReadAt = calls.ReadAt ? calls.ReadAt : calls.Read ? &ReadAtThroughRead : system.ReadAt;
    table.WriteAt = calls.WriteAt ? calls.WriteAt : calls.Write ? &WriteAtThroughWrite : system.WriteAt;
    table.Seek = calls.Seek ? calls.Seek : system.Seek;
    table.Stat = calls.Stat ? calls.Stat : system.Stat;
    table.Fsync = calls.Fsync ? calls.Fsync : system.Fsync;
    table.Rename = calls.Rename ? calls.Rename : system.Rename;
    table.Unlink = calls.Unlink ? calls.Unlink : system.Unlink;
    table.OpenWithoutLinks = calls.OpenWithoutLinks ? calls.OpenWithoutLinks : system.OpenWithoutLinks;
    return previous;
}

} // namespace Platform
