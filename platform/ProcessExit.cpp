#include "platform/ProcessExit.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace Platform {
namespace {

std::atomic<bool> g_exiting{false};
std::mutex g_leftLock;
std::vector<const void*>* g_left = nullptr; // never freed; guarded by g_leftLock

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

void LeaveToProcessEnd(const void* object)
{
    std::lock_guard guard(g_leftLock);
    if (!g_left)
        g_left = new std::vector<const void*>();
    g_left->push_back(object);
}

} // namespace Platform
