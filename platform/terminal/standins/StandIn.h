// Shared helpers of the stand-in vendor libraries.
#pragma once

#include "platform/terminal/SimulatorControl.h"

#include <memory>
#include <mutex>
#include <thread>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace StandIn {

// The simulator of the current terminal, or null when it cannot be opened
// (every stand-in then answers its failure value).
inline std::shared_ptr<Platform::SimulatorControl> Simulator()
{
    auto control = Platform::SimulatorControl::ForCurrentTerminal();
    return control.Ok() ? control.Value() : nullptr;
}

// Ends a thread that waits on the simulator's changes: stop is set under
// lock, the waiter woken and joined. Answers the control it waited on.
inline std::shared_ptr<Platform::SimulatorControl> StopWatcher(std::mutex& lock, bool& stop,
    const std::shared_ptr<Platform::SimulatorControl>& control, std::thread& watcher)
{
    std::shared_ptr<Platform::SimulatorControl> held;
    {
        std::lock_guard guard(lock);
        stop = true;
        held = control;
    }
    if (watcher.joinable()) {
        held->Wake();
        watcher.join();
    }
    return held;
}

} // namespace StandIn
