#include "platform/FileCalls.h"

#include <fcntl.h>

#include <cerrno>
#include <stdio.h>
#include <unistd.h>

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
    // A file system without the no-replace flag: check, then rename.
    if (::access(to, F_OK) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from, to);
}

int SystemUnlink(const char* path)
{
    return ::unlink(path);
}

FileCalls& Table()
{
    static FileCalls calls = GetSystemFileCalls();
    return calls;
}

} // namespace

FileCalls GetSystemFileCalls()
{
    FileCalls calls;
    calls.Read = &SystemRead;
    calls.Write = &SystemWrite;
    calls.Fsync = &SystemFsync;
    calls.Rename = &SystemRename;
    calls.Unlink = &SystemUnlink;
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
    table.Fsync = calls.Fsync ? calls.Fsync : system.Fsync;
    table.Rename = calls.Rename ? calls.Rename : system.Rename;
    table.Unlink = calls.Unlink ? calls.Unlink : system.Unlink;
    return previous;
}

} // namespace Platform
