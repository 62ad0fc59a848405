// The TCP client device and its target. The device holds one stream socket
// and connects it on demand to the target of the first send (or receive),
// under its own lock; a peer that closed its side is noticed before the next
// use and the device starts over with a fresh socket. A listener reads the
// connected stream while connections write to it.
//
// States of the socket: none (closed) -> (Open) made, not connected ->
// (connect on demand) connected -> (peer closed, receive error) fresh
// socket, not connected -> ... ; Close from any state -> none. Close cancels
// the socket, so a receive blocked on it returns at once; the socket object
// lives until the last thread using it lets it go.
//
// A connect that meets the device's own socket (bound to the port it
// connects to, on its own host) counts as failed: it is no link to a peer.
//
// A receive that cannot connect (no host yet, refused) waits before it
// answers 0, from 100 ms doubling up to 3200 ms, and is woken at once when a
// send connects the device or the device is closed: a listener never spins
// on a device that has no peer.
#pragma once

#include "core/TEvent.h"
#include "links/TDevice.h"

#include <netinet/in.h>

#include <mutex>

namespace Platform {
class Socket;
}

namespace VekAgent {

class TDeviceTCP : public TDevice {
public:
    class TTargetTCP;

    explicit TDeviceTCP(std::wstring_view name);
    ~TDeviceTCP() override;

    [[nodiscard]] std::unique_ptr<TTarget> CreateTarget(
        const wchar_t* address, const wchar_t* localAddress) override;
    // The other is a TDeviceTCP with an equal name (case ignored) and the
    // same socket.
    [[nodiscard]] bool IsSame(const TDevice& other) const override;
    // settings: the local port to bind, or null for any. True at once when a
    // socket exists.
    bool Open(const wchar_t* settings) override;
    bool Close() override;
    [[nodiscard]] bool IsOpen() const override;
    // One receive from the connected stream; connects to target first when
    // needed (0 when that fails). A target without an address (a listener's)
    // takes the connected peer's, so the frames it reads are told apart by
    // the peer they come from like on every other device.
    int32_t Receive(uint8_t* buffer, size_t size, TTarget* target) override;
    // The whole of data, connecting first when needed; 0 when the
    // connection fails, -1 when the write fails.
    int32_t Send(TTarget* target, const uint8_t* data, size_t length) override;
    // A network that went down (10050) makes the device start over.
    void OnError(int32_t errorCode) override;

    // Connected to a peer right now (for tests and status).
    [[nodiscard]] bool IsConnected() const;

protected:
    enum class TUse { Read, Write };
    // The connected socket, connecting to target first when needed; null
    // when there is none. A reader backs off after a failed connect; a
    // writer first starts over when the peer has closed.
    std::shared_ptr<Platform::Socket> Connect(TTarget* target, TUse use);
    // Gives an unresolved target the connected peer's address.
    void LearnPeer(TTarget* target) const;
    // The peer closed (0) or the stream failed: drops the connection and
    // makes a fresh socket, unless the device was closed meanwhile or
    // another thread already started over.
    void ResetSocket(const std::shared_ptr<Platform::Socket>& failed);
    // After a receive that gave 0 (peerClosed) or failed: starts over and
    // answers what Receive answers (0: read on, -1: the listener ends).
    int32_t EndOfStream(const std::shared_ptr<Platform::Socket>& socket, bool peerClosed);
    // Reads exactly length bytes; the last receive's result when the stream
    // ends (0) or fails (-1) first. Resets the socket then.
    int32_t ReceiveExact(const std::shared_ptr<Platform::Socket>& socket, uint8_t* buffer, size_t length);

private:
    [[nodiscard]] std::shared_ptr<Platform::Socket> MakeSocket(int family) const;
    std::shared_ptr<Platform::Socket> ConnectLocked(TTarget* target, TUse use);

    mutable std::mutex m_lock; // connect on demand; guards the members below
    std::shared_ptr<Platform::Socket> m_socket; // null: closed
    bool m_connected = false;
    std::unique_ptr<TTargetTCP> m_peer; // the target connected to; null while not connected
    uint32_t m_backoffMs = 0; // the next failed receive's wait; 0 until one failed
    TEvent m_linkEvent; // set while connected or closed: ends a receive's back-off
};

// A TCP peer: "host:port" resolved to its first address.
class TDeviceTCP::TTargetTCP : public TDevice::TTarget {
public:
    // address: "host:port"; an address that cannot be resolved leaves the
    // target unresolved (it cannot be connected). With both texts, a host
    // route to the host through the adapter that owns localAddress is added
    // (its failure is ignored).
    TTargetTCP(const wchar_t* address, const wchar_t* localAddress);

    [[nodiscard]] std::wstring Format() const override;
    // The other is a TTargetTCP of the same family and host address; the
    // port is not compared.
    [[nodiscard]] bool IsSame(const TTarget& other) const override;
    void Assign(const TTarget& other) override;
    [[nodiscard]] std::unique_ptr<TTarget> Clone() const override;

    // Resolves the address text again; true when resolved.
    bool Resolve();
    [[nodiscard]] bool IsResolved() const { return m_length > 0; }
    [[nodiscard]] const sockaddr* GetAddress() const { return reinterpret_cast<const sockaddr*>(&m_peer); }
    [[nodiscard]] int32_t GetAddressLength() const { return m_length; }

private:
    std::wstring m_address; // "host:port"; empty when none was given
    sockaddr_storage m_peer {};
    int32_t m_length = -1; // -1 while unresolved
};

} // namespace VekAgent
