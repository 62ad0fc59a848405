// Whole-file replacement through the platform's file calls, so tests can make
// a write, a flush or the rename fail and check that the old file stays whole.
#include "platform/ui/gfx/FileWrite.h"

#include "platform/FileCalls.h"
#include "platform/HostFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Gfx {

namespace {

Failure SystemFailure(const std::string& what, const std::filesystem::path& path, int error)
{
    return Failure{what + " " + path.string() + ": " + std::strerror(error)};
}

// Writes everything to an open file and flushes it to disk; errno on failure.
bool WriteAll(int fd, std::span<const uint8_t> bytes)
{
    const Platform::FileCalls& calls = Platform::GetFileCalls();
    size_t written = 0;
    while (written < bytes.size()) {
        const int64_t count = calls.Write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (count == 0)
                errno = EIO;
            return false;
        }
        written += size_t(count);
    }
    return calls.Fsync(fd) == 0;
}

} // namespace

Status WriteFileReplacing(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    const std::filesystem::path temporary = Platform::HostTemporaryBeside(path, "gfx");
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return SystemFailure("cannot create a temporary file beside", path, errno);
    const bool written = WriteAll(fd, bytes);
    const int writeError = errno;
    close(fd);
    if (!written) {
        Platform::RemoveHostFile(temporary);
        return SystemFailure("cannot write", path, writeError);
    }
    if (!Platform::ReplaceHostFile(temporary, path).Ok()) {
        const int renameError = errno;
        Platform::RemoveHostFile(temporary);
        return SystemFailure("cannot replace", path, renameError);
    }
    // The rename is durable once the folder is flushed.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        (void)Platform::GetFileCalls().Fsync(folderFd);
        close(folderFd);
    }
    return Done{};
}

} // namespace Gfx
