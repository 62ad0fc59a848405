/*
 * Builds one wait from its parts. The constructor hands the signal to a clock hook (only for a
 * finite, nonzero time-out) and to the cancel token, and the destructor takes it back from both.
 * Block sleeps on the signal's condition for at most the slice that BlockSliceMs derives from the
 * deadline.
 */
#include "platform/Waiter.h"

#include "platform/Clock.h"

#include <chrono>
#include <mutex>

namespace Platform {
namespace {

// How long a manual-clock wait blocks in real time before it looks again
// whether the clock is still manual (advances wake it at once).
constexpr uint32_t kManualSliceMs = 50;

} // namespace

Waiter::Waiter(uint32_t timeoutMs, const CancelToken* cancel, std::function<void()> onWake)
    : m_signal(std::make_shared<Signal>()), m_timeoutMs(timeoutMs), m_cancel(cancel)
{
    m_signal->OnWake = std::move(onWake);
    if (m_timeoutMs != kInfinite && m_timeoutMs != 0) {
        // A weak pointer, so the hook never keeps the signal alive; once the signal is gone, a
        // clock advance wakes nothing.
        std::weak_ptr<Signal> weak = m_signal;
        m_clockHook = RegisterClockHook([weak] {
            if (auto signal = weak.lock())
                signal->Wake();
        });
    }
    if (m_cancel)
        m_cancel->Attach(m_signal);
    StartDeadline();
}

Waiter::~Waiter()
{
    if (m_cancel)
        m_cancel->Detach(m_signal);
    if (m_clockHook != 0)
        UnregisterClockHook(m_clockHook);
}

void Waiter::StartDeadline()
{
    m_manualClock = IsManualClock();
    // For a time-out of 500 at clock 1000 the deadline is 1500. For kInfinite it is simply now,
    // and IsExpired and RemainingMs return before they read it.
    m_deadlineMs = ClockNowMs() + (m_timeoutMs == kInfinite ? 0 : m_timeoutMs);
}

void Waiter::Arm()
{
    std::lock_guard guard(m_signal->Lock);
    m_signal->Woken = false;
}

bool Waiter::IsCancelled() const
{
    return m_cancel && m_cancel->IsCancelled();
}

bool Waiter::IsExpired()
{
    if (m_timeoutMs == kInfinite)
        return false;
    if (m_manualClock != IsManualClock())
        StartDeadline(); // the two clocks do not compare: start the time-out afresh
    return ClockNowMs() >= m_deadlineMs;
}

uint32_t Waiter::RemainingMs()
{
    if (m_timeoutMs == kInfinite)
        return kInfinite;
    if (IsExpired())
        return 0;
    // IsExpired has just answered false, so the deadline lies ahead: deadline 1500 at now 1200
    // gives 300.
    return static_cast<uint32_t>(m_deadlineMs - ClockNowMs());
}

uint32_t Waiter::BlockSliceMs()
{
    const uint32_t remainingMs = RemainingMs();
    if (remainingMs == 0 || remainingMs == kInfinite)
        return remainingMs;
    // On the manual clock, 10000 ms left still blocks only 50 ms of real time. Run then loops and
    // IsExpired looks at the clock mode again, while advances wake the wait sooner through the
    // hook.
    return m_manualClock ? kManualSliceMs : remainingMs;
}

void Waiter::Block()
{
    const uint32_t sliceMs = BlockSliceMs();
    if (sliceMs == 0)
        return;
    std::unique_lock lock(m_signal->Lock);
    // The Woken predicate returns at once for a wake that landed after Arm, and it ignores
    // spurious wakeups.
    if (sliceMs == kInfinite)
        m_signal->Changed.wait(lock, [&] { return m_signal->Woken; });
    else
        m_signal->Changed.wait_for(lock, std::chrono::milliseconds(sliceMs),
                                   [&] { return m_signal->Woken; });
}

} // namespace Platform
