// The file instructions against the system's own tools, in one run:
//   KeyedWrite  10 000 FWR inserts of records in random key order into a file
//               with a key field (each record goes to its place at once), run
//               by the interpreter thread over system.sys; against
//               "LC_ALL=C sort" of the same records and a gawk program that
//               inserts each record at its place in an array (binary search
//               and shift) and prints the array;
//   Sort        FST of 100 000 fixed-width records; against "LC_ALL=C sort"
//               of the file and a gawk program that reads, sorts and writes it.
//
// Every runner makes the same bytes: each run's output is compared with the
// others' before any figure is printed. Times are wall times of the whole
// run (process or interpreter start included, a few milliseconds). Prints
// each runner's time and the ratios to ours.
#include "BenchScriptHost.h"

#include "instructions/InstructionFamilies.h"
#include "interpreter/ScriptFamilies.h"
#include "interpreter/TVekInterpreter.h"

#include "foundation/MainWindow.h"
#include "foundation/RuntimeFolders.h"
#include "platform/MessageQueue.h"
#include "platform/TerminalRoot.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kKeyedRecords = 10000;
constexpr int kSortRecords = 100000;
constexpr const char* kProject = "Program Files/VEK/Projects/Default/";

using VekBench::BenchShell;
using VekBench::TemporaryFolder;

struct Outcome {
    double Seconds = 0;
    std::string Output;
    std::string Error;
};

// Runs system.sys in root until it ends; the output is the data file's bytes.
Outcome RunVek(const TemporaryFolder& root, const std::string& script, const std::string& dataFile)
{
    Outcome outcome;
    {
        const VekBench::ScriptRoot terminal(root, script);
        BenchShell shell;
        const auto start = std::chrono::steady_clock::now();
        TVekInterpreter interpreter(shell);
        RegisterScriptFamilies(interpreter);
        RegisterInstructionFamilies(interpreter);
        interpreter.Start();
        const bool ended = shell.RunUntilQuit();
        outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ended || shell.Boxes() != 0)
            outcome.Error = "the script did not run to its end without errors: " + shell.BoxTexts();
    }
    outcome.Output = root.Read(std::string(kProject) + dataFile);
    return outcome;
}

// Runs a shell command; its standard output is the outcome's.
Outcome RunCommand(const std::string& command)
{
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        outcome.Error = "could not start: " + command;
        return outcome;
    }
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        outcome.Output.append(buffer, got);
    const int status = pclose(pipe);
    outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0)
        outcome.Error = "failed (is it installed? scripts/setup.sh installs gawk and coreutils): " + command;
    return outcome;
}

// A fixed-width record as FDF|..|1|8|20 with a right-aligned, zero-filled key
// and a left-aligned payload stores it.
std::string Record(int key, const std::string& payload)
{
    char text[64];
    std::snprintf(text, sizeof text, "%08d|%-20.20s\r\n", key, payload.c_str());
    return text;
}

struct Row {
    const char* Name;
    Outcome Result;
};

// Prints one comparison; false when a runner failed or made other bytes.
bool Report(const char* title, const std::vector<Row>& rows)
{
    bool good = true;
    for (const Row& row : rows) {
        if (!row.Result.Error.empty()) {
            std::printf("%s %s: %s\n", title, row.Name, row.Result.Error.c_str());
            good = false;
        } else if (row.Result.Output != rows.front().Result.Output) {
            std::printf("%s %s: its output differs from %s's\n", title, row.Name, rows.front().Name);
            good = false;
        }
    }
    if (!good)
        return false;
    const double ours = rows.front().Result.Seconds;
    for (const Row& row : rows) {
        std::printf("%-12s %-22s %9.3f s   ours / this %7.2f\n", title, row.Name, row.Result.Seconds,
            ours / row.Result.Seconds);
    }
    return true;
}

// The key of the i-th write: every key of 0 .. 10006 at most once, in a
// scattered order (7919 and 10007 are prime).
int ScatteredKey(int i)
{
    return static_cast<int>((int64_t(i) * 7919) % 10007);
}

bool KeyedWrite()
{
    TemporaryFolder root;
    const std::string script = "FDF|BK||||||1|8|20\r\n"
                               "FDS|BK|F|R;Z||L|\r\n"
                               "VMV|A0|0\r\n"
                               "BLB|top\r\n"
                               "VEV|A1|(&A0*7919)%10007\r\n"
                               "FWR|BK|F|&A1|payload &A0\r\n"
                               "BLP|A0|1|<|"
        + std::to_string(kKeyedRecords) + "|top\r\n";
    std::string records;
    for (int i = 0; i < kKeyedRecords; ++i)
        records += Record(ScatteredKey(i), "payload " + std::to_string(i));
    root.Write("records.txt", records);
    const std::string input = (root.Path() / "records.txt").string();
    // Each line goes to its place in a sorted array as it is read.
    const std::string awk = "gawk 'BEGIN { RS = \"\\n\"; ORS = \"\\n\" } "
                            "{ lo = 1; hi = n; while (lo <= hi) { mid = int((lo + hi) / 2); "
                            "if (a[mid] < $0) lo = mid + 1; else hi = mid - 1 } "
                            "for (j = n; j >= lo; j--) a[j + 1] = a[j]; a[lo] = $0; n++ } "
                            "END { for (j = 1; j <= n; j++) print a[j] }' ";
    return Report("KeyedWrite", {
        {"vek FWR", RunVek(root, script, "BK.dat")},
        {"LC_ALL=C sort", RunCommand("LC_ALL=C sort " + input)},
        {"gawk insertion", RunCommand("LC_ALL=C " + awk + input)},
    });
}

bool Sort()
{
    TemporaryFolder root;
    std::mt19937 random(12345);
    std::string records;
    for (int i = 0; i < kSortRecords; ++i)
        records += Record(static_cast<int>(random() % 100000000), "row " + std::to_string(i));
    root.Write(std::string(kProject) + "ST.dat", records);
    // The peers read a copy, since ours sorts the file in place.
    root.Write("unsorted.txt", records);
    const std::string copy = (root.Path() / "unsorted.txt").string();
    const std::string awk = "gawk 'BEGIN { PROCINFO[\"sorted_in\"] = \"@val_str_asc\" } { a[NR] = $0 } "
                            "END { for (i in a) print a[i] }' ";
    return Report("Sort", {
        {"vek FST", RunVek(root, "FDF|ST||||||1|8|20\r\nFST|ST\r\n", "ST.dat")},
        {"LC_ALL=C sort", RunCommand("LC_ALL=C sort " + copy)},
        {"gawk sort", RunCommand("LC_ALL=C " + awk + copy)},
    });
}

} // namespace

int main()
{
    const bool keyed = KeyedWrite();
    const bool sorted = Sort();
    return keyed && sorted ? 0 : 1;
}
