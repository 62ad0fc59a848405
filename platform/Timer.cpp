#include "platform/Timer.h"

#include "platform/Clock.h"
#include "platform/Waiter.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace Platform {
namespace {

struct TimerEntry {
    uint64_t DeadlineMs = 0; // on the one clock
    uint32_t PeriodMs = 0;
    Timer::Kind Kind = Timer::Kind::OneShot;
    std::shared_ptr<std::function<void()>> Callback;
};

// The timer thread and its timers. The thread starts with the first timer
// and ends when none is left, so an idle process keeps no thread for it.
class TimerService {
public:
    static TimerService& Instance()
    {
        static TimerService* service = new TimerService(); // outlives every timer thread
        return *service;
    }

    Result<uint64_t> Add(uint32_t periodMs, Timer::Kind kind, std::function<void()> callback)
    {
        std::lock_guard guard(m_lock);
        const uint64_t id = m_nextId++;
        TimerEntry entry;
        entry.DeadlineMs = ClockNowMs() + periodMs;
        entry.PeriodMs = periodMs;
        entry.Kind = kind;
        entry.Callback = std::make_shared<std::function<void()>>(std::move(callback));
        m_timers.emplace(id, std::move(entry));
        if (!m_running) {
            try {
                std::thread(&TimerService::Serve, this).detach();
            } catch (const std::system_error&) {
                m_timers.erase(id);
                return Error::NotEnoughMemory;
            }
            m_running = true;
        }
        Waiter::WakeAll(m_waiters);
        return id;
    }

    void Cancel(uint64_t id)
    {
        std::unique_lock lock(m_lock);
        m_timers.erase(id);
        Waiter::WakeAll(m_waiters);
        if (std::this_thread::get_id() == m_servingThread)
            return; // called from a callback: the current run ends normally
        m_callbackDone.wait(lock, [&] { return m_runningTimer != id; });
    }

    bool IsActive(uint64_t id)
    {
        std::lock_guard guard(m_lock);
        return m_timers.count(id) != 0;
    }

private:
    void Serve()
    {
        std::unique_lock lock(m_lock);
        m_servingThread = std::this_thread::get_id();
        for (;;) {
            if (m_timers.empty()) {
                m_running = false;
                m_servingThread = {};
                return;
            }
            // The earliest deadline; among equal ones the older timer.
            auto next = m_timers.begin();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
                if (it->second.DeadlineMs < next->second.DeadlineMs)
                    next = it;
            }
            const uint64_t nowMs = ClockNowMs();
            if (next->second.DeadlineMs <= nowMs) {
                const uint64_t id = next->first;
                auto callback = next->second.Callback;
                if (next->second.Kind == Timer::Kind::OneShot)
                    m_timers.erase(next);
                else
                    next->second.DeadlineMs += next->second.PeriodMs;
                m_runningTimer = id;
                lock.unlock();
                (*callback)();
                lock.lock();
                m_runningTimer = 0;
                m_callbackDone.notify_all();
                continue;
            }
            const uint64_t waitMs = next->second.DeadlineMs - nowMs;
            Waiter waiter(waitMs >= kInfinite ? kInfinite - 1 : static_cast<uint32_t>(waitMs),
                          nullptr);
            Waiter::Attach(m_waiters, waiter.GetSignal());
            lock.unlock();
            waiter.Block(); // a new or cancelled timer, a clock advance or the deadline
            lock.lock();
            Waiter::Detach(m_waiters, waiter.GetSignal());
        }
    }

    std::mutex m_lock;
    std::map<uint64_t, TimerEntry> m_timers; // guarded by m_lock
    uint64_t m_nextId = 1;                    // guarded by m_lock
    bool m_running = false;                   // guarded by m_lock: a timer thread serves
    std::thread::id m_servingThread;          // guarded by m_lock
    uint64_t m_runningTimer = 0;              // guarded by m_lock: whose callback runs, 0 none
    std::condition_variable m_callbackDone;
    Waiter::SignalList m_waiters; // guarded by m_lock: the timer thread's wait
};

} // namespace

Result<std::unique_ptr<Timer>> Timer::Start(uint32_t periodMs, Kind kind,
                                            std::function<void()> callback)
{
    if (!callback || (kind == Kind::Periodic && periodMs == 0))
        return Error::InvalidParameter;
    Result<uint64_t> id = TimerService::Instance().Add(periodMs, kind, std::move(callback));
    if (!id)
        return id.GetError();
    return std::unique_ptr<Timer>(new Timer(id.Value()));
}

Timer::~Timer()
{
    Cancel();
}

void Timer::Cancel()
{
    TimerService::Instance().Cancel(m_id);
}

bool Timer::IsActive() const
{
    return TimerService::Instance().IsActive(m_id);
}

} // namespace Platform
