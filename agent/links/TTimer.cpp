#include "links/TTimer.h"

#include <utility>

namespace VekAgent {

TTimer::~TTimer()
{
    Stop();
}

bool TTimer::Start()
{
    Stop();
    std::unique_ptr<Platform::Timer> replaced;
    {
        std::lock_guard guard(m_lock);
        const uint64_t generation = ++m_generation;
        auto started = Platform::Timer::Start(
            m_intervalMs, Platform::Timer::Kind::OneShot, [this, generation] { Expired(generation); });
        if (!started.Ok())
            return false;
        replaced = std::exchange(m_timer, std::move(started.Value()));
    }
    // A timer that a concurrent Start armed meanwhile is cancelled outside
    // the lock: its callback may be waiting for it.
    replaced.reset();
    return true;
}

bool TTimer::Stop()
{
    std::unique_ptr<Platform::Timer> stopped;
    {
        std::lock_guard guard(m_lock);
        stopped = std::move(m_timer);
        ++m_generation;
    }
    stopped.reset(); // cancels; waits for a running callback unless called from it
    return true;
}

bool TTimer::IsRunning() const
{
    std::lock_guard guard(m_lock);
    return m_timer != nullptr;
}

void TTimer::Expired(uint64_t generation)
{
    {
        std::lock_guard guard(m_lock);
        if (generation != m_generation)
            return; // stopped or started again since
    }
    OnTimer();
    std::unique_ptr<Platform::Timer> done;
    {
        std::lock_guard guard(m_lock);
        if (generation == m_generation)
            done = std::move(m_timer);
    }
}

} // namespace VekAgent
