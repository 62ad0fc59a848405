// The far end of one of the simulated terminal's links: a TCP peer of the
// tester's own, "host:port", that stands for what is on the other side of
// the terminal's Bluetooth virtual COM port, the scan service's raw channel
// or an infrared port.
//
// Far ends are set per link name ("bluetooth", "adc", "irda": lower-case
// letters, at most 15) with `veksim link NAME HOST:PORT` and kept in the run
// folder ("links/NAME.peer"), so that every process of the terminal finds
// them. A stand-in connects when its link comes up (the Bluetooth link is
// made, the raw channel is opened); a link without a far end has nobody on
// the other side.
//
// The link is pulled when the peer closes its connection or Pull is called
// (the radio goes off): from then on sends are dropped and nothing comes in.
//
// Thread use: one thread sends and one receives at a time; Pull and IsUp
// from any thread.
#pragma once

#include "platform/Result.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace Platform {

class SimulatedPeer {
public:
    static constexpr size_t kMaxLinkName = 15;
    static constexpr size_t kMaxFarEnd = 127;

    // The far end set for a link; empty when none is.
    [[nodiscard]] static std::string GetFarEnd(std::string_view link);
    // Sets (empty: removes) a link's far end. InvalidParameter (87) for a bad
    // link name or a far end that is not "host:port".
    [[nodiscard]] static Status SetFarEnd(std::string_view link, std::string_view farEnd);

    // Connects to the link's far end: NotFound (2) when none is set, the
    // connect's error when nobody answers there.
    [[nodiscard]] static Result<std::unique_ptr<SimulatedPeer>> Connect(std::string_view link);
    // A TCP connection (a descriptor of the caller's, close-on-exec, no
    // delay) to a far end "host:port": InvalidParameter (87) for another
    // form, FileNotFound (2) when the host cannot be resolved,
    // GenericFailure (31) when nobody answers.
    [[nodiscard]] static Result<int> ConnectStream(std::string_view farEnd);

    ~SimulatedPeer();
    SimulatedPeer(const SimulatedPeer&) = delete;
    SimulatedPeer& operator=(const SimulatedPeer&) = delete;

    // Every byte to the peer; false (and the link pulled) when it cannot take
    // them; false at once once pulled.
    bool Send(const void* data, size_t length);
    // What the peer sent, waiting up to timeoutMs of real time for the first
    // byte (0: no wait); 0 when nothing came or the link is pulled.
    size_t Receive(void* data, size_t length, int timeoutMs);
    [[nodiscard]] bool IsUp() const { return m_descriptor.load() >= 0 && !m_pulled.load(); }
    // The link goes: the connection is shut down, the peer sees it end.
    void Pull();

private:
    explicit SimulatedPeer(int descriptor);

    std::atomic<int> m_descriptor;
    std::atomic<bool> m_pulled { false };
};

} // namespace Platform
