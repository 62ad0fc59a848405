/*
 * Holds the single installed screen host in an atomic pointer; the release store pairs with the
 * acquire load, so a host installed on one thread is seen fully built on another.
 */
#include "display/IVekScreenHost.h"

#include "foundation/TException.h"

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

IVekScreenHost& RequireScreenHost()
{
    IVekScreenHost* host = GetScreenHost();
    if (host == nullptr)
        throw TException();
    return *host;
}
