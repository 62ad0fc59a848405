/*
 * Runs the derived object's Run on a platform thread that is created suspended, with an optional
 * message queue. PostMessage pushes onto the front of the deque under m_lock and then sets the
 * auto-reset event, and GetMessage takes from that same front, so the newest message comes out
 * first. The event only wakes the consumer; the messages themselves live in the deque.
 */
#include "foundation/TThread.h"

#include "foundation/TException.h"

TThread::TThread(QueueMode queue)
{
    if (queue == QueueMode::With)
        m_queueEvent = std::make_unique<Platform::Event>(Platform::ResetMode::Auto);
    // The lambda holds this, and the suspended start keeps Run from being called before the
    // derived object is complete.
    auto created = Platform::Thread::Create([this] { return Run(); },
                                            Platform::Thread::StartMode::Suspended);
    if (!created)
        throw TException();
    m_thread = std::move(created.Value());
}

TThread::~TThread()
{
    // A thread never resumed ends here without calling Run; a running one is
    // the owner's to have stopped first.
    m_thread.reset();
}

uint32_t TThread::Resume()
{
    auto previous = m_thread->Resume();
    if (!previous)
        throw TException();
    return previous.Value();
}

void TThread::PostMessage(uint32_t code, uint32_t parameter)
{
    if (!m_queueEvent)
        return;
    {
        Platform::CriticalSectionGuard guard(m_lock);
        m_messages.push_front(QueuedMessage{code, parameter});
    }
    m_eventWord = 0;
    m_queueEvent->Set();
}

size_t TThread::GetMessageCount() const
{
    Platform::CriticalSectionGuard guard(m_lock);
    return m_messages.size();
}

bool TThread::TakeMessage(uint32_t& code, uint32_t& parameter)
{
    Platform::CriticalSectionGuard guard(m_lock);
    if (m_messages.empty())
        return false;
    code = m_messages.front().Code;
    parameter = m_messages.front().Parameter;
    m_messages.pop_front();
    return true;
}

bool TThread::GetMessage(uint32_t& code, uint32_t& parameter, const Platform::CancelToken* cancel)
{
    if (!m_queueEvent)
        return false;
    // The deque is checked before every wait, so a message posted before the wait began is never
    // missed.
    while (!TakeMessage(code, parameter)) {
        if (m_queueEvent->Wait(Platform::kInfinite, cancel) == Platform::WaitResult::Cancelled)
            return false;
    }
    return true;
}
