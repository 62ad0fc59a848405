// A UDP link ("NetUDP") of two sockets.
//
// The working port is the configured port (from the address text, 5000 by
// default) plus the sub-network identifier. The host socket, bound to a port
// the system chooses, sends requests to the host (its address with the
// working port) and takes the host's answers. The peer socket, bound to the
// working port on every local address, takes requests from peers and sends
// the answers back to the last sender. A datagram from another host than the
// configured one makes that host (with the configured port) the peer
// address.
//
// Reads never block; one datagram per read (GetReadChunk 1500). A datagram
// larger than the room given is dropped.
#pragma once

#include "comms/TDeviceNet.h"

#include "platform/Socket.h"

#include <netinet/in.h>

#include <memory>

class TDeviceNetUDP : public TDeviceNet {
public:
    static constexpr uint16_t kDefaultPort = 5000;

    explicit TDeviceNetUDP(uint32_t subNetId)
        : m_subNetId(subNetId)
    {
    }
    ~TDeviceNetUDP() override;

    int32_t Open(std::wstring_view address, const std::wstring_view* option) override;
    void Close() override;
    void SendToHost(const uint8_t* data, uint32_t length) override;
    void ReplyToPeer(const uint8_t* data, uint32_t length) override;
    uint32_t ReceiveFromPeer(uint8_t* buffer, uint32_t capacity, uint32_t& count) override;
    uint32_t ReceiveFromHost(uint8_t* buffer, uint32_t capacity, uint32_t& count) override;
    void PurgeFromHost() override { DrainDatagrams(m_hostSocket.get()); }
    void PurgeFromPeer() override { DrainDatagrams(m_peerSocket.get()); }
    [[nodiscard]] uint32_t GetReadChunk() const override { return 1500; }
    [[nodiscard]] std::wstring GetTypeName() const override { return L"NetUDP"; }
    void WaitForInput(Channel channel, uint32_t timeoutMs) override;

    // The port the peer socket is bound to (0 when closed).
    [[nodiscard]] uint16_t GetWorkingPort() const { return m_peerSocket ? m_peerSocket->GetLocalPort() : 0; }
    [[nodiscard]] uint16_t GetHostSocketPort() const
    {
        return m_hostSocket ? m_hostSocket->GetLocalPort() : 0;
    }

protected:
    void CancelSockets() override;

private:
    // One datagram into buffer; 0 when none, or when it did not fit.
    uint32_t ReceiveOne(Platform::Socket* socket, uint8_t* buffer, uint32_t capacity, sockaddr_in& from);

    uint32_t m_subNetId;
    uint16_t m_configuredPort = kDefaultPort;
    std::unique_ptr<Platform::Socket> m_peerSocket;
    std::unique_ptr<Platform::Socket> m_hostSocket;
    sockaddr_in m_lastSender {};
    sockaddr_in m_hostAddress {};
};
