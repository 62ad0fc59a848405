// The agent program: "vekagent -start" runs the agent until a "-stop" (or
// SIGTERM / SIGINT) ends it; "vekagent -stop" asks the running one to end.
//
// Start: readiness event "VekAgent" (manual reset, not set; finding it
// already there means another agent runs: end at once), the core, the RPC
// server, then the event is set once the server listens and the main thread
// runs the accept loop. Shutdown: event reset and closed, listener closed,
// every worker joined, then the core destroyed.
//
// "-stop" waits at most kStopAnswerMs for the running agent to take the call:
// an agent that is alive but does not answer is reported and the program
// ends with status 1.
#include "core/AgentIni.h"
#include "core/PluginLoading.h"
#include "core/RPCServer.h"
#include "core/TAgent.h"

#include "platform/NamedObjects.h"
#include "platform/TerminalPath.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "rpc/RpcStream.h"
#include "rpc/TVekAgentClient.h"

#include "core/TEvent.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr uint32_t kStopAnswerMs = 5000;

// VEK_AGENT_IDLE_TIMEOUT_MS when it holds a positive number of milliseconds,
// else the server's default.
uint32_t GetIdleTimeoutMs()
{
    const char* text = std::getenv("VEK_AGENT_IDLE_TIMEOUT_MS");
    if (!text || !*text)
        return RPCServer::kDefaultIdleTimeoutMs;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value == 0 || value > 0xFFFFFFFEul)
        return RPCServer::kDefaultIdleTimeoutMs;
    return static_cast<uint32_t>(value);
}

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
    bool listened = false;
    {
        TAgent core;
        RPCServer server(&core, VekAgent::GetAgentRpcPort(), GetIdleTimeoutMs());
        if (server.IsListening()) {
            listened = true;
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
    return listened ? 0 : 1; // an agent that never served says so to whoever started it
}

int StopAgent()
{
    // The exchange runs on a thread of its own, so that a silent agent cannot
    // hold this program: the client has no time-out of its own.
    VekAgent::TEvent done;
    std::thread exchange([&done] {
        VekAgent::TVekAgentClient client(L"VekAgent");
        client.StopAgent();
        done.Set();
    });
    if (!done.Wait(kStopAnswerMs)) {
        std::fprintf(stderr, "vekagent: the agent did not answer the stop request within %u ms\n",
            static_cast<unsigned>(kStopAnswerMs));
        std::fflush(stderr);
        // The exchange may wait for ever: the process ends without it.
        std::_Exit(1);
    }
    exchange.join();
    return 0;
}

void PrintUsage()
{
    std::fputs("-start or -stop\r\n", stdout);
    std::fputs("-pause or -resume\r\n", stdout);
}

// What a user on Linux needs beside the usage lines: where the agent finds
// its terminal, its port, its configuration, its plug-ins and its log.
void PrintHelp()
{
    PrintUsage();
    const std::wstring iniPath = VekAgent::AgentIni::GetPath();
    auto iniHostPath = Platform::ToHostPath(iniPath);
    std::printf("\n"
                "vekagent -start   runs the agent until \"vekagent -stop\", SIGTERM or SIGINT;\n"
                "                  ends at once with status 1 when it cannot listen on its port\n"
                "vekagent -stop    asks the running agent of this terminal to end (waits at most 5 s)\n"
                "\n"
                "Terminal root:  %s (VEK_ROOT, else the current folder)\n"
                "RPC port:       127.0.0.1:%u (VEK_AGENT_PORT, default 5000)\n"
                "Configuration:  \"%s\" in the terminal root,\n"
                "                here %s;\n"
                "                without it the built-in objects are all there is.\n"
                "                docs/agent.ini of the sources is a sample to start from.\n"
                "Plug-ins:       the shared libraries of %s (VEK_AGENT_PLUGIN_DIR, else the program folder)\n"
                "Log:            trace lines go to standard error\n"
                "Idle clients:   disconnected after VEK_AGENT_IDLE_TIMEOUT_MS (default %u ms)\n"
                "USB link:       the device \"VekAgentUSB\" follows the cable: \"veksim usb attach|detach\"\n"
                "                on the simulated terminal, a USB gadget's kernel events on a device host\n"
                "One agent runs per terminal root (named event \"VekAgent\" in <root>/.vekrun).\n",
        Platform::GetTerminalRoot().string().c_str(), static_cast<unsigned>(VekAgent::GetAgentRpcPort()),
        Platform::WideToUtf8(iniPath).c_str(),
        iniHostPath ? iniHostPath->string().c_str() : "(outside the terminal root)",
        VekAgent::GetPluginFolder().string().c_str(),
        static_cast<unsigned>(RPCServer::kDefaultIdleTimeoutMs));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        PrintUsage();
        return 0;
    }
    const std::string command = Platform::AnsiToLower(argv[1]);
    if (command == "--help" || command == "-help" || command == "-h") {
        PrintHelp();
        return 0;
    }
    if (command == "-start")
        return RunAgent();
    if (command == "-stop")
        return StopAgent();
    return 0; // any other text (including "-pause" and "-resume") does nothing
}
