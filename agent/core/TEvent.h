// An unnamed, manual-reset event of the agent, not signalled at first.
//
// Waits take milliseconds on the one clock (platform/Clock.h), 0 meaning no
// limit, so a test on the manual clock decides when a wait times out.
// WaitForEitherEvent waits on two at once. Any thread may Set, Reset and
// Wait; the embedding object owns it and outlives its waiters.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace VekAgent {

class TEvent {
public:
    TEvent() = default;
    ~TEvent() = default;
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void Set();
    void Reset();
    // True when the event was signalled within ms (0: without limit).
    bool Wait(uint32_t ms);
    // True when the event was signalled before the one clock reached
    // deadlineMs (ClockNowMs). A caller that chose the deadline and then told
    // others it waits loses no advance of the manual clock made in between.
    bool WaitUntil(uint64_t deadlineMs);
    [[nodiscard]] bool IsSet() const;

private:
    friend bool WaitForEitherUntil(TEvent& first, TEvent& second, bool limited, uint64_t deadline);
    struct Waiter; // one wait over several events

    void Attach(Waiter* waiter);
    void Detach(Waiter* waiter);

    mutable std::mutex m_lock;
    bool m_signalled = false;        // guarded by m_lock
    std::vector<Waiter*> m_waiters;  // guarded by m_lock
};

// True when either event was signalled within ms (0: without limit); neither
// is reset.
bool WaitForEitherEvent(TEvent& first, TEvent& second, uint32_t ms);
bool WaitForEitherUntil(TEvent& first, TEvent& second, bool limited, uint64_t deadline);

} // namespace VekAgent
