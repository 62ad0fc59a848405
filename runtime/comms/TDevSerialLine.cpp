/*
 * The port name and the line settings are kept under m_lock. The port pointer sits under a second
 * lock taken inside it, so Interrupt can cancel the port without waiting for a write or a wait
 * that holds m_lock. Activate opens the port, bounds its writes, applies the stored settings and
 * empties the receive buffer. Read refills a 256-byte buffer from what the port has queued and
 * hands out one byte per call.
 */
#include "comms/TDevSerialLine.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"

#include <utility>

namespace {

constexpr uint32_t kErrorGenFailure = 31;
constexpr uint32_t kErrorDeviceNotConnected = 1359;

} // namespace

TDevSerialLine::TDevSerialLine(std::wstring_view portName)
    : m_portName(portName.substr(0, 15))
{
}

void TDevSerialLine::SetPortName(std::wstring_view portName)
{
    std::lock_guard lock(m_lock);
    m_portName = portName.substr(0, 15);
}

TDevSerialLine::~TDevSerialLine()
{
    std::lock_guard lock(m_lock);
    SetPort(nullptr);
}

void TDevSerialLine::SetPort(std::unique_ptr<Platform::SerialPort> port)
{
    // The old port moves into gone, which is declared before the lock, so it is closed only after
    // m_portLock is released.
    std::unique_ptr<Platform::SerialPort> gone;
    std::lock_guard lock(m_portLock);
    // A port installed while an interrupt is pending is cancelled at once.
    if (port && IsInterrupted())
        port->Cancel();
    gone = std::exchange(m_port, std::move(port));
}

void TDevSerialLine::Interrupt()
{
    // Sets the flag before cancelling. A SetPort racing with this call therefore either sees the
    // flag or has its new port cancelled here.
    TDevice::Interrupt();
    std::lock_guard lock(m_portLock);
    if (m_port)
        m_port->Cancel();
}

uint32_t TDevSerialLine::MapError(uint32_t systemError) const
{
    if (systemError == kErrorGenFailure)
        return TXCeptNetwork::kConnectionClosed;
    if (systemError == kErrorDeviceNotConnected)
        return 2;
    return 6;
}

bool TDevSerialLine::Activate()
{
    std::lock_guard lock(m_lock);
    if (IsActive())
        return true;
    auto opened = Platform::SerialPort::Open(m_portName);
    if (!opened)
        throw TXCeptNetwork(TXCeptNetwork::kDeviceBusy, static_cast<uint32_t>(opened.GetError()), L"TDevSerialLine",
            __LINE__);
    // A line that stops taking bytes (flow control held, nobody reading)
    // must not hold the writer for ever.
    (*opened)->SetWriteTimeouts({ kWritePerByteMs, kWriteConstantMs });
    SetPort(std::move(*opened));
    ApplySettings();
    // A reopened port starts with an empty receive buffer.
    m_fill = m_position = 0;
    return TDevice::Activate();
}

bool TDevSerialLine::Deactivate()
{
    std::lock_guard lock(m_lock);
    if (!IsActive())
        return false;
    SetPort(nullptr);
    return TDevice::Deactivate();
}

void TDevSerialLine::ApplySettings()
{
    if (!m_port)
        return;
    const Platform::Status applied = m_port->Configure(m_settings);
    if (!applied.Ok())
        ThrowSystemError(static_cast<uint32_t>(applied.GetError()), __LINE__);
}

void TDevSerialLine::SetParam(uint32_t index, std::string_view text)
{
    std::lock_guard lock(m_lock);
    const char first = text.empty() ? '\0' : text.front();
    switch (index) {
    case 1: {
        int32_t baud = 0;
        // A baud of 9600 is taken, while 300 or 230400 leaves the old rate in place.
        if (TryParseInteger(text, baud) && baud >= 1200 && baud <= 115200)
            m_settings.BaudRate = static_cast<uint32_t>(baud);
        break;
    }
    case 2:
        if (text == "7" || text == "8")
            m_settings.DataBits = static_cast<uint8_t>(first - '0');
        break;
    case 3:
        if (first == 'N')
            m_settings.Parity = 0;
        else if (first == 'E')
            m_settings.Parity = 2;
        else if (first == 'O')
            m_settings.Parity = 1;
        break;
    case 4:
        if (text == "1")
            m_settings.StopBits = 0;
        else if (text == "2")
            m_settings.StopBits = 2;
        break;
    case 5:
        if (first == 'N' || first == 'H' || first == 'S') {
            const bool hardware = first == 'H';
            const bool software = first == 'S';
            // H turns on CTS and DSR flow, DTR control 2 and DSR sensitivity. S turns on XON/XOFF
            // in both directions. N clears all of them.
            m_settings.CtsFlow = m_settings.DsrFlow = hardware;
            m_settings.DtrControl = hardware ? 2 : 0;
            m_settings.DsrSensitivity = hardware;
            m_settings.XonXoffOut = m_settings.XonXoffIn = software;
        }
        break;
    default:
        break;
    }
    if (IsActive())
        ApplySettings();
}

void TDevSerialLine::Write(const uint8_t* data, uint32_t length)
{
    // A write to a device not marked open is dropped without an error.
    if (!IsOpenFlag())
        return;
    {
        std::lock_guard lock(m_lock);
        if (!m_port)
            ThrowSystemError(kErrorGenFailure, __LINE__);
        if (length > 0) {
            auto wrote = m_port->Write(data, length);
            if (!wrote)
                ThrowSystemError(static_cast<uint32_t>(wrote.GetError()), __LINE__);
            // A partial write, as when the write timeout ends it, is thrown as kConnectionClosed.
            if (*wrote < length)
                throw TXCeptNetwork(TXCeptNetwork::kConnectionClosed, 0, L"TDevSerialLine", __LINE__);
        }
    }
    TDevice::Write(data, length);
}

uint32_t TDevSerialLine::Read(uint8_t* buffer, uint32_t, uint32_t& count)
{
    count = 0;
    if (!IsOpenFlag())
        return 0;
    // Refills only once every buffered byte has been handed out. A failed read leaves the buffer
    // empty.
    if (m_position >= m_fill) {
        m_fill = m_position = 0;
        std::lock_guard lock(m_lock);
        if (!m_port)
            return 0;
        auto got = m_port->ReadQueued(m_buffer.data(), m_buffer.size());
        if (got)
            m_fill = static_cast<uint32_t>(*got);
    }
    if (m_position < m_fill) {
        buffer[0] = m_buffer[m_position++];
        count = 1;
    }
    return count;
}

void TDevSerialLine::WaitForInput(Channel, uint32_t timeoutMs)
{
    // Returns at once while a byte is still buffered, because the port's queue may be empty even
    // though Read still has data.
    if (m_position < m_fill || IsInterrupted())
        return;
    std::lock_guard lock(m_lock);
    if (m_port)
        (void)m_port->WaitReadable(static_cast<int>(timeoutMs));
}

void TDevSerialLine::PurgeInput()
{
    std::lock_guard lock(m_lock);
    m_fill = m_position = 0;
    if (!m_port)
        return;
    // Reads and discards in 128-byte pieces until the port reports nothing queued or an error.
    std::array<uint8_t, 128> scratch {};
    for (;;) {
        auto got = m_port->ReadQueued(scratch.data(), scratch.size());
        if (!got || *got == 0)
            return;
    }
}
