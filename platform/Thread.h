// Threads of the platform layer: created suspended or running, resumed by
// count, joined with a time-out.
//
// A thread made suspended does not run its entry until Resume brings its
// suspend count to 0. Every thread has a 32-bit id, unique in the process and
// never reused, which is also the address of its message queue
// (PostThreadMessage, platform/MessageQueue.h); the queue of a thread made
// here exists from Create on, so nothing posted before the thread first looks
// at its queue is lost.
//
// There is no forced termination: it has no safe equivalent here. A thread
// ends when its entry returns. Destroying the Thread object does not stop a
// running thread (it runs on, detached, like a closed handle); a thread that
// was never resumed ends without running its entry. The creator owns the
// object; any thread may call Resume, Join and the getters.
#pragma once

#include "platform/Result.h"
#include "platform/Wait.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Platform {

class Thread {
public:
    enum class StartMode { Suspended, Running };
    // The entry's result is the thread's exit code.
    using Entry = std::function<uint32_t()>;

    // Fails with Error::NotEnoughMemory when the system refuses a thread.
    [[nodiscard]] static Result<std::unique_ptr<Thread>> Create(Entry entry, StartMode mode);

    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    [[nodiscard]] uint32_t GetId() const;

    // Lowers the suspend count; the entry starts when it reaches 0. Answers the
    // count before the call (0 for a thread that already runs or has ended).
    [[nodiscard]] Result<uint32_t> Resume();

    // Waits for the entry to return. Joining the calling thread itself times
    // out at once: it cannot end while it waits.
    WaitResult Join(uint32_t timeoutMs, const CancelToken* cancel = nullptr);

    [[nodiscard]] bool HasEnded() const;
    // The entry's result once it has returned.
    [[nodiscard]] std::optional<uint32_t> GetExitCode() const;

    struct State; // shared with the running thread

private:
    Thread();
    static void RunEntry(const std::shared_ptr<State>& state);
    std::shared_ptr<State> m_state;
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

// The calling thread's id (threads not made by Thread get one on first use).
[[nodiscard]] uint32_t GetCurrentThreadId();

} // namespace Platform
