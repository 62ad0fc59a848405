// A one-item hand-over between two threads: Put from the producer, Take from
// the waiting thread, Abort from either (final).
//
// The occupancy test of Put and the event are handled under the slot's lock,
// so two producers cannot both fill the slot. Take of a bool slot cannot tell
// a delivered false from a time-out or an abort: use IsAborted.
#pragma once

#include "core/TCriticalSection.h"
#include "core/TEvent.h"
#include "core/TLock.h"
#include "core/WaitForValue.h"

#include <optional>

namespace VekAgent {

template <typename T>
class TSlot : public TCriticalSection {
public:
    virtual ~TSlot() = default;

    // False when the slot already holds a value (the first one is kept).
    bool Put(const T& value)
    {
        TLock lock(*this);
        if (m_cell)
            return false;
        m_cell = value;
        m_event.Set();
        return true;
    }

    // The value, or the empty value after ms (0: no limit) or an abort.
    T Take(uint32_t ms)
    {
        return WaitForValue<T>(*this, m_event, ms, [this]() -> std::optional<T> {
            if (m_aborted)
                return T{};
            if (!m_cell)
                return std::nullopt;
            T value = *m_cell;
            m_cell.reset();
            m_event.Reset();
            return value;
        });
    }

    void Abort()
    {
        TLock lock(*this);
        m_aborted = true;
        m_event.Set();
    }

    [[nodiscard]] bool IsEmpty()
    {
        TLock lock(*this);
        return !m_cell.has_value();
    }
    [[nodiscard]] bool IsAborted()
    {
        TLock lock(*this);
        return m_aborted;
    }

    TEvent& GetEvent() { return m_event; }

private:
    std::optional<T> m_cell; // guarded by the slot's lock
    bool m_aborted = false;  // guarded by the slot's lock; never cleared
    TEvent m_event;          // set while a value waits or the slot is aborted
};

} // namespace VekAgent
