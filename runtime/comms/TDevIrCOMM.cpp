/*
 * Every operation runs under the recursive lock, so a reopen that holds it across Deactivate and
 * Activate shuts out the other thread. Activate creates a socket, finds a peer and connects, and
 * only then stores the socket and its send unit. When no peer is in range or the peer refuses, the
 * device is active with a null socket, which the data calls treat as having no peer.
 */
#include "comms/TDevIrCOMM.h"

#include "comms/TDeviceIrDA.h"

#include "platform/terminal/IrDAStack.h"

#include <algorithm>


TDevIrCOMM::~TDevIrCOMM()
{
    std::lock_guard lock(m_lock);
    DropSocket();
}

void TDevIrCOMM::DropSocket()
{
    // Shuts the socket down before freeing it, and clears the send unit so it reads 0 while there
    // is no peer.
    if (m_socket)
        (void)m_socket->Shutdown();
    m_socket.reset();
    m_sendUnit = 0;
}

bool TDevIrCOMM::HasPeer()
{
    std::lock_guard lock(m_lock);
    return IsActive() && m_socket != nullptr;
}

bool TDevIrCOMM::Activate()
{
    std::lock_guard lock(m_lock);
    if (IsActive())
        return true;
    auto created = Platform::IrDASocket::Create();
    if (!created)
        ThrowSystemError(IrDAErrorCode(created), __LINE__);
    std::unique_ptr<Platform::IrDASocket> socket = std::move(*created);
    const std::optional<uint32_t> device = DiscoverIrDAPeer(*socket, *this);
    // The socket created above is freed when this return leaves its scope.
    if (!device)
        return TDevice::Activate(); // nobody in range: active without a socket
    if (Platform::Status status = socket->SetNineWireMode(true); !status)
        ThrowSystemError(status.GetCode(), __LINE__);
    if (!socket->Connect(*device, "IrDA:IrCOMM"))
        return TDevice::Activate(); // refused: active without a socket
    socket->SetNonBlocking(true);
    auto unit = socket->GetSendUnit();
    if (!unit)
        ThrowSystemError(IrDAErrorCode(unit), __LINE__);
    // Stored only after every step has succeeded, so a throw above leaves no half-set socket.
    m_socket = std::move(socket);
    m_sendUnit = *unit;
    return TDevice::Activate();
}

bool TDevIrCOMM::Deactivate()
{
    std::lock_guard lock(m_lock);
    DropSocket();
    return TDevice::Deactivate();
}

void TDevIrCOMM::Write(const uint8_t* data, uint32_t length)
{
    {
        std::lock_guard lock(m_lock);
        if (IsActive()) {
            if (!m_socket)
                return; // nobody to send to: dropped, no activity
            if (const uint32_t error = SendIrDAPieces(*m_socket, data, length, m_sendUnit); error != 0)
                ThrowSystemError(error, __LINE__);
        }
    }
    TDevice::Write(data, length);
}

uint32_t TDevIrCOMM::Read(uint8_t* buffer, uint32_t capacity, uint32_t& count)
{
    std::lock_guard lock(m_lock);
    count = 0;
    if (!IsActive() || !m_socket || IsInterrupted())
        return 0;
    if (const uint32_t error = ReceiveIrDA(*m_socket, buffer, capacity, count); error != 0)
        ThrowSystemError(error, __LINE__);
    return count;
}

void TDevIrCOMM::WaitForInput(Channel channel, uint32_t timeoutMs)
{
    {
        std::lock_guard lock(m_lock);
        if (IsActive() && m_socket && !IsInterrupted()) {
            (void)m_socket->PollReadable(static_cast<int>(std::min<uint32_t>(timeoutMs, 1000)));
            return;
        }
    }
    // Called after the lock is released, so the base's wait does not hold it.
    TDevice::WaitForInput(channel, timeoutMs);
}

void TDevIrCOMM::PurgeInput()
{
    std::lock_guard lock(m_lock);
    if (!IsActive() || !m_socket)
        return;
    if (const uint32_t error = DrainIrDASocket(*m_socket); error != 0)
        ThrowSystemError(error, __LINE__);
}

uint32_t TDevIrCOMM::MapError(uint32_t systemError) const
{
    switch (systemError) {
    // 10009 maps to kind 0, the next three codes to 1, the three after those to 2, and any other
    // code to 6.
    case 10009:
        return 0;
    case 10035:
    case 10040:
    case 10054:
        return 1;
    case 10053:
    case 10056:
    case 10061:
        return 2;
    default:
        return 6; // 10060 too
    }
}
