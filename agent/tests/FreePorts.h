// A base port for a test's "agent.ini" whose next ports are free on this
// machine, as far as a probe can tell: the port rules put the terminal and
// its hosts at the base port plus their group ids, and other agents and tests
// on the machine hold ports of their own.
#pragma once

#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace VekTest {

// A port P such that P + 1 to P + span are free for UDP. P is taken below
// the system's range of ephemeral ports, so a port the test lets go between
// two uses is not handed to some other socket of the machine meanwhile.
inline uint16_t FreeUdpPortBase(uint16_t span = 8)
{
    unsigned low = 32768;
    unsigned high = 60999;
    if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(range, "%u %u", &low, &high) != 2)
            low = 32768;
        std::fclose(range);
    }
    const unsigned first = 10000;
    const unsigned room = low > first + span + 256 ? low - first - span - 256 : 1;
    std::minstd_rand pick(static_cast<unsigned>(::getpid()) * 7919u
        + static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto base = static_cast<uint16_t>(first + pick() % room);
        bool free = true;
        std::vector<std::unique_ptr<Platform::Socket>> held;
        for (uint16_t offset = 0; offset <= span && free; ++offset) {
            auto next = Platform::Socket::Create(Platform::Socket::Kind::Udp);
            free = next.Ok() && next.Value()->Bind("0.0.0.0", static_cast<uint16_t>(base + offset)).Ok();
            if (free)
                held.push_back(std::move(next.Value()));
        }
        if (free)
            return base;
    }
    ADD_FAILURE() << "no free ports";
    return 20000;
}

} // namespace VekTest
