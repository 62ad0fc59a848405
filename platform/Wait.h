// Blocking waits: their results, the "no time-out" value and cancellation.
//
// Every timed wait of the platform layer (events, named objects, threads,
// message queues) runs on the one clock of platform/Clock.h: in manual-clock
// mode a wait times out only when AdvanceClock reaches its deadline. Every
// blocking wait also takes an optional CancelToken, so a shutdown path can
// wake a thread that would otherwise block for ever.
#pragma once

#include <cstdint>
#include <memory>

namespace Platform {

// A time-out that never expires (the terminal's INFINITE).
constexpr uint32_t kInfinite = 0xFFFFFFFF;

enum class WaitResult {
    Signaled,  // the object was signalled (and, for auto-reset, consumed)
    Timeout,   // the deadline passed on the one clock
    Cancelled, // the wait's CancelToken was cancelled
    Abandoned, // a mutex whose owner died while holding it; the caller now owns it
};

class Waiter;
struct WaitSignal;

// A one-way switch that wakes every wait it was handed to.
//
// Cancel() makes every current and later wait that uses the token return
// WaitResult::Cancelled until Reset(). Any thread may call any operation. The
// owner keeps the token alive for as long as a wait may use it. Not a
// substitute for an event: it carries no data and wakes everything at once.
class CancelToken {
public:
    CancelToken();
    ~CancelToken();
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    void Cancel();
    void Reset();
    [[nodiscard]] bool IsCancelled() const;

private:
    friend class Waiter;
    struct State;
    void Attach(const std::shared_ptr<WaitSignal>& signal) const;
    void Detach(const std::shared_ptr<WaitSignal>& signal) const;
    std::shared_ptr<State> m_state;
};

} // namespace Platform
