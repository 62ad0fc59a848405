// An event that a service loaded by name signals through a descriptor.
//
// Some of the terminal's vendor services are handed a descriptor to signal
// when something is ready (they add to its count); it stays signalled until
// Reset, like a manual-reset event. ServiceEvent owns that descriptor and
// waits on it as every wait of the platform layer does: on the one clock, with
// an optional CancelToken, so a shutdown path can end the wait.
//
// Set, Reset and IsSet may be called from any thread; one thread at a time
// waits. The owner destroys the event once no thread waits on it and no
// service holds its descriptor any more.
#pragma once

#include "platform/Result.h"
#include "platform/Wait.h"

#include <cstdint>
#include <memory>

namespace Platform {

class ServiceEvent {
public:
    // Unset; fails only when the system has no descriptor left to give.
    [[nodiscard]] static Result<std::unique_ptr<ServiceEvent>> Create();
    ~ServiceEvent();
    ServiceEvent(const ServiceEvent&) = delete;
    ServiceEvent& operator=(const ServiceEvent&) = delete;

    // What a service is handed to signal the event.
    [[nodiscard]] int GetDescriptor() const;

    void Set();
    void Reset();
    [[nodiscard]] bool IsSet() const;

    // Signaled (the event stays set), Timeout or Cancelled.
    WaitResult Wait(uint32_t timeoutMs, const CancelToken* cancel = nullptr);

private:
    struct State;
    explicit ServiceEvent(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace Platform
