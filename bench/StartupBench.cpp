// Start-up and shutdown of the runtime program: `vek` run headless on a
// terminal root whose "system.sys" defines a data file and writes one record.
//
//   StartToFirstStatement  process start until the record's file appears
//                          (the script's second line has run)
//   Shutdown               from there until the process has ended (the
//                          script's end, VEK.cfg, the threads, the libraries)
//   WholeRun               both
//   ProcessPeer            starting and reaping /bin/true: the host's cost of
//                          a process, which the runtime's figures include
//   TclPeer                `tclsh` writing the same record into a file: a
//                          whole process of a script language doing the same
//   WholeRunAgainstPeer    with VEK_BENCH_RUNTIME=<path to another build's
//                          vek>: each iteration runs ours and that one in
//                          turn on the same root (a figure before a change,
//                          in the same run); the time is ours, the counters
//                          give the peer's and the ratio of the two medians
//
// Times are wall-clock per run (manual time). The goal for the start-up is
// below 50 ms; the peers tell how much of it no program can avoid. The
// machine's load is printed first (`uptime`): both sides slow under it.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

struct Root {
    fs::path Folder;
    fs::path Projects;

    Root()
    {
        std::string folder = (fs::temp_directory_path() / "vek-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        Folder = folder;
        fs::create_directories(Folder / "Program Files/VEK/System");
        Projects = Folder / "Program Files/VEK/Projects/Default";
        fs::create_directories(Projects);
        std::ofstream(Folder / "Program Files/VEK/System/system.sys", std::ios::binary)
            << "FDF|BN|||||;|0|0\r\nFWR|BN|F|started\r\n";
    }
    ~Root()
    {
        std::error_code error;
        fs::remove_all(Folder, error);
    }
};

pid_t Spawn(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

int Reap(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

std::string OurRuntime()
{
    return (ProgramFolder() / "vek").string();
}

// One run of program: the seconds to the record's file and from there to the end.
bool RunOnce(const std::string& program, const Root& root, double& startSeconds, double& shutdownSeconds)
{
    std::error_code error;
    fs::remove(root.Projects / "BN.dat", error);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, root.Projects.c_str(), IN_CREATE) < 0)
        return false;
    const auto started = Clock::now();
    const pid_t pid = Spawn({program, "--root", root.Folder.string(), "--presenter", "headless"});
    if (pid < 0) {
        ::close(watch);
        return false;
    }
    pollfd wait{watch, POLLIN, 0};
    const bool created = ::poll(&wait, 1, 10000) == 1;
    const auto firstStatement = Clock::now();
    const int status = Reap(pid);
    const auto ended = Clock::now();
    ::close(watch);
    startSeconds = std::chrono::duration<double>(firstStatement - started).count();
    shutdownSeconds = std::chrono::duration<double>(ended - firstStatement).count();
    return created && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs vek once per iteration and times the part measure picks from the
// start-up and shutdown seconds.
template <typename Measure> void TimeRuns(benchmark::State& state, Measure measure)
{
    Root root;
    for (auto _ : state) {
        double start = 0;
        double shutdown = 0;
        if (!RunOnce(OurRuntime(), root, start, shutdown)) {
            state.SkipWithError("vek did not run the script");
            return;
        }
        state.SetIterationTime(measure(start, shutdown));
    }
}

void StartToFirstStatement(benchmark::State& state)
{
    TimeRuns(state, [](double start, double) { return start; });
}

void Shutdown(benchmark::State& state)
{
    TimeRuns(state, [](double, double shutdown) { return shutdown; });
}

void WholeRun(benchmark::State& state)
{
    TimeRuns(state, [](double start, double shutdown) { return start + shutdown; });
}

void ProcessPeer(benchmark::State& state)
{
    for (auto _ : state) {
        const auto started = Clock::now();
        const pid_t pid = Spawn({"/bin/true"});
        if (pid < 0) {
            state.SkipWithError("no /bin/true");
            return;
        }
        (void)Reap(pid);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void WholeRunAgainstPeer(benchmark::State& state)
{
    const char* peer = std::getenv("VEK_BENCH_RUNTIME");
    if (peer == nullptr || *peer == '\0') {
        state.SkipWithError("VEK_BENCH_RUNTIME names no other runtime");
        return;
    }
    Root root;
    std::vector<double> ours;
    std::vector<double> theirs;
    for (auto _ : state) {
        double start = 0;
        double shutdown = 0;
        double peerStart = 0;
        double peerShutdown = 0;
        if (!RunOnce(OurRuntime(), root, start, shutdown) || !RunOnce(peer, root, peerStart, peerShutdown)) {
            state.SkipWithError("a runtime did not run the script");
            return;
        }
        ours.push_back(start + shutdown);
        theirs.push_back(peerStart + peerShutdown);
        state.SetIterationTime(start + shutdown);
    }
    state.counters["peer_ms"] = Median(theirs) * 1000;
    state.counters["ours_ms"] = Median(ours) * 1000;
    state.counters["ratio"] = Median(theirs) > 0 ? Median(ours) / Median(theirs) : 0;
}

// tclsh writes the same record into a file and ends: a whole process of a
// script language doing what the runtime's script does.
void TclPeer(benchmark::State& state)
{
    Root root;
    const fs::path script = root.Folder / "record.tcl";
    const fs::path record = root.Folder / "record.dat";
    std::ofstream(script) << "set f [open {" << record.string() << "} w]\nputs $f started\nclose $f\n";
    for (auto _ : state) {
        std::error_code error;
        fs::remove(record, error);
        const auto started = Clock::now();
        const pid_t pid = Spawn({"/usr/bin/tclsh", script.string()});
        if (pid < 0) {
            state.SkipWithError("no /usr/bin/tclsh (scripts/setup.sh installs tcl)");
            return;
        }
        const int status = Reap(pid);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(record, error)) {
            state.SkipWithError("tclsh did not write the record");
            return;
        }
    }
}

} // namespace

BENCHMARK(ProcessPeer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(StartToFirstStatement)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Shutdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(WholeRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(TclPeer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(WholeRunAgainstPeer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    std::fflush(stdout);
    (void)std::system("uptime");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
