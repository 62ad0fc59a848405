#include "platform/ProcessExit.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace Platform {
namespace {

std::atomic<bool> g_exiting{false};

} // namespace

void WatchProcessExit()
{
    // Registered from this library, which is never unloaded, so the handler
    // runs at exit only (not when the caller is unloaded).
    static std::once_flag armed;
    std::call_once(armed, [] { std::atexit([] { g_exiting = true; }); });
}

bool IsProcessExiting()
{
    return g_exiting;
}

} // namespace Platform
