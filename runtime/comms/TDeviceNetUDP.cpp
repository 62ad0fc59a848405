#include "comms/TDeviceNetUDP.h"

#include "foundation/TException.h"
#include "platform/Text.h"

#include <arpa/inet.h>

#include <array>
#include <cstdio>

namespace {

bool NothingPending(Platform::Error error)
{
    const auto socketError = static_cast<Platform::SocketError>(static_cast<uint32_t>(error));
    return socketError == Platform::SocketError::TimedOut || socketError == Platform::SocketError::WouldBlock
        || socketError == Platform::SocketError::MessageSize;
}

} // namespace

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
    const Address parsed = ParseAddress(address, kDefaultPort);
    m_configuredPort = parsed.Port;
    const auto working = static_cast<uint16_t>(parsed.Port + m_subNetId);
    const std::optional<uint32_t> host = Resolve(parsed.Host.empty() ? "127.0.0.1" : parsed.Host);
    if (!host)
        ThrowSystemError(11001, __LINE__);
    m_hostAddress = sockaddr_in {};
    m_hostAddress.sin_family = AF_INET;
    m_hostAddress.sin_addr.s_addr = *host;
    m_hostAddress.sin_port = htons(working);

    auto hostSocket = Platform::Socket::Create(Platform::Socket::Kind::Udp);
    if (!hostSocket)
        ThrowSocketError(hostSocket.GetError(), __LINE__);
    if (Platform::Status bound = (*hostSocket)->Bind("", 0); !bound)
        ThrowSocketError(bound.GetError(), __LINE__);
    auto peerSocket = Platform::Socket::Create(Platform::Socket::Kind::Udp);
    if (!peerSocket)
        ThrowSocketError(peerSocket.GetError(), __LINE__);
    if (Platform::Status bound = (*peerSocket)->Bind("", working); !bound)
        ThrowSocketError(bound.GetError(), __LINE__);
    m_hostSocket = std::move(hostSocket.Value());
    m_peerSocket = std::move(peerSocket.Value());
    m_lastSender = m_hostAddress;
    SetPeerAddress(address);
    RouteThrough(option, address);
    return TDevice::Open(address, option);
}

void TDeviceNetUDP::Close()
{
    m_hostSocket.reset();
    m_peerSocket.reset();
    (void)RemoveHostRoute();
    TDevice::Close();
}

void TDeviceNetUDP::SendBlock(
    Platform::Socket* socket, const uint8_t* data, uint32_t length, const sockaddr_in& to)
{
    if (socket == nullptr)
        ThrowSystemError(static_cast<uint32_t>(Platform::SocketError::NotConnected), __LINE__);
    while (length > 0) {
        auto sent = socket->SendToAddress(data, length, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (!sent)
            ThrowSocketError(sent.GetError(), __LINE__);
        data += *sent;
        length -= static_cast<uint32_t>(*sent);
    }
    SignalSystemActivity();
}

void TDeviceNetUDP::SendToHost(const uint8_t* data, uint32_t length)
{
    SendBlock(m_hostSocket.get(), data, length, m_hostAddress);
}

void TDeviceNetUDP::ReplyToPeer(const uint8_t* data, uint32_t length)
{
    SendBlock(m_peerSocket.get(), data, length, m_lastSender);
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
        if (NothingPending(received.GetError()))
            return 0;
        ThrowSocketError(received.GetError(), __LINE__);
    }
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
    m_lastSender = from;
    if (from.sin_addr.s_addr != m_hostAddress.sin_addr.s_addr) {
        char text[64];
        std::snprintf(text, sizeof text, "%s:%d", Platform::FormatDottedAddress(from.sin_addr.s_addr).c_str(),
            static_cast<int>(m_configuredPort));
        SetPeerAddress(Platform::AnsiToWide(text));
    }
    return count;
}

uint32_t TDeviceNetUDP::ReceiveFromHost(uint8_t* buffer, uint32_t capacity, uint32_t& count)
{
    sockaddr_in from {};
    count = ReceiveOne(m_hostSocket.get(), buffer, capacity, from);
    return count;
}

void TDeviceNetUDP::WaitForInput(Channel channel, uint32_t timeoutMs)
{
    Platform::Socket* socket = channel == Channel::Host ? m_hostSocket.get() : m_peerSocket.get();
    if (socket != nullptr)
        (void)socket->PollReadable(timeoutMs);
}

void TDeviceNetUDP::Drain(Platform::Socket* socket)
{
    if (socket == nullptr)
        return;
    std::array<uint8_t, 4096> scratch {};
    for (;;) {
        sockaddr_in from {};
        uint32_t fromLength = sizeof from;
        auto received = socket->ReceiveFromAddress(
            scratch.data(), scratch.size(), reinterpret_cast<sockaddr*>(&from), &fromLength, 0);
        if (!received) {
            if (NothingPending(received.GetError()))
                return;
            ThrowSocketError(received.GetError(), __LINE__);
        }
    }
}
