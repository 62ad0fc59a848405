#include "display/IVekScreenHost.h"

#include <atomic>

namespace {

std::atomic<IVekScreenHost*> g_host{nullptr};

} // namespace

void SetScreenHost(IVekScreenHost* host)
{
    g_host.store(host, std::memory_order_release);
}

IVekScreenHost* GetScreenHost()
{
    return g_host.load(std::memory_order_acquire);
}
