/*
 * Printer connection over IrDA. Open runs discovery, the attribute query, the IrLPT mode switch
 * and the connect in that order, each step only after the previous one succeeded, and keeps the
 * send unit by which Write then cuts blocks. IsAlive lets a repeated Open keep a live connection,
 * and FailOpen drops the half-built socket on the failures after creation.
 */
#include "comms/TDeviceIrLPT.h"

#include "foundation/TException.h"
#include "platform/terminal/IrDAStack.h"

#include <cstdio>

bool TDeviceIrLPT::IsAlive(std::wstring_view address)
{
    if (!m_socket || !IsSame(address, nullptr))
        return false;
    // Closed by the peer: readable, nothing pending, and an empty receive
    // ends or is reset. Anything else (not readable, bytes waiting, a query
    // failing) counts as alive.
    auto readable = m_socket->PollReadable(0);
    if (!readable || !*readable)
        return true;
    auto pending = m_socket->GetPendingBytes();
    if (!pending || *pending != 0)
        return true;
    uint8_t none = 0;
    // A zero-length receive on a readable socket with nothing pending tells how the peer left: 0
    // bytes or a reset means the connection is dead.
    auto got = m_socket->Receive(&none, 0);
    return !((got && *got == 0) || (!got && IrDAErrorCode(got) == kConnectionReset));
}

void TDeviceIrLPT::FailOpen(uint32_t kind, uint32_t systemError, int32_t line)
{
    // Dropping the socket leaves m_socket null, so a later Open or Write sees a closed device
    // rather than half a connection.
    m_socket.reset();
    throw TXCeptNetwork(kind, systemError, L"TDeviceIrLPT", line);
}

int32_t TDeviceIrLPT::Open(std::wstring_view address, const std::wstring_view* /*option*/)
{
    if (IsOpen() && IsAlive(address))
        return 0;
    // A dead or different link is shut down first; a failing shutdown throws out of Open.
    Close();
    auto created = Platform::IrDASocket::Create();
    if (!created)
        ThrowSystemError(IrDAErrorCode(created), __LINE__);
    m_socket = std::move(*created);
    const std::optional<uint32_t> device = DiscoverIrDAPeer(*m_socket, *this);
    if (!device)
        FailOpen(2, 0, __LINE__);
    auto selector = m_socket->QueryAttribute(*device, "IrLPT", "IrDA:IrLMP:LsapSel");
    if (!selector)
        FailOpen(MapError(IrDAErrorCode(selector)), IrDAErrorCode(selector), __LINE__);
    if (selector->Type == Platform::IasType::None)
        FailOpen(2, 0, __LINE__);
    if (selector->Type != Platform::IasType::Integer)
        FailOpen(6, 0, __LINE__);
    char service[25];
    // Example: selector 3 gives "LSAP-SEL3"; 25 bytes hold the prefix and any int.
    std::snprintf(service, sizeof service, "LSAP-SEL%d", selector->Integer);
    Platform::Status status = m_socket->SetIrLPTMode(true);
    // The connect runs only once IrLPT mode is set; either failure lands in the same check.
    if (status)
        status = m_socket->Connect(*device, service);
    if (!status)
        FailOpen(MapError(status.GetCode()), status.GetCode(), __LINE__);
    auto unit = m_socket->GetSendUnit();
    if (!unit)
        FailOpen(MapError(IrDAErrorCode(unit)), IrDAErrorCode(unit), __LINE__);
    m_sendUnit = *unit;
    TDevice::Open(address, nullptr); // the name; the option text cleared
    return 1;
}

void TDeviceIrLPT::Write(const uint8_t* data, uint32_t length)
{
    if (!m_socket)
        ThrowSystemError(kNotConnected, __LINE__);
    if (const uint32_t error = SendIrDAPieces(*m_socket, data, length, m_sendUnit); error != 0)
        ThrowSystemError(error, __LINE__);
    // Activity is signalled only after every piece went out.
    TDevice::Write(data, length);
}
