/*
 * Runs each Thread's entry on a std::thread, with a shared State carrying the suspend count, the
 * Started and Abandoned flags, the exit code and the Ended event between the owner and the running
 * thread. Create assigns an id, registers the thread's message queue and starts the native thread.
 * That thread waits on Gate until Resume brings SuspendCount to 0 or the destructor marks it
 * Abandoned. RunEntry then calls the entry, stores the exit code, closes the queue and sets Ended,
 * which Join and HasEnded read. The lambda holds its own shared_ptr, so State lives until both the
 * object and the thread are done with it.
 */
#include "platform/Thread.h"

#include "platform/Event.h"
#include "platform/ThreadQueues.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace Platform {
namespace {

// Ids start at 1 and only grow, so 0 in t_threadId can mean that no id has been given yet.
std::atomic<uint32_t> g_nextThreadId{1};
thread_local uint32_t t_threadId = 0; // 0 until the thread asks or is made here

uint32_t NewThreadId()
{
    return g_nextThreadId.fetch_add(1);
}

} // namespace

struct Thread::State {
    uint32_t Id = 0;
    Entry Body;
    std::mutex Lock;
    std::condition_variable Gate;
    uint32_t SuspendCount = 0; // guarded by Lock
    bool Started = false;      // guarded by Lock: the entry has been called
    bool Abandoned = false;    // guarded by Lock: destroyed before it was resumed
    Event Ended{ResetMode::Manual};
    std::atomic<bool> HasExitCode{false};
    std::atomic<uint32_t> ExitCode{0};
};

struct Thread::Handle {
    std::thread Native;
};

Thread::Thread() = default;

Result<std::unique_ptr<Thread>> Thread::Create(Entry entry, StartMode mode)
{
    std::unique_ptr<Thread> thread(new Thread());
    auto state = std::make_shared<State>();
    state->Id = NewThreadId();
    state->Body = std::move(entry);
    state->SuspendCount = mode == StartMode::Suspended ? 1 : 0;
    // The queue is registered before the native thread starts and closed again if the start fails,
    // so posts made right after Create already reach it.
    PrepareThreadQueue(state->Id);
    thread->m_state = state;
    thread->m_handle = std::make_unique<Handle>();
    try {
        thread->m_handle->Native = std::thread([state] { RunEntry(state); });
    } catch (const std::system_error&) {
        CloseThreadQueue(state->Id);
        return Error::NotEnoughMemory;
    }
    return thread;
}

Thread::~Thread()
{
    if (!m_handle || !m_handle->Native.joinable())
        return;
    bool neverRan = false;
    {
        std::lock_guard guard(m_state->Lock);
        // Only a thread that is still suspended and not yet started is abandoned: it wakes, skips
        // its entry and ends, so joining it below cannot block for long.
        if (!m_state->Started && m_state->SuspendCount > 0) {
            m_state->Abandoned = true;
            neverRan = true;
        }
    }
    m_state->Gate.notify_all();
    std::thread& native = m_handle->Native;
    // A thread cannot join itself, so the object it destroys lets it go.
    if (native.get_id() == std::this_thread::get_id())
        native.detach(); // a thread destroying its own object
    else if (neverRan || m_state->Ended.IsSet())
        native.join(); // ends at once
    else
        native.detach(); // runs on; its state is shared with it
}

uint32_t Thread::GetId() const
{
    return m_state->Id;
}

Result<uint32_t> Thread::Resume()
{
    uint32_t previous = 0;
    {
        std::lock_guard guard(m_state->Lock);
        previous = m_state->SuspendCount;
        if (previous > 0)
            --m_state->SuspendCount;
    }
    // Only the step from 1 to 0 wakes the waiting thread; a Resume at count 0 leaves it at 0 and
    // answers 0.
    if (previous == 1)
        m_state->Gate.notify_all();
    return previous;
}

WaitResult Thread::Join(uint32_t timeoutMs, const CancelToken* cancel)
{
    if (GetCurrentThreadId() == m_state->Id)
        return WaitResult::Timeout;
    return m_state->Ended.Wait(timeoutMs, cancel);
}

bool Thread::HasEnded() const
{
    return m_state->Ended.IsSet();
}

std::optional<uint32_t> Thread::GetExitCode() const
{
    if (!m_state->HasExitCode)
        return std::nullopt;
    return m_state->ExitCode.load();
}

void Thread::RunEntry(const std::shared_ptr<State>& stateHolder)
{
    State& state = *stateHolder;
    // The id is set before the entry runs, so GetCurrentThreadId inside the entry answers the same
    // id as GetId.
    t_threadId = state.Id;
    bool run = false;
    {
        std::unique_lock lock(state.Lock);
        state.Gate.wait(lock, [&] { return state.SuspendCount == 0 || state.Abandoned; });
        run = !state.Abandoned;
        state.Started = true;
    }
    if (run) {
        const uint32_t exitCode = state.Body();
        state.ExitCode = exitCode;
        state.HasExitCode = true;
    }
    state.Body = nullptr; // captured objects go with the thread, not with its last handle
    CloseThreadQueue(state.Id);
    // Ended is set last, after the exit code and the queue close, so a thread that sees it set
    // also finds both done.
    state.Ended.Set();
}

uint32_t GetCurrentThreadId()
{
    if (t_threadId == 0)
        t_threadId = NewThreadId();
    return t_threadId;
}

} // namespace Platform
