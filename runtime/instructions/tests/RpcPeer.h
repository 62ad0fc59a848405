// A test's end of the RPC text server's TCP connection: plain POSIX sockets
// with real-time bounds (the runtime under test may run on the manual
// clock), so that a server that never answers fails the test instead of
// hanging it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace VekTest {

class RpcPeer {
public:
    static constexpr int kDeadlineMs = 30000;

    RpcPeer() = default;
    RpcPeer(const RpcPeer&) = delete;
    RpcPeer& operator=(const RpcPeer&) = delete;
    ~RpcPeer()
    {
        Close();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    // Connects to the server on loopback port, trying until it listens (the
    // script first has to reach its CRP line); false at the deadline.
    bool Connect(uint16_t port)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        while (std::chrono::steady_clock::now() < deadline) {
            m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in address = Loopback(port);
            if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                return true;
            Close();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Listens on loopback (a free port): the client mode's host.
    uint16_t Listen()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(0);
        if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 1) != 0)
            return 0;
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }
    // Takes the client's connection; false at the deadline.
    bool Accept()
    {
        pollfd waited{m_listener, POLLIN, 0};
        if (::poll(&waited, 1, kDeadlineMs) != 1)
            return false;
        m_fd = ::accept(m_listener, nullptr, nullptr);
        return m_fd >= 0;
    }

    void Send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            bytes.remove_prefix(static_cast<size_t>(sent));
        }
    }

    // The next reply line without its CR LF; "<closed>" when the server
    // closed the connection first, "<timeout>" at the deadline.
    std::string ReadLine()
    {
        for (;;) {
            const size_t end = m_pending.find("\r\n");
            if (end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 2);
                return line;
            }
            const int got = Receive();
            if (got == 0)
                return "<closed>";
            if (got < 0)
                return "<timeout>";
        }
    }
    // A command and its one reply.
    std::string Ask(std::string_view line)
    {
        Send(std::string(line) + "\r\n");
        return ReadLine();
    }

    // True when the server closes the connection with nothing more said.
    bool WaitForClose()
    {
        while (m_pending.empty()) {
            const int got = Receive();
            if (got == 0)
                return true;
            if (got < 0)
                return false;
        }
        return false;
    }

    // Everything until the other end closes (or the deadline).
    std::string ReadToClose()
    {
        while (Receive() > 0) {
        }
        return std::exchange(m_pending, std::string());
    }

    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    static sockaddr_in Loopback(uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    // Bytes received, 0 at the peer's close, -1 at the deadline or on error.
    int Receive()
    {
        pollfd waited{m_fd, POLLIN, 0};
        if (::poll(&waited, 1, kDeadlineMs) != 1)
            return -1;
        char buffer[4096];
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got < 0)
            return 0; // reset: closed as well
        m_pending.append(buffer, static_cast<size_t>(got));
        return static_cast<int>(got);
    }

    int m_fd = -1;
    int m_listener = -1;
    std::string m_pending;
};

} // namespace VekTest
