// A serial port of the simulated terminal whose other side is a link's far
// end (SimulatedPeer): the Bluetooth stack's virtual COM port, the infrared
// port. The port is a pseudo-terminal pair: its near end is entered in the
// port table under the port's name (platform/SerialPort.h), so the runtime
// and the agent open it as any serial port; a pump thread carries the bytes
// between the far end of the pair and the peer's connection.
//
// States: up (carrier on, bytes carried) -> pulled, when the peer ends its
// connection, Pull is called or the owner's check (asked every few
// milliseconds) says the link is gone. Pulled, the carrier drops and what
// the terminal writes is read away and dropped, so that a writer never
// stalls; nothing comes in. The port stays a valid port until the line is
// destroyed.
//
// Made and destroyed by the stand-in that owns the link (any thread); the
// pump is its own thread, joined by the destructor.
#pragma once

#include "platform/Result.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace Platform {

class SerialPort;
class SimulatedPeer;

class SimulatedLine {
public:
    // Connects to the link's far end and enters the port. stillUp (may be
    // empty) is asked by the pump; false pulls the line. pulled (may be
    // empty) is called once, on the pump thread, when the line is pulled; it
    // must not destroy the line. Errors: those of SimulatedPeer::Connect, of
    // making the pair and of the port table.
    [[nodiscard]] static Result<std::unique_ptr<SimulatedLine>> Open(std::wstring_view portName,
        std::string_view link, std::function<bool()> stillUp = {}, std::function<void()> pulled = {});

    ~SimulatedLine();
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    [[nodiscard]] bool IsUp() const;
    void Pull();
    // The host tty that stands for the port.
    [[nodiscard]] const std::string& GetNearEndPath() const { return m_nearEndPath; }

private:
    SimulatedLine(std::unique_ptr<SimulatedPeer> peer, std::unique_ptr<SerialPort> farEnd,
        std::string nearEndPath, std::function<bool()> stillUp, std::function<void()> pulled);
    void Pump();

    std::unique_ptr<SimulatedPeer> m_peer;
    std::unique_ptr<SerialPort> m_farEnd;
    std::string m_nearEndPath;
    std::function<bool()> m_stillUp; // pump thread only
    std::function<void()> m_pulled; // pump thread only
    std::atomic<bool> m_stop { false };
    std::thread m_pump;
};

} // namespace Platform
