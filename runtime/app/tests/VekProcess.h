// One `vek` program started by a test on a terminal root of its own, headless
// and on the manual clock, with a controller port of its own; driven through
// its control channel and reaped at the end.
#pragma once

#include "app/RuntimeControlChannel.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace VekTest {

namespace fs = std::filesystem;

inline fs::path ProgramFolder()
{
    const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
    return folder ? fs::path(folder) : fs::current_path();
}

// A loopback port nothing holds now, for a child to listen on. Taken below
// the range the system hands out for outgoing connections and for a bind to
// port 0: a port from there, once the probe lets it go, may be handed to
// another test's connection before the child binds it. Tests running side
// by side pick at random, so they hardly ever pick alike.
inline uint16_t FreeLoopbackPort()
{
    uint32_t handedOut = 32768;
    if (std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range"); range)
        range >> handedOut;
    constexpr uint32_t kLowest = 10000;
    std::mt19937 pick(std::random_device{}() ^ static_cast<uint32_t>(::getpid()));
    for (int attempt = 0; handedOut > kLowest + 1000 && attempt < 100; ++attempt) {
        const auto port = static_cast<uint16_t>(kLowest + pick() % (handedOut - kLowest));
        auto probe = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        if (probe->Bind("127.0.0.1", port).Ok())
            return port;
    }
    auto probe = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
    EXPECT_TRUE(probe->Bind("127.0.0.1", 0).Ok());
    return probe->GetLocalPort();
}

// A bound on how long a child may take to do what a test waits for: far
// beyond what a loaded machine needs, so reaching it means a hang.
inline constexpr auto kChildDeadline = std::chrono::seconds(60);

class VekProcess {
public:
    VekProcess() = default;
    VekProcess(const VekProcess&) = delete;
    VekProcess& operator=(const VekProcess&) = delete;
    ~VekProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }

    // Starts program (a path) with arguments and VEK_CONTROLLER_PORT; its
    // stderr into stderrFile when one is given.
    void Start(const fs::path& program, const std::vector<std::string>& arguments, uint16_t controllerPort,
        const fs::path& stderrFile = {})
    {
        std::vector<std::string> args{program.string()};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> env{"VEK_CONTROLLER_PORT=" + std::to_string(controllerPort), "VEK_PRESENTER=headless"};
        for (char** item = environ; *item != nullptr; ++item) {
            const std::string entry = *item;
            if (entry.rfind("VEK_CONTROLLER_PORT=", 0) != 0 && entry.rfind("VEK_PRESENTER=", 0) != 0 &&
                entry.rfind("VEK_ROOT=", 0) != 0)
                env.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& item : env)
            envp.push_back(item.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ASSERT_EQ(::posix_spawn_file_actions_init(&actions), 0);
        if (!stderrFile.empty()) {
            ASSERT_EQ(::posix_spawn_file_actions_addopen(
                          &actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 0);
        }
        const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
    }

    // The exit status once the program has ended (none: still running at
    // the deadline; the test fails then).
    std::optional<int> WaitForExit()
    {
        const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
        while (IsRunning()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "vek did not end";
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const std::lock_guard lock(m_mutex);
        return m_exitStatus;
    }

    // False once the program has ended; the look that finds it ended reaps it
    // and keeps its status for WaitForExit. A test's host thread looks too
    // (through Control) while the test's own thread waits for the exit: one
    // look reaps under the lock, and the other then sees the kept status
    // rather than a child that is no longer there.
    [[nodiscard]] bool IsRunning()
    {
        const std::lock_guard lock(m_mutex);
        if (m_pid <= 0)
            return false;
        int status = 0;
        pid_t ended = 0;
        do
            ended = ::waitpid(m_pid, &status, WNOHANG);
        while (ended < 0 && errno == EINTR);
        if (ended == 0)
            return true;
        if (ended == m_pid)
            m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        else
            ADD_FAILURE() << "the runtime's status is lost: " << std::strerror(errno);
        m_pid = -1;
        return false;
    }

private:
    std::mutex m_mutex;
    pid_t m_pid = -1;                 // until reaped
    std::optional<int> m_exitStatus; // once reaped
};

// A test's terminal root with a started runtime.
class VekProgramFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = (fs::temp_directory_path() / "vek-app-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        m_root = folder;
        m_controllerPort = FreeLoopbackPort();
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> lock(m_vekMutex);
            m_vek.reset();
        }
        std::error_code error;
        fs::remove_all(m_root, error);
        fs::remove(StderrFile(), error);
        if (!m_programCopy.empty())
            fs::remove_all(m_programCopy, error);
    }

    void WriteFile(const std::string& relative, const std::string& content)
    {
        const fs::path path = m_root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    void WriteSystemProgram(const std::string& content)
    {
        WriteFile("Program Files/VEK/System/system.sys", content);
    }
    std::string ReadFile(const std::string& relative) const
    {
        std::ifstream in(m_root / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& relative) const { return fs::exists(m_root / relative); }

    // Where the started programs' stderr goes (beside the root, not in it).
    fs::path StderrFile() const { return m_root.string() + ".stderr"; }
    std::string StderrText() const
    {
        std::ifstream in(StderrFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Starts vek on the root, manual clock, headless; its stderr goes to
    // StderrText().
    VekProcess& StartVek(const fs::path& programFolder = {}, std::vector<std::string> extra = {})
    {
        auto process = std::make_unique<VekProcess>();
        std::vector<std::string> arguments{"--root", m_root.string(), "--presenter", "headless", "--manual-clock"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        process->Start((programFolder.empty() ? ProgramFolder() : programFolder) / "vek", arguments, m_controllerPort,
            StderrFile());
        // A host thread of the test may ask for the runtime (Control) while
        // it is being started: it sees the one before or this one, whole.
        std::lock_guard<std::mutex> lock(m_vekMutex);
        m_vek = std::move(process);
        return *m_vek;
    }

    // The runtime last started, for any thread of the test.
    std::shared_ptr<VekProcess> StartedVek()
    {
        std::lock_guard<std::mutex> lock(m_vekMutex);
        return m_vek;
    }

    // A command to the runtime's control channel, once it answers.
    std::string Control(const std::string& command)
    {
        const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
        for (;;) {
            std::string reply = RuntimeControlClient::Send(m_root, command);
            const auto vek = StartedVek();
            if (reply.rfind("ERR no runtime", 0) != 0 || std::chrono::steady_clock::now() > deadline ||
                (vek && !vek->IsRunning()))
                return reply;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // veksim on the test's root, made a terminal root first (veksim refuses
    // any other folder): its exit status, and with output what it printed.
    int Veksim(const std::string& arguments, std::string* output = nullptr)
    {
        fs::create_directories(m_root / "Program Files" / "VEK");
        const std::string command
            = (ProgramFolder() / "veksim").string() + " --root '" + m_root.string() + "' " + arguments;
        if (output == nullptr)
            return std::system((command + " >/dev/null").c_str());
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr)
            return -1;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            *output += buffer;
        return ::pclose(pipe);
    }

    // The dump once it holds text (a box the script shows, ...); the last
    // dump when it never does.
    std::string WaitForDump(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + kChildDeadline;
        std::string dump;
        while (std::chrono::steady_clock::now() < deadline) {
            dump = Control("dump");
            const auto vek = StartedVek();
            if (dump.find(text) != std::string::npos || (vek && !vek->IsRunning()))
                return dump;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return dump;
    }

    // A program folder with every program and library of the build but the
    // named ones (hard links where the file system has them).
    fs::path ProgramFolderWithout(const std::vector<std::string>& left)
    {
        m_programCopy = m_root.string() + "-programs";
        fs::create_directories(m_programCopy);
        for (const auto& entry : fs::directory_iterator(ProgramFolder())) {
            const std::string name = entry.path().filename().string();
            const bool wanted = name == "vek" || (name.size() > 3 && name.substr(name.size() - 3) == ".so");
            if (!wanted || std::find(left.begin(), left.end(), name) != left.end())
                continue;
            std::error_code error;
            fs::create_hard_link(entry.path(), m_programCopy / name, error);
            if (error)
                fs::copy_file(entry.path(), m_programCopy / name);
        }
        return m_programCopy;
    }

    fs::path m_root;
    fs::path m_programCopy;
    uint16_t m_controllerPort = 0;
    // Written on the test's main thread under the mutex; other threads take
    // it through StartedVek.
    std::mutex m_vekMutex;
    std::shared_ptr<VekProcess> m_vek;
};

} // namespace VekTest
