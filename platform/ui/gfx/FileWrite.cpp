#include "platform/ui/gfx/FileWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace Gfx {

namespace {

Failure SystemFailure(const std::string& what, const std::filesystem::path& path)
{
    return Failure{what + " " + path.string() + ": " + std::strerror(errno)};
}

} // namespace

Status WriteFileReplacing(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return SystemFailure("cannot create a temporary file beside", path);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            Failure failure = SystemFailure("cannot write", path);
            close(fd);
            unlink(pattern.c_str());
            return failure;
        }
        written += size_t(count);
    }
    if (fchmod(fd, 0644) != 0 || fsync(fd) != 0) {
        Failure failure = SystemFailure("cannot flush", path);
        close(fd);
        unlink(pattern.c_str());
        return failure;
    }
    close(fd);
    if (rename(pattern.c_str(), path.c_str()) != 0) {
        Failure failure = SystemFailure("cannot replace", path);
        unlink(pattern.c_str());
        return failure;
    }
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folderFd >= 0) {
        (void)fsync(folderFd);
        close(folderFd);
    }
    return Done{};
}

} // namespace Gfx
