// The listening side of the local RPC channel: accepts clients on
// 127.0.0.1 and gives each its own RPCServiceWorker.
//
// Owned by the agent's main function, built after the core. Run (the accept
// loop) blocks the main thread until CloseListener, which procedure -1 calls
// from a worker: closing alone would not wake accept on Linux, so the
// listener is cancelled. The server keeps every worker it started: finished
// ones are reaped as new clients come, and StopWorkers (also run by the
// destructor) shuts down every client socket and joins every worker, so the
// core is never destroyed under a running worker.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Platform {
class Socket;
}

class TAgent;
class RPCServiceWorker;

class RPCServer {
public:
    // Binds 127.0.0.1:port and listens; a failure leaves no listener and Run
    // returns at once.
    RPCServer(TAgent* core, uint16_t port);
    ~RPCServer();
    RPCServer(const RPCServer&) = delete;
    RPCServer& operator=(const RPCServer&) = delete;

    [[nodiscard]] bool IsListening() const { return m_listener != nullptr; }
    // The accept loop; returns once accepting fails or CloseListener ran.
    void Run();
    // Ends the accept loop; false when there was no listener (any thread).
    bool CloseListener();
    // Ends every worker: shuts its socket down and joins it.
    void StopWorkers();
    [[nodiscard]] size_t GetWorkerCount();

private:
    void ReapFinishedWorkers();

    TAgent* m_core; // not owned
    std::unique_ptr<Platform::Socket> m_listener;
    std::mutex m_workersLock;
    std::vector<std::unique_ptr<RPCServiceWorker>> m_workers; // guarded by m_workersLock
};
