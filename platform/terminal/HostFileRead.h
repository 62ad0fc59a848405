// A small host file read whole, at most a bound, with the system's own calls:
// the simulated terminal reads its profile and state files at nearly every
// question a stand-in answers, and a C++ file stream would set up its locale
// (the first one in a process costs more than the read) for a few bytes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

namespace Platform {

// The file's first `limit` bytes (all of it when shorter); nothing when it
// cannot be opened or read (a folder cannot).
inline std::optional<std::string> ReadHostFile(const std::filesystem::path& file, size_t limit)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    bool failed = false;
    char block[4096];
    while (text.size() < limit) {
        const size_t want = std::min(sizeof block, limit - text.size());
        const ssize_t count = ::read(fd, block, want);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            failed = true;
        if (count <= 0)
            break;
        text.append(block, static_cast<size_t>(count));
    }
    ::close(fd);
    if (failed)
        return std::nullopt;
    return text;
}

} // namespace Platform
