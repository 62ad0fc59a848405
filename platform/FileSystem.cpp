#include "platform/FileSystem.h"

#include "platform/File.h"
#include "platform/FileCalls.h"
#include "platform/ReplaceFile.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace Platform {
namespace {

namespace fs = std::filesystem;

bool IsFolder(const fs::path& hostPath)
{
    struct stat info {};
    return ::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The error for a host path that is not there: 3 when its folder is missing.
Error Missing(const fs::path& hostPath)
{
    return IsFolder(hostPath.parent_path()) ? Error::FileNotFound : Error::PathNotFound;
}

Error FromErrno(int error, const fs::path& hostPath)
{
    if (error == ENOENT)
        return Missing(hostPath);
    return ErrorFromErrno(error);
}

// Stat with the terminal's "not found" answers.
Result<struct stat> HostStat(const fs::path& hostPath)
{
    struct stat info {};
    if (::stat(hostPath.c_str(), &info) != 0)
        return FromErrno(errno, hostPath);
    return info;
}

// A terminal path that names an existing entry: its host path, where its
// links lead (a path without links, for changes to the file itself) and its
// status.
struct HostEntry {
    fs::path Path;
    fs::path Target;
    struct stat Info;
};

Result<HostEntry> FindEntry(std::wstring_view terminalPath)
{
    Result<ResolvedHostPath> resolved = ResolveHostPath(terminalPath);
    if (!resolved)
        return resolved.GetError();
    Result<struct stat> info = HostStat(resolved->Host);
    if (!info)
        return info.GetError();
    return HostEntry{std::move(resolved->Host), std::move(resolved->Target), info.Value()};
}

// The two ends of a move or a copy, answered in the terminal's order: a bad
// name of either before a missing source.
struct SourceAndTarget {
    HostEntry Source;
    fs::path Target;
};

Result<SourceAndTarget> FindSourceAndTarget(std::wstring_view from, std::wstring_view to)
{
    Result<ResolvedHostPath> source = ResolveHostPath(from);
    if (!source)
        return source.GetError();
    Result<fs::path> target = ToHostPath(to);
    if (!target)
        return target.GetError();
    Result<struct stat> info = HostStat(source->Host);
    if (!info)
        return info.GetError();
    return SourceAndTarget{HostEntry{std::move(source->Host), std::move(source->Target), info.Value()},
        std::move(target.Value())};
}

bool HasWriteBits(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// chmod of a path that was resolved to hold no link, never through a link
// that took the last component's place since (ELOOP then).
int ChangeModeWithoutLinks(const fs::path& path, mode_t mode)
{
    if (::fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0)
        return 0;
    if (errno != EOPNOTSUPP)
        return -1;
    // A link, or a C library that cannot change a mode without following
    // one (it needs /proc): tell which.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    return ::chmod(path.c_str(), mode);
}

Status CopyContent(File& source, File& target)
{
    constexpr uint32_t kBlock = 64 * 1024;
    std::string buffer(kBlock, '\0');
    for (;;) {
        Result<uint32_t> got = source.Read(buffer.data(), kBlock);
        if (!got)
            return got.GetError();
        if (got.Value() == 0)
            return {};
        if (Status put = target.Write(buffer.data(), got.Value()); !put)
            return put;
    }
}

} // namespace

Result<FileStatus> GetFileStatus(std::wstring_view terminalPath)
{
    Result<fs::path> host = ToHostPath(terminalPath);
    if (!host)
        return host.GetError();
    Result<FileStatus> status = StatHostPath(host.Value());
    if (!status && status.GetError() == Error::FileNotFound)
        return Missing(host.Value());
    return status;
}

Status DeleteFile(std::wstring_view terminalPath)
{
    Result<HostEntry> found = FindEntry(terminalPath);
    if (!found)
        return found.GetError();
    const HostEntry& entry = found.Value();
    if (S_ISDIR(entry.Info.st_mode) || !HasWriteBits(entry.Info.st_mode))
        return Error::AccessDenied;
    return File::WithDeleteAccess(entry.Path, [&]() -> Status {
        const int unlinked = GetFileCalls().Unlink(entry.Path.c_str());
        const int error = errno;
        NoteFileChange();
        if (unlinked != 0)
            return FromErrno(error, entry.Path);
        return {};
    });
}

Status MoveFile(std::wstring_view from, std::wstring_view to, MoveMode mode)
{
    Result<SourceAndTarget> found = FindSourceAndTarget(from, to);
    if (!found)
        return found.GetError();
    const fs::path& source = found->Source.Path;
    fs::path& target = found->Target;
    if (!IsFolder(target.parent_path()))
        return Error::PathNotFound;
    if (target == source) {
        // The look-up found the source itself: the new name differs only in
        // letter case, so rename to the case given.
        std::string newName = WideToUtf8(SplitTerminalPath(to).Name);
        if (newName.empty())
            return Error::AlreadyExists;
        target = source.parent_path() / newName;
        if (target == source)
            return {};
        mode = MoveMode::FailIfExists; // never over the file itself
    }
    struct stat targetInfo {};
    const bool replacing = mode == MoveMode::ReplaceFile && ::lstat(target.c_str(), &targetInfo) == 0;
    if (replacing) {
        if (S_ISDIR(found->Source.Info.st_mode))
            return Error::AlreadyExists;
        if (S_ISDIR(targetInfo.st_mode) || !HasWriteBits(targetInfo.st_mode))
            return Error::AccessDenied; // as deleting it would answer
    }
    // The file takes the new name as given; an old file whose name differs
    // in letter case only goes once the new one is in place.
    fs::path named = target;
    if (replacing) {
        if (std::string given = WideToUtf8(SplitTerminalPath(to).Name); !given.empty())
            named = target.parent_path() / given;
    }
    const auto rename = [&]() -> Status {
        const int renamed = GetFileCalls().Rename(source.c_str(), named.c_str(), replacing ? 0u : kRenameNoReplace);
        const int renameError = errno;
        NoteFileChange();
        errno = renameError;
        if (renamed != 0) {
            if (errno == EEXIST || errno == ENOTEMPTY)
                return Error::AlreadyExists;
            return FromErrno(errno, source);
        }
        if (named != target && GetFileCalls().Unlink(target.c_str()) != 0)
            return FromErrno(errno, target);
        return {};
    };
    return replacing ? File::WithDeleteAccess(source, target, rename) : File::WithDeleteAccess(source, rename);
}

Status CopyFile(std::wstring_view from, std::wstring_view to, CopyMode mode)
{
    Result<SourceAndTarget> found = FindSourceAndTarget(from, to);
    if (!found)
        return found.GetError();
    const fs::path& source = found->Source.Path;
    const struct stat& sourceInfo = found->Source.Info;
    const fs::path& target = found->Target;
    if (S_ISDIR(sourceInfo.st_mode))
        return Error::AccessDenied;
    if (!IsFolder(target.parent_path()))
        return Error::PathNotFound;
    struct stat targetInfo {};
    if (::stat(target.c_str(), &targetInfo) == 0) {
        if (mode == CopyMode::FailIfExists)
            return Error::FileExists;
        if (S_ISDIR(targetInfo.st_mode) || !HasWriteBits(targetInfo.st_mode))
            return Error::AccessDenied;
        if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino)
            return Error::SharingViolation; // a file onto itself: it is open for reading
    }

    Result<File> input =
        File::OpenHost(source, FileAccess::Read, FileShare::Read | FileShare::Write,
            FileDisposition::OpenExisting);
    if (!input)
        return input.GetError();
    Result<FileReplacement> replacement = FileReplacement::Begin(target);
    if (!replacement)
        return replacement.GetError();
    File& output = replacement->GetFile();
    Status status = CopyContent(input.Value(), output);
    if (status) {
        FileTime access = FileTime::FromUnix(sourceInfo.st_atim.tv_sec, sourceInfo.st_atim.tv_nsec);
        FileTime write = FileTime::FromUnix(sourceInfo.st_mtim.tv_sec, sourceInfo.st_mtim.tv_nsec);
        status = output.SetTimes(nullptr, &access, &write);
    }
    if (status && ::chmod(replacement->GetTemporaryPath().c_str(), sourceInfo.st_mode & 07777) != 0)
        status = ErrorFromErrno(errno);
    input->Abort();
    if (!status)
        return status;
    ReplaceOptions options;
    options.Guard = ReplaceGuard::ExclusiveAccess;
    options.KeepExisting = mode == CopyMode::FailIfExists;
    return replacement->Commit(options);
}

Status CreateDirectory(std::wstring_view terminalPath)
{
    Result<fs::path> host = ToHostPath(terminalPath);
    if (!host)
        return host.GetError();
    if (::mkdir(host->c_str(), 0777) != 0) {
        if (errno == EEXIST)
            return Error::AlreadyExists;
        if (errno == ENOENT || errno == ENOTDIR)
            return Error::PathNotFound;
        return ErrorFromErrno(errno);
    }
    return {};
}

Status RemoveDirectory(std::wstring_view terminalPath)
{
    Result<HostEntry> found = FindEntry(terminalPath);
    if (!found)
        return found.GetError();
    const HostEntry& entry = found.Value();
    if (!S_ISDIR(entry.Info.st_mode))
        return Error::DirectoryName;
    if (entry.Path == ToHostPath(L"\\").Value())
        return Error::AccessDenied; // never the root itself
    if (::rmdir(entry.Path.c_str()) != 0)
        return errno == ENOTEMPTY || errno == EEXIST ? Error::DirectoryNotEmpty
                                                     : FromErrno(errno, entry.Path);
    return {};
}

Status SetFileAttributes(std::wstring_view terminalPath, uint32_t attributes)
{
    Result<HostEntry> found = FindEntry(terminalPath);
    if (!found)
        return found.GetError();
    const HostEntry& entry = found.Value();
    mode_t mode = entry.Info.st_mode & 07777;
    if (attributes & FileAttribute::ReadOnly)
        mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    else if (!HasWriteBits(mode))
        mode |= S_IWUSR;
    if (mode != (entry.Info.st_mode & 07777) && ChangeModeWithoutLinks(entry.Target, mode) != 0)
        return errno == ELOOP ? Error::AccessDenied : ErrorFromErrno(errno);
    return {};
}

Status SetFileTimes(std::wstring_view terminalPath, const FileTime* creation,
    const FileTime* lastAccess, const FileTime* lastWrite)
{
    Result<ResolvedHostPath> resolved = ResolveHostPath(terminalPath);
    if (!resolved)
        return resolved.GetError();
    timespec times[2];
    ToHostTimes(lastAccess, lastWrite, times);
    // A link that appeared since the path was resolved gets the times, not
    // what it leads to.
    if (::utimensat(AT_FDCWD, resolved->Target.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return FromErrno(errno, resolved->Target);
    return {};
}

} // namespace Platform
