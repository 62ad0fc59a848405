/*
 * Reads the terminal's power status through a function of the core system library, and reads free
 * disk space, available memory and the first IPv4 address from host POSIX calls. Only the power
 * path keeps state: a static library handle and function pointer, shared by all callers under one
 * mutex.
 */
#include "platform/SystemInfo.h"

#include "platform/Library.h"
#include "platform/terminal/CoreApi.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace Platform {

namespace {

// The core system library's power function, bound once it can be.
CoreGetPowerStatusFunction BindPowerStatus()
{
    // The mutex makes binding happen once; a failed load or lookup returns null and is tried again
    // on the next call.
    static std::mutex lock;
    static Library core;
    static CoreGetPowerStatusFunction function = nullptr;
    std::lock_guard guard(lock);
    if (function)
        return function;
    if (!core.IsLoaded()) {
        Result<Library> loaded = Library::Load(L"coredll.dll");
        if (!loaded)
            return nullptr;
        core = std::move(*loaded);
    }
    Result<void*> address = core.GetFunction("GetSystemPowerStatusEx");
    if (address)
        function = reinterpret_cast<CoreGetPowerStatusFunction>(*address);
    return function;
}

} // namespace

std::optional<PowerStatus> GetPowerStatus()
{
    CoreGetPowerStatusFunction getStatus = BindPowerStatus();
    CorePowerStatus record{};
    // Any return other than 1 counts as failure.
    if (!getStatus || getStatus(&record, 1) != 1)
        return std::nullopt;
    PowerStatus status;
    status.AcOnline = record.AcLineStatus == 1;
    status.BatteryFlag = record.BatteryFlag;
    status.BatteryPercent = record.BatteryLifePercent;
    return status;
}

Result<uint64_t> GetFreeDiskBytes(const std::filesystem::path& hostPath)
{
    struct statvfs info {};
    if (::statvfs(hostPath.c_str(), &info) != 0)
        return ErrorFromErrno(errno);
    // f_bavail counts the blocks left to unprivileged users, in units of f_frsize; 1000 blocks of
    // 4096 bytes give 4096000.
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

uint64_t GetAvailableMemoryBytes()
{
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    // sysconf returns -1 when it cannot tell, so any value that is not positive yields 0.
    return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

std::string GetTerminalIpv4Address()
{
    char name[256] = {};
    // One byte is held back so the name stays NUL-terminated if gethostname truncates it.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    std::string address;
    const auto* first = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    if (::inet_ntop(AF_INET, &first->sin_addr, text, sizeof text) != nullptr)
        address = text;
    ::freeaddrinfo(found);
    return address;
}

} // namespace Platform
