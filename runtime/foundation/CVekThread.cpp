/*
 * Runs the derived class's Run on a new platform thread, which stores Run's result and marks it
 * present before clearing m_running, so a new thread can start only after that result is readable.
 */
#include "foundation/CVekThread.h"

CVekThread::~CVekThread() = default;

bool CVekThread::Start()
{
    // Setting and testing the flag in one step lets only one caller create a thread.
    if (m_running.exchange(true))
        return true;
    // The last run has returned; its thread ends (or has ended) on its own.
    m_thread.reset();
    auto created = Platform::Thread::Create(
        [this] {
            const uint32_t exitCode = Run();
            m_exitCode = exitCode;
            m_hasExitCode = true;
            m_running = false;
            return exitCode;
        },
        Platform::Thread::StartMode::Running);
    if (!created) {
        m_running = false;
        return false;
    }
    m_thread = std::move(created.Value());
    m_threadId = m_thread->GetId();
    return true;
}

std::optional<uint32_t> CVekThread::GetExitCode() const
{
    if (!m_hasExitCode)
        return std::nullopt;
    return m_exitCode.load();
}
