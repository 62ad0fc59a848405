// The listening side of the local RPC channel: accepts clients on
// 127.0.0.1 and gives each its own RPCServiceWorker.
//
// Owned by the agent's main function, built after the core. Run (the accept
// loop) blocks the main thread until CloseListener, which procedure -1 calls
// from a worker: closing alone would not wake accept on Linux, so the
// listener is cancelled. An accept that fails for any other reason (the
// process is out of descriptors or the system out of buffers) is tried again
// after kAcceptRetryMs: only CloseListener ends the loop.
//
// Workers: the server keeps every worker it started. Its reaper thread joins
// a worker as soon as the worker's client has gone, and cancels a worker
// whose client sent no call for the idle time-out (a call begun but not
// finished counts as none), so idle clients cannot hold threads and
// descriptors for ever. StopWorkers (also run by the destructor) ends the
// reaper, shuts down every client socket and joins every worker, so the
// core is never destroyed under a running worker.
#pragma once

#include "core/TEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform {
class Socket;
}

class TAgent;
class RPCServiceWorker;

class RPCServer {
public:
    // A client that sends no call for this long is disconnected (the
    // agent's clients reconnect on their next call).
    static constexpr uint32_t kDefaultIdleTimeoutMs = 300000;
    // The pause after an accept that failed.
    static constexpr uint32_t kAcceptRetryMs = 100;

    // Binds 127.0.0.1:port (0: any free port) and listens; a failure leaves
    // no listener and Run returns at once. idleTimeoutMs is on the one clock.
    RPCServer(TAgent* core, uint16_t port, uint32_t idleTimeoutMs = kDefaultIdleTimeoutMs);
    ~RPCServer();
    RPCServer(const RPCServer&) = delete;
    RPCServer& operator=(const RPCServer&) = delete;

    [[nodiscard]] bool IsListening() const { return m_listener != nullptr; }
    // The port listened on (0 without a listener).
    [[nodiscard]] uint16_t GetPort() const;
    // The accept loop; returns once CloseListener ran.
    void Run();
    // Ends the accept loop; false when there was no listener (any thread;
    // safe in a signal handler).
    bool CloseListener();
    // Ends the reaper and every worker: shuts each socket down and joins it.
    void StopWorkers();
    [[nodiscard]] size_t GetWorkerCount();

    // A worker's thread reports that its Run is ending.
    void WorkerEnded();

private:
    // The reaper thread; dueMs: when (one clock) it first looks for idle workers.
    void Reap(uint64_t dueMs);
    // Joins the workers whose Run has ended.
    void ReapFinishedWorkers();
    // Cancels the workers idle since the time-out or longer; answers how long
    // the reaper may sleep before the next one can be due.
    uint32_t CancelIdleWorkers();

    TAgent* m_core; // not owned
    const uint32_t m_idleTimeoutMs;
    std::unique_ptr<Platform::Socket> m_listener;
    std::mutex m_workersLock;
    std::vector<std::unique_ptr<RPCServiceWorker>> m_workers; // guarded by m_workersLock
    VekAgent::TEvent m_reaperWake;  // a worker ended, or the reaper is to stop
    std::atomic<bool> m_stopping{false};
    std::thread m_reaper; // joinable from the constructor (when listening) to StopWorkers
};
