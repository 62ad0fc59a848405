#include "core/RPCServer.h"

#include "core/RPCServiceWorker.h"

#include "platform/Clock.h"
#include "platform/Socket.h"

#include <algorithm>

namespace {
// The terminal asked for the largest backlog; Linux caps it at somaxconn.
constexpr int kBacklog = 0x7FFFFFFF;
}

RPCServer::RPCServer(TAgent* core, uint16_t port, uint32_t idleTimeoutMs)
    : m_core(core), m_idleTimeoutMs(std::max<uint32_t>(idleTimeoutMs, 1))
{
    auto created = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    if (!created)
        return;
    std::unique_ptr<Platform::Socket> listener = std::move(*created);
    // A restarted agent must not wait out the previous one's closed connections.
    (void)listener->SetReuseAddress(true);
    if (!listener->Bind("127.0.0.1", port).Ok() || !listener->Listen(kBacklog).Ok())
        return;
    m_listener = std::move(listener);
    // The first look is due from now, not from when the thread gets to run.
    const uint64_t firstDueMs = Platform::ClockNowMs() + m_idleTimeoutMs;
    m_reaper = std::thread([this, firstDueMs] { Reap(firstDueMs); });
}

RPCServer::~RPCServer()
{
    CloseListener();
    StopWorkers();
}

uint16_t RPCServer::GetPort() const
{
    return m_listener ? m_listener->GetLocalPort() : 0;
}

void RPCServer::Run()
{
    if (!m_listener)
        return;
    for (;;) {
        auto accepted = m_listener->Accept();
        if (!accepted) {
            if (m_listener->IsCancelled())
                return;
            // Out of descriptors or buffers: clients that end give them back
            // (the reaper sees to that), so the listener waits and tries again
            // rather than spin on a connection it cannot take yet.
            if (m_listener->WaitForCancel(kAcceptRetryMs))
                return;
            continue;
        }
        (void)(*accepted)->SetNoDelay(true);
        auto worker = std::make_unique<RPCServiceWorker>(this, std::move(*accepted), m_core);
        // A worker that cannot start is destroyed at once, closing its socket.
        if (!worker->Start())
            continue;
        std::lock_guard guard(m_workersLock);
        m_workers.push_back(std::move(worker));
    }
}

bool RPCServer::CloseListener()
{
    if (!m_listener)
        return false;
    m_listener->Cancel();
    return true;
}

void RPCServer::StopWorkers()
{
    m_stopping = true;
    m_reaperWake.Set();
    if (m_reaper.joinable())
        m_reaper.join();
    std::vector<std::unique_ptr<RPCServiceWorker>> workers;
    {
        std::lock_guard guard(m_workersLock);
        workers.swap(m_workers);
    }
    for (auto& worker : workers)
        worker->Cancel();
    workers.clear(); // each destructor joins its thread
}

size_t RPCServer::GetWorkerCount()
{
    std::lock_guard guard(m_workersLock);
    return m_workers.size();
}

void RPCServer::WorkerEnded()
{
    m_reaperWake.Set();
}

void RPCServer::Reap(uint64_t dueMs)
{
    for (;;) {
        const uint64_t now = Platform::ClockNowMs();
        if (dueMs > now)
            (void)m_reaperWake.Wait(static_cast<uint32_t>(std::min<uint64_t>(dueMs - now, 0xFFFFFFFE)));
        // Reset before looking: a worker ending from here on sets it again.
        m_reaperWake.Reset();
        if (m_stopping)
            return;
        ReapFinishedWorkers();
        const uint32_t sleepMs = CancelIdleWorkers();
        dueMs = Platform::ClockNowMs() + sleepMs;
    }
}

void RPCServer::ReapFinishedWorkers()
{
    std::vector<std::unique_ptr<RPCServiceWorker>> finished;
    {
        std::lock_guard guard(m_workersLock);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if ((*it)->HasEnded()) {
                finished.push_back(std::move(*it));
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Destroyed outside the lock: each joins a thread that is ending.
}

uint32_t RPCServer::CancelIdleWorkers()
{
    const uint64_t now = Platform::ClockNowMs();
    uint64_t nextDueMs = now + m_idleTimeoutMs;
    std::lock_guard guard(m_workersLock);
    for (auto& worker : m_workers) {
        const uint64_t since = worker->GetWaitingSinceMs();
        if (since == RPCServiceWorker::kNotWaiting)
            continue;
        const uint64_t dueMs = since + m_idleTimeoutMs;
        if (dueMs <= now)
            worker->Cancel(); // it ends, and reports so
        else
            nextDueMs = std::min(nextDueMs, dueMs);
    }
    // TEvent takes 0 as "no limit": a wait is at least 1 ms.
    return static_cast<uint32_t>(std::max<uint64_t>(nextDueMs - now, 1));
}
