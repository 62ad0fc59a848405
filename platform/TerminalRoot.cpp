#include "platform/TerminalRoot.h"

#include "platform/File.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace Platform {
namespace {

std::mutex g_rootLock;
std::filesystem::path g_root; // guarded by g_rootLock; empty until first use
std::atomic<uint64_t> g_rootGeneration{0};

} // namespace

void SetTerminalRoot(const std::filesystem::path& hostFolder)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(hostFolder, error);
    std::lock_guard guard(g_rootLock);
    g_root = (error ? hostFolder : absolute).lexically_normal();
    if (g_root.has_filename() == false && g_root != g_root.root_path())
        g_root = g_root.parent_path();
    g_rootGeneration.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t GetTerminalRootGeneration()
{
    return g_rootGeneration.load(std::memory_order_acquire);
}

std::filesystem::path GetTerminalRoot()
{
    {
        std::lock_guard guard(g_rootLock);
        if (!g_root.empty())
            return g_root;
    }
    const char* fromEnvironment = std::getenv("VEK_ROOT");
    std::error_code error;
    SetTerminalRoot(fromEnvironment && *fromEnvironment ? std::filesystem::path(fromEnvironment)
                                                        : std::filesystem::current_path(error));
    std::lock_guard guard(g_rootLock);
    return g_root;
}

std::filesystem::path GetRunFolder()
{
    std::filesystem::path run = GetTerminalRoot() / ".vekrun";
    std::error_code error;
    if (std::filesystem::create_directories(run, error))
        NoteRunFolderMade(); // the terminal's change count can be had from now on
    return run;
}

namespace {

std::filesystem::path FindProgramFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GetProgramFolder), &info) && info.dli_fname) {
        std::error_code error;
        std::filesystem::path library = std::filesystem::canonical(info.dli_fname, error);
        if (!error)
            return library.parent_path();
    }
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

} // namespace

// The loaded library does not move while the process runs: its folder is
// found once, not canonicalised again at every library loaded by name. Kept
// to the very end: libraries are loaded and unloaded by name from exit
// handlers too.
std::filesystem::path GetProgramFolder()
{
    static const std::filesystem::path* const folder = new std::filesystem::path(FindProgramFolder());
    return *folder;
}

} // namespace Platform
