/*
 * Runs a serial port as an auxiliary device. OpenPort opens the port and configures it with
 * default settings before the base Open links the device. ClosePort drops the port and any pending
 * bytes. Read hands out a 128-byte pending block filled by ReadQueued, waiting in kReadSliceMs
 * slices and checking Abort and IsLinkLost between them. A failed wait, a failed read or a short
 * write closes the device.
 */
#include "comms/CVekAuxSerial.h"

#include "platform/Clock.h"

#include <algorithm>
#include <cstring>

CVekAuxSerial::CVekAuxSerial(
    std::wstring_view name, std::wstring_view type, std::wstring_view settings, std::wstring_view portName)
    : CVekAuxDevice(name, type, settings)
    , m_portName(portName)
{
}

CVekAuxSerial::~CVekAuxSerial()
{
    ClosePort();
}

bool CVekAuxSerial::OpenPort()
{
    if (m_port)
        return true;
    auto opened = Platform::SerialPort::Open(m_portName);
    if (!opened)
        return false;
    // A port that cannot be configured is not kept.
    if (!opened.Value()->Configure(Platform::SerialSettings {}).Ok())
        return false;
    m_port = std::move(opened.Value());
    m_pendingFill = m_pendingAt = 0;
    return true;
}

void CVekAuxSerial::ClosePort()
{
    m_port.reset();
    m_pendingFill = m_pendingAt = 0;
}

bool CVekAuxSerial::Open()
{
    if (m_active)
        return true;
    if (!OpenPort())
        return false;
    return CVekAuxDevice::Open();
}

bool CVekAuxSerial::Close()
{
    ClosePort();
    return CVekAuxDevice::Close();
}

bool CVekAuxSerial::Write(std::span<const uint8_t> data)
{
    if (!m_port)
        return false;
    auto wrote = m_port->Write(data.data(), data.size());
    // A partial write counts as a failure and closes the device.
    if (!wrote || *wrote < data.size()) {
        Close();
        return false;
    }
    return true;
}

int32_t CVekAuxSerial::Read(std::span<uint8_t> buffer, int32_t timeoutMs)
{
    if (!m_port)
        return -1;
    if (buffer.empty())
        return 0;
    const bool limited = timeoutMs >= 0;
    const uint64_t deadline = Platform::ClockNowMs() + static_cast<uint64_t>(limited ? timeoutMs : 0);
    while (m_pendingAt >= m_pendingFill) {
        if (m_abort.exchange(false))
            return 0;
        if (limited && Platform::ClockNowMs() >= deadline)
            return 0;
        if (IsLinkLost())
            return -1;
        // A false answer is a timed-out slice; the loop then checks the abort flag and the
        // deadline again.
        auto ready = m_port->WaitReadable(kReadSliceMs);
        if (!ready) {
            Close();
            return -1;
        }
        if (!*ready)
            continue;
        // ReadQueued may bring 0 bytes; the loop then keeps waiting.
        auto got = m_port->ReadQueued(m_pending.data(), m_pending.size());
        if (!got) {
            Close();
            return -1;
        }
        m_pendingFill = *got;
        m_pendingAt = 0;
    }
    // One call hands out at most what is pending.
    const size_t count = std::min(buffer.size(), m_pendingFill - m_pendingAt);
    std::memcpy(buffer.data(), m_pending.data() + m_pendingAt, count);
    m_pendingAt += count;
    return static_cast<int32_t>(count);
}

bool CVekAuxSerial::Flush()
{
    if (!m_port)
        return false;
    m_pendingFill = m_pendingAt = 0;
    std::array<uint8_t, 128> scratch {};
    for (;;) {
        // Reads and discards until nothing is queued; an error returns false, with the pending
        // bytes already dropped.
        auto got = m_port->ReadQueued(scratch.data(), scratch.size());
        if (!got)
            return false;
        if (*got == 0)
            return true;
    }
}

// Flushing after detaching drops input the last read did not consume.
void CVekAuxSerial::DropBuffer()
{
    CVekAuxDevice::DropBuffer();
    (void)Flush(); // mode 2: what the read left is dropped
}
