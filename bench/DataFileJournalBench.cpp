// What the rollback journal of record inserts and deletes costs: keyed
// inserts and deletes at random places of a sorted data file of 50 000 and
// 100 000 records of 64 bytes, with the journal (the bytes from the point of
// change to the end written and flushed with the folder, the file flushed,
// the journal removed) and without it (the in-place moves alone), in the same
// run. An append moves nothing and writes no journal; it is measured as the
// floor. Prints the cost per operation, the part of it spent in flushes to
// the disk (fsync), and the ratio after the table.
//
// The files live under TMPDIR (or /tmp): on a disk the flushes weigh, on
// memory-backed storage the copies alone.
//
// Record: "K%09d" key (10), "|", a right-aligned number (8), "|", filler (42),
// CR LF.
#include "foundation/OpenDataFile.h"
#include "foundation/TVekDatabase.h"
#include "foundation/TVekDatabaseJournal.h"
#include "platform/FileCalls.h"
#include "platform/TerminalRoot.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr uint32_t kRecordLength = 64;
constexpr int kOperations = 200; // per run; the file keeps its size within 0.4 %

std::filesystem::path Root()
{
    static const std::filesystem::path root = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "vek-journal-bench-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        Platform::SetTerminalRoot(folder);
        return std::filesystem::path(folder);
    }();
    return root;
}

std::string RecordOf(uint32_t key)
{
    char record[kRecordLength + 1];
    std::snprintf(record, sizeof record, "K%09u|%8u|%-42s\r\n", key, key % 1000, "filler text of the record");
    return std::string(record, kRecordLength);
}

// Records of the even keys; an odd key goes between two of them.
void WriteSorted(uint32_t records)
{
    std::string content;
    content.reserve(size_t(records) * kRecordLength);
    for (uint32_t i = 0; i < records; ++i)
        content += RecordOf(2 * i);
    std::ofstream(Root() / "sorted.dat", std::ios::binary)
        .write(content.data(), std::streamsize(content.size()));
}

std::unique_ptr<TFileDescription> Describe()
{
    auto description = std::make_unique<TFileDescription>(L"sorted.dat", '|', "\r\n");
    description->SetFullPath(L"\\sorted.dat");
    description->SetFixedLayout(true);
    (void)description->SetFieldCount(3);
    (void)description->SetFieldWidth(0, 10);
    (void)description->SetFieldWidth(1, 8);
    (void)description->SetFieldWidth(2, 42);
    description->SetKeyFieldCount(1);
    return description;
}

// Time spent in fsync, counted by the file-system seam.
double g_flushSeconds = 0;

int TimedFsync(int fd)
{
    const auto start = std::chrono::steady_clock::now();
    const int result = ::fsync(fd);
    g_flushSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

// Seconds per operation of each run, by label, and of them in fsync.
std::map<std::string, double>& PerOperation()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

std::map<std::string, double>& FlushPerOperation()
{
    static std::map<std::string, double> seconds;
    return seconds;
}

enum class Operation { Insert, Delete, Append };

// kOperations operations on a fresh file, timed as one iteration.
void Run(benchmark::State& state, Operation operation, const char* name)
{
    const bool journal = state.range(0) != 0;
    const auto records = static_cast<uint32_t>(state.range(1));
    const std::string label
        = std::string(name) + (journal ? " journal " : " moves only ") + std::to_string(records);
    auto description = Describe();
    std::mt19937 random(5);
    TVekDatabaseJournal::SetEnabled(journal);
    Platform::FileCalls calls;
    calls.Fsync = &TimedFsync;
    Platform::ScopedFileCalls timed(calls);
    for (auto _ : state) {
        state.PauseTiming();
        WriteSorted(records);
        description->SetCountKnown(false);
        std::unique_ptr<TVekDatabase> file = OpenDataFile(*description);
        if (!file) {
            state.SkipWithError("the file does not open");
            break;
        }
        state.ResumeTiming();
        g_flushSeconds = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kOperations; ++i) {
            const uint32_t count = file->GetRecordCount();
            const uint32_t at = static_cast<uint32_t>(random() % count);
            if (operation == Operation::Append) {
                (void)file->NewRecord();
                const std::string record = RecordOf(2 * (count + 1));
                file->WriteRecord(record.data(), kRecordLength, true);
                continue;
            }
            (void)file->GoToRecord(at);
            if (operation == Operation::Delete) {
                file->DeleteRecord(TVekDatabase::kDeleteMode);
                continue;
            }
            // As the record instruction inserts: the room, then the record.
            file->DeleteRecord(TVekDatabase::kInsertMode);
            const std::string record = RecordOf(2 * at + 1);
            file->WriteRecord(record.data(), kRecordLength, true);
        }
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double flushes = g_flushSeconds;
        state.PauseTiming();
        file.reset();
        description->TakeKeptFile().reset();
        double& best = PerOperation()[label];
        const double each = seconds / kOperations;
        if (best == 0 || each < best) {
            best = each;
            FlushPerOperation()[label] = flushes / kOperations;
        }
        state.ResumeTiming();
    }
    TVekDatabaseJournal::SetEnabled(true);
    state.counters["us/op"] = PerOperation()[label] * 1e6;
    state.counters["us/op in fsync"] = FlushPerOperation()[label] * 1e6;
    state.SetItemsProcessed(state.iterations() * kOperations);
}

void BM_Insert(benchmark::State& state)
{
    Run(state, Operation::Insert, "insert");
}
void BM_Delete(benchmark::State& state)
{
    Run(state, Operation::Delete, "delete");
}
void BM_Append(benchmark::State& state)
{
    Run(state, Operation::Append, "append");
}

// Arguments: journal (1) or the moves alone (0), records in the file.
void Sizes(benchmark::internal::Benchmark* benchmark)
{
    for (int64_t records : { 50000, 100000 })
        for (int64_t journal : { 0, 1 })
            benchmark->Args({ journal, records });
}

BENCHMARK(BM_Insert)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Delete)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Append)->Args({ 1, 100000 })->Unit(benchmark::kMillisecond)->Iterations(3);

void PrintRatio(const std::string& name, uint32_t records)
{
    auto& seconds = PerOperation();
    const std::string suffix = " " + std::to_string(records);
    const auto with = seconds.find(name + " journal" + suffix);
    const auto without = seconds.find(name + " moves only" + suffix);
    if (with == seconds.end() || without == seconds.end() || without->second <= 0)
        return;
    std::printf("%-7s %6u records: %9.1f us with the journal (%.1f us in fsync), %9.1f us moves only,"
                " ratio %.2f\n",
        name.c_str(), records, with->second * 1e6, FlushPerOperation()[with->first] * 1e6,
        without->second * 1e6, with->second / without->second);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    (void)Root();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nbest time per operation (ratio: with the journal / moves only)\n");
    for (const char* name : { "insert", "delete" })
        for (uint32_t records : { 50000u, 100000u })
            PrintRatio(name, records);
    if (PerOperation().count("append journal 100000"))
        std::printf("append  100000 records: %9.1f us (no journal: nothing moves)\n",
            PerOperation()["append journal 100000"] * 1e6);
    std::error_code error;
    std::filesystem::remove_all(Root(), error);
    return 0;
}
