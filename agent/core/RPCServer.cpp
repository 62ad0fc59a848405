#include "core/RPCServer.h"

#include "core/RPCServiceWorker.h"

#include "platform/Socket.h"

namespace {
// The terminal asked for the largest backlog; Linux caps it at somaxconn.
constexpr int kBacklog = 0x7FFFFFFF;
}

RPCServer::RPCServer(TAgent* core, uint16_t port) : m_core(core)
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
}

RPCServer::~RPCServer()
{
    CloseListener();
    StopWorkers();
}

void RPCServer::Run()
{
    if (!m_listener)
        return;
    for (;;) {
        auto accepted = m_listener->Accept();
        if (!accepted)
            return; // cancelled by CloseListener, or the listener failed
        (void)(*accepted)->SetNoDelay(true);
        ReapFinishedWorkers();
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

void RPCServer::ReapFinishedWorkers()
{
    std::vector<std::unique_ptr<RPCServiceWorker>> finished;
    {
        std::lock_guard guard(m_workersLock);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (!(*it)->IsRunning()) {
                finished.push_back(std::move(*it));
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Destroyed outside the lock: each joins a thread that has ended.
}
