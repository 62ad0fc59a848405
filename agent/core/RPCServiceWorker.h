// Serves one client connection of the local RPC channel on a thread of its
// own: reads each call record, runs it against the application the client
// attached to (or the core, for Attach and the read-backs) and writes the
// reply, one call at a time.
//
// Created, started, stopped and destroyed by RPCServer. Run ends when the
// peer closes, the stream breaks, a record is malformed (a mark above the
// size cap or a body shorter than its header) or Cancel is called (the
// server's reaper does so when the client stays idle); it then tells the
// server, which joins the worker. The worker owns its client socket.
#pragma once

#include "core/TThread.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace Platform {
class Socket;
}
namespace VekAgent {
class RpcReader;
class RpcWriter;
}

class RPCServer;
class TAgent;
class TVekApplication;

class RPCServiceWorker : public VekAgent::TThread {
public:
    RPCServiceWorker(RPCServer* server, std::unique_ptr<Platform::Socket> socket, TAgent* core);
    ~RPCServiceWorker() override;

    // GetWaitingSinceMs while a call is being read whole or answered.
    static constexpr uint64_t kNotWaiting = std::numeric_limits<uint64_t>::max();

    // Wakes Run and makes it end (any thread).
    void Cancel();
    // Since when (one clock, ms) the worker waits for its client's next call;
    // kNotWaiting while it works on one (any thread).
    [[nodiscard]] uint64_t GetWaitingSinceMs() const { return m_waitingSinceMs.load(); }
    // Run has ended or is about to return (any thread).
    [[nodiscard]] bool HasEnded() const { return m_ended.load(); }

    // Answers one received call body into reply (mark included); false when
    // the connection must close. stopAgent is set by procedure -1. Run uses
    // it for every record; the fuzz target drives it without a socket.
    bool HandleCall(const std::vector<uint8_t>& body, VekAgent::RpcWriter& reply, bool& stopAgent);

protected:
    void Run() override;

private:
    // The record loop; returns when the connection is to close.
    void Serve();
    // Decodes the arguments and runs procedure; answers the accept state.
    void Dispatch(int32_t procedure, VekAgent::RpcReader& arguments, VekAgent::RpcWriter& reply,
                  bool& stopAgent);

    RPCServer* m_server;                         // not owned
    std::unique_ptr<Platform::Socket> m_socket;  // owned; cancelled to end Run
    TAgent* m_core;                              // not owned
    TVekApplication* m_application = nullptr;   // bound by Attach; owned by the core
    std::atomic<uint64_t> m_waitingSinceMs{kNotWaiting};
    std::atomic<bool> m_ended{false};
};
