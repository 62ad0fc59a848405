// A UDP link of one socket ("NetUDPWan") that sorts what arrives into
// requests and answers.
//
// The socket is bound to the working port (the configured port, 5000 by
// default, plus the sub-network identifier) on every local address; requests
// to the host and answers to peers both go to the host address (the host
// with the working port). Every read runs the pump: one datagram is taken
// and, when longer than 18 bytes, filed by the command at offsets 9 and 10
// (a 3.x frame): "AK", "NK", "RJ" and "BS" into the answer mailbox, anything
// else into the data mailbox (and a sender other than the host becomes the
// peer address, with the configured port). A newer datagram of a kind
// replaces one not taken yet. The host channel reads the answer mailbox, the
// peer channel the data mailbox.
#pragma once

#include "comms/TDeviceNet.h"

#include "platform/Socket.h"

#include <netinet/in.h>

#include <memory>
#include <vector>

class TDeviceNetUDPWan : public TDeviceNet {
public:
    static constexpr uint16_t kDefaultPort = 5000;
    // Datagrams this long or shorter are dropped by the pump.
    static constexpr uint32_t kShortestDropped = 18;

    explicit TDeviceNetUDPWan(uint32_t subNetId)
        : m_subNetId(subNetId)
    {
    }
    ~TDeviceNetUDPWan() override;

    void Write(const uint8_t* data, uint32_t length) override;
    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t& count) override;
    int32_t Open(std::wstring_view address, const std::wstring_view* option) override;
    void Close() override;
    uint32_t ReceiveFromPeer(uint8_t* buffer, uint32_t capacity, uint32_t& count) override;
    uint32_t ReceiveFromHost(uint8_t* buffer, uint32_t capacity, uint32_t& count) override;
    void PurgeFromHost() override;
    void PurgeFromPeer() override;
    [[nodiscard]] uint32_t GetReadChunk() const override { return 1500; }
    [[nodiscard]] std::wstring GetTypeName() const override { return L"NetUDPWan"; }
    void WaitForInput(Channel channel, uint32_t timeoutMs) override;

    [[nodiscard]] uint16_t GetWorkingPort() const { return m_socket ? m_socket->GetLocalPort() : 0; }

protected:
    TDeviceNetUDPWan(uint32_t subNetId, PortUse portUse)
        : m_subNetId(subNetId)
        , m_portUse(portUse)
    {
    }
    void CancelSockets() override;

private:
    // Takes one datagram off the socket into the mailboxes (buffer is the
    // caller's, used as the landing place).
    void Pump(uint8_t* buffer, uint32_t capacity);
    uint32_t Take(
        std::vector<uint8_t>& mailbox, uint32_t& filled, uint8_t* buffer, uint32_t capacity, uint32_t& count);

    uint32_t m_subNetId;
    PortUse m_portUse = PortUse::Exclusive;
    uint16_t m_configuredPort = kDefaultPort;
    std::unique_ptr<Platform::Socket> m_socket;
    sockaddr_in m_hostAddress {};
    std::vector<uint8_t> m_dataMailbox;
    std::vector<uint8_t> m_answerMailbox;
    uint32_t m_dataCount = 0;
    uint32_t m_answerCount = 0;
};
