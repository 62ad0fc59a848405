// Shared helpers of the stand-in vendor libraries.
#pragma once

#include "platform/terminal/SimulatorControl.h"

#include <memory>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace StandIn {

// The simulator of the current terminal, or null when it cannot be opened
// (every stand-in then answers its failure value).
inline std::shared_ptr<Platform::SimulatorControl> Simulator()
{
    auto control = Platform::SimulatorControl::ForCurrentTerminal();
    return control.Ok() ? control.Value() : nullptr;
}

} // namespace StandIn
