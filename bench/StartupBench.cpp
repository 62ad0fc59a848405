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
//
// Times are wall-clock per run (manual time). The goal for the start-up is
// below 50 ms; the peer tells how much of it no program can avoid.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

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

// One run: the seconds to the record's file and from there to the end.
bool RunOnce(const Root& root, double& startSeconds, double& shutdownSeconds)
{
    std::error_code error;
    fs::remove(root.Projects / "BN.dat", error);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, root.Projects.c_str(), IN_CREATE) < 0)
        return false;
    static const std::string program = (ProgramFolder() / "vek").string();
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
        if (!RunOnce(root, start, shutdown)) {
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

} // namespace

BENCHMARK(ProcessPeer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(StartToFirstStatement)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(Shutdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(WholeRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
