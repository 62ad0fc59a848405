// A base port for a test's "agent.ini" whose next ports are free on this
// machine, as far as a probe can tell: the port rules put the terminal and
// its hosts at the base port plus their group ids, and other agents and tests
// on the machine hold ports of their own.
#pragma once

#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace VekTest {

// A port P such that P + 1 to P + span are free for UDP.
inline uint16_t FreeUdpPortBase(uint16_t span = 8)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto probe = Platform::Socket::Create(Platform::Socket::Kind::Udp);
        if (!probe.Ok() || !probe.Value()->Bind("127.0.0.1", 0).Ok())
            continue;
        const uint16_t base = probe.Value()->GetLocalPort();
        if (base > 65535 - span - 256)
            continue;
        bool free = true;
        std::vector<std::unique_ptr<Platform::Socket>> held;
        for (uint16_t offset = 1; offset <= span && free; ++offset) {
            auto next = Platform::Socket::Create(Platform::Socket::Kind::Udp);
            free = next.Ok() && next.Value()->Bind("0.0.0.0", static_cast<uint16_t>(base + offset)).Ok();
            if (free)
                held.push_back(std::move(next.Value()));
        }
        if (free)
            return base;
    }
    ADD_FAILURE() << "no free ports";
    return 40000;
}

} // namespace VekTest
