// Whole-process data-file workloads: the runtime program `vek`, headless, runs
// a "system.sys" that does the work and ends; tclsh does the same work as a
// Tcl programmer would write it, in the same run. Each run is checked for its
// answer (a result file the script writes, the data file's bytes, or what
// tclsh prints), so a fast wrong run counts as a failure, not a figure.
//
//   WriteRead   N records written with FWR to a delimited file kept open, then
//               read back in order with FSK and FRD (tclsh: puts, then gets
//               and split)
//   KeyedLookup N look-ups by FSK with a key on a sorted fixed-width file of N
//               records kept open, half of the keys missing, FRD of the found
//               ones (tclsh: a dict of the file, and lsearch -sorted on its
//               keys; not with -exact, which makes this tclsh search the
//               list from its start)
//   UpdateLoop  every record of a fixed-width file of N records changed in
//               turn with FSK and FUP (tclsh: the lines read, changed and the
//               file written again)
//
// Processor time (user and system) of each process is reported beside the
// wall-clock time: on a loaded machine it varies less.
// N is 100000 (VEK_BENCH_RECORDS sets another); VEK_BENCH_VEK names the
// program to run instead of the `vek` beside the benchmark. Times are wall-clock per
// whole process, the best of the iterations; after the table the ratios
// (tclsh's time / ours: above 1 ours is faster). tclsh comes from the Debian
// package "tcl" (scripts/setup.sh).
#include "BenchScriptHost.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using VekBench::TemporaryFolder;

constexpr const char* kProjects = "Program Files/VEK/Projects/Default/";

uint32_t RecordCount()
{
    static const uint32_t count = [] {
        const char* text = std::getenv("VEK_BENCH_RECORDS");
        const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
        return value > 0 ? static_cast<uint32_t>(value) : 100000u;
    }();
    return count;
}

std::map<std::string, double>& BestSeconds()
{
    static std::map<std::string, double> best;
    return best;
}

void Record(const std::string& name, double seconds)
{
    auto [it, inserted] = BestSeconds().emplace(name, seconds);
    if (!inserted && seconds < it->second)
        it->second = seconds;
}

// Runs a program to its end; its standard output in output, the processor
// seconds it used (user and system) in cpuSeconds. The exit status (-1 when
// it could not start or was killed).
int Run(const std::vector<std::string>& arguments, std::string& output, double& cpuSeconds)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    output.clear();
    if (spawned == 0) {
        char buffer[4096];
        for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            output.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Number(uint32_t value, int width)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*u", width, value);
    return text;
}

// A fixed-width record of the look-up and update files: key (7, zeros on
// the left), name (10, blanks on the right), quantity (5, zeros on the left).
std::string FixedRecord(uint32_t key, uint32_t quantity)
{
    std::string name = "ITEM" + std::to_string(key);
    name.resize(10, ' ');
    return Number(key, 7) + ";" + name + ";" + Number(quantity, 5) + "\r\n";
}

// One workload: the script and its check, the Tcl program and its answer.
struct Workload {
    const char* Name;
    std::string Script;                     // system.sys
    std::function<void(TemporaryFolder&)> Prepare; // the data files before a run
    std::function<bool(TemporaryFolder&)> CheckOurs;
    std::string Tcl;                        // run as: tclsh file folder N
    std::string TclAnswer;                  // its standard output
};

std::string ResultOf(TemporaryFolder& folder)
{
    std::string result = folder.Read(std::string(kProjects) + "RS.dat");
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r'))
        result.pop_back();
    return result;
}

Workload WriteRead()
{
    const uint32_t n = RecordCount();
    Workload w;
    w.Name = "WriteRead";
    w.Script = "FDF|GI||K|||;|0|0\r\n"
               "VMV|A1|0\r\n"
               "BLB|write\r\n"
               "FWR|GI|F|&A1;ITEM&A1;17\r\n"
               "BLP|A1||<|" + std::to_string(n) + "|write\r\n"
               "VMV|A2|0\r\n"
               "FSK|GI|F|+1|done\r\n"
               "BLB|read\r\n"
               "FRD|GI|F|A3|A4|A5\r\n"
               "VMV|A2|:==&A2+1\r\n"
               "FSK|GI|N|read|+1\r\n"
               "BLB|done\r\n"
               "FDF|RS||A|||;|0|0\r\n"
               "FWR|RS|F|&A2;&A3;&A4;&A5\r\n"
               "FCL|RS\r\n";
    w.Prepare = [](TemporaryFolder& folder) {
        std::error_code error;
        fs::remove(folder.Path() / kProjects / "GI.dat", error);
        fs::remove(folder.Path() / kProjects / "RS.dat", error);
    };
    const std::string answer =
        std::to_string(n) + ";" + std::to_string(n - 1) + ";ITEM" + std::to_string(n - 1) + ";17";
    w.CheckOurs = [answer, n](TemporaryFolder& folder) {
        return ResultOf(folder) == answer
            && fs::file_size(folder.Path() / kProjects / "GI.dat") > uint64_t(n) * 10;
    };
    w.Tcl = "lassign $argv dir n\n"
            "set f [open [file join $dir gi.txt] w]\n"
            "fconfigure $f -translation crlf\n"
            "for {set i 0} {$i < $n} {incr i} { puts $f \"$i;ITEM$i;17\" }\n"
            "close $f\n"
            "set f [open [file join $dir gi.txt] r]\n"
            "set count 0\n"
            "while {[gets $f line] >= 0} {\n"
            "  lassign [split $line \\;] a b c\n"
            "  incr count\n"
            "}\n"
            "close $f\n"
            "puts \"$count;$a;$b;$c\"\n";
    w.TclAnswer = answer + "\n";
    return w;
}

Workload KeyedLookup()
{
    const uint32_t n = RecordCount();
    Workload w;
    w.Name = "KeyedLookup";
    // Keys 0, 2, 4 ...: the look-ups of 0 to N - 1 find every even one.
    std::string file;
    file.reserve(size_t(n) * 26);
    for (uint32_t j = 0; j < n; ++j)
        file += FixedRecord(2 * j, j % 1000);
    const uint32_t found = (n + 1) / 2;
    const uint32_t lastKey = 2 * (found - 1);
    w.Script = "FDF|KY||K|||;|1|7|10|5\r\n"
               "FDS|KY|F|R;Z||L;B||R;Z|\r\n"
               "VMV|A1|0\r\n"
               "VMV|A2|0\r\n"
               "BLB|look\r\n"
               "FSK|KY|F|&A1|+1|+3\r\n"
               "FRD|KY|F|A3|A4|A5\r\n"
               "VMV|A2|:==&A2+1\r\n"
               "BLP|A1||<|" + std::to_string(n) + "|look\r\n"
               "FDF|RS||A|||;|0|0\r\n"
               "FWR|RS|F|&A2;&A3;&A5\r\n"
               "FCL|RS\r\n";
    w.Prepare = [file](TemporaryFolder& folder) {
        folder.Write(std::string(kProjects) + "KY.dat", file);
        std::error_code error;
        fs::remove(folder.Path() / kProjects / "RS.dat", error);
    };
    const std::string answer = std::to_string(found) + ";" + Number(lastKey, 7) + ";" + Number(lastKey / 2 % 1000, 5);
    w.CheckOurs = [answer](TemporaryFolder& folder) { return ResultOf(folder) == answer; };
    w.Tcl = "lassign $argv dir n\n"
            "set f [open [file join $dir ky.txt] r]\n"
            "set keys {}\n"
            "while {[gets $f line] >= 0} {\n"
            "  lassign [split [string trimright $line \\r] \\;] k name q\n"
            "  dict set d $k $q\n"
            "  lappend keys $k\n"
            "}\n"
            "close $f\n"
            "set count 0; set last {}\n"
            "for {set i 0} {$i < $n} {incr i} {\n"
            "  set k [format %07d $i]\n"
            "  if {[dict exists $d $k]} { incr count; set last \"$k;[dict get $d $k]\" }\n"
            "}\n"
            "set count2 0\n"
            "for {set i 0} {$i < $n} {incr i} {\n"
            "  if {[lsearch -sorted $keys [format %07d $i]] >= 0} { incr count2 }\n"
            "}\n"
            "puts \"$count;$last\"\n"
            "if {$count2 != $count} { exit 1 }\n";
    w.TclAnswer = answer + "\n";
    return w;
}

Workload UpdateLoop()
{
    const uint32_t n = RecordCount();
    Workload w;
    w.Name = "UpdateLoop";
    std::string before;
    std::string after;
    before.reserve(size_t(n) * 26);
    after.reserve(size_t(n) * 26);
    for (uint32_t j = 0; j < n; ++j) {
        before += FixedRecord(j, 0);
        after += FixedRecord(j, j % 100000);
    }
    w.Script = "FDF|UP||K|||;|0|7|10|5\r\n"
               "FDS|UP|F|R;Z||L;B||R;Z|\r\n"
               "VMV|A1|0\r\n"
               "FSK|UP|F|+1|done\r\n"
               "BLB|change\r\n"
               "FUP|UP|P|3|&A1\r\n"
               "VMV|A1|:==&A1+1\r\n"
               "FSK|UP|N|change|+1\r\n"
               "BLB|done\r\n"
               "FCL|UP\r\n"
               "FDF|RS||A|||;|0|0\r\n"
               "FWR|RS|F|&A1\r\n"
               "FCL|RS\r\n";
    w.Prepare = [before](TemporaryFolder& folder) {
        folder.Write(std::string(kProjects) + "UP.dat", before);
        folder.Write("up.txt", before);
        std::error_code error;
        fs::remove(folder.Path() / kProjects / "RS.dat", error);
    };
    w.CheckOurs = [after, n](TemporaryFolder& folder) {
        return ResultOf(folder) == std::to_string(n) && folder.Read(std::string(kProjects) + "UP.dat") == after;
    };
    w.Tcl = "lassign $argv dir n\n"
            "set name [file join $dir up.txt]\n"
            "set f [open $name r]\n"
            "fconfigure $f -translation binary\n"
            "set lines [split [string trimright [read $f] \\n] \\n]\n"
            "close $f\n"
            "set out {}\n"
            "set i 0\n"
            "foreach line $lines {\n"
            "  lappend out \"[string range $line 0 18][format %05d [expr {$i % 100000}]]\\r\"\n"
            "  incr i\n"
            "}\n"
            "set f [open $name w]\n"
            "fconfigure $f -translation binary\n"
            "puts -nonewline $f \"[join $out \\n]\\n\"\n"
            "close $f\n"
            "puts $i\n";
    w.TclAnswer = std::to_string(n) + "\n";
    return w;
}

fs::path ProgramFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

void RunOurs(benchmark::State& state, const Workload& workload)
{
    TemporaryFolder folder;
    folder.Write("Program Files/VEK/System/system.sys", workload.Script);
    fs::create_directories(folder.Path() / "Program Files/VEK/Runtime");
    fs::create_directories(folder.Path() / kProjects);
    // VEK_BENCH_VEK names another build's program (a figure before a change).
    const char* other = std::getenv("VEK_BENCH_VEK");
    const std::string program = other != nullptr && *other ? std::string(other) : (ProgramFolder() / "vek").string();
    for (auto _ : state) {
        workload.Prepare(folder);
        std::string output;
        double cpu = 0;
        const auto started = Clock::now();
        const int status = Run({program, "--root", folder.Path().string(), "--presenter", "headless"}, output, cpu);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (status != 0 || !workload.CheckOurs(folder)) {
            const std::string message = "vek did not give the expected answer (status " + std::to_string(status)
                + ", result \"" + ResultOf(folder) + "\")";
            state.SkipWithError(message.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        Record(std::string("ours ") + workload.Name, seconds);
        Record(std::string("ours cpu ") + workload.Name, cpu);
    }
}

void RunTcl(benchmark::State& state, const Workload& workload)
{
    TemporaryFolder folder;
    folder.Write("program.tcl", workload.Tcl);
    for (auto _ : state) {
        workload.Prepare(folder);
        if (std::string(workload.Name) == "KeyedLookup")
            fs::copy_file(folder.Path() / kProjects / "KY.dat", folder.Path() / "ky.txt",
                fs::copy_options::overwrite_existing);
        std::string output;
        double cpu = 0;
        const auto started = Clock::now();
        const int status = Run({"tclsh", (folder.Path() / "program.tcl").string(), folder.Path().string(),
            std::to_string(RecordCount())}, output, cpu);
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        if (status != 0 || output != workload.TclAnswer) {
            state.SkipWithError("tclsh did not give the expected answer (apt-get install tcl)");
            return;
        }
        state.SetIterationTime(seconds);
        Record(std::string("tclsh ") + workload.Name, seconds);
        Record(std::string("tclsh cpu ") + workload.Name, cpu);
    }
}

const std::vector<Workload>& Workloads()
{
    static const std::vector<Workload> workloads = {WriteRead(), KeyedLookup(), UpdateLoop()};
    return workloads;
}

} // namespace

int main(int argc, char** argv)
{
    for (const Workload& workload : Workloads()) {
        benchmark::RegisterBenchmark((std::string("Ours/") + workload.Name).c_str(),
            [&workload](benchmark::State& state) { RunOurs(state, workload); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark((std::string("Tclsh/") + workload.Name).c_str(),
            [&workload](benchmark::State& state) { RunTcl(state, workload); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nWhole process, %u records, best of the runs (ratio = tclsh / ours: above 1 ours is faster);\n"
                "wall-clock, and processor time (user + system, steadier on a loaded machine)\n",
        RecordCount());
    for (const Workload& workload : Workloads()) {
        for (const char* kind : {"", "cpu "}) {
            const auto ours = BestSeconds().find(std::string("ours ") + kind + workload.Name);
            const auto tcl = BestSeconds().find(std::string("tclsh ") + kind + workload.Name);
            if (ours == BestSeconds().end() || tcl == BestSeconds().end()) {
                std::printf("  %-12s %-4s n/a\n", workload.Name, kind);
                continue;
            }
            std::printf("  %-12s %-4s ours %9.1f ms   tclsh %9.1f ms   ratio %.3f\n", workload.Name, kind,
                ours->second * 1e3, tcl->second * 1e3, tcl->second / ours->second);
        }
    }
    return 0;
}
