// The logger's cost per line with 1, 4 and 8 writing threads (unthrottled,
// so most lines are counted lost; and with the buffer written out often
// enough that they are stored), against plain
// buffered writes of the same lines (snprintf of the same head and text, then
// fwrite into one stdio stream with a 64 KiB buffer, which locks per call),
// and the line rate one paced writer can keep up before lines are lost.
//
// The logger runs as in the runtime: its thread started, file logging on,
// files rotating in a temporary terminal root. Lost lines are reported as a
// counter; the ratios of the per-line costs are printed after the table.
#include "foundation/CVekLogger.h"

#include "platform/Clock.h"
#include "platform/TerminalRoot.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex g_resultsLock;
std::map<std::string, double> g_nsPerLine; // best per benchmark name

void Record(const std::string& name, double nsPerLine)
{
    std::lock_guard guard(g_resultsLock);
    auto found = g_nsPerLine.find(name);
    if (found == g_nsPerLine.end() || nsPerLine < found->second)
        g_nsPerLine[name] = nsPerLine;
}

std::filesystem::path& Root()
{
    static std::filesystem::path root = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "vek-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        Platform::SetTerminalRoot(folder);
        return std::filesystem::path(folder);
    }();
    return root;
}

CVekLogger& Logger()
{
    static std::unique_ptr<CVekLogger> logger = [] {
        Root();
        auto made = std::make_unique<CVekLogger>();
        made->SaveListenerSettings(0, false);
        made->SetVersionText("bench");
        made->SetModeBits(CVekLogger::kModeWriteFiles);
        if (!made->Start())
            std::abort();
        return made;
    }();
    return *logger;
}

constexpr char kText[] = "value of the order line %d is %s";
constexpr char kValue[] = "ABCDEFGHIJ0123456789";

void BM_LoggerLine(benchmark::State& state)
{
    CVekLogger& logger = Logger();
    const uint64_t lostBefore = logger.GetLostLineTotal();
    const auto start = std::chrono::steady_clock::now();
    int n = 0;
    for (auto _ : state)
        logger.Log("LOG", kText, n++, kValue);
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        static_cast<void>(logger.ResetBuffer());
        const double lines = double(state.iterations()) * state.threads();
        state.counters["lost_pct"] = 100.0 * double(logger.GetLostLineTotal() - lostBefore) / lines;
        Record("logger/" + std::to_string(state.threads()), ns / double(state.iterations()));
    }
}
BENCHMARK(BM_LoggerLine)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// The same lines, but the first thread writes the buffer out itself every 64
// of its lines (inside the timing), so the lines are stored rather than
// counted lost: the cost per line with its share of the file write.
void BM_LoggerStoredLine(benchmark::State& state)
{
    CVekLogger& logger = Logger();
    static_cast<void>(logger.ResetBuffer());
    const uint64_t lostBefore = logger.GetLostLineTotal();
    const auto start = std::chrono::steady_clock::now();
    int n = 0;
    for (auto _ : state) {
        logger.Log("LOG", kText, n++, kValue);
        if (state.thread_index() == 0 && (n & 63) == 0)
            static_cast<void>(logger.ResetBuffer());
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        static_cast<void>(logger.ResetBuffer());
        const double lines = double(state.iterations()) * state.threads();
        state.counters["lost_pct"] = 100.0 * double(logger.GetLostLineTotal() - lostBefore) / lines;
        Record("stored/" + std::to_string(state.threads()), ns / double(state.iterations()));
    }
}
BENCHMARK(BM_LoggerStoredLine)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

std::FILE* PeerFile()
{
    static std::FILE* file = [] {
        std::FILE* opened = std::fopen((Root() / "peer.log").c_str(), "wb");
        if (opened == nullptr)
            std::abort();
        static char buffer[65536];
        std::setvbuf(opened, buffer, _IOFBF, sizeof buffer);
        return opened;
    }();
    return file;
}

void BM_BufferedWrite(benchmark::State& state)
{
    std::FILE* file = PeerFile();
    const auto start = std::chrono::steady_clock::now();
    int n = 0;
    char line[256];
    for (auto _ : state) {
        int length = std::snprintf(line, sizeof line, "%010d\t%3s\t", int32_t(Platform::GetTickCount()), "LOG");
        length += std::snprintf(line + length, sizeof line - size_t(length), kText, n++, kValue);
        line[length++] = '\r';
        line[length++] = '\n';
        std::fwrite(line, 1, size_t(length), file);
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        // Keep the peer's file from growing without end, as rotation does.
        std::fflush(file);
        static_cast<void>(std::freopen((Root() / "peer.log").c_str(), "wb", file));
        Record("buffered/" + std::to_string(state.threads()), ns / double(state.iterations()));
    }
}
BENCHMARK(BM_BufferedWrite)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// One writer paced at range(0) lines per millisecond for 500 ms: the share of
// lines lost shows the rate the 32 KiB buffers and the 25 ms passes sustain.
void BM_LoggerSustainedRate(benchmark::State& state)
{
    CVekLogger& logger = Logger();
    const int perMs = int(state.range(0));
    for (auto _ : state) {
        static_cast<void>(logger.ResetBuffer());
        const uint64_t lostBefore = logger.GetLostLineTotal();
        const auto start = std::chrono::steady_clock::now();
        int n = 0;
        for (int ms = 0; ms < 500; ++ms) {
            for (int i = 0; i < perMs; ++i)
                logger.Log("LOG", kText, n++, kValue);
            const auto next = start + std::chrono::milliseconds(ms + 1);
            while (std::chrono::steady_clock::now() < next)
                std::this_thread::yield();
        }
        static_cast<void>(logger.ResetBuffer());
        state.counters["lines_per_s"] = double(perMs) * 1000.0;
        state.counters["lost_pct"] = 100.0 * double(logger.GetLostLineTotal() - lostBefore) / double(n);
    }
}
BENCHMARK(BM_LoggerSustainedRate)->Arg(10)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Arg(800)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintRatios()
{
    std::printf("\nLogger cost per line against plain buffered writes (lower is better):\n");
    for (const char* threads : {"1", "4", "8"}) {
        const auto ours = g_nsPerLine.find(std::string("logger/") + threads);
        const auto stored = g_nsPerLine.find(std::string("stored/") + threads);
        const auto peer = g_nsPerLine.find(std::string("buffered/") + threads);
        if (ours == g_nsPerLine.end() || stored == g_nsPerLine.end() || peer == g_nsPerLine.end())
            continue;
        std::printf("  %s thread(s): logger %.0f ns (lines lost when outpaced), stored %.0f ns, buffered %.0f ns;"
                    " ratios %.2f and %.2f\n", threads, ours->second, stored->second, peer->second,
                    ours->second / peer->second, stored->second / peer->second);
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    Logger().Stop();
    std::error_code error;
    std::filesystem::remove_all(Root(), error);
    return 0;
}
