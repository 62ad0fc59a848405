// FTP servers on loopback for the tests: Debian's pyftpdlib (through
// tools/ftp/ftpserver.py) and vsftpd as child processes serving a folder of
// the test's own, and a scripted server of the tests' own for the replies
// real servers do not give.
//
// The real servers answer on a port of their own choosing (pyftpdlib binds
// port 0; vsftpd is given a port found free and started again on another
// when it loses the race for it). A server that cannot start (the package is
// missing) gives nothing, and the test skips saying so.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace FtpPeers {

#ifndef VEK_SOURCE_DIR
#error "VEK_SOURCE_DIR names the source tree (tools/ftp/ftpserver.py)"
#endif

inline constexpr const char* kPython = "/usr/bin/python3";
inline constexpr const char* kVsftpd = "/usr/sbin/vsftpd";

// --- Sockets of the tests -----------------------------------------------------------

// A TCP socket listening on 127.0.0.1 on a port the system chooses.
inline int ListenOnLoopback(uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

inline int ConnectToLoopback(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// --- Server processes -----------------------------------------------------------------

// A child process that ends with the object (and, for pyftpdlib, with the
// test process: its standard input is the test's pipe).
class ServerProcess {
public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() { Stop(); }

    [[nodiscard]] uint16_t GetPort() const { return m_port; }
    [[nodiscard]] std::string GetAddress() const { return "127.0.0.1:" + std::to_string(m_port); }

    void Stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            (void)::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
    }

    // pyftpdlib serving root, with a user of that name and password (and
    // anonymous log-ins); nothing when it does not start.
    static std::unique_ptr<ServerProcess> StartPyftpd(
        const std::filesystem::path& root, const std::string& user, const std::string& password)
    {
        if (::access(kPython, X_OK) != 0)
            return nullptr;
        const std::string script = std::string(VEK_SOURCE_DIR) + "/tools/ftp/ftpserver.py";
        int input[2], output[2];
        if (::pipe2(input, O_CLOEXEC) != 0)
            return nullptr;
        if (::pipe2(output, O_CLOEXEC) != 0) {
            ::close(input[0]);
            ::close(input[1]);
            return nullptr;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string rootText = root.string();
        std::vector<char*> argv { const_cast<char*>(kPython), const_cast<char*>(script.c_str()),
            const_cast<char*>(rootText.c_str()), const_cast<char*>(user.c_str()),
            const_cast<char*>(password.c_str()), nullptr };
        auto process = std::make_unique<ServerProcess>();
        const int spawned = ::posix_spawn(&process->m_pid, kPython, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        process->m_input = input[1];
        if (spawned != 0) {
            process->m_pid = -1;
            ::close(output[0]);
            return nullptr;
        }
        // The first line is the port; end of file means it did not start.
        std::string line;
        char c = 0;
        while (::read(output[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(output[0]);
        if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos)
            return nullptr;
        process->m_port = static_cast<uint16_t>(std::stoul(line));
        return process;
    }

    // vsftpd serving root to anonymous users (who may write), run as the
    // test's own user; its configuration and secure folder go to folder.
    static std::unique_ptr<ServerProcess> StartVsftpd(
        const std::filesystem::path& folder, const std::filesystem::path& root)
    {
        if (::access(kVsftpd, X_OK) != 0)
            return nullptr;
        for (int attempt = 0; attempt < 5; ++attempt) {
            uint16_t port = 0;
            const int probe = ListenOnLoopback(port);
            if (probe < 0)
                return nullptr;
            ::close(probe);
            const std::filesystem::path config = folder / "vsftpd.conf";
            std::filesystem::create_directories(folder / "empty");
            std::ofstream(config) << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\n"
                                  << "listen_port=" << port << "\n"
                                  << "background=NO\nrun_as_launching_user=YES\nanonymous_enable=YES\n"
                                     "local_enable=NO\nanon_root="
                                  << root.string()
                                  << "\nwrite_enable=YES\nanon_upload_enable=YES\n"
                                     "anon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n"
                                     "anon_world_readable_only=NO\nanon_umask=022\nallow_writeable_chroot=YES\n"
                                     "seccomp_sandbox=NO\nxferlog_enable=NO\npasv_enable=YES\nport_enable=YES\n"
                                     "connect_from_port_20=NO\nsecure_chroot_dir="
                                  << (folder / "empty").string() << "\n";
            const std::string configText = config.string();
            std::vector<char*> argv { const_cast<char*>(kVsftpd), const_cast<char*>(configText.c_str()), nullptr };
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            auto process = std::make_unique<ServerProcess>();
            const int spawned = ::posix_spawn(&process->m_pid, kVsftpd, &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            if (spawned != 0) {
                process->m_pid = -1;
                return nullptr;
            }
            process->m_port = port;
            // Ready once it takes a connection; gone when it lost the port.
            for (int i = 0; i < 1000; ++i) {
                int status = 0;
                if (::waitpid(process->m_pid, &status, WNOHANG) == process->m_pid) {
                    process->m_pid = -1;
                    break;
                }
                const int fd = ConnectToLoopback(port);
                if (fd >= 0) {
                    ::close(fd);
                    return process;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return nullptr;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1; // the child's standard input (pyftpdlib ends when it closes)
    uint16_t m_port = 0;
};

// --- The scripted server ---------------------------------------------------------

// One control connection served by a script of the test: the script reads
// the client's commands and writes the replies it wants, and may open a
// passive data connection. Runs on a thread of its own; the destructor
// closes the sockets and joins it.
class ScriptedServer {
public:
    class Session {
    public:
        explicit Session(int control)
            : m_control(control)
        {
        }
        // Sends a reply line (CR LF added).
        void Reply(const std::string& line)
        {
            const std::string text = line + "\r\n";
            (void)::send(m_control, text.data(), text.size(), MSG_NOSIGNAL);
        }
        // The next command line without its line end; empty when the client
        // closed the connection.
        std::string Command()
        {
            std::string line;
            char c = 0;
            while (::recv(m_control, &c, 1, 0) == 1) {
                if (c == '\n') {
                    if (!line.empty() && line.back() == '\r')
                        line.pop_back();
                    m_commands.push_back(line);
                    return line;
                }
                line += c;
            }
            return line;
        }
        // Reads commands, answering those before one that begins with verb
        // with "200 ok", and returns the one that does.
        std::string Until(const std::string& verb)
        {
            for (;;) {
                std::string command = Command();
                if (command.empty() || command.rfind(verb, 0) == 0)
                    return command;
                Reply("200 ok");
            }
        }
        // Answers "PASV" with a port of its own and accepts the client there.
        int Passive()
        {
            uint16_t port = 0;
            const int listener = ListenOnLoopback(port);
            Reply("227 Entering Passive Mode (127,0,0,1," + std::to_string(port >> 8) + ","
                + std::to_string(port & 0xFF) + ").");
            const int data = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            ::close(listener);
            return data;
        }
        [[nodiscard]] const std::vector<std::string>& GetCommands() const { return m_commands; }

    private:
        int m_control;
        std::vector<std::string> m_commands;
    };

    explicit ScriptedServer(std::function<void(Session&)> script)
    {
        m_listener = ListenOnLoopback(m_port);
        m_thread = std::thread([this, script = std::move(script)] {
            const int control = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (control < 0)
                return;
            m_control = control;
            Session session(control);
            script(session);
            m_commands = session.GetCommands();
            // Whatever the client still says is answered, up to its end.
            for (std::string command = session.Command(); !command.empty(); command = session.Command())
                session.Reply(command == "QUIT" ? "221 Goodbye" : "200 ok");
            m_commands = session.GetCommands();
        });
    }
    ~ScriptedServer() { Stop(); }

    // Ends the connection and waits for the script.
    void Stop()
    {
        if (m_listener >= 0)
            ::shutdown(m_listener, SHUT_RDWR);
        if (m_control >= 0)
            ::shutdown(m_control, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
        if (m_control >= 0)
            ::close(m_control);
        m_listener = m_control = -1;
    }

    [[nodiscard]] std::string GetAddress() const { return "127.0.0.1:" + std::to_string(m_port); }
    // The commands the client sent (after Stop).
    [[nodiscard]] const std::vector<std::string>& GetCommands() const { return m_commands; }

private:
    int m_listener = -1;
    std::atomic<int> m_control { -1 };
    uint16_t m_port = 0;
    std::thread m_thread;
    std::vector<std::string> m_commands;
};

} // namespace FtpPeers
