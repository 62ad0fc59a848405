// A TCP client link ("NetTCP"): one stream to the host, used for both
// channels. Opened on "host[:port]" (port 601 by default); a repeated Open on
// the same texts keeps the connection while it lives, so a host that closed
// it is reconnected at the next Open.
//
// Reads never block: an empty read answers 0. A stream the host has closed
// is reported as TXCeptNetwork kind 1, so that a receive loop ends instead of
// waiting on a line that can bring nothing more. Reads are asked for one byte
// at a time (GetReadChunk) and served from a buffer filled by one receive
// call, so a frame ends exactly where it ends without a system call per
// byte.
#pragma once

#include "comms/TDeviceNet.h"

#include "platform/Socket.h"

#include <memory>
#include <vector>

class TDeviceNetTCP : public TDeviceNet {
public:
    static constexpr uint16_t kDefaultPort = 601;
    // The longest wait for a connection to come up (the one clock).
    static constexpr uint32_t kConnectTimeoutMs = 30000;

    TDeviceNetTCP() = default;
    ~TDeviceNetTCP() override;

    void Write(const uint8_t* data, uint32_t length) override;
    uint32_t Read(uint8_t* buffer, uint32_t capacity, uint32_t& count) override;
    [[nodiscard]] bool IsSame(std::wstring_view name, const std::wstring_view* option) override;
    int32_t Open(std::wstring_view address, const std::wstring_view* option) override;
    void Close() override;
    void PurgeFromHost() override { Drain(); }
    void PurgeFromPeer() override { Drain(); }
    [[nodiscard]] uint32_t GetReadChunk() const override { return 1; }
    [[nodiscard]] std::wstring GetTypeName() const override { return L"NetTCP"; }
    void WaitForInput(Channel channel, uint32_t timeoutMs) override;

protected:
    void CancelSockets() override;

private:
    void Drain();
    // Refills the read-ahead buffer with what one receive brings; false when
    // nothing was pending.
    bool Fill();

    std::unique_ptr<Platform::Socket> m_socket; // set through SetSocket; also while it connects
    std::vector<uint8_t> m_readAhead; // received, not yet read
    size_t m_readAt = 0;
};
