// Whole programs, whole processes: the runtime program `vek` run headless on
// a terminal root against `tclsh` doing the same work as a Tcl programmer
// would write it, in the same run. Each kind of program is checked for its
// answer (ours writes it into a data file, Tcl prints it), and timed from
// process start to process end, start-up included on both sides.
//
//   expressions  an expression assignment of every arithmetic operator in a
//                counted loop
//   procedures   a procedure called with two parameters, its local
//                variables, its return value read back
//   othercase    the same called by the name in upper case (its file's name
//                is in lower case): a program file read once, not per call
//   text         text built, cut, measured and compared in a loop
//   locals       the counted loop of expressions on a procedure's local
//                variables
//   start-up     a program that only writes its answer: the processes' own
//                start and end, which the summary also takes off the others
//
// The counts of expressions, text and locals make each loop take tclsh some
// 300 ms or more on an idle machine, so that a process's start and end weigh
// less than the work.
//
// The two sides run in pairs, alternately, VEK_BENCH_PAIRS times (5); the
// figures are the medians of the pairs' times and of their ratios (our time
// over Tcl's: below 1 we are faster). VEK_BENCH_SCALE=<f> scales every
// program's count (a quick look uses 0.1); VEK_BENCH_RUNTIME=<path> runs
// another build's `vek`. Prints `uptime` first: a loaded
// machine slows both sides, not always alike. Where the cores of a virtual
// machine run at different speeds (one process of the same work taking twice
// as long on one core as on another), a pair can land on cores of two speeds:
// pin the run to cores of one speed (`taskset -c`) and compare several runs;
// callgrind's instruction counts of the two programs are the figure no load
// moves.
#include "BenchScriptHost.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path ProgramFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// A kind of program: our files (system.sys first, then "name=text"
// programs of the project folder), the Tcl script, and the answer both
// must give, for a count.
struct ProgramKind {
    const char* Name;
    long long Count;
    std::function<std::vector<std::pair<std::string, std::string>>(long long)> VekFiles;
    std::function<std::string(long long)> TclScript;
    std::function<std::string(long long)> Answer;
};

// The end of each of our programs: the answer into a data file the bench reads.
std::string WriteAnswer(const std::string& values)
{
    return "FDF|RS|||||;|0|0\r\nFWR|RS|F|" + values + "\r\n";
}

std::string Lines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

long long ExpressionAnswer(long long count)
{
    long long a1 = 1;
    for (long long a0 = 0; a0 < count; ++a0)
        a1 = (a1 * 31 + a0 * 7 - 3) % 10007;
    return a1;
}

const char* kTclExpressions = "proc run {n} {\n"
                              "  set a1 1\n"
                              "  for {set a0 0} {$a0 < $n} {incr a0} {\n"
                              "    set a1 [expr {($a1*31+$a0*7-3)%10007}]\n"
                              "  }\n"
                              "  return $a1\n"
                              "}\n";

std::vector<ProgramKind> Kinds()
{
    std::vector<ProgramKind> kinds;
    // The processes' own start and end: a program that only answers.
    kinds.push_back({"start-up", 1,
        [](long long) { return std::vector<std::pair<std::string, std::string>>{{"system.sys", WriteAnswer("0")}}; },
        [](long long) { return std::string("puts 0\n"); }, [](long long) { return std::string("0"); }});
    kinds.push_back({"expressions", 3000000,
        [](long long n) {
            return std::vector<std::pair<std::string, std::string>>{{"system.sys",
                Lines({"VMV|A0|0", "VMV|A1|1", "BLB|top", "VEV|A1|(&A1*31+&A0*7-3)%10007",
                    "BLP|A0|1|<|" + std::to_string(n) + "|top"})
                    + WriteAnswer("&A1")}};
        },
        [](long long n) { return std::string(kTclExpressions) + "puts [run " + std::to_string(n) + "]\n"; },
        [](long long n) { return std::to_string(ExpressionAnswer(n)); }});

    const auto procedureFiles = [](const char* callName) {
        return [callName](long long n) {
            return std::vector<std::pair<std::string, std::string>>{
                {"system.sys",
                    Lines({"VMV|A0|0", "VMV|A1|0", "BLB|top", std::string("BPE|") + callName + "|F|&A1|&A0",
                        "BPR|F|A1", "BLP|A0|1|<|" + std::to_string(n) + "|top"})
                        + WriteAnswer("&A1")},
                {"calc.vek", Lines({"BPP|F|a0||a1|", "VEV|a2|(&a0+&a1*3)%1000", "BPX|0||&a2"})}};
        };
    };
    const auto procedureTcl = [](long long n) {
        return "proc calc {x y} {\n"
               "  set z [expr {($x+$y*3)%1000}]\n"
               "  return $z\n"
               "}\n"
               "proc run {n} {\n"
               "  set a1 0\n"
               "  for {set a0 0} {$a0 < $n} {incr a0} {\n"
               "    set a1 [calc $a1 $a0]\n"
               "  }\n"
               "  return $a1\n"
               "}\n"
               "puts [run "
            + std::to_string(n) + "]\n";
    };
    const auto procedureAnswer = [](long long n) {
        long long a1 = 0;
        for (long long a0 = 0; a0 < n; ++a0)
            a1 = (a1 + a0 * 3) % 1000;
        return std::to_string(a1);
    };
    // Counts that take tclsh some 90 ms on an idle machine (300 ms on a
    // loaded one), about ten times its own start.
    kinds.push_back({"procedures", 500000, procedureFiles("calc"), procedureTcl, procedureAnswer});
    kinds.push_back({"othercase", 500000, procedureFiles("CALC"), procedureTcl, procedureAnswer});

    kinds.push_back({"text", 1000000,
        [](long long n) {
            return std::vector<std::pair<std::string, std::string>>{{"system.sys",
                Lines({"VMV|A0|0", "VMV|A2|0", "VMV|B0|", "BLB|top", "VMV|B1|item-&A0-end",
                    "VEV|B2|Left(\"&B1\",7)", "BIF|&B2|EQ|item-12|+1|+2", "VEV|A2|&A2+1", "VEV|A3|Length(\"&B1\")",
                    "VMV|B0|&B2", "BLP|A0|1|<|" + std::to_string(n) + "|top"})
                    + WriteAnswer("&A2 &A3 &B0")}};
        },
        [](long long n) {
            return "proc run {n} {\n"
                   "  set a2 0; set b0 {}\n"
                   "  for {set a0 0} {$a0 < $n} {incr a0} {\n"
                   "    set b1 \"item-$a0-end\"\n"
                   "    set b2 [string range $b1 0 6]\n"
                   "    if {$b2 eq \"item-12\"} { incr a2 }\n"
                   "    set a3 [string length $b1]\n"
                   "    set b0 $b2\n"
                   "  }\n"
                   "  return \"$a2 $a3 $b0\"\n"
                   "}\n"
                   "puts [run "
                + std::to_string(n) + "]\n";
        },
        [](long long n) {
            long long found = 0;
            std::string b2;
            size_t length = 0;
            for (long long a0 = 0; a0 < n; ++a0) {
                const std::string b1 = "item-" + std::to_string(a0) + "-end";
                b2 = b1.substr(0, 7);
                found += b2 == "item-12" ? 1 : 0;
                length = b1.size();
            }
            return std::to_string(found) + " " + std::to_string(length) + " " + b2;
        }});

    kinds.push_back({"locals", 3000000,
        [](long long n) {
            return std::vector<std::pair<std::string, std::string>>{
                {"system.sys", Lines({"BPE|loop|F|" + std::to_string(n), "BPR|F|A1"}) + WriteAnswer("&A1")},
                {"loop.vek", Lines({"BPP|F|n0|", "VMV|a0|0", "VMV|a1|1", "BLB|top", "VEV|a1|(&a1*31+&a0*7-3)%10007",
                                  "BLP|a0|1|<|&n0|top", "BPX|0||&a1"})}};
        },
        [](long long n) { return std::string(kTclExpressions) + "puts [run " + std::to_string(n) + "]\n"; },
        [](long long n) { return std::to_string(ExpressionAnswer(n)); }});
    return kinds;
}

double Scale()
{
    const char* text = std::getenv("VEK_BENCH_SCALE");
    const double scale = text != nullptr ? std::atof(text) : 1.0;
    return scale > 0 ? scale : 1.0;
}

int Pairs()
{
    const char* text = std::getenv("VEK_BENCH_PAIRS");
    const int pairs = text != nullptr ? std::atoi(text) : 5;
    return std::clamp(pairs, 1, 51);
}

// Runs a program to its end: the wall time, or a negative time when it
// failed; its standard output into output.
double RunProcess(const std::vector<std::string>& arguments, std::string& output)
{
    const fs::path capture = fs::temp_directory_path() / ("vek-programs-out-" + std::to_string(::getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::ifstream in(capture, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    output = text.str();
    fs::remove(capture);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

std::string Trim(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// One run of ours: the time, the answer it wrote.
double RunVek(const ProgramKind& kind, long long count, std::string& answer)
{
    const VekBench::TemporaryFolder root; // a terminal root of its own
    const std::string projects = "Program Files/VEK/Projects/Default/";
    const auto files = kind.VekFiles(count);
    root.Write("Program Files/VEK/System/system.sys", files[0].second);
    for (size_t i = 1; i < files.size(); ++i)
        root.Write(projects + files[i].first, files[i].second);
    std::filesystem::create_directories(root.Path() / projects);
    std::string output;
    // VEK_BENCH_RUNTIME: another build's runtime program (a figure before a change).
    const char* runtime = std::getenv("VEK_BENCH_RUNTIME");
    const fs::path program = runtime != nullptr ? fs::path(runtime) : ProgramFolder() / "vek";
    const double seconds
        = RunProcess({program.string(), "--root", root.Path().string(), "--presenter", "headless"}, output);
    answer = Trim(root.Read(projects + "RS.dat"));
    return seconds;
}

double RunTcl(const ProgramKind& kind, long long count, std::string& answer)
{
    const fs::path script = fs::temp_directory_path() / ("vek-programs-" + std::to_string(::getpid()) + ".tcl");
    std::ofstream(script, std::ios::binary) << kind.TclScript(count);
    std::string output;
    const double seconds = RunProcess({"/usr/bin/tclsh", script.string()}, output);
    fs::remove(script);
    answer = Trim(output);
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
    double Ours = 0;
    double Tcl = 0;
    double Ratio = 0;
};
std::vector<std::pair<std::string, Figures>>& Results()
{
    static std::vector<std::pair<std::string, Figures>> results;
    return results;
}

void RunKind(benchmark::State& state, const ProgramKind& kind)
{
    const auto count = std::max<long long>(1, static_cast<long long>(static_cast<double>(kind.Count) * Scale()));
    // Our loops count with BLP, which steps its counter in single precision:
    // past 2^24 a step of 1 no longer changes it, and the loop never ends.
    if (count >= (1LL << 24)) {
        state.SkipWithError("a count of 2^24 or more never ends in our loops (VEK_BENCH_SCALE too large)");
        return;
    }
    const std::string expected = kind.Answer(count);
    for (auto _ : state) {
        std::vector<double> ours;
        std::vector<double> tcl;
        std::vector<double> ratios;
        for (int pair = 0; pair < Pairs(); ++pair) {
            std::string answer;
            const double vek = RunVek(kind, count, answer);
            // The data file holds the record as written: the answer at its start.
            if (vek < 0 || answer.rfind(expected, 0) != 0) {
                state.SkipWithError(("vek answered \"" + answer + "\", expected \"" + expected + "\"").c_str());
                return;
            }
            const double peer = RunTcl(kind, count, answer);
            if (peer < 0 || answer != expected) {
                state.SkipWithError(("tclsh answered \"" + answer + "\" (scripts/setup.sh installs tcl)").c_str());
                return;
            }
            ours.push_back(vek);
            tcl.push_back(peer);
            ratios.push_back(vek / peer);
        }
        const Figures figures{Median(ours), Median(tcl), Median(ratios)};
        state.SetIterationTime(figures.Ours);
        state.counters["tclsh_ms"] = figures.Tcl * 1000;
        state.counters["ratio"] = figures.Ratio;
        Results().emplace_back(kind.Name, figures);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::fflush(stdout);
    std::system("uptime");
    static const std::vector<ProgramKind> kinds = Kinds();
    for (const ProgramKind& kind : kinds)
        benchmark::RegisterBenchmark((std::string("Program/") + kind.Name).c_str(),
            [&kind](benchmark::State& s) { RunKind(s, kind); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nWhole processes, medians of %d pairs (ratio: our time over tclsh's; below 1 we are faster)\n",
        Pairs());
    // Net of the start-up's medians: the programs' own work.
    Figures start;
    for (const auto& [name, figures] : Results()) {
        if (name == "start-up")
            start = figures;
    }
    for (const auto& [name, figures] : Results()) {
        std::printf("  %-12s vek %9.1f ms   tclsh %9.1f ms   ratio %.2f   speed %.2fx tclsh", name.c_str(),
            figures.Ours * 1000, figures.Tcl * 1000, figures.Ratio, 1 / figures.Ratio);
        const double ours = figures.Ours - start.Ours;
        const double tcl = figures.Tcl - start.Tcl;
        if (name != "start-up" && ours > 0 && tcl > 0)
            std::printf("   without start-up: speed %.2fx tclsh", tcl / ours);
        std::printf("\n");
    }
    std::fflush(stdout);
    std::system("uptime");
    return 0;
}
