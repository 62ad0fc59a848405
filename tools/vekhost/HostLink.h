// The test host's side of a link to the terminal: datagrams on loopback, a
// serial line (a pseudo-terminal it makes, or one it opens), or a TCP stream
// of records. Whole frames in, whole frames out; waits are in real time.
#pragma once

#include "HostFrame.h"

#include <memory>
#include <string>
#include <vector>

namespace VekHost {

class Link {
public:
    virtual ~Link() = default;
    // The bytes of one frame to the terminal.
    virtual bool Send(const std::vector<uint8_t>& bytes) = 0;
    // Waits up to timeoutMs for what completes one or more frames; false
    // when the link failed (a time-out leaves frames empty and answers true).
    virtual bool Receive(std::vector<Frame>& frames, int timeoutMs) = 0;
    // What the tests need to reach the link: a port or a device path.
    [[nodiscard]] virtual std::string Describe() const = 0;
};

// "udp:LOCALPORT[:HOST:PORT]", "pty", "pty-open:PATH", "tcp-listen:PORT",
// "tcp-connect:HOST:PORT", "tcp-bytes-listen:PORT" (frames as plain bytes on
// a stream the terminal's side connects to, again after a drop); null with a message on stderr when it cannot be
// made.
std::unique_ptr<Link> OpenLink(const std::string& spec);

} // namespace VekHost
