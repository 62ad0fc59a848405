#include "core/TEvent.h"

#include "platform/Clock.h"

#include <algorithm>
#include <chrono>

namespace VekAgent {

// A waiter sleeps on its own condition; every event it watches wakes it.
struct TEvent::Waiter {
    std::mutex Lock;
    std::condition_variable Wake;
    uint64_t Generation = 0; // guarded by Lock; bumped by every wake-up

    void Notify()
    {
        {
            std::lock_guard guard(Lock);
            ++Generation;
        }
        Wake.notify_all();
    }
};

void TEvent::Set()
{
    std::lock_guard guard(m_lock);
    m_signalled = true;
    for (Waiter* waiter : m_waiters)
        waiter->Notify();
}

void TEvent::Reset()
{
    std::lock_guard guard(m_lock);
    m_signalled = false;
}

bool TEvent::IsSet() const
{
    std::lock_guard guard(m_lock);
    return m_signalled;
}

void TEvent::Attach(Waiter* waiter)
{
    std::lock_guard guard(m_lock);
    m_waiters.push_back(waiter);
}

void TEvent::Detach(Waiter* waiter)
{
    std::lock_guard guard(m_lock);
    std::erase(m_waiters, waiter);
}

// Waits until either event is set or, when limited, the one clock reaches the
// deadline; the hook is in place before the deadline is first compared, so an
// advance made at any time after the caller chose the deadline is seen.
bool WaitForEitherUntil(TEvent& first, TEvent& second, bool limited, uint64_t deadline)
{
    TEvent::Waiter waiter;
    first.Attach(&waiter);
    second.Attach(&waiter);
    // The manual clock wakes the wait when it is advanced.
    const uint64_t hook = Platform::RegisterClockHook([&waiter] { waiter.Notify(); });
    bool signalled = false;
    for (;;) {
        uint64_t seen = 0;
        {
            std::lock_guard guard(waiter.Lock);
            seen = waiter.Generation;
        }
        // Tested after the generation was read: a Set in between bumps it.
        if (first.IsSet() || second.IsSet()) {
            signalled = true;
            break;
        }
        const uint64_t now = Platform::ClockNowMs();
        if (limited && now >= deadline)
            break;
        std::unique_lock lock(waiter.Lock);
        // Slices bound the wait should the clock switch between modes.
        const uint64_t slice = limited ? std::min<uint64_t>(deadline - now, 50) : 50;
        waiter.Wake.wait_for(lock, std::chrono::milliseconds(slice),
                             [&] { return waiter.Generation != seen; });
    }
    Platform::UnregisterClockHook(hook);
    first.Detach(&waiter);
    second.Detach(&waiter);
    return signalled;
}

bool WaitForEitherEvent(TEvent& first, TEvent& second, uint32_t ms)
{
    return WaitForEitherUntil(first, second, ms != 0, Platform::ClockNowMs() + ms);
}

bool TEvent::WaitUntil(uint64_t deadlineMs)
{
    return WaitForEitherUntil(*this, *this, true, deadlineMs);
}

bool TEvent::Wait(uint32_t ms)
{
    return WaitForEitherEvent(*this, *this, ms);
}

} // namespace VekAgent
