// Data files on 100 000 records of 64 bytes, against peers in the same run:
// a linear key search against grep -c, an in-place sort against LC_ALL=C sort,
// an index build with a numeric condition against awk (the peers' process
// start included); binary search on the sorted file with its reads per
// look-up; 1 000 keyed inserts into the sorted file. Prints the ratios after
// the table.
//
// Record: "K%09d" key (10), "|", a right-aligned number 0-999 (8), "|",
// filler (42), CR LF.
#include "foundation/CVekFileIndex.h"
#include "foundation/CVekFileLogicalCompare.h"
#include "foundation/OpenDataFile.h"
#include "foundation/TVekDatabase.h"
#include "foundation/TVekSortedDatabase.h"
#include "platform/FileCalls.h"
#include "platform/TerminalRoot.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRecords = 100000;
constexpr uint32_t kRecordLength = 64;

// Makes the folder once, on the first call, and points the terminal root at it, so every data file
// written by Write and named "\name" in Describe lives in this one folder; with no folder the run
// has nowhere to work and aborts.
std::filesystem::path Root()
{
    static const std::filesystem::path root = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "vek-datafile-bench-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        Platform::SetTerminalRoot(folder);
        return std::filesystem::path(folder);
    }();
    return root;
}

// Ten characters, "K" and nine zero-padded digits: 42 gives "K000000042"; the largest key used,
// 99999 * 7 + 3 = 699996, still fits.
std::string KeyOf(uint32_t value)
{
    char key[16];
    std::snprintf(key, sizeof key, "K%09u", value);
    return key;
}

// The records in a shuffled order of keys, and the same records sorted.
const std::string& Unsorted()
{
    // Values 0 to 99999 shuffled with the fixed seed 42, so every run and every benchmark see the
    // same bytes; each key is the value times 7, so no key that is not a multiple of 7 is ever
    // present.
    static const std::string bytes = [] {
        std::vector<uint32_t> keys(kRecords);
        std::iota(keys.begin(), keys.end(), 0u);
        std::shuffle(keys.begin(), keys.end(), std::mt19937(42));
        std::string content;
        content.reserve(size_t(kRecords) * kRecordLength);
        for (uint32_t i = 0; i < kRecords; ++i) {
            char record[kRecordLength + 1];
            // Fills 64 characters and the terminator, of which only the 64 are kept; value 3 gives
            // "K000000021|       3|" then the filler and CR LF.
            std::snprintf(record, sizeof record, "%s|%8u|%-42s\r\n", KeyOf(keys[i] * 7).c_str(), keys[i] % 1000,
                "filler text of the record");
            content.append(record, kRecordLength);
        }
        return content;
    }();
    return bytes;
}

const std::string& Sorted()
{
    // A byte-wise sort of whole records; because each starts with the fixed-width zero-padded key,
    // this is key order and the same order as LC_ALL=C sort, which BM_Sort checks its result
    // against.
    static const std::string bytes = [] {
        std::vector<std::string> records;
        const std::string& all = Unsorted();
        for (size_t at = 0; at < all.size(); at += kRecordLength)
            records.push_back(all.substr(at, kRecordLength));
        std::sort(records.begin(), records.end());
        std::string content;
        for (const std::string& record : records)
            content += record;
        return content;
    }();
    return bytes;
}

std::filesystem::path Write(const char* name, const std::string& content)
{
    const std::filesystem::path path = Root() / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary).write(content.data(), std::streamsize(content.size()));
    return path;
}

// Widths 10, 8 and 42 match the record, with '|' between fields and CR LF after; keyFields is 0
// for the shuffled file and 1 where the file is to be sorted or searched by key.
std::unique_ptr<TFileDescription> Describe(const wchar_t* name, uint32_t keyFields)
{
    auto description = std::make_unique<TFileDescription>(name, '|', "\r\n");
    description->SetFullPath(std::wstring(L"\\") + name);
    description->SetFixedLayout(true);
    (void)description->SetFieldCount(3);
    (void)description->SetFieldWidth(0, 10);
    (void)description->SetFieldWidth(1, 8);
    (void)description->SetFieldWidth(2, 42);
    TFileDescription::FieldSettings right;
    right.Alignment = 1;
    (void)description->SetFieldSettings(1, right);
    description->SetKeyFieldCount(keyFields);
    return description;
}

// Best seconds by name across all iterations; 0 marks a name with no time yet.
std::map<std::string, double>& Best()
{
    static std::map<std::string, double> best;
    return best;
}

// Times each call of body itself and hands it over as the iteration's time, so only manual time is
// reported; the minimum is kept for the ratios in main.
template <typename Body>
void Measure(benchmark::State& state, const char* name, Body body)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        double& best = Best()[name];
        best = best == 0 ? seconds : std::min(best, seconds);
    }
}

void RunPeer(benchmark::State& state, const char* name, const std::string& command)
{
    bool failed = false;
    // std::system includes the shell and the peer's process start; any nonzero exit marks the
    // whole run as failed, reported once after the loop.
    Measure(state, name, [&] { failed = failed || std::system(command.c_str()) != 0; });
    if (failed)
        state.SkipWithError("the peer failed");
}

// --- Linear key search against grep -c ---------------------------------------

void BM_LinearFind(benchmark::State& state)
{
    Write("plain.dat", Unsorted());
    auto description = Describe(L"plain.dat", 0);
    // The key of the last record, so the forward search from record 0 passes all 100 000 records
    // before it matches.
    const std::string last = Unsorted().substr(size_t(kRecords - 1) * kRecordLength, 10);
    const TVekFileKey key(0, last);
    Measure(state, "linear find", [&] {
        // Opened inside the timed body, so every iteration pays for opening the file as well.
        std::unique_ptr<TVekDatabase> file = OpenDataFile(*description);
        uint32_t index = 0;
        if (!file->Find(0, TVekDatabase::kForward, &key, 1, index) || index != kRecords - 1)
            state.SkipWithError("not found");
    });
}

void BM_GrepCount(benchmark::State& state)
{
    const std::filesystem::path path = Write("plain.dat", Unsorted());
    const std::string last = Unsorted().substr(size_t(kRecords - 1) * kRecordLength, 10);
    // Anchored at the line start; the key occurs once, so grep counts 1 and exits 0.
    RunPeer(state, "grep -c", "grep -c '^" + last + "' '" + path.string() + "' > /dev/null");
}

// --- Binary search ------------------------------------------------------------

std::atomic<uint64_t> g_reads {0};

// Counts each read made through the file-call seam while the ScopedFileCalls in BM_BinaryFind is
// alive.
int64_t CountingRead(int fd, void* buffer, size_t count)
{
    ++g_reads;
    return ::read(fd, buffer, count);
}

void BM_BinaryFind(benchmark::State& state)
{
    Write("sorted.dat", Sorted());
    auto description = Describe(L"sorted.dat", 1);
    std::unique_ptr<TVekDatabase> file = OpenDataFile(*description);
    (void)file->GetRecordCount();
    std::mt19937 random(1);
    constexpr int kLookups = 1000;
    uint64_t reads = 0;
    uint64_t lookups = 0;
    Platform::FileCalls calls;
    calls.Read = CountingRead;
    Platform::ScopedFileCalls counting(calls);
    Measure(state, "binary find", [&] {
        for (int i = 0; i < kLookups; ++i) {
            // Values times 7 are always present in the sorted file, so every look-up should find
            // its key.
            const TVekFileKey key(0, KeyOf((random() % kRecords) * 7));
            // Reset per look-up, so reads adds only what this Find needed.
            g_reads = 0;
            uint32_t index = 0;
            if (!file->Find(0, TVekDatabase::kForward, &key, 1, index))
                state.SkipWithError("not found");
            reads += g_reads;
            ++lookups;
        }
    });
    // Averaged over every look-up of every iteration, while us/lookup divides the best batch of
    // 1000 by 1000.
    state.counters["reads/lookup"] = double(reads) / double(lookups);
    state.counters["us/lookup"] = Best()["binary find"] / kLookups * 1e6;
}

// --- Sort against LC_ALL=C sort -----------------------------------------------

void BM_Sort(benchmark::State& state)
{
    auto description = Describe(L"tosort.dat", 1);
    for (auto _ : state) {
        // The shuffled bytes are written again before the clock starts, so each timed sort begins
        // from the same input.
        Write("tosort.dat", Unsorted());
        description->SetCountKnown(false);
        const auto start = std::chrono::steady_clock::now();
        {
            std::unique_ptr<TVekDatabase> file = OpenDataFile(*description);
            file->Sort();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        double& best = Best()["sort"];
        best = best == 0 ? seconds : std::min(best, seconds);
        // Releases the file the description keeps, outside the timed part, before the next
        // iteration opens it again.
        description->TakeKeptFile().reset();
    }
    // Only the last iteration's result is compared.
    std::ifstream in(Root() / "tosort.dat", std::ios::binary);
    const std::string result((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (result != Sorted())
        state.SkipWithError("the sorted file differs");
}

void BM_SortPeer(benchmark::State& state)
{
    const std::filesystem::path path = Write("peer.dat", Unsorted());
    RunPeer(state, "LC_ALL=C sort",
        "LC_ALL=C sort -o '" + (Root() / "peer.out").string() + "' '" + path.string() + "'");
}

// --- Keyed inserts into the sorted file ---------------------------------------

void BM_KeyedInserts(benchmark::State& state)
{
    auto description = Describe(L"inserts.dat", 1);
    std::mt19937 random(3);
    for (auto _ : state) {
        Write("inserts.dat", Sorted());
        description->SetCountKnown(false);
        const auto start = std::chrono::steady_clock::now();
        {
            std::unique_ptr<TVekDatabase> file = OpenDataFile(*description);
            for (int i = 0; i < 1000; ++i) {
                // Multiples of 7 plus 3 are never keys of the file, so each insert adds a record;
                // the generator continues across iterations, giving each one other keys.
                const std::string key = KeyOf((random() % kRecords) * 7 + 3);
                (void)file->NewRecord();
                (void)file->WriteField(0, key.data(), 10);
                (void)file->WriteField(1, "1", 1);
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        double& best = Best()["1000 inserts"];
        best = best == 0 ? seconds : std::min(best, seconds);
        description->TakeKeptFile().reset();
    }
}

// --- Index build against awk --------------------------------------------------

void BM_IndexBuild(benchmark::State& state)
{
    Write("index.dat", Unsorted());
    auto description = Describe(L"index.dat", 0);
    // The awk peer counts the lines whose second field is at least 500; the values are keys modulo
    // 1000 over 0 to 99999, so 50 000 records qualify, to compare with the entries counter.
    CVekFileLogicalCompare condition;
    (void)condition.AddCondition(L"F2", L"C500", L">=");
    uint32_t entries = 0;
    Measure(state, "index build", [&] {
        CVekFileIndex index(L"index", condition, [&](std::wstring_view) { return OpenDataFile(*description); });
        (void)index.Build();
        entries = index.GetEntryCount();
    });
    state.counters["entries"] = entries;
}

void BM_AwkPeer(benchmark::State& state)
{
    const std::filesystem::path path = Write("index.dat", Unsorted());
    // $2+0 turns the right-aligned, blank-padded field into a number.
    RunPeer(state, "awk", "awk -F'|' '$2+0 >= 500 {c++} END {print c}' '" + path.string() + "' > /dev/null");
}

// Searches and index builds repeat for at least a second of measured time; sorts and inserts run a
// fixed count because each iteration rewrites its file.
BENCHMARK(BM_LinearFind)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_GrepCount)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_BinaryFind)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_SortPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_KeyedInserts)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_AwkPeer)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

void PrintRatio(const char* ours, const char* peer)
{
    auto& best = Best();
    // Skips a pair when either side never recorded a time; below 1 ours is faster.
    if (best.count(ours) == 0 || best.count(peer) == 0 || best[peer] <= 0)
        return;
    std::printf("%-12s %9.2f ms  vs %-14s %9.2f ms  ratio %.2f\n", ours, best[ours] * 1e3, peer, best[peer] * 1e3,
        best[ours] / best[peer]);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    (void)Root();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nbest times (ratio: ours / peer, lower is better)\n");
    PrintRatio("linear find", "grep -c");
    PrintRatio("sort", "LC_ALL=C sort");
    PrintRatio("index build", "awk");
    if (Best().count("1000 inserts"))
        std::printf("1000 inserts %9.2f ms\n", Best()["1000 inserts"] * 1e3);
    std::error_code error;
    // The error_code overload, so a failed removal neither throws nor changes the exit status.
    std::filesystem::remove_all(Root(), error);
    return 0;
}
