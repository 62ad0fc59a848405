// Timers on the one clock: one-shot or periodic, with the callback on the
// timer thread.
//
// One timer thread serves every timer of the process, in deadline order, so a
// slow callback delays the others; callbacks must be short and must not throw.
// A periodic timer gets one callback for every period that has passed: after
// a stall (or one large AdvanceClock of the manual clock) the missed periods
// follow each other at once, so tests can count them exactly.
//
// The creator owns the Timer; destroying it cancels it. Cancel may be called
// from any thread, also from the timer's own callback.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Platform {

class Timer {
public:
    enum class Kind { OneShot, Periodic };

    // The callback runs periodMs after the start on the one clock (and every
    // periodMs after that for Periodic). A periodic timer needs a period of
    // at least 1 ms (Error::InvalidParameter).
    [[nodiscard]] static Result<std::unique_ptr<Timer>> Start(uint32_t periodMs, Kind kind,
                                                              std::function<void()> callback);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Once it returns, the callback neither runs nor will run again (called
    // from the callback itself, it returns at once and the current run ends
    // normally).
    void Cancel();
    // False once cancelled or once a one-shot timer has fired.
    [[nodiscard]] bool IsActive() const;

private:
    explicit Timer(uint64_t id) : m_id(id) {}
    uint64_t m_id;
};

} // namespace Platform
