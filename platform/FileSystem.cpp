#include "platform/FileSystem.h"

#include "platform/File.h"
#include "platform/FileCalls.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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

bool HasWriteBits(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// A name for a temporary file beside target, unique in this process; hidden
// so that listings of the terminal skip over it by attribute.
fs::path TemporaryBeside(const fs::path& target)
{
    static std::atomic<uint64_t> counter{0};
    return target.parent_path() /
        ("." + target.filename().string() + ".vektmp" + std::to_string(::getpid()) + "-" +
            std::to_string(counter.fetch_add(1)));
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
    Result<fs::path> host = ToHostPath(terminalPath);
    if (!host)
        return host.GetError();
    Result<struct stat> info = HostStat(host.Value());
    if (!info)
        return info.GetError();
    if (S_ISDIR(info->st_mode) || !HasWriteBits(info->st_mode))
        return Error::AccessDenied;
    return File::WithDeleteAccess(host.Value(), [&]() -> Status {
        if (GetFileCalls().Unlink(host->c_str()) != 0)
            return FromErrno(errno, host.Value());
        return {};
    });
}

Status MoveFile(std::wstring_view from, std::wstring_view to)
{
    Result<fs::path> source = ToHostPath(from);
    if (!source)
        return source.GetError();
    Result<fs::path> target = ToHostPath(to);
    if (!target)
        return target.GetError();
    Result<struct stat> info = HostStat(source.Value());
    if (!info)
        return info.GetError();
    if (!IsFolder(target->parent_path()))
        return Error::PathNotFound;
    if (target.Value() == source.Value()) {
        // The look-up found the source itself: the new name differs only in
        // letter case, so rename to the case given.
        std::string newName = WideToUtf8(SplitTerminalPath(to).Name);
        if (newName.empty())
            return Error::AlreadyExists;
        target.Value() = source->parent_path() / newName;
        if (target.Value() == source.Value())
            return {};
    }
    return File::WithDeleteAccess(source.Value(), [&]() -> Status {
        if (GetFileCalls().Rename(source->c_str(), target->c_str(), kRenameNoReplace) != 0) {
            if (errno == EEXIST || errno == ENOTEMPTY)
                return Error::AlreadyExists;
            return FromErrno(errno, source.Value());
        }
        return {};
    });
}

Status CopyFile(std::wstring_view from, std::wstring_view to, CopyMode mode)
{
    Result<fs::path> source = ToHostPath(from);
    if (!source)
        return source.GetError();
    Result<fs::path> target = ToHostPath(to);
    if (!target)
        return target.GetError();
    Result<struct stat> sourceInfo = HostStat(source.Value());
    if (!sourceInfo)
        return sourceInfo.GetError();
    if (S_ISDIR(sourceInfo->st_mode))
        return Error::AccessDenied;
    if (!IsFolder(target->parent_path()))
        return Error::PathNotFound;
    struct stat targetInfo {};
    if (::stat(target->c_str(), &targetInfo) == 0) {
        if (mode == CopyMode::FailIfExists)
            return Error::FileExists;
        if (S_ISDIR(targetInfo.st_mode) || !HasWriteBits(targetInfo.st_mode))
            return Error::AccessDenied;
        if (targetInfo.st_dev == sourceInfo->st_dev && targetInfo.st_ino == sourceInfo->st_ino)
            return Error::SharingViolation; // a file onto itself: it is open for reading
    }

    Result<File> input =
        File::OpenHost(source.Value(), FileAccess::Read, FileShare::Read | FileShare::Write,
            FileDisposition::OpenExisting);
    if (!input)
        return input.GetError();
    const fs::path temporary = TemporaryBeside(target.Value());
    Result<File> output = File::OpenHost(temporary, FileAccess::Write, FileShare::None,
        FileDisposition::CreateNew);
    if (!output)
        return output.GetError();

    Status status = CopyContent(input.Value(), output.Value());
    if (status)
        status = output->Flush();
    if (status) {
        FileTime access = FileTime::FromUnix(sourceInfo->st_atim.tv_sec, sourceInfo->st_atim.tv_nsec);
        FileTime write = FileTime::FromUnix(sourceInfo->st_mtim.tv_sec, sourceInfo->st_mtim.tv_nsec);
        status = output->SetTimes(nullptr, &access, &write);
    }
    if (status && ::chmod(temporary.c_str(), sourceInfo->st_mode & 07777) != 0)
        status = ErrorFromErrno(errno);
    output->Abort();
    input->Abort();
    if (status) {
        status = File::WithExclusiveAccess(target.Value(), [&]() -> Status {
            const unsigned flags = mode == CopyMode::FailIfExists ? kRenameNoReplace : 0u;
            if (GetFileCalls().Rename(temporary.c_str(), target->c_str(), flags) != 0)
                return errno == EEXIST ? Error::FileExists : ErrorFromErrno(errno);
            return {};
        });
    }
    if (!status)
        ::unlink(temporary.c_str());
    return status;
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
    Result<fs::path> host = ToHostPath(terminalPath);
    if (!host)
        return host.GetError();
    Result<struct stat> info = HostStat(host.Value());
    if (!info)
        return info.GetError();
    if (!S_ISDIR(info->st_mode))
        return Error::DirectoryName;
    if (host.Value() == ToHostPath(L"\\").Value())
        return Error::AccessDenied; // never the root itself
    if (::rmdir(host->c_str()) != 0)
        return errno == ENOTEMPTY || errno == EEXIST ? Error::DirectoryNotEmpty
                                                     : FromErrno(errno, host.Value());
    return {};
}

Status SetFileAttributes(std::wstring_view terminalPath, uint32_t attributes)
{
    Result<fs::path> host = ToHostPath(terminalPath);
    if (!host)
        return host.GetError();
    Result<struct stat> info = HostStat(host.Value());
    if (!info)
        return info.GetError();
    mode_t mode = info->st_mode & 07777;
    if (attributes & FileAttribute::ReadOnly)
        mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    else if (!HasWriteBits(mode))
        mode |= S_IWUSR;
    if (mode != (info->st_mode & 07777) && ::chmod(host->c_str(), mode) != 0)
        return ErrorFromErrno(errno);
    return {};
}

Status SetFileTimes(std::wstring_view terminalPath, const FileTime* creation,
    const FileTime* lastAccess, const FileTime* lastWrite)
{
    Result<fs::path> host = ToHostPath(terminalPath);
    if (!host)
        return host.GetError();
    timespec times[2]{};
    const FileTime* wanted[2] = {lastAccess, lastWrite};
    for (int i = 0; i < 2; ++i) {
        if (!wanted[i]) {
            times[i].tv_nsec = UTIME_OMIT;
            continue;
        }
        int64_t seconds = 0;
        int64_t nanoseconds = 0;
        wanted[i]->ToUnix(seconds, nanoseconds);
        times[i].tv_sec = static_cast<time_t>(seconds);
        times[i].tv_nsec = static_cast<long>(nanoseconds);
    }
    if (::utimensat(AT_FDCWD, host->c_str(), times, 0) != 0)
        return FromErrno(errno, host.Value());
    return {};
}

} // namespace Platform
