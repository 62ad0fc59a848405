// The wait of the agent's hand-over containers (TQueue::Pop, TSlot::Take):
// look under the container's lock, and when nothing is there wait on its
// event, until a value comes or ms pass on the one clock (0: no limit).
//
// The event is only changed under the same lock, and every pass looks under
// the lock before it waits, so a value that lands while a wait times out is
// never lost. Runs on the taking thread; holds nothing between passes.
#pragma once

#include "core/TCriticalSection.h"
#include "core/TEvent.h"
#include "core/TLock.h"

#include "platform/Clock.h"

#include <cstdint>
#include <optional>

namespace VekAgent {

// look runs under lock and answers the value to hand over (an engaged empty
// value ends the wait too, as on close or abort) or std::nullopt to wait on.
// The empty value T{} once ms pass.
template <typename T, typename Look>
T WaitForValue(TCriticalSection& lock, TEvent& event, uint32_t ms, Look look)
{
    const uint64_t deadline = Platform::ClockNowMs() + ms;
    for (;;) {
        {
            TLock held(lock);
            if (std::optional<T> value = look())
                return std::move(*value);
        }
        uint32_t left = 0;
        if (ms != 0) {
            const uint64_t now = Platform::ClockNowMs();
            if (now >= deadline)
                return T{};
            left = static_cast<uint32_t>(deadline - now);
        }
        // Whatever ends the wait, the next pass looks under the lock first.
        event.Wait(left);
    }
}

} // namespace VekAgent
