/*
 * Implements process-local events whose signal flag and list of attached waiter signals sit in a
 * State guarded by one mutex. Set marks the flag and wakes every attached waiter. WaitForAny
 * attaches one Waiter to each event, runs it with a check that takes the first set event in order,
 * then detaches it from all of them. Event::Wait is WaitForAny over a single event.
 */
#include "platform/Event.h"

#include "platform/Waiter.h"

#include <mutex>
#include <vector>

namespace Platform {

// Several waiters may be woken by one Set. Each one re-checks through TryTake under Lock, so only
// the first of them clears an auto-reset event.
struct Event::State {
    std::mutex Lock;
    bool Signaled = false;      // guarded by Lock
    Waiter::SignalList Waiters; // guarded by Lock
};

// The wait functions' way into an event's state.
struct EventAccess {
    static Event::State& Of(Event& event) { return *event.m_state; }

    // Takes the event's signal when it is set (clearing an auto-reset event).
    static bool TryTake(Event& event)
    {
        Event::State& state = *event.m_state;
        std::lock_guard guard(state.Lock);
        if (!state.Signaled)
            return false;
        if (event.m_mode == ResetMode::Auto)
            state.Signaled = false;
        return true;
    }
};

Event::Event(ResetMode mode, bool initiallySet) : m_mode(mode), m_state(std::make_unique<State>())
{
    m_state->Signaled = initiallySet;
}

Event::~Event() = default;

void Event::Set()
{
    std::lock_guard guard(m_state->Lock);
    m_state->Signaled = true;
    // Waiters are woken with Signaled already true and Lock still held.
    Waiter::WakeAll(m_state->Waiters);
}

void Event::Reset()
{
    std::lock_guard guard(m_state->Lock);
    // Reset wakes no one.
    m_state->Signaled = false;
}

bool Event::IsSet() const
{
    std::lock_guard guard(m_state->Lock);
    return m_state->Signaled;
}

WaitResult Event::Wait(uint32_t timeoutMs, const CancelToken* cancel)
{
    Event* self = this;
    return WaitForAny(std::span<Event* const>(&self, 1), timeoutMs, cancel).Result;
}

WaitAnyResult WaitForAny(std::span<Event* const> events, uint32_t timeoutMs,
                         const CancelToken* cancel)
{
    if (events.empty())
        return {WaitResult::Timeout, 0};
    Waiter waiter(timeoutMs, cancel);
    for (Event* event : events) {
        auto& state = EventAccess::Of(*event);
        std::lock_guard guard(state.Lock);
        // Attaching to every event before Run lets a Set on any of them reach this waiter.
        Waiter::Attach(state.Waiters, waiter.GetSignal());
    }
    size_t taken = 0;
    const WaitResult result = waiter.Run([&] {
        // Lowest index wins. With events 0 and 2 set, taken becomes 0 and event 2 keeps its
        // signal.
        for (size_t index = 0; index < events.size(); ++index) {
            if (EventAccess::TryTake(*events[index])) {
                taken = index;
                return true;
            }
        }
        return false;
    });
    // Detaches whatever the result, so no event keeps the signal of a Waiter that ends at return.
    for (Event* event : events) {
        auto& state = EventAccess::Of(*event);
        std::lock_guard guard(state.Lock);
        Waiter::Detach(state.Waiters, waiter.GetSignal());
    }
    return {result, taken};
}

WaitAnyResult WaitForAny(std::initializer_list<Event*> events, uint32_t timeoutMs,
                         const CancelToken* cancel)
{
    return WaitForAny(std::span<Event* const>(events.begin(), events.size()), timeoutMs, cancel);
}

} // namespace Platform
