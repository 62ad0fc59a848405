// Test support for the SDL window: a private X server (Xvfb), child programs
// started with an environment of the test's own, and the X server's window
// dumps (xwd) read as colours. Header-only, for test programs.
#pragma once

#include "platform/ui/gfx/Color.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace UiTesting {

// A child process started by the test, ended by its own id.
class Child {
public:
    // extraEnv entries replace inherited ones of the same name; stdout of the
    // child comes back through NextLine when captured.
    Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, bool capture)
    {
        std::vector<std::string> env = extraEnv;
        for (char** item = environ; *item; ++item) {
            const std::string entry = *item;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            if (std::none_of(extraEnv.begin(), extraEnv.end(), [&](const auto& e) { return e.rfind(name, 0) == 0; }))
                env.push_back(entry);
        }
        std::vector<char*> argv;
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& item : env)
            envp.push_back(const_cast<char*>(item.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int pipeFds[2] = {-1, -1};
        if (capture && ::pipe(pipeFds) == 0) {
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        }
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pipeFds[1] >= 0)
            ::close(pipeFds[1]);
        m_out = pipeFds[0];
    }
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            (void)Wait();
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] bool Started() const { return m_pid > 0; }
    // The exit status (128 + signal when killed); -1 when not running.
    int Wait()
    {
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The exit status once ended, waiting at most timeoutMs of real time
    // (the child is another program, not on the test's clock); none when it
    // still runs then.
    std::optional<int> WaitFor(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_pid > 0) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            ::usleep(2000);
        }
        return std::nullopt;
    }
    // The next line of output, waiting at most timeoutMs of real time.
    std::optional<std::string> NextLine(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (const size_t end = m_pending.find('\n'); end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || m_out < 0)
                return std::nullopt;
            pollfd wait{m_out, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char buffer[256];
            const ssize_t got = ::read(m_out, buffer, sizeof buffer);
            if (got <= 0)
                return std::nullopt;
            m_pending.append(buffer, static_cast<size_t>(got));
        }
    }
    // Reads lines until one equals wanted.
    bool WaitForLine(const std::string& wanted, int timeoutMs)
    {
        while (auto line = NextLine(timeoutMs)) {
            if (*line == wanted)
                return true;
        }
        return false;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_pending;
};

// Runs a program to its end; its exit status, -1 when it could not start or
// still ran after timeoutMs of real time (it is killed then: a tool waiting
// for a window that never comes fails the test instead of hanging it).
inline int RunToEnd(
    const std::vector<std::string>& args, const std::vector<std::string>& env = {}, int timeoutMs = 60000)
{
    Child child(args, env, false);
    if (!child.Started())
        return -1;
    const std::optional<int> status = child.WaitFor(timeoutMs);
    return status ? *status : -1;
}

inline bool OnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    const std::string rest = path ? path : "";
    for (size_t start = 0; start <= rest.size();) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos)
            end = rest.size();
        if (::access((rest.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

inline std::string Which(const std::string& program)
{
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        if (::access((dir + program).c_str(), X_OK) == 0)
            return dir + program;
    }
    return program;
}

// The first of the X tools (Xvfb, xwd, xdotool) that is not installed; empty
// when all are.
inline std::string MissingXTool()
{
    for (const char* tool : {"Xvfb", "xwd", "xdotool"}) {
        if (!OnPath(tool))
            return tool;
    }
    return {};
}

// An X display of our own: Xvfb picks a free display number and writes it
// to its standard output once it accepts clients.
class VirtualDisplay {
public:
    VirtualDisplay()
        : m_server({Which("Xvfb"), "-displayfd", "1", "-screen", "0", "800x700x24", "-nolisten", "tcp"}, {}, true)
    {
        if (auto number = m_server.NextLine(30000); number && !number->empty())
            m_name = ":" + *number;
    }
    [[nodiscard]] bool IsUp() const { return !m_name.empty(); }
    [[nodiscard]] const std::string& GetName() const { return m_name; }

private:
    Child m_server;
    std::string m_name;
};

inline uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
}

// A 24/32-bit window dump of xwd as colours, row by row; empty when the
// file is not of that kind.
inline std::vector<Gfx::Color> ReadXwd(const std::vector<uint8_t>& bytes, int& width, int& height)
{
    if (bytes.size() < 100)
        return {};
    const uint32_t headerSize = BigEndian32(bytes, 0);
    const uint32_t byteOrder = BigEndian32(bytes, 28);
    const uint32_t bitsPerPixel = BigEndian32(bytes, 44);
    const uint32_t bytesPerLine = BigEndian32(bytes, 48);
    const uint32_t colours = BigEndian32(bytes, 76);
    width = static_cast<int>(BigEndian32(bytes, 16));
    height = static_cast<int>(BigEndian32(bytes, 20));
    const size_t start = headerSize + size_t(colours) * 12;
    if (bitsPerPixel != 32 || width <= 0 || height <= 0 || start + size_t(bytesPerLine) * height > bytes.size())
        return {};
    std::vector<Gfx::Color> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &bytes[start + size_t(y) * bytesPerLine + size_t(x) * 4];
            const uint32_t value = byteOrder == 0 ? (p[0] | (p[1] << 8) | (p[2] << 16))
                                                  : ((p[1] << 16) | (p[2] << 8) | p[3]);
            pixels.push_back(Gfx::Rgb(uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)));
        }
    }
    return pixels;
}

} // namespace UiTesting
