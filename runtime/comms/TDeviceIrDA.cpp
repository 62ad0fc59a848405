/*
 * Socket helpers and the base behaviour of the infrared devices. The free functions each do one
 * socket job and answer a socket error number (0 for success) instead of throwing, so callers
 * choose between ThrowSystemError and their own failure path. The TDeviceIrDA members wrap them
 * and turn nonzero answers into exceptions. The socket pointer is the shared state: each member
 * treats null as closed, and Close moves it out before the shutdown.
 */
#include "comms/TDeviceIrDA.h"

#include "platform/Clock.h"

#include <algorithm>
#include "platform/terminal/IrDAStack.h"

std::optional<uint32_t> DiscoverIrDAPeer(Platform::IrDASocket& socket, const TDevice& asking)
{
    for (uint32_t question = 0; question < TDeviceIrDA::kDiscoveryQuestions; ++question) {
        // Checked before each question, so an Interrupt cuts discovery short after at most one
        // more pause.
        if (asking.IsInterrupted())
            return std::nullopt;
        auto found = socket.EnumerateDevices(1);
        if (found && !found->empty())
            return found->front().Id;
        Platform::Sleep(TDeviceIrDA::kDiscoveryPauseMs);
    }
    return std::nullopt;
}

uint32_t SendIrDAPieces(Platform::IrDASocket& socket, const uint8_t* data, uint32_t length, uint32_t sendUnit)
{
    // A send unit of 0, as before a connect, still sends in 1-byte pieces. Example: 300 bytes with
    // unit 128 go as 128, 128 and 44, or in smaller steps when a send takes fewer bytes.
    const uint32_t unit = std::max<uint32_t>(sendUnit, 1);
    for (uint32_t sent = 0; sent < length;) {
        auto result = socket.Send(data + sent, std::min(length - sent, unit));
        if (!result)
            return IrDAErrorCode(result);
        sent += static_cast<uint32_t>(*result);
    }
    return 0;
}

uint32_t ReceiveIrDA(Platform::IrDASocket& socket, uint8_t* buffer, uint32_t capacity, uint32_t& count)
{
    count = 0;
    auto got = socket.Receive(buffer, capacity);
    if (!got)
        return IrDAErrorCode(got) == TDeviceIrDA::kWouldBlock ? 0 : IrDAErrorCode(got);
    count = static_cast<uint32_t>(*got);
    return 0;
}

uint32_t DrainIrDASocket(Platform::IrDASocket& socket)
{
    uint8_t scratch[TDeviceIrDA::kPurgeChunk];
    for (;;) {
        auto readable = socket.PollReadable(0);
        if (!readable)
            return IrDAErrorCode(readable);
        if (!*readable)
            return 0;
        auto got = socket.Receive(scratch, sizeof scratch);
        if (!got)
            return IrDAErrorCode(got) == TDeviceIrDA::kWouldBlock ? 0 : IrDAErrorCode(got);
        // A zero-byte receive on a readable socket ends the drain.
        if (*got == 0)
            return 0;
    }
}

TDeviceIrDA::TDeviceIrDA() = default;

TDeviceIrDA::~TDeviceIrDA()
{
    try {
        // Close may throw from the shutdown, and a destructor must not let it out.
        Close();
    } catch (...) {
        // The socket is freed whatever its shutdown said.
    }
}

uint32_t TDeviceIrDA::Read(uint8_t* buffer, uint32_t capacity, uint32_t& count)
{
    count = 0;
    if (!m_socket || IsInterrupted())
        return 0;
    // Poll first: the IrLPT socket blocks, and a receive on it would wait
    // for a printer that never answers.
    auto readable = m_socket->PollReadable(0);
    if (!readable)
        ThrowSystemError(IrDAErrorCode(readable), __LINE__);
    if (!*readable)
        return 0;
    if (const uint32_t error = ReceiveIrDA(*m_socket, buffer, capacity, count); error != 0)
        ThrowSystemError(error, __LINE__);
    return count;
}

void TDeviceIrDA::WaitForInput(Channel channel, uint32_t timeoutMs)
{
    if (!m_socket || IsInterrupted()) {
        // Without a socket, or once interrupted, the base wait runs, which Interrupt's event ends
        // at once.
        TDevice::WaitForInput(channel, timeoutMs);
        return;
    }
    (void)m_socket->PollReadable(static_cast<int>(std::min<uint32_t>(timeoutMs, 1000)));
}

void TDeviceIrDA::Close()
{
    if (IsOpen() && m_socket) {
        // The socket is taken out and the open flag cleared before the shutdown, so a throwing
        // shutdown still leaves the device closed; the moved socket is freed as the call leaves.
        auto socket = std::move(m_socket);
        m_sendUnit = 0;
        TDevice::Close();
        if (Platform::Status status = socket->Shutdown(); !status)
            ThrowSystemError(status.GetCode(), __LINE__);
        return;
    }
    // Not open, or no socket: whatever is left is dropped without a shutdown.
    m_socket.reset();
    TDevice::Close();
}

void TDeviceIrDA::Drain()
{
    if (!m_socket)
        return;
    if (const uint32_t error = DrainIrDASocket(*m_socket); error != 0)
        ThrowSystemError(error, __LINE__);
}

uint32_t TDeviceIrDA::MapError(uint32_t systemError) const
{
    switch (systemError) {
    case 10009:
        return 0;
    case 10054:
        return 1;
    case 10053:
    case 10056:
    case 10060:
    case 10061:
        return 2;
    default:
        return 6; // would-block and message-size too
    }
}
