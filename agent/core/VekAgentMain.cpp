// The agent program: "vekagent -start" runs the agent until a "-stop" (or
// SIGTERM / SIGINT) ends it; "vekagent -stop" asks the running one to end.
//
// Start: readiness event "VekAgent" (manual reset, not set; finding it
// already there means another agent runs: end at once), the core, the RPC
// server, then the event is set once the server listens and the main thread
// runs the accept loop. Shutdown: event reset and closed, listener closed,
// every worker joined, then the core destroyed.
#include "core/RPCServer.h"
#include "core/TAgent.h"

#include "platform/NamedObjects.h"
#include "platform/Text.h"
#include "rpc/RpcStream.h"
#include "rpc/TVekAgentClient.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace {

RPCServer* g_server = nullptr; // for the signal handler; set while the loop runs

extern "C" void OnStopSignal(int)
{
    // CloseListener only stores a flag and writes an eventfd: both safe here.
    if (RPCServer* server = g_server)
        server->CloseListener();
}

int RunAgent()
{
    auto created = Platform::NamedEvent::Create("VekAgent", Platform::ResetMode::Manual, false);
    std::unique_ptr<Platform::NamedEvent> ready;
    if (created) {
        if ((*created)->AlreadyExisted())
            return 0; // another agent runs; it is not disturbed
        ready = std::move(*created);
    }
    {
        TAgent core;
        RPCServer server(&core, VekAgent::GetAgentRpcPort());
        if (server.IsListening()) {
            g_server = &server;
            std::signal(SIGTERM, OnStopSignal);
            std::signal(SIGINT, OnStopSignal);
            if (ready)
                ready->Set();
            server.Run();
            std::signal(SIGTERM, SIG_DFL);
            std::signal(SIGINT, SIG_DFL);
            g_server = nullptr;
        } else {
            std::fprintf(stderr, "vekagent: cannot listen on 127.0.0.1:%u\n",
                         static_cast<unsigned>(VekAgent::GetAgentRpcPort()));
        }
        if (ready) {
            ready->Reset();
            ready.reset();
        }
        server.CloseListener();
        server.StopWorkers();
    } // the core goes after every worker has been joined
    return 0;
}

int StopAgent()
{
    VekAgent::TVekAgentClient client(L"VekAgent");
    client.StopAgent();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("-start or -stop\r\n", stdout);
        std::fputs("-pause or -resume\r\n", stdout);
        return 0;
    }
    const std::string command = Platform::AnsiToLower(argv[1]);
    if (command == "-start")
        return RunAgent();
    if (command == "-stop")
        return StopAgent();
    return 0; // any other text (including "-pause" and "-resume") does nothing
}
