// The base of every socket device: activation, the mapping of socket errors
// to the device failure kinds, the address text, and host routes.
//
// Address text: "host" or "host:port" (the port's leading digits count; a
// ":" with no digits gives port 0); without a port the class default. The
// host is a dotted address or a name, resolved to its first IPv4 address.
//
// Host routes: when a device is opened with an option text naming a local
// address of the terminal, a host route to the host through the adapter that
// owns that address is added, and on close the device removes the route it
// added, and no other.
//
// Threads: as TDevice. Interrupt cancels the device's sockets (a cancelled
// socket wakes every call blocked on it); the subclasses change their socket
// members only through SetSocket, under the lock Interrupt takes, so that it
// never meets a socket that is being freed. The route and address helpers
// may be called from any thread (they go through Platform::NetStack).
#pragma once

#include "comms/TDevice.h"

#include "platform/NetStack.h"
#include "platform/Socket.h"

#include <netinet/in.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class TDeviceNet : public TDevice {
public:
    struct Address {
        std::string Host; // as given (empty: none)
        uint16_t Port = 0;
    };

    ~TDeviceNet() override;

    void Interrupt() override;
    [[nodiscard]] uint32_t MapError(uint32_t systemError) const override;
    // The failure kind of a socket error number (TXCeptNetwork kinds: 0
    // busy, 1 connection gone, 2 unreachable, 6 other); MapError's answer.
    [[nodiscard]] static uint32_t KindOfSocketError(uint32_t systemError);

    // Splits an address text; defaultPort when it names none.
    [[nodiscard]] static Address ParseAddress(std::wstring_view text, uint16_t defaultPort);
    // The host's IPv4 address (network byte order): dotted, else looked up
    // by name; nothing when it cannot be resolved.
    [[nodiscard]] static std::optional<uint32_t> Resolve(std::string_view host);
    // The terminal's own addresses, dotted, joined by ";". TXCeptNetwork kind
    // 6 when the host name cannot be had or looked up.
    [[nodiscard]] static std::string GetLocalAddress();

    // Adds a host route to host (a text, cut at ":") through the adapter
    // whose address is localAddress; true when the system took it. The route
    // is remembered for RemoveHostRoute.
    bool AddHostRoute(std::wstring_view localAddress, std::wstring_view host);
    // Removes the host route this device added, when it is still the best
    // route to its host; true when one was deleted.
    bool RemoveHostRoute();

protected:
    TDeviceNet() = default;
    // Puts socket (or none) into slot, a socket member of the subclass; the
    // socket that was there goes. On an interrupted device the new socket
    // is cancelled at once.
    void SetSocket(std::unique_ptr<Platform::Socket>& slot, std::unique_ptr<Platform::Socket> socket);
    // Cancels every socket the device holds (under the socket lock).
    virtual void CancelSockets() = 0;
    // Cancels the sockets the device holds now, without interrupting the
    // device: every call waiting on them returns and fails, and the next
    // open makes new ones. Any thread.
    void CancelWaits();
    // Adds the route when option is given and not empty (its result is
    // ignored, as a route is a help, not a condition).
    void RouteThrough(const std::wstring_view* option, std::wstring_view address);
    [[noreturn]] void ThrowSocketError(Platform::Error error, int32_t line) const;

    // --- What the datagram devices share ------------------------------------
    // A receive that found nothing (or a datagram too large) is no failure.
    [[nodiscard]] static bool IsNothingPending(Platform::Error error);
    // The host of parsed with port (an empty host: emptyHost, or none);
    // throws as unreachable when it cannot be resolved.
    [[nodiscard]] sockaddr_in ResolveHost(const Address& parsed, uint16_t port, const char* emptyHost) const;
    // The ports and host of a datagram device's address text: the configured
    // port (default 5000) into configuredPort, the host with the working port
    // (configured + subNetId) into host; answers the working port.
    uint16_t ParseDatagramAddress(std::wstring_view address, uint32_t subNetId, const char* emptyHost,
        uint16_t& configuredPort, sockaddr_in& host) const;
    // How a datagram device holds its port.
    enum class PortUse {
        Exclusive,
        // Others may bind the port too (a host of this machine at the far end
        // of a link to the machine itself listens on it at another local
        // address), and the device may send to a broadcast address.
        SharedBroadcast,
    };
    // A datagram socket bound to port on every local address.
    [[nodiscard]] std::unique_ptr<Platform::Socket> BindDatagramSocket(
        uint16_t port, PortUse use = PortUse::Exclusive) const;
    // Sends the whole block to to, then signals activity.
    void SendDatagrams(Platform::Socket* socket, const uint8_t* data, uint32_t length, const sockaddr_in& to);
    // Drops every datagram waiting on socket.
    void DrainDatagrams(Platform::Socket* socket) const;
    // A sender other than the host becomes the peer address, with the
    // configured port.
    void LearnPeer(const sockaddr_in& from, const sockaddr_in& host, uint16_t configuredPort);

private:
    std::optional<Platform::NetRoute> m_route; // the host route this device added
    std::mutex m_socketLock; // guards the subclass's socket members against Interrupt
};
