// Checksum throughput on 64 MB, against peers in the same run: zlib's crc32
// for the CRCs and the sha1sum program (on a temporary 64 MB file, process
// start included) for SHA-1. The CRCs also run in 1 KB pieces, the block size
// of file checksums, and every checksum also on its portable kernels (forced
// even where the processor has the fast ones). Prints the ratios after the
// table.
#include "foundation/ChecksumKernels.h"
#include "foundation/Checksums.h"
#include "foundation/TSha1.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// 64 MiB is 67,108,864 bytes, a multiple of both 8 and the 1 KB piece, so neither the fill loop
// nor the piece loops run past the end.
constexpr size_t kBytes = 64u << 20;

// Built once on first use from a fixed seed, so every benchmark and every run hashes the same
// bytes; each 64-bit word is stored low byte first.
const std::vector<uint8_t>& Data()
{
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes(kBytes);
        std::mt19937_64 random(42);
        for (size_t i = 0; i < bytes.size(); i += 8) {
            const uint64_t word = random();
            for (size_t k = 0; k < 8; ++k) {
                bytes[i + k] = uint8_t(word >> (8 * k));
            }
        }
        return bytes;
    }();
    return data;
}

// Best throughput of each benchmark, in MB/s, for the ratios.
std::map<std::string, double>& Best()
{
    // Keyed by the name given to Measure; an entry exists only for a benchmark that ran at least
    // one iteration.
    static std::map<std::string, double> best;
    return best;
}

template <typename Body>
void Measure(benchmark::State& state, const char* name, Body body)
{
    // Each iteration is timed here and reported as manual time, to match the UseManualTime
    // registration. The best rate is 64 over the seconds taken, so 0.016 s gives 4000 MB/s. A new
    // entry starts at 0, so the first rate always wins.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        double& best = Best()[name];
        best = std::max(best, double(kBytes) / (1 << 20) / seconds);
    }
    // The bytes per iteration let the report show a rate beside the times.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Crc16(benchmark::State& state)
{
    const auto& data = Data();
    Measure(state, "Crc16", [&] { benchmark::DoNotOptimize(Crc16(data.data(), uint32_t(data.size()), 0, 1)); });
}

void BM_Crc32(benchmark::State& state)
{
    const auto& data = Data();
    Measure(state, "Crc32",
        [&] { benchmark::DoNotOptimize(Crc32(data.data(), uint32_t(data.size()), 0xFFFFFFFF, 0)); });
}

// The same checksums on the portable kernels.
template <typename Body> void MeasurePortable(benchmark::State& state, const char* name, Body body)
{
    // The kernel choice is global: it is set to Portable for this benchmark and then to Fastest,
    // not back to whatever was selected before.
    ChecksumKernels::Select(ChecksumKernels::Choice::Portable);
    Measure(state, name, body);
    ChecksumKernels::Select(ChecksumKernels::Choice::Fastest);
}

void BM_Crc16Portable(benchmark::State& state)
{
    const auto& data = Data();
    MeasurePortable(
        state, "Crc16 table", [&] { benchmark::DoNotOptimize(Crc16(data.data(), uint32_t(data.size()), 0, 1)); });
}

void BM_Crc32Portable(benchmark::State& state)
{
    const auto& data = Data();
    MeasurePortable(state, "Crc32 table",
        [&] { benchmark::DoNotOptimize(Crc32(data.data(), uint32_t(data.size()), 0xFFFFFFFF, 0)); });
}

// Chained over 1 KB pieces, as a file checksum reads them.
constexpr size_t kPiece = 1024;

void BM_Crc32Pieces(benchmark::State& state)
{
    const auto& data = Data();
    Measure(state, "Crc32 1K", [&] {
        uint32_t crc = 0xFFFFFFFF;
        // 64 MiB in 1024-byte pieces is 65,536 calls, each given the previous result as its
        // starting value.
        for (size_t at = 0; at < data.size(); at += kPiece) {
            crc = Crc32(data.data() + at, kPiece, crc, 1);
        }
        benchmark::DoNotOptimize(crc);
    });
}

void BM_Crc16Pieces(benchmark::State& state)
{
    const auto& data = Data();
    Measure(state, "Crc16 1K", [&] {
        uint16_t crc = 0xFFFF;
        for (size_t at = 0; at < data.size(); at += kPiece) {
            crc = Crc16(data.data() + at, kPiece, crc, 1);
        }
        benchmark::DoNotOptimize(crc);
    });
}

void BM_ZlibCrc32Pieces(benchmark::State& state)
{
    const auto& data = Data();
    Measure(state, "zlib 1K", [&] {
        // zlib's initial CRC comes from calling crc32 with a null buffer; each piece then
        // continues from the running value.
        uLong crc = crc32(0L, nullptr, 0);
        for (size_t at = 0; at < data.size(); at += kPiece) {
            crc = crc32(crc, data.data() + at, uInt(kPiece));
        }
        benchmark::DoNotOptimize(crc);
    });
}

void BM_ZlibCrc32(benchmark::State& state)
{
    const auto& data = Data();
    Measure(state, "zlib crc32",
        [&] { benchmark::DoNotOptimize(crc32(0L, data.data(), static_cast<uInt>(data.size()))); });
}

void BM_Sha1(benchmark::State& state)
{
    const auto& data = Data();
    Measure(state, "Sha1", [&] {
        // A SHA-1 digest is 20 bytes.
        uint8_t digest[20];
        Sha1Digest(data.data(), int32_t(data.size()), digest);
        benchmark::DoNotOptimize(digest);
    });
}

void BM_Sha1Portable(benchmark::State& state)
{
    const auto& data = Data();
    MeasurePortable(state, "Sha1 scalar", [&] {
        uint8_t digest[20];
        Sha1Digest(data.data(), int32_t(data.size()), digest);
        benchmark::DoNotOptimize(digest);
    });
}

void BM_Sha1sumProcess(benchmark::State& state)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "vek-checksum-bench.bin";
    {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(Data().data()), std::streamsize(kBytes));
    }
    const std::string command = "sha1sum '" + path.string() + "' > /dev/null";
    bool failed = false;
    // failed latches at the first nonzero exit while later iterations still run; the error is
    // reported after the file is removed.
    Measure(state, "sha1sum", [&] { failed = failed || std::system(command.c_str()) != 0; });
    std::filesystem::remove(path);
    if (failed) {
        state.SkipWithError("sha1sum failed");
    }
}

// Each benchmark reports milliseconds of the time that Measure records, and runs until at least
// one second of it has been measured.
BENCHMARK(BM_Crc16)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_Crc16Portable)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_Crc32Portable)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_Crc16Pieces)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_Crc32Pieces)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_ZlibCrc32Pieces)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_Sha1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_Sha1Portable)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_Sha1sumProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void PrintRatio(const char* ours, const char* peer)
{
    auto& best = Best();
    // Nothing is printed if either side did not run, as with a benchmark filter; checking count
    // first keeps operator[] from adding zero entries. The ratio is ours over the peer's, so 8000
    // against 2000 MB/s prints 4.00.
    if (best.count(ours) == 0 || best.count(peer) == 0 || best[peer] <= 0) {
        return;
    }
    std::printf("%-11s %8.0f MB/s  vs %-11s %8.0f MB/s  ratio %.2f\n", ours, best[ours], peer, best[peer],
        best[ours] / best[peer]);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Unknown command-line arguments end the run with exit code 1 before any benchmark starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nBest throughput, ours against the peer (ratio > 1: ours is faster)\n");
    // Read after the runs, when MeasurePortable has set the choice back to Fastest.
    const auto& active = ChecksumKernels::Active();
    std::printf("Kernels in use: CRC %s, SHA-1 %s\n", active.crcName, active.sha1Name);
    PrintRatio("Crc32", "zlib crc32");
    PrintRatio("Crc16", "zlib crc32");
    PrintRatio("Crc32 table", "zlib crc32");
    PrintRatio("Crc16 table", "zlib crc32");
    PrintRatio("Crc32 1K", "zlib 1K");
    PrintRatio("Crc16 1K", "zlib 1K");
    PrintRatio("Sha1", "sha1sum");
    PrintRatio("Sha1 scalar", "sha1sum");
    return 0;
}
