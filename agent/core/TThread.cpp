/*
 * Runs Run on a std::thread that afterwards clears m_running under m_lock and sets m_ended; Start,
 * Stop and the destructor only join a thread whose std::thread they moved out under m_lock, so no
 * join holds the lock the ending thread still needs.
 */
#include "core/TThread.h"

#include <system_error>

namespace VekAgent {

TThread::~TThread()
{
    std::thread thread;
    {
        std::lock_guard guard(m_lock);
        thread = std::move(m_thread);
    }
    if (thread.joinable())
        thread.join();
}

void TThread::JoinEnded()
{
    std::thread ended;
    {
        std::lock_guard guard(m_lock);
        if (m_running)
            return;
        ended = std::move(m_thread);
    }
    if (ended.joinable())
        ended.join();
}

bool TThread::Start()
{
    // Joins a previous, already ended thread first: assigning to a still joinable m_thread below
    // would call std::terminate.
    JoinEnded();
    std::lock_guard guard(m_lock);
    if (m_running)
        return true;
    // Reset before the new thread exists, so Stop cannot take the previous run's set event as this
    // run's end.
    m_ended.Reset();
    m_running = true;
    try {
        m_thread = std::thread([this] {
            Run();
            {
                std::lock_guard ending(m_lock);
                m_running = false;
            }
            m_ended.Set();
        });
    } catch (const std::system_error&) {
        // No thread was created, so the object stays not running and may be started again.
        m_running = false;
        return false;
    }
    return true;
}

bool TThread::Stop(uint32_t ms)
{
    if (!IsRunning()) {
        JoinEnded();
        return true;
    }
    const bool ended = ms == 0 ? m_ended.IsSet() : m_ended.Wait(ms);
    if (!ended)
        return false;
    JoinEnded();
    return true;
}

bool TThread::IsRunning() const
{
    std::lock_guard guard(m_lock);
    return m_running;
}

} // namespace VekAgent
