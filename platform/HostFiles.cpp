/*
 * Builds unique temporary names beside a target, renames a temporary over its target and removes
 * leftovers, with each file-system call going through GetFileCalls.
 */
#include "platform/HostFiles.h"

#include "platform/FileCalls.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

namespace Platform {

std::filesystem::path HostTemporaryBeside(const std::filesystem::path& target, std::string_view tag)
{
    // Atomic, so threads calling at once get distinct numbers; target /a/b.txt, tag tmp, pid 42
    // and count 0 give /a/.b.txt.tmp42-0.
    static std::atomic<uint64_t> counter{0};
    // Appended piece by piece: GCC 12 at -O3 warns falsely (restrict) on
    // a literal + std::string.
    std::string name(1, '.');
    name.append(target.filename().string());
    name.push_back('.');
    name.append(tag);
    name.append(std::to_string(::getpid()));
    name.push_back('-');
    name.append(std::to_string(counter.fetch_add(1)));
    return target.parent_path() / name;
}

Status ReplaceHostFile(const std::filesystem::path& temporary, const std::filesystem::path& target)
{
    if (GetFileCalls().Rename(temporary.c_str(), target.c_str(), 0) != 0)
        return ErrorFromErrno(errno);
    return {};
}

void RemoveHostFile(const std::filesystem::path& path)
{
    (void)GetFileCalls().Unlink(path.c_str());
}

} // namespace Platform
