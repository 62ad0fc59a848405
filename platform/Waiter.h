// One blocking wait of the platform layer (internal to libvekplat).
//
// A Waiter is made on the waiting thread's stack for the length of one wait.
// Its Signal is handed to every object the wait watches (events, queues, a
// cancel token, the manual clock); any of them wakes it. The wait loop is:
//
//     Waiter waiter(timeoutMs, cancel);
//     <register waiter.GetSignal() with the objects>
//     result = waiter.Run([&] { return <try to take the object>; });
//     <unregister>
//
// Run arms the signal before each check, so a wake that lands between the
// check and the block is never lost. Cancellation is looked at before the
// objects so that a busy object cannot starve a shutdown, and so that a
// cancelled wait never consumes an auto-reset signal it will not report.
//
// Deadlines are on the one clock. In manual-clock mode the clock hook wakes
// the wait on every advance; the real-time slice only notices a switch of
// clock mode, after which the deadline is taken afresh from the current clock.
#pragma once

#include "platform/Wait.h"
#include "platform/WaitSignal.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Platform {

class Waiter {
public:
    using Signal = WaitSignal;
    using SignalList = std::vector<std::shared_ptr<WaitSignal>>;

    // onWake: see WaitSignal::OnWake.
    Waiter(uint32_t timeoutMs, const CancelToken* cancel, std::function<void()> onWake = nullptr);
    ~Waiter();
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    [[nodiscard]] const std::shared_ptr<Signal>& GetSignal() const { return m_signal; }

    // Runs the wait loop; tryTake returns true when the wait is satisfied.
    template <typename TryTake>
    WaitResult Run(TryTake tryTake)
    {
        for (;;) {
            Arm();
            if (IsCancelled())
                return WaitResult::Cancelled;
            if (tryTake())
                return WaitResult::Signaled;
            if (IsExpired())
                return WaitResult::Timeout;
            Block();
        }
    }

    // The pieces of Run, for loops that need more than one outcome.
    void Arm();
    [[nodiscard]] bool IsCancelled() const;
    [[nodiscard]] bool IsExpired();
    void Block();

    // Milliseconds left before the deadline (kInfinite when there is none).
    [[nodiscard]] uint32_t RemainingMs();
    // How long one Block may last in real time: the remaining time, a short
    // slice on the manual clock, kInfinite when there is no deadline.
    [[nodiscard]] uint32_t BlockSliceMs();

    static void Attach(SignalList& list, const std::shared_ptr<Signal>& signal)
    {
        list.push_back(signal);
    }
    static void Detach(SignalList& list, const std::shared_ptr<Signal>& signal)
    {
        list.erase(std::remove(list.begin(), list.end(), signal), list.end());
    }
    static void WakeAll(const SignalList& list)
    {
        for (const auto& signal : list)
            signal->Wake();
    }

private:
    void StartDeadline();

    std::shared_ptr<Signal> m_signal;
    uint32_t m_timeoutMs;
    const CancelToken* m_cancel;
    bool m_manualClock = false; // the clock mode the deadline was taken in
    uint64_t m_deadlineMs = 0;  // on the one clock; unused when m_timeoutMs is kInfinite
    uint64_t m_clockHook = 0;   // 0 when none is registered
};

} // namespace Platform
