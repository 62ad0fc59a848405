/*
 * Runs a two-socket UDP device. Open binds the host socket to a port the system chooses and the
 * peer socket to the working port; SendToHost and ReceiveFromHost use the first with
 * m_hostAddress, and ReceiveFromPeer and ReplyToPeer use the second with m_lastSender. Receives
 * never block and deliver at most one datagram per call.
 */
#include "comms/TDeviceNetUDP.h"

#include "foundation/TException.h"

TDeviceNetUDP::~TDeviceNetUDP()
{
    if (IsOpen())
        TDeviceNetUDP::Close();
}

int32_t TDeviceNetUDP::Open(std::wstring_view address, const std::wstring_view* option)
{
    if (IsSame(address, option))
        return 0;
    Close();
    const uint16_t working
        = ParseDatagramAddress(address, m_subNetId, "127.0.0.1", m_configuredPort, m_hostAddress);
    std::unique_ptr<Platform::Socket> hostSocket = BindDatagramSocket(0);
    // Both sockets go in through SetSocket, so Interrupt can cancel either one.
    SetSocket(m_peerSocket, BindDatagramSocket(working));
    SetSocket(m_hostSocket, std::move(hostSocket));
    // Until a peer sends something, replies on the peer socket go to the host address.
    m_lastSender = m_hostAddress;
    SetPeerAddress(address);
    RouteThrough(option, address);
    return TDevice::Open(address, option);
}

void TDeviceNetUDP::Close()
{
    SetSocket(m_hostSocket, nullptr);
    SetSocket(m_peerSocket, nullptr);
    (void)RemoveHostRoute();
    TDevice::Close();
}

void TDeviceNetUDP::CancelSockets()
{
    if (m_hostSocket)
        m_hostSocket->Cancel();
    if (m_peerSocket)
        m_peerSocket->Cancel();
}

void TDeviceNetUDP::SendToHost(const uint8_t* data, uint32_t length)
{
    SendDatagrams(m_hostSocket.get(), data, length, m_hostAddress);
}

void TDeviceNetUDP::ReplyToPeer(const uint8_t* data, uint32_t length)
{
    SendDatagrams(m_peerSocket.get(), data, length, m_lastSender);
}

uint32_t TDeviceNetUDP::ReceiveOne(
    Platform::Socket* socket, uint8_t* buffer, uint32_t capacity, sockaddr_in& from)
{
    if (socket == nullptr)
        ThrowSystemError(static_cast<uint32_t>(Platform::SocketError::NotConnected), __LINE__);
    uint32_t fromLength = sizeof from;
    auto received
        = socket->ReceiveFromAddress(buffer, capacity, reinterpret_cast<sockaddr*>(&from), &fromLength, 0);
    if (!received) {
        if (IsNothingPending(received.GetError()))
            return 0;
        ThrowSocketError(received.GetError(), __LINE__);
    }
    // A length over capacity means the datagram did not fit the buffer; it is dropped whole, never
    // delivered in part.
    if (*received > capacity)
        return 0; // did not fit: dropped
    return static_cast<uint32_t>(*received);
}

uint32_t TDeviceNetUDP::ReceiveFromPeer(uint8_t* buffer, uint32_t capacity, uint32_t& count)
{
    sockaddr_in from {};
    count = ReceiveOne(m_peerSocket.get(), buffer, capacity, from);
    if (count == 0)
        return 0;
    // Only a datagram actually received changes the reply target; an empty receive leaves the
    // previous sender in place.
    m_lastSender = from;
    LearnPeer(from, m_hostAddress, m_configuredPort);
    return count;
}

uint32_t TDeviceNetUDP::ReceiveFromHost(uint8_t* buffer, uint32_t capacity, uint32_t& count)
{
    sockaddr_in from {};
    // The sender is ignored here: the host channel takes whatever arrives at the host socket.
    count = ReceiveOne(m_hostSocket.get(), buffer, capacity, from);
    return count;
}

void TDeviceNetUDP::WaitForInput(Channel channel, uint32_t timeoutMs)
{
    // Host waits on the host socket; every other channel waits on the peer socket.
    Platform::Socket* socket = channel == Channel::Host ? m_hostSocket.get() : m_peerSocket.get();
    if (socket != nullptr)
        (void)socket->PollReadable(timeoutMs);
}
