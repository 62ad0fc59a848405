// Events of one process: auto-reset and manual-reset, with timed waits on
// one event or on several (any of them).
//
// An auto-reset event wakes one wait per Set and clears itself as that wait
// returns; a manual-reset event stays set, waking every wait, until Reset.
// Any thread may call any operation; the owner destroys the event once no
// thread waits on it any more. Waits run on the one clock (platform/Clock.h)
// and take an optional CancelToken. For events shared between processes or
// found by name see platform/NamedObjects.h.
#pragma once

#include "platform/Wait.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

namespace Platform {

enum class ResetMode { Auto, Manual };

class Event {
public:
    explicit Event(ResetMode mode, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    [[nodiscard]] bool IsSet() const;
    [[nodiscard]] ResetMode GetResetMode() const { return m_mode; }

    // Signaled (consuming an auto-reset signal), Timeout or Cancelled.
    WaitResult Wait(uint32_t timeoutMs, const CancelToken* cancel = nullptr);

private:
    friend struct EventAccess;
    struct State;
    ResetMode m_mode;
    std::unique_ptr<State> m_state;
};

struct WaitAnyResult {
    WaitResult Result = WaitResult::Timeout;
    size_t Index = 0; // the signalled event's position; meaningful for Signaled only
};

// Waits until any of the events is set, like the terminal's wait for multiple
// objects: when several are set, the lowest index wins and only that one is
// consumed. An empty list times out at once (there is nothing to wait for).
WaitAnyResult WaitForAny(std::span<Event* const> events, uint32_t timeoutMs,
                         const CancelToken* cancel = nullptr);
WaitAnyResult WaitForAny(std::initializer_list<Event*> events, uint32_t timeoutMs,
                         const CancelToken* cancel = nullptr);

} // namespace Platform
