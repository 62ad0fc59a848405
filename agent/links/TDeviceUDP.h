// UDP devices: TDeviceUDP, one datagram socket bound to a local port (the
// device's name is that port in decimal), and TDeviceUDPDual, which adds a
// second socket on an ephemeral port of the same local address, sends its
// requests from there and receives on both. A peer is a TTargetUDP: a host
// and a port, or a port alone, which stands for the directed broadcast
// address of the local adapter (every host of the subnet hears it, and the
// host that answers becomes the peer).
//
// Datagrams: one receive is one datagram. An empty datagram and one larger
// than the caller's buffer are dropped (Receive answers 0 and the listener
// reads on): neither can be a frame, and neither may end the listener.
// Messages longer than the largest datagram go out in several.
//
// Threads: the listener receives while connection threads send; the socket
// is shared through a reference, so Close (any thread) cancels a blocked
// receive and the socket lives until its last user lets it go. A target
// belongs to one thread at a time (see TDevice::TTarget).
#pragma once

#include "links/TDevice.h"

#include <netinet/in.h>

#include <mutex>
#include <optional>

namespace Platform {
class Socket;
}

namespace VekAgent {

class TDeviceUDP : public TDevice {
public:
    class TTargetUDP;

    // The largest datagram a send puts out (the IPv4 payload limit); longer
    // messages are cut into several.
    static constexpr int32_t kLargestDatagram = 65507;

    explicit TDeviceUDP(std::wstring_view name);
    ~TDeviceUDP() override;

    [[nodiscard]] std::unique_ptr<TTarget> CreateTarget(
        const wchar_t* address, const wchar_t* localAddress) override;
    // The other is a TDeviceUDP (or derived) with an equal name.
    [[nodiscard]] bool IsSame(const TDevice& other) const override;
    // Binds the port text on the first local IPv4 address that takes it;
    // true at once when open.
    bool Open(const wchar_t* portText) override;
    // True when a socket was closed.
    bool Close() override;
    [[nodiscard]] bool IsOpen() const override;
    // One datagram: its length, 0 for one to ignore (empty, oversize, a reset
    // or message-size error), -1 when the socket is closed or fails. The
    // target takes the sender as its peer and the receiving socket.
    int32_t Receive(uint8_t* buffer, size_t size, TTarget* target) override;
    // The whole message to the target's address, in datagrams of at most
    // kLargestDatagram bytes: the bytes sent (0 for an empty message), -1
    // when the target cannot be resolved or a send fails.
    int32_t Send(TTarget* target, const uint8_t* data, size_t length) override;
    // As Send, to the port of the target's address text, or, for a target
    // learnt from a datagram, to the device's own port number.
    int32_t SendTo(TTarget* target, const uint8_t* data, size_t length) override;
    // While this device is open: another UDP device of the same port number
    // (the names read as numbers, both non-zero), or a USB device about to
    // use this port (localPort) on a terminal with the USB network
    // function's driver.
    [[nodiscard]] bool Conflicts(const TDevice& other, const wchar_t* localPort) const override;

    // The port the socket is bound to (0 when closed).
    [[nodiscard]] uint16_t GetLocalPort() const;

protected:
    [[nodiscard]] std::shared_ptr<Platform::Socket> GetSocket() const;
    // One datagram from socket into buffer, as Receive answers it; target
    // (when given) takes the sender and the socket.
    static int32_t ReadDatagram(
        const std::shared_ptr<Platform::Socket>& socket, uint8_t* buffer, size_t size, TTargetUDP* target);
    // SendTo with the copy's socket already chosen.
    int32_t SendToCopy(TTargetUDP& copy, const uint8_t* data, size_t length);

    mutable std::mutex m_lock; // guards m_socket
    std::shared_ptr<Platform::Socket> m_socket; // null: closed
};

// A UDP peer. Used by one thread at a time.
class TDeviceUDP::TTargetUDP : public TDevice::TTarget {
public:
    static constexpr uint32_t kNoBroadcast = 0xFFFFFFFFu;

    // address: "host:port" or "port" (the broadcast of the adapter that owns
    // localAddress, or of the first adapter); null for a target that learns
    // its peer from a datagram. Resolved at once; with both texts a host
    // route through the local adapter is added (its failure is ignored).
    TTargetUDP(const wchar_t* address, const wchar_t* localAddress);
    TTargetUDP(const TTargetUDP&) = default;

    [[nodiscard]] std::wstring Format() const override;
    // Resolved, same length and family: IPv4 hosts equal or either one this
    // target's broadcast address; IPv6 hosts equal. Otherwise both address
    // texts equal (case ignored). Ports are not compared.
    [[nodiscard]] bool IsSame(const TTarget& other) const override;
    // Takes the other's socket, and its address when it is not this target's
    // broadcast address (a broadcast target keeps answering to the subnet
    // only until a host answers).
    void Assign(const TTarget& other) override;
    [[nodiscard]] std::unique_ptr<TTarget> Clone() const override;

    bool Resolve();
    [[nodiscard]] bool IsResolved() const { return m_length > 0; }
    // The directed broadcast address of the adapter that owns the local
    // address (the first adapter without one), network order; kNoBroadcast
    // (255.255.255.255) when no adapter matched, and then looked for again
    // next time.
    uint32_t GetBroadcastAddress() const;
    [[nodiscard]] const sockaddr_storage& GetAddress() const { return m_peer; }
    [[nodiscard]] int32_t GetAddressLength() const { return m_length; }
    [[nodiscard]] bool HasAddressText() const { return m_address.has_value(); }

private:
    friend class TDeviceUDP;
    friend class TDeviceUDPDual;

    std::optional<std::wstring> m_address;
    std::optional<std::wstring> m_localAddress;
    std::shared_ptr<Platform::Socket> m_socket; // to send on; null until received on or sent
    sockaddr_storage m_peer {};
    int32_t m_length = -1; // -1: unresolved
    mutable uint32_t m_broadcast = kNoBroadcast; // cache, network order
};

// A TDeviceUDP with a second socket on an ephemeral port of the same local
// address: requests go out from the second socket, and a receive waits on
// both.
class TDeviceUDPDual : public TDeviceUDP {
public:
    explicit TDeviceUDPDual(std::wstring_view name)
        : TDeviceUDP(name)
    {
    }
    ~TDeviceUDPDual() override;

    // The other is a TDeviceUDPDual with an equal name.
    [[nodiscard]] bool IsSame(const TDevice& other) const override;
    bool Open(const wchar_t* portText) override;
    // True only when both sockets were open and closed.
    bool Close() override;
    [[nodiscard]] bool IsOpen() const override;
    // One datagram from whichever socket has one. From the first socket the
    // target takes the sender; from the second only when it is another peer
    // than the target's (an answer to a broadcast keeps the subnet target).
    int32_t Receive(uint8_t* buffer, size_t size, TTarget* target) override;
    // As TDeviceUDP::SendTo, sent from the second socket.
    int32_t SendTo(TTarget* target, const uint8_t* data, size_t length) override;

    [[nodiscard]] uint16_t GetSecondPort() const;

private:
    std::shared_ptr<Platform::Socket> m_second; // guarded by m_lock; null: closed
};

} // namespace VekAgent
