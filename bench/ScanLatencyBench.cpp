// Latency of a scan: from a label handed to the simulated terminal until the
// script's next statement has run, with `vek` headless waiting in a bar-code
// field (real clock). The script loops:
//
//   DBI|...|A1||2        a field that reads the scanner; a scan ends it
//   DBL|ON               the next statement: the backlight on
//
// so the bench sees the statement after the field as the backlight coming on.
// The bench itself turns the light off while the field waits: were the script
// to do it right after its DBL|ON, the light could be off again before the
// bench looked, and the bench would wait for a light that never comes.
//
//   ScanToNextStatement  label injected -> the backlight on (the field waits,
//                        its read pending, before each injection)
//   SimulatorRoundTrip   the peer: label injected -> a thread of this process
//                        that waits on the same simulator takes it and turns
//                        the backlight on -> seen here. The same two hops
//                        through the simulator the runtime's road makes,
//                        without the runtime.
//
// The runtime's own share is the difference of the two; the goal is below
// 1 ms. Times are wall-clock per scan (manual time).
#include "platform/terminal/RuntimeChannelClient.h"
#include "platform/terminal/SimulatorControl.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr uint8_t kEan13 = '5';

fs::path ProgramFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

struct Root {
    fs::path Folder;

    Root()
    {
        std::string folder = (fs::temp_directory_path() / "vek-scan-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            std::abort();
        Folder = folder;
        fs::create_directories(Folder / "Program Files/VEK/System");
        std::ofstream(Folder / "terminal.ini") << "[Power]\nAcOnline=0\n";
        std::ofstream(Folder / "Program Files/VEK/System/system.sys", std::ios::binary)
            << "ZCE|SCAN|\\Windows\\VekScanSBL.dll\r\nBLB|L\r\nDBI|1|1|1|15|3|||A1||2\r\nDBL|ON\r\n"
               "BSK|L\r\n";
    }
    ~Root()
    {
        std::error_code error;
        fs::remove_all(Folder, error);
    }
};

// A free loopback port for the runtime's controller.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Times one scan: the label injected until the backlight comes on.
bool TimeOneScan(benchmark::State& state, Platform::SimulatorControl& simulator);

// Waits until the backlight is as wanted.
void WaitForBacklight(Platform::SimulatorControl& simulator, bool on)
{
    for (;;) {
        const uint32_t seen = simulator.GetChangeCount();
        if (simulator.IsBacklightOn() == on)
            return;
        simulator.WaitForChange(seen);
    }
}

bool TimeOneScan(benchmark::State& state, Platform::SimulatorControl& simulator)
{
    const auto start = Clock::now();
    if (!simulator.InjectLabel(kEan13, "4006381333931").Ok()) {
        state.SkipWithError("the label was refused");
        return false;
    }
    WaitForBacklight(simulator, true);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    return true;
}

// The field waits with its read pending; the first call also waits while the
// runtime starts and opens its control channel.
bool WaitForField(const fs::path& root)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        const std::string reply = Platform::SendRuntimeCommand(root, "wait-input 60000");
        if (Platform::IsRuntimeReplyOk(reply))
            return true;
        if (reply.rfind("ERR no runtime", 0) != 0 && reply.rfind("ERR no reply", 0) != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void ScanToNextStatement(benchmark::State& state)
{
    Root root;
    const std::string program = (ProgramFolder() / "vek").string();
    const std::string port = "VEK_CONTROLLER_PORT=" + std::to_string(FreePort());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    environment.push_back(port);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments{program, "--root", root.Folder.string(), "--presenter", "headless"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        state.SkipWithError("cannot start vek");
        return;
    }
    auto opened = Platform::SimulatorControl::Open(root.Folder / ".vekrun");
    if (!opened.Ok()) {
        state.SkipWithError("no simulator");
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return;
    }
    Platform::SimulatorControl& simulator = *opened.Value();
    int64_t scans = 0;
    for (auto _ : state) {
        // The field waits with its read pending, and no earlier input is left.
        if (!WaitForField(root.Folder)) {
            state.SkipWithError("the field did not wait");
            break;
        }
        simulator.SetBacklightOn(false);
        if (!TimeOneScan(state, simulator))
            break;
        ++scans;
    }
    state.SetItemsProcessed(scans);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

void SimulatorRoundTrip(benchmark::State& state)
{
    Root root;
    auto opened = Platform::SimulatorControl::Open(root.Folder / ".vekrun");
    if (!opened.Ok()) {
        state.SkipWithError("no simulator");
        return;
    }
    Platform::SimulatorControl& simulator = *opened.Value();
    simulator.SetBacklightOn(false);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        // Stands where the runtime stands: takes each label, answers with the light.
        while (!stop.load()) {
            const uint32_t seen = simulator.GetChangeCount();
            if (simulator.TakeLabel()) {
                simulator.SetBacklightOn(true);
                continue;
            }
            simulator.WaitForChange(seen);
        }
    });
    int64_t scans = 0;
    for (auto _ : state) {
        if (!TimeOneScan(state, simulator))
            break;
        ++scans;
        simulator.SetBacklightOn(false);
    }
    state.SetItemsProcessed(scans);
    stop = true;
    simulator.SetBacklightOn(false); // a change wakes the reader
    reader.join();
}

} // namespace

BENCHMARK(SimulatorRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(ScanToNextStatement)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

BENCHMARK_MAIN();
