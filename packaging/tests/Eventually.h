// Waits for what another program does: polls the condition until it holds,
// bounded by a minute of real time that a loaded machine does not reach.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace VekTest {

inline bool Eventually(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace VekTest
