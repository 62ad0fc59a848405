/*
 * Opens a serial port whose bytes go to a link's TCP peer. Open connects the peer, makes a
 * pseudo-terminal pair and enters the near end's path in the registry's port table under the port
 * name. The constructor then raises the modem lines and starts the pump thread. The pump moves
 * bytes both ways until the destructor stops it, and pulls the line once when the peer or the
 * owner's check says the link is gone.
 */
#include "platform/terminal/SimulatedLine.h"

#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"
#include "platform/terminal/SimulatedPeer.h"

#include <array>

namespace Platform {

namespace {

constexpr int kPumpWaitMs = 5; // real time between looks at the peer and the owner's check
// Carrier, CTS and DSR are shown to the terminal while the line is up; all three drop to 0 when it
// is pulled.
constexpr uint32_t kLinesUp = kModemCarrier | kModemCts | kModemDsr;

} // namespace

Result<std::unique_ptr<SimulatedLine>> SimulatedLine::Open(
    std::wstring_view portName, std::string_view link, std::function<bool()> stillUp, std::function<void()> pulled)
{
    // The peer is connected first, so a link with no far end fails before the port table is
    // touched.
    auto peer = SimulatedPeer::Connect(link);
    if (!peer)
        return peer.GetError();
    auto pair = SerialPort::OpenPseudoTerminal();
    if (!pair)
        return pair.GetError();
    RegistryValue path;
    path.Text = Utf8ToWide(pair.Value().SlavePath);
    Registry registry;
    const Status entered = registry.SetValue(RegistryRoot::LocalMachine, kSerialPortTableKey, portName, path);
    if (!entered.Ok())
        return entered.GetError();
    return std::unique_ptr<SimulatedLine>(new SimulatedLine(std::move(peer.Value()),
        std::move(pair.Value().Master), pair.Value().SlavePath, std::move(stillUp), std::move(pulled)));
}

SimulatedLine::SimulatedLine(std::unique_ptr<SimulatedPeer> peer, std::unique_ptr<SerialPort> farEnd,
    std::string nearEndPath, std::function<bool()> stillUp, std::function<void()> pulled)
    : m_peer(std::move(peer))
    , m_farEnd(std::move(farEnd))
    , m_nearEndPath(std::move(nearEndPath))
    , m_stillUp(std::move(stillUp))
    , m_pulled(std::move(pulled))
{
    m_farEnd->SetNearEndModemStatus(kLinesUp);
    // A terminal that writes while nobody reads loses the bytes rather than
    // stalling the pump.
    m_farEnd->SetWriteTimeouts({ 0, 50 });
    m_pump = std::thread([this] { Pump(); });
}

SimulatedLine::~SimulatedLine()
{
    // The order matters. The flag ends the loop, Cancel wakes a WaitReadable in progress so Pump
    // returns, and only then is the thread joined, before the members it uses are destroyed.
    m_stop.store(true);
    m_farEnd->Cancel();
    m_pump.join();
}

bool SimulatedLine::IsUp() const
{
    return m_peer->IsUp();
}

void SimulatedLine::Pull()
{
    m_peer->Pull();
}

void SimulatedLine::Pump()
{
    std::array<char, 1024> buffer {};
    // up is the pump's own view: it goes false once and never back, so Pull, the modem-line drop
    // and the pulled callback each run at most once.
    bool up = true;
    while (!m_stop.load()) {
        if (up && ((m_stillUp && !m_stillUp()) || !m_peer->IsUp())) {
            up = false;
            m_peer->Pull();
            m_farEnd->SetNearEndModemStatus(0);
            if (m_pulled)
                m_pulled();
        }
        auto readable = m_farEnd->WaitReadable(kPumpWaitMs);
        if (!readable)
            return; // cancelled: the line is being destroyed
        if (*readable) {
            // Reading goes on while pulled, so what the terminal writes is drained and dropped and
            // the writer never stalls.
            auto got = m_farEnd->ReadQueued(buffer.data(), buffer.size());
            if (got && *got > 0 && up)
                (void)m_peer->Send(buffer.data(), *got);
        }
        if (up) {
            // A zero timeout never blocks; the pacing between passes comes from WaitReadable's
            // wait.
            const size_t came = m_peer->Receive(buffer.data(), buffer.size(), 0);
            if (came > 0)
                (void)m_farEnd->Write(buffer.data(), came);
        }
    }
}

} // namespace Platform
