// Round trips of the local RPC channel on loopback, against a plain TCP echo
// of the same sizes (the 36-byte GetAddress call and its 36-byte reply), in
// one run:
//   - latency (p50, p99) of one GetAddress through the runtime's client
//     (readiness check, liveness poll, codec, one request and one reply),
//     through the codec alone on a socket, and of the echo; and of the
//     client's readiness check alone;
//   - calls per second with 1, 10 and 100 clients, each thread on a
//     connection of its own (the client's rule), against the echo.
// The agent's RPC server runs in this process, on a port of its own in a
// temporary terminal root. The ratios follow the table.
//
// Divisions: the echo peer, the connections of one thread, the benchmarks,
// the reporter that keeps the figures, main.
#include "core/RPCServer.h"
#include "core/TAgent.h"

#include "platform/NamedObjects.h"
#include "platform/Socket.h"
#include "platform/TerminalRoot.h"
#include "rpc/RpcReader.h"
#include "rpc/RpcStream.h"
#include "rpc/RpcWriter.h"
#include "rpc/TVekAgentClient.h"

#include "bench/RateReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace VekAgent;

namespace {

// Sizes of the GetAddress exchange, as the codec builds them.
size_t CallSize()
{
    std::array<uint8_t, kRpcBufferSize> buffer{};
    RpcWriter writer(buffer.data(), buffer.size());
    writer.PutRecordMark();
    writer.PutCallHeader(static_cast<int32_t>(RpcProcedure::GetAddress));
    return writer.FinishRecord();
}

size_t ReplySize()
{
    std::array<uint8_t, kRpcBufferSize> buffer{};
    RpcWriter writer(buffer.data(), buffer.size());
    writer.PutRecordMark();
    writer.PutAcceptedReply(RpcAcceptState::Success);
    writer.PutByte(1);
    writer.PutInt(0);
    writer.PutInt(0);
    return writer.FinishRecord();
}

uint16_t g_agentPort = 0;
uint16_t g_echoPort = 0;
size_t g_callSize = 0;
size_t g_replySize = 0;

// The peer: reads a call's bytes, answers a reply's bytes, one thread per
// connection. Stop cancels every socket and joins every thread.
class EchoServer {
public:
    bool Start()
    {
        auto created = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
        if (!created)
            return false;
        m_listener = std::move(*created);
        if (!m_listener->Bind("127.0.0.1", 0).Ok() || !m_listener->Listen(128).Ok())
            return false;
        m_acceptThread = std::thread([this] { AcceptLoop(); });
        return true;
    }

    [[nodiscard]] uint16_t GetPort() const { return m_listener->GetLocalPort(); }

    void Stop()
    {
        m_listener->Cancel();
        m_acceptThread.join();
        std::lock_guard guard(m_lock);
        for (auto& connection : m_connections)
            connection->Cancel();
        for (auto& thread : m_threads)
            thread.join();
    }

private:
    void AcceptLoop()
    {
        for (;;) {
            auto accepted = m_listener->Accept();
            if (!accepted)
                return;
            (void)(*accepted)->SetNoDelay(true);
            std::lock_guard guard(m_lock);
            Platform::Socket* connection = accepted->get();
            m_connections.push_back(std::move(*accepted));
            m_threads.emplace_back([connection] { Serve(*connection); });
        }
    }

    static void Serve(Platform::Socket& connection)
    {
        std::array<uint8_t, kRpcBufferSize> buffer{};
        while (connection.ReceiveExact(buffer.data(), g_callSize).Ok() &&
               connection.SendAll(buffer.data(), g_replySize).Ok()) {
        }
    }

    std::unique_ptr<Platform::Socket> m_listener;
    std::thread m_acceptThread;
    std::mutex m_lock;
    std::vector<std::unique_ptr<Platform::Socket>> m_connections; // guarded by m_lock
    std::vector<std::thread> m_threads;                           // guarded by m_lock
};

std::unique_ptr<Platform::Socket> ConnectTo(uint16_t port)
{
    auto created = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    if (!created || !(*created)->Connect("127.0.0.1", port).Ok())
        return nullptr;
    (void)(*created)->SetNoDelay(true);
    return std::move(*created);
}

// One thread's exchange with the echo.
class EchoConnection {
public:
    EchoConnection() : m_socket(ConnectTo(g_echoPort)) {}
    [[nodiscard]] bool IsOpen() const { return m_socket != nullptr; }
    bool RoundTrip()
    {
        return m_socket->SendAll(m_buffer.data(), g_callSize).Ok() &&
               m_socket->ReceiveExact(m_buffer.data(), g_replySize).Ok();
    }

private:
    std::unique_ptr<Platform::Socket> m_socket;
    std::array<uint8_t, kRpcBufferSize> m_buffer{};
};

// One thread's attached connection to the agent, driven by the codec alone.
class CodecConnection {
public:
    CodecConnection() : m_socket(ConnectTo(g_agentPort))
    {
        if (m_socket && !Call(RpcProcedure::Attach, L"BenchCodec"))
            m_socket.reset();
    }
    [[nodiscard]] bool IsOpen() const { return m_socket != nullptr; }
    bool GetAddress() { return Call(RpcProcedure::GetAddress, {}); }

private:
    bool Call(RpcProcedure procedure, std::wstring_view name)
    {
        RpcWriter writer(m_request.data(), m_request.size());
        writer.PutRecordMark();
        writer.PutCallHeader(static_cast<int32_t>(procedure));
        if (!name.empty())
            writer.PutString(name);
        writer.FinishRecord();
        RpcStream stream(*m_socket);
        if (!stream.SendRecord(writer) || stream.ReceiveRecord(m_reply) != RpcReceive::Record)
            return false;
        RpcReader reader(m_reply.data(), m_reply.size());
        uint32_t transactionId = 0, messageType = 0, replyState = 0, acceptState = 0;
        uint8_t result = 0;
        return reader.GetMessageHeader(transactionId, messageType) &&
               transactionId == writer.GetTransactionId() &&
               reader.GetReplyStatus(replyState, acceptState) && acceptState == 0 &&
               reader.GetByte(&result) && result != 0;
    }

    std::unique_ptr<Platform::Socket> m_socket;
    std::array<uint8_t, kRpcBufferSize> m_request{};
    std::vector<uint8_t> m_reply;
};

// Latencies of the last (longest) run of each latency benchmark, in µs.
struct Percentiles {
    double P50 = 0;
    double P99 = 0;
};
std::map<std::string, Percentiles> g_latency;
// Calls per second of each throughput benchmark, by name.

template <typename Call>
void MeasureLatency(benchmark::State& state, const char* name, Call call)
{
    std::vector<double> microseconds;
    microseconds.reserve(1 << 16);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!call()) {
            state.SkipWithError("the round trip failed");
            return;
        }
        microseconds.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    if (microseconds.empty())
        return;
    std::sort(microseconds.begin(), microseconds.end());
    const size_t n = microseconds.size();
    const Percentiles percentiles{microseconds[n / 2], microseconds[std::min(n - 1, n * 99 / 100)]};
    g_latency[name] = percentiles;
    state.counters["p50_us"] = percentiles.P50;
    state.counters["p99_us"] = percentiles.P99;
}

void BM_EchoLatency(benchmark::State& state)
{
    EchoConnection echo;
    if (!echo.IsOpen())
        return state.SkipWithError("no echo");
    MeasureLatency(state, "echo", [&] { return echo.RoundTrip(); });
}

void BM_CodecGetAddressLatency(benchmark::State& state)
{
    CodecConnection agent;
    if (!agent.IsOpen())
        return state.SkipWithError("no agent");
    MeasureLatency(state, "codec", [&] { return agent.GetAddress(); });
}

void BM_ClientGetAddressLatency(benchmark::State& state)
{
    TVekAgentClient client(L"BenchClient");
    int32_t deviceId = 0, groupId = 0;
    MeasureLatency(state, "client", [&] { return client.GetAddress(&deviceId, &groupId); });
}

// The client's check before every call: open the readiness event, wait on
// it (set), close it. Measured alone to show its share of a client call.
void BM_ReadinessCheckLatency(benchmark::State& state)
{
    TVekAgentClient client(L"BenchClient");
    MeasureLatency(state, "readiness", [&] { return client.IsAgentRunning(); });
}

// Calls per second: each benchmark thread is one client on its own connection.
template <typename Connection, typename Call>
void MeasureRate(benchmark::State& state, Call call)
{
    Connection connection;
    for (auto _ : state) {
        if (!call(connection)) {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EchoCalls(benchmark::State& state)
{
    MeasureRate<EchoConnection>(state, [](EchoConnection& c) { return c.IsOpen() && c.RoundTrip(); });
}

void BM_CodecGetAddressCalls(benchmark::State& state)
{
    MeasureRate<CodecConnection>(state,
                                 [](CodecConnection& c) { return c.IsOpen() && c.GetAddress(); });
}

struct ClientConnection {
    TVekAgentClient Client{L"BenchClient"};
};

void BM_ClientGetAddressCalls(benchmark::State& state)
{
    MeasureRate<ClientConnection>(state, [](ClientConnection& c) {
        int32_t deviceId = 0, groupId = 0;
        return c.Client.GetAddress(&deviceId, &groupId);
    });
}

BENCHMARK(BM_EchoLatency)->UseRealTime();
BENCHMARK(BM_CodecGetAddressLatency)->UseRealTime();
BENCHMARK(BM_ClientGetAddressLatency)->UseRealTime();
BENCHMARK(BM_ReadinessCheckLatency)->UseRealTime();
BENCHMARK(BM_EchoCalls)->Threads(1)->Threads(10)->Threads(100)->UseRealTime();
BENCHMARK(BM_CodecGetAddressCalls)->Threads(1)->Threads(10)->Threads(100)->UseRealTime();
BENCHMARK(BM_ClientGetAddressCalls)->Threads(1)->Threads(10)->Threads(100)->UseRealTime();

void PrintRatios(const RateReporter& rates)
{
    std::printf("\nLatency of one GetAddress round trip (%zu-byte call, %zu-byte reply), "
                "against the echo of the same sizes:\n",
                g_callSize, g_replySize);
    const auto echo = g_latency.find("echo");
    for (const char* name : {"codec", "client"}) {
        const auto found = g_latency.find(name);
        if (echo == g_latency.end() || found == g_latency.end())
            continue;
        std::printf("  %-7s p50 %8.1f us (echo %6.1f, x%.2f)   p99 %8.1f us (echo %6.1f, x%.2f)\n",
                    name, found->second.P50, echo->second.P50,
                    found->second.P50 / echo->second.P50, found->second.P99, echo->second.P99,
                    found->second.P99 / echo->second.P99);
    }
    const auto readiness = g_latency.find("readiness");
    if (readiness != g_latency.end())
        std::printf("  of which the readiness check alone: p50 %.1f us, p99 %.1f us\n",
                    readiness->second.P50, readiness->second.P99);
    std::printf("\nCalls per second, against the echo with as many clients:\n");
    for (int clients : {1, 10, 100}) {
        const std::string suffix = "/real_time/threads:" + std::to_string(clients);
        const double* echoRate = rates.Find("BM_EchoCalls" + suffix);
        for (const char* name : {"BM_CodecGetAddressCalls", "BM_ClientGetAddressCalls"}) {
            const double* rate = rates.Find(name + suffix);
            if (!echoRate || !rate)
                continue;
            std::printf("  %3d clients  %-26s %10.0f/s (echo %10.0f/s, x%.2f)\n", clients, name,
                        *rate, *echoRate, *rate / *echoRate);
        }
    }
}

uint16_t FreePort()
{
    auto probe = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    if (!probe || !(*probe)->Bind("127.0.0.1", 0).Ok())
        return 0;
    return (*probe)->GetLocalPort();
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_callSize = CallSize();
    g_replySize = ReplySize();

    // A terminal root and a port of the benchmark's own: a running agent is
    // not disturbed.
    std::string folder = (std::filesystem::temp_directory_path() / "vek-rpcbench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::fprintf(stderr, "bench_rpc: no temporary folder\n");
        return 1;
    }
    Platform::SetTerminalRoot(folder);
    ::setenv("VEK_ROOT", folder.c_str(), 1);
    g_agentPort = FreePort();
    ::setenv("VEK_AGENT_PORT", std::to_string(g_agentPort).c_str(), 1);

    int status = 0;
    {
        auto ready = Platform::NamedEvent::Create("VekAgent", Platform::ResetMode::Manual, false);
        TAgent core;
        RPCServer server(&core, g_agentPort);
        EchoServer echo;
        if (!ready || !server.IsListening() || !echo.Start()) {
            std::fprintf(stderr, "bench_rpc: cannot listen on loopback\n");
            status = 1;
        } else {
            g_echoPort = echo.GetPort();
            std::thread accept([&] { server.Run(); });
            (*ready)->Set();
            RateReporter reporter;
            benchmark::RunSpecifiedBenchmarks(&reporter);
            PrintRatios(reporter);
            server.CloseListener();
            accept.join();
            server.StopWorkers();
            echo.Stop();
        }
    }
    benchmark::Shutdown();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return status;
}
