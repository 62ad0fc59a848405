// Serves one client connection of the local RPC channel on a thread of its
// own: reads each call record, runs it against the application the client
// attached to (or the core, for Attach and the read-backs) and writes the
// reply, one call at a time.
//
// Created, started, stopped and destroyed by RPCServer. Run ends when the
// peer closes, the stream breaks, a record is malformed (a mark above the
// size cap or a body shorter than its header) or Cancel is called. The
// worker owns its client socket.
#pragma once

#include "core/TThread.h"

#include <cstdint>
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

    // Wakes Run and makes it end (any thread).
    void Cancel();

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
};
