// vekctl: sends one command to the control channel of the headless runtime
// running on a terminal root, and prints what it answers.
//
//   vekctl [--root FOLDER] COMMAND [ARGUMENT...]
//
// The root defaults to VEK_ROOT, then the current folder. Exit status 0 when
// the runtime answered OK, 1 when it answered an error, none runs, or vekctl
// refused the command. Commands: docs/HEADLESS.md (advance, idle, wait-timer,
// dump, screenshot, key, text, tap, tick). The waits ("idle", "wait-timer")
// also wait for a runtime that is still starting (up to 60 s), so a test's
// first command needs no retry loop.
//
// The FILE of a screenshot is taken relative to vekctl's current folder;
// the runtime gets it as an absolute path. A vekctl that a runtime started
// (the script's process start, a program run for the RPC text server: one of
// its ancestor processes runs the runtime program) takes screenshots only
// into the terminal root it drives, outside the run folder, so whoever makes
// the runtime start programs cannot make it write host files elsewhere.
#include "platform/terminal/RuntimeChannelClient.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int kMaxAncestors = 64;

// The parent of a process ("/proc/<pid>/stat": the state and the parent's
// id follow the name in parentheses); 0 when it cannot be read.
pid_t ParentOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(nameEnd + 1));
    char state = 0;
    long parent = 0;
    return fields >> state >> parent ? static_cast<pid_t>(parent) : 0;
}

// True when the process runs the runtime program: one named "vek", or the
// one beside this program. A process whose program cannot be read (another
// user's) is not the runtime of this user.
bool RunsRuntime(pid_t pid, const fs::path& runtime)
{
    std::error_code error;
    fs::path program = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error)
        return false;
    std::string name = program.filename().string();
    const std::string deleted = " (deleted)"; // replaced while it runs
    if (name.size() > deleted.size() && name.ends_with(deleted))
        name.resize(name.size() - deleted.size());
    return name == "vek" || fs::equivalent(program, runtime, error);
}

bool StartedByRuntime()
{
    std::error_code error;
    const fs::path runtime = fs::read_symlink("/proc/self/exe", error).parent_path() / "vek";
    pid_t pid = ::getppid();
    for (int depth = 0; pid > 1 && depth < kMaxAncestors; ++depth) {
        if (RunsRuntime(pid, runtime))
            return true;
        pid = ParentOf(pid);
    }
    return false;
}

// True when file (absolute, normal) lies inside root, outside its run folder;
// links in the folders are followed as the runtime's write would follow them.
bool IsInsideTerminalRoot(const fs::path& file, const fs::path& root)
{
    std::error_code error;
    const fs::path base = fs::canonical(root, error);
    if (error)
        return false;
    const fs::path folder = fs::weakly_canonical(file.parent_path(), error);
    if (error || !file.has_filename())
        return false;
    const auto [inBase, inFolder] = std::mismatch(base.begin(), base.end(), folder.begin(), folder.end());
    if (inBase != base.end())
        return false;
    return inFolder == folder.end() ? file.filename() != ".vekrun" : *inFolder != ".vekrun";
}

constexpr char kUsage[] =
    "usage: vekctl [--root FOLDER] COMMAND [ARGUMENT...]\n"
    "Sends one command to the runtime running on the terminal root FOLDER (default VEK_ROOT,\n"
    "then the current folder) and prints its answer (docs/HEADLESS.md).\n"
    "  advance MS        move the runtime's clock on (vek --manual-clock)\n"
    "  idle              wait until every window of the runtime has nothing left to do\n"
    "  wait-timer [MS]   wait until the script waits on its wait timer; prints its delay\n"
    "  wait-input [MS]   wait until the script waits for input (see veksim wait-input)\n"
    "  dump              the window dump (docs/UI-DUMP.md)\n"
    "  screenshot FILE   the screen as a PNG file\n"
    "  key KEY           press a key: RETURN, ESCAPE, LEFT, UP, RIGHT, DOWN, BACK, TAB, SPACE,\n"
    "                    DELETE, F1..F24, a letter or digit, a virtual-key number, or a\n"
    "                    terminal key name of veksim key (EN, F1, S3, ^A ...)\n"
    "  text TEXT         type the characters\n"
    "  tap X Y           tap the stylus at a screen point\n"
    "  tick              the runtime's tick count\n"
    "idle and wait-timer also wait up to 60 s for a runtime that is still starting.\n"
    "Exit status: 0 the runtime answered OK, 1 it answered an error or none runs, 2 a usage error.\n";

// How long the waiting commands wait for a runtime that has not yet opened
// its channel (real time).
constexpr auto kRuntimeStartWait = std::chrono::seconds(60);

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    fs::path root;
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--root") {
        root = argv[2];
        first = 3;
    } else if (const char* env = std::getenv("VEK_ROOT")) {
        root = env;
    } else {
        root = fs::current_path();
    }
    if (first < argc && (std::string(argv[first]) == "--help" || std::string(argv[first]) == "help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (first >= argc) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string command;
    for (int i = first; i < argc; ++i) {
        if (!command.empty())
            command += ' ';
        command += argv[i];
    }
    // The runtime reads the first line and splits it at its first blank.
    std::string line = command.substr(0, command.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const size_t blank = line.find(' ');
    if (line.substr(0, blank) == "screenshot" && blank != std::string::npos && blank + 1 < line.size()) {
        std::error_code error;
        const fs::path file = fs::absolute(line.substr(blank + 1), error).lexically_normal();
        if (error) {
            std::fprintf(stderr, "vekctl: %s: %s\n", line.substr(blank + 1).c_str(), error.message().c_str());
            return 1;
        }
        if (StartedByRuntime() && !IsInsideTerminalRoot(file, root)) {
            std::fprintf(stderr,
                "vekctl: started by the runtime, it writes screenshots only inside the terminal root %s\n",
                root.string().c_str());
            return 1;
        }
        command = "screenshot " + file.string();
    }
    std::string reply = Platform::SendRuntimeCommand(root, command);
    const std::string verb = line.substr(0, blank);
    if (verb == "idle" || verb == "wait-timer") {
        const auto deadline = std::chrono::steady_clock::now() + kRuntimeStartWait;
        while (reply.rfind("ERR no runtime", 0) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            reply = Platform::SendRuntimeCommand(root, command);
        }
    }
    const size_t end = reply.find('\n');
    const std::string status = reply.substr(0, end);
    if (status != "OK") {
        std::fprintf(stderr, "vekctl: %s\n", status.c_str());
        return 1;
    }
    if (end != std::string::npos)
        std::fputs(reply.c_str() + end + 1, stdout);
    return 0;
}
