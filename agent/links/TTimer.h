// The agent's one-shot timer on the platform clock: Start arms it for the
// interval, OnTimer runs once on the timer thread when it expires, and the
// timer is then stopped until the next Start. A Start while armed starts the
// count again.
//
// Start and Stop may be called from any thread, also from OnTimer. No lock of
// this class is held while OnTimer runs or while a running OnTimer is waited
// for, so OnTimer may call back into its owner. The destructor stops the timer
// and waits for a running OnTimer; a derived class stops it in its own
// destructor, before its members go.
#pragma once

#include "platform/Timer.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace VekAgent {

class TTimer {
public:
    explicit TTimer(uint32_t intervalMs)
        : m_intervalMs(intervalMs)
    {
    }
    virtual ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    // Stops a running timer, then arms it anew; true when it was armed.
    bool Start();
    // True once the timer is stopped (also when it was not running).
    bool Stop();
    [[nodiscard]] bool IsRunning() const;
    [[nodiscard]] uint32_t GetIntervalMs() const { return m_intervalMs; }

protected:
    // Runs on the timer thread once the interval has passed.
    virtual void OnTimer() = 0;

private:
    void Expired(uint64_t generation);

    const uint32_t m_intervalMs;
    mutable std::mutex m_lock;
    std::unique_ptr<Platform::Timer> m_timer; // guarded by m_lock; null: not running
    uint64_t m_generation = 0; // guarded by m_lock; of the armed timer
};

} // namespace VekAgent
