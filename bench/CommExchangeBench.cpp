// Host exchanges of the communication thread over TCP loopback: records of
// 512 and 4096 bytes sent the way CNO sends them (the thread builds a 3.1
// frame, sends it and waits for the host's "AK"), against two peers measured
// on the same link in the same run:
//   - the protocol's stop-and-wait ceiling: the same frame bytes written by a
//     bare socket and the host's answer read back, one round trip per packet
//     and nothing else;
//   - raw loopback: the same bytes streamed without waiting for answers.
// Frames per second and bytes per second; the ratios are printed after the
// table.
#include "RateReporter.h"

#include "comms/TCommThread.h"
#include "comms/TProtocol.h"

#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "platform/Socket.h"
#include "platform/TerminalRoot.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kTerminal = 5;
constexpr uint32_t kHost = 0x63;
constexpr uint32_t kSubNet = 1;

// A host that answers every 3.1 data frame with "AK" (mode Answer) or only
// drains what comes (mode Drain), on its own thread, until the stream ends.
class BenchHost {
public:
    enum class Mode { Answer, Drain };

    explicit BenchHost(Mode mode)
        : m_mode(mode)
    {
        m_listener = std::move(Platform::Socket::Create(Platform::Socket::Kind::Tcp).Value());
        (void)m_listener->Bind("127.0.0.1", 0);
        (void)m_listener->Listen(2);
        m_thread = std::thread([this] { Serve(); });
    }
    ~BenchHost()
    {
        m_listener->Cancel();
        if (m_stream)
            m_stream->Cancel();
        m_thread.join();
    }
    [[nodiscard]] uint16_t GetPort() const { return m_listener->GetLocalPort(); }

private:
    void Serve()
    {
        auto accepted = m_listener->Accept();
        if (!accepted)
            return;
        m_stream = std::move(accepted.Value());
        // The host's own identity answers the terminal.
        auto answers = TProtocol::Create(31, kHost, kSubNet);
        answers->SetMinorVersion(1);
        answers->SetPeerAddress(kTerminal);
        std::vector<uint8_t> pending;
        std::vector<uint8_t> buffer(65536);
        for (;;) {
            auto got = m_stream->Receive(buffer.data(), buffer.size());
            if (!got || *got == 0)
                return;
            if (m_mode == Mode::Drain)
                continue;
            pending.insert(pending.end(), buffer.begin(), buffer.begin() + static_cast<long>(*got));
            // Every whole frame (STX ... ETX and four CRC characters) is answered.
            for (;;) {
                size_t etx = 0;
                while (etx < pending.size() && pending[etx] != 0x03)
                    ++etx;
                if (etx + 5 > pending.size())
                    break;
                // Feed the frame to the host's parser so the answer carries
                // its sequence character.
                const uint32_t length = static_cast<uint32_t>(etx + 5);
                answers->ResetDataParser();
                std::copy(pending.begin(), pending.begin() + length, answers->GetDataBuffer());
                int32_t outcome = 0;
                (void)answers->ParseData(length, outcome);
                answers->BuildFrame("AK", nullptr, 0, TProtocol::FrameKind::Ack);
                (void)m_stream->SendAll(answers->GetAckBuffer(), answers->GetAckFill());
                pending.erase(pending.begin(), pending.begin() + length);
            }
        }
    }

    Mode m_mode;
    std::unique_ptr<Platform::Socket> m_listener;
    std::unique_ptr<Platform::Socket> m_stream;
    std::thread m_thread;
};

// A terminal root of its own for the run (named objects live there).
void UseTemporaryRoot()
{
    static const std::filesystem::path root = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "vek-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        return std::filesystem::path(folder);
    }();
    Platform::SetTerminalRoot(root);
}

std::string Record(int64_t bytes)
{
    std::string record(static_cast<size_t>(bytes), 'x');
    for (size_t i = 0; i < record.size(); i += 37)
        record[i] = static_cast<char>('A' + i % 26);
    return record;
}

void Exchange(benchmark::State& state)
{
    UseTemporaryRoot();
    BenchHost host(BenchHost::Mode::Answer);
    TPathAliases aliases;
    TLogicalFiles files { aliases };
    TCommCompletion completion;
    TCommThread thread(files, completion, {});
    thread.SetTerminalID(kTerminal);
    thread.SetSubNetID(kSubNet);
    TProtocolEntry protocol;
    protocol.Name = L"P";
    protocol.Kind = TProtocolEntry::kNetTCP;
    protocol.Version = 31;
    protocol.Parameters = L"4096";
    thread.GetLists().Protocols.AddOrUpdate(protocol);
    TLinkEntry link;
    link.Name = L"L";
    link.HostAddress = kHost;
    link.Protocol = L"P";
    link.Address = L"127.0.0.1:" + std::to_wstring(host.GetPort());
    thread.GetLists().Links.AddOrUpdate(link);
    (void)thread.Start();
    if (thread.Connect(L"L", L"") != 0) {
        state.SkipWithError("the link did not open");
        thread.PostQuit();
        return;
    }
    const std::string record = Record(state.range(0));
    for (auto _ : state) {
        thread.GetFrame().SetCommand("AB");
        thread.GetFrame().SetData(record);
        thread.PostCommand(TCommThread::kCmdSend);
        (void)completion.Event.Wait(Platform::kInfinite);
        if (completion.Status.load() != kFrameGood) {
            state.SkipWithError("the host did not acknowledge");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
    thread.CloseLink(1);
    thread.PostQuit();
}

// The same frame bytes, one round trip each, without the runtime.
void StopAndWait(benchmark::State& state)
{
    UseTemporaryRoot();
    BenchHost host(BenchHost::Mode::Answer);
    auto socket = std::move(Platform::Socket::Create(Platform::Socket::Kind::Tcp).Value());
    (void)socket->Connect("127.0.0.1", host.GetPort());
    (void)socket->SetNoDelay(true);
    auto terminal = TProtocol::Create(31, kTerminal, kSubNet);
    terminal->SetMinorVersion(1);
    terminal->SetPeerAddress(kHost);
    terminal->ApplyParams("4096");
    const std::string record = Record(state.range(0));
    std::vector<uint8_t> answer(128);
    for (auto _ : state) {
        terminal->BuildFrame("AB", reinterpret_cast<const uint8_t*>(record.data()),
            static_cast<uint32_t>(record.size()), TProtocol::FrameKind::Data);
        (void)socket->SendAll(terminal->GetDataBuffer(), terminal->GetDataFill());
        // An answer is 20 bytes; read until its CRC is in.
        size_t have = 0;
        while (have < 20) {
            auto got = socket->Receive(answer.data() + have, answer.size() - have);
            if (!got || *got == 0) {
                state.SkipWithError("the host went away");
                return;
            }
            have += *got;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The same frame bytes streamed, nobody waiting for an answer.
void RawLoopback(benchmark::State& state)
{
    UseTemporaryRoot();
    BenchHost host(BenchHost::Mode::Drain);
    auto socket = std::move(Platform::Socket::Create(Platform::Socket::Kind::Tcp).Value());
    (void)socket->Connect("127.0.0.1", host.GetPort());
    auto terminal = TProtocol::Create(31, kTerminal, kSubNet);
    terminal->SetMinorVersion(1);
    terminal->SetPeerAddress(kHost);
    terminal->ApplyParams("4096");
    const std::string record = Record(state.range(0));
    terminal->BuildFrame("AB", reinterpret_cast<const uint8_t*>(record.data()),
        static_cast<uint32_t>(record.size()), TProtocol::FrameKind::Data);
    for (auto _ : state)
        (void)socket->SendAll(terminal->GetDataBuffer(), terminal->GetDataFill());
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(Exchange)->Arg(512)->Arg(4096)->UseRealTime();
BENCHMARK(StopAndWait)->Arg(512)->Arg(4096)->UseRealTime();
BENCHMARK(RawLoopback)->Arg(512)->Arg(4096)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : { "512", "4096" }) {
        const double* exchange = reporter.Find(std::string("Exchange/") + size + "/real_time");
        const double* ceiling = reporter.Find(std::string("StopAndWait/") + size + "/real_time");
        const double* raw = reporter.Find(std::string("RawLoopback/") + size + "/real_time");
        if (exchange && ceiling && raw)
            std::printf(
                "%s-byte records: %.0f frames/s, %.2f of the stop-and-wait ceiling (%.0f/s), %.4f of raw "
                "loopback (%.0f/s)\n",
                size, *exchange, *exchange / *ceiling, *ceiling, *exchange / *raw, *raw);
    }
    benchmark::Shutdown();
    return 0;
}
