// Deadlines of network peers on real time: a socket watched here is cancelled
// (Platform::Socket::Cancel, which wakes every blocked call of it) once its
// span of real time has passed, unless the watch ends first.
//
// A peer's turn (the answer to a log-in challenge, a command line) is bounded
// by the host's time, never by the one clock: with the manual clock that
// clock stands still until a test moves it, and a peer that sends nothing
// would then hold its server for as long as nobody does. Socket time-outs
// run on the one clock, so a server that must bound a peer in real time
// receives without a limit and lets a watch cut the wait.
//
// One watch thread per object, started by the first Watch and ended by the
// destructor; Watch and a watch's End may be called from any thread. Every
// watch ends before its socket is destroyed (the watch thread cancels the
// socket under the lock that End takes) and before the object is.
#pragma once

#include "platform/Socket.h"
#include "platform/Thread.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class SocketDeadlines {
public:
    SocketDeadlines() = default;
    ~SocketDeadlines();
    SocketDeadlines(const SocketDeadlines&) = delete;
    SocketDeadlines& operator=(const SocketDeadlines&) = delete;

    class Watch;

    // Cancels socket once timeoutMs of real time have passed (at once when
    // the watch thread cannot be made: the peer is refused, never left
    // without a bound).
    [[nodiscard]] Watch Start(Platform::Socket& socket, uint32_t timeoutMs);

private:
    struct Entry {
        Platform::Socket* Socket = nullptr;
        std::chrono::steady_clock::time_point At;
        bool Expired = false; // guarded by m_lock
    };

    uint32_t Run();
    void End(const std::shared_ptr<Entry>& entry);
    [[nodiscard]] bool HasExpired(const std::shared_ptr<Entry>& entry);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<Entry>> m_entries; // guarded by m_lock: the running watches
    bool m_stopping = false;                       // guarded by m_lock
    std::unique_ptr<Platform::Thread> m_thread;    // guarded by m_lock; made by the first Start
};

// One socket's deadline; ends with End or with the object. Owned by the
// thread that serves the socket.
class SocketDeadlines::Watch {
public:
    Watch() = default;
    Watch(Watch&& other) noexcept;
    Watch& operator=(Watch&& other) noexcept;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch();

    // Stops the watch: the socket is not cancelled by it from now on.
    void End();
    // True when the deadline came first and the socket was cancelled.
    [[nodiscard]] bool HasExpired() const;

private:
    friend class SocketDeadlines;
    Watch(SocketDeadlines* owner, std::shared_ptr<Entry> entry) : m_owner(owner), m_entry(std::move(entry)) {}

    SocketDeadlines* m_owner = nullptr;
    std::shared_ptr<Entry> m_entry;
    bool m_expired = false; // kept by End
};
