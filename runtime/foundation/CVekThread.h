// A worker thread that runs at once and takes its work from its platform
// message queue (Platform::GetMessage).
//
// The logger, the log settings and the auxiliary socket worker derive from it
// and supply Run. The owner stops it by posting the quit message (18) to its
// thread id; the thread's queue exists from Start on, so a quit posted right
// after Start is not lost.
//
// States: idle (not running) -> Start (running) -> Run returns (idle again;
// Start may run it once more) -> destroyed. The destructor does not stop the
// thread: the owner makes Run return first (GetThreadHandle()->Join waits).
#pragma once

#include "platform/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class CVekThread {
public:
    CVekThread() = default;
    virtual ~CVekThread();
    CVekThread(const CVekThread&) = delete;
    CVekThread& operator=(const CVekThread&) = delete;

    // True when the thread runs: at once when it already does (no second
    // thread); false when the thread cannot be created.
    bool Start();

    [[nodiscard]] bool IsRunning() const { return m_running; }
    // The id to post thread messages to; 0 before the first Start.
    [[nodiscard]] uint32_t GetThreadId() const { return m_threadId; }
    // The current or last thread; null before the first Start.
    [[nodiscard]] Platform::Thread* GetThreadHandle() { return m_thread.get(); }
    // Run's result once a run has ended.
    [[nodiscard]] std::optional<uint32_t> GetExitCode() const;

protected:
    // The thread body; its result is the thread's exit code.
    virtual uint32_t Run() = 0;

private:
    std::atomic<bool> m_running{false}; // set by Start, cleared when Run returns
    std::atomic<uint32_t> m_threadId{0};
    std::atomic<bool> m_hasExitCode{false};
    std::atomic<uint32_t> m_exitCode{0};
    std::unique_ptr<Platform::Thread> m_thread; // written by the starter only
};
