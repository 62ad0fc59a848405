/*
 * Converts statx answers into FileStatus values and converts FileTime values into the timespec
 * pair that futimens and utimensat take. Both stat functions ask for the basic fields plus the
 * birth time and pass the result to FromStatx. FromStatx derives the attributes from the mode bits
 * and the first character of the name.
 */
#include "platform/FileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace Platform {
namespace {

FileTime FromStatx(const struct statx_timestamp& stamp)
{
    return FileTime::FromUnix(stamp.tv_sec, stamp.tv_nsec);
}

Result<FileStatus> FromStatx(const struct statx& info, const std::filesystem::path& hostPath)
{
    FileStatus status;
    const mode_t mode = info.stx_mode;
    if (S_ISDIR(mode))
        status.Attributes |= FileAttribute::Directory;
    else if (S_ISREG(mode))
        status.Attributes |= FileAttribute::Archive;
    // For example, mode 0444 gives ReadOnly, while 0644 does not, because one writable bit is
    // enough.
    if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        status.Attributes |= FileAttribute::ReadOnly;
    const std::string name = hostPath.filename().string();
    if (!name.empty() && name[0] == '.')
        status.Attributes |= FileAttribute::Hidden;
    // Only an entry with no other bit gets Normal, such as a writable socket whose name has no
    // leading dot. A read-only one gets ReadOnly alone.
    if (status.Attributes == 0)
        status.Attributes = FileAttribute::Normal;
    status.Size = S_ISDIR(mode) ? 0 : info.stx_size;
    status.LastWriteTime = FromStatx(info.stx_mtime);
    status.LastAccessTime = FromStatx(info.stx_atime);
    // stx_mask tells whether the file system filled in the birth time.
    status.CreationTime =
        (info.stx_mask & STATX_BTIME) ? FromStatx(info.stx_btime) : status.LastWriteTime;
    return status;
}

} // namespace

Result<FileStatus> StatHostPath(const std::filesystem::path& hostPath)
{
    struct statx info {};
    // Flags 0 make statx follow a final symbolic link.
    if (::statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return ErrorFromErrno(errno);
    return FromStatx(info, hostPath);
}

Result<FileStatus> StatDescriptor(int fd, const std::filesystem::path& hostPath)
{
    struct statx info {};
    // An empty path with AT_EMPTY_PATH describes the descriptor itself. hostPath serves only for
    // the Hidden test.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return ErrorFromErrno(errno);
    return FromStatx(info, hostPath);
}

void ToHostTimes(const FileTime* lastAccess, const FileTime* lastWrite, std::timespec (&times)[2])
{
    const FileTime* wanted[2] = {lastAccess, lastWrite};
    for (int i = 0; i < 2; ++i) {
        times[i] = {};
        if (!wanted[i]) {
            // With UTIME_OMIT the kernel ignores tv_sec and keeps that time.
            times[i].tv_nsec = UTIME_OMIT;
            continue;
        }
        int64_t seconds = 0;
        int64_t nanoseconds = 0;
        wanted[i]->ToUnix(seconds, nanoseconds);
        times[i].tv_sec = static_cast<time_t>(seconds);
        times[i].tv_nsec = static_cast<long>(nanoseconds);
    }
}

} // namespace Platform
