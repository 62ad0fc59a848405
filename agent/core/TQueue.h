// A blocking first-in first-out queue with a close operation.
//
// Push, Close and Clear from any thread; Pop from the waiting thread. The
// event is signalled while the queue holds an item or is closed and is only
// changed under the queue's lock; Pop looks under the lock around every wait
// (WaitForValue), so a Push that lands while a Pop times out is never lost. A connection's send engine waits on the event (GetEvent) together
// with its slot's.
//
// States: open -> (Close) closed -> (Clear) open again. Items are never
// deleted by the queue.
#pragma once

#include "core/TCriticalSection.h"
#include "core/TEvent.h"
#include "core/TList.h"
#include "core/TLock.h"
#include "core/WaitForValue.h"

#include <optional>

namespace VekAgent {

template <typename T>
class TQueue : public TList<T>, public TCriticalSection {
public:
    using TNode = typename TList<T>::TNode;

    ~TQueue() override { TQueue::Clear(); }

    bool Push(const T& item)
    {
        TLock lock(*this);
        TList<T>::Add(item, false);
        m_event.Set();
        return true;
    }

    // The oldest item, or the empty value once ms pass (0: no limit) or the
    // queue is closed.
    T Pop(uint32_t ms)
    {
        return WaitForValue<T>(*this, m_event, ms, [this]() -> std::optional<T> {
            if (m_closed)
                return T{};
            TNode* head = this->GetHead();
            if (!head)
                return std::nullopt;
            T item = head->GetItem();
            this->Unlink(head);
            delete head;
            if (!this->GetHead())
                m_event.Reset();
            return item;
        });
    }

    void Close()
    {
        TLock lock(*this);
        m_closed = true;
        m_event.Set();
    }

    [[nodiscard]] bool IsClosed()
    {
        TLock lock(*this);
        return m_closed;
    }

    // Empties the queue and opens it again.
    void Clear() override
    {
        TLock lock(*this);
        TList<T>::Clear();
        m_closed = false;
        m_event.Reset();
    }

    TEvent& GetEvent() { return m_event; }

private:
    bool m_closed = false; // guarded by the queue's lock
    TEvent m_event;        // set while an item waits or the queue is closed
};

} // namespace VekAgent
