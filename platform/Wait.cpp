/*
 * Keeps a cancel token's flag and the signals of the waits using it in a shared State. Cancel sets
 * the flag and wakes the signals under the same lock that Attach and Detach take, so a wait
 * attached before Cancel is woken by it.
 */
#include "platform/Wait.h"

#include "platform/Waiter.h"

#include <atomic>
#include <mutex>

namespace Platform {

struct CancelToken::State {
    std::mutex Lock;
    // Atomic, so IsCancelled can read it without taking Lock.
    std::atomic<bool> Cancelled{false};
    Waiter::SignalList Waiters; // guarded by Lock
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

CancelToken::~CancelToken() = default;

void CancelToken::Cancel()
{
    std::lock_guard guard(m_state->Lock);
    m_state->Cancelled = true;
    Waiter::WakeAll(m_state->Waiters);
}

void CancelToken::Reset()
{
    m_state->Cancelled = false;
}

bool CancelToken::IsCancelled() const
{
    return m_state->Cancelled;
}

void CancelToken::Attach(const std::shared_ptr<WaitSignal>& signal) const
{
    std::lock_guard guard(m_state->Lock);
    Waiter::Attach(m_state->Waiters, signal);
}

void CancelToken::Detach(const std::shared_ptr<WaitSignal>& signal) const
{
    std::lock_guard guard(m_state->Lock);
    Waiter::Detach(m_state->Waiters, signal);
}

} // namespace Platform
