// TValueLock: the small mutual-exclusion lock of the variable table, cheap
// enough to take for every value the interpreter writes.
//
// Uncontended, taking and leaving it is one atomic compare-exchange and one
// atomic exchange, inline, with no call into the system; a thread that finds
// it held sleeps on the lock word (a futex wait) until the holder leaves.
// Not recursive: a thread that already holds it must not take it again. Meets
// the standard Lockable requirements, so std::lock_guard and
// std::unique_lock work with it.
#pragma once

#include <atomic>
#include <cstdint>

class TValueLock {
public:
    TValueLock() = default;
    TValueLock(const TValueLock&) = delete;
    TValueLock& operator=(const TValueLock&) = delete;

    void lock()
    {
        uint32_t expected = kFree;
        if (!m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            LockContended();
    }

    [[nodiscard]] bool try_lock()
    {
        uint32_t expected = kFree;
        return m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }

    void unlock()
    {
        if (m_state.exchange(kFree, std::memory_order_release) == kHeldWithWaiters)
            m_state.notify_one();
    }

private:
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kHeld = 1;
    static constexpr uint32_t kHeldWithWaiters = 2;

    // Marks the lock as awaited and sleeps until it is left; a thread that
    // takes it this way leaves it marked, so its own unlock wakes the next.
    void LockContended()
    {
        while (m_state.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree)
            m_state.wait(kHeldWithWaiters, std::memory_order_relaxed);
    }

    std::atomic<uint32_t> m_state {kFree};
};
