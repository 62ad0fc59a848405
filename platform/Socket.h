// TCP and UDP sockets of the terminal, over Linux sockets.
//
// Errors carry the terminal's socket error numbers (10035 would block, 10054
// reset, 10060 timed out, 10061 refused ...), mapped from errno in one place
// (SocketErrorFromErrno), and are also left as the thread's last error for
// callers whose contract reads it.
//
// Cancellation: on Linux, closing a socket does not wake a thread blocked in
// accept, recv, send or connect. Every blocking call here waits in poll() on
// the socket and on the socket's own cancel event; Cancel() signals that event
// for good, so every blocked and later call of the socket returns
// SocketError::Cancelled at once. The descriptor itself is closed only by the
// destructor: the owner cancels, joins the threads that use the socket, then
// destroys it.
//
// Thread use: one thread reads and one thread writes at a time; Cancel() and
// the const queries may be called from any thread.
#pragma once

#include "platform/Result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sockaddr; // the system's socket address, for callers that resolve their own

namespace Platform {

// The terminal's socket error numbers.
enum class SocketError : uint32_t {
    Cancelled = 10004,           // a blocking call was interrupted by Cancel()
    BadHandle = 10009,
    AccessDenied = 10013,
    InvalidArgument = 10022,
    TooManySockets = 10024,
    WouldBlock = 10035,
    InProgress = 10036,
    MessageSize = 10040,
    AddressInUse = 10048,
    AddressNotAvailable = 10049,
    NetworkDown = 10050,
    NetworkUnreachable = 10051,
    ConnectionAborted = 10053,
    ConnectionReset = 10054,
    NoBuffers = 10055,
    IsConnected = 10056,
    NotConnected = 10057,
    Shutdown = 10058,            // the peer closed the stream before the bytes asked for came
    TimedOut = 10060,
    ConnectionRefused = 10061,
    HostUnreachable = 10065,
};

// The socket number as a platform error (Result<T> and Status carry it).
[[nodiscard]] constexpr Error ToError(SocketError error)
{
    return static_cast<Error>(static_cast<uint32_t>(error));
}
[[nodiscard]] SocketError SocketErrorFromErrno(int errnoValue);

// Waits without limit.
inline constexpr uint32_t kSocketWaitForever = 0xFFFFFFFF;

class Socket {
public:
    enum class Kind { Tcp, Udp };

    [[nodiscard]] static Result<std::unique_ptr<Socket>> Create(Kind kind);
    // A socket of the given address family (the system's number: 2 IPv4,
    // 10 IPv6 on Linux), for addresses that come from the resolver.
    [[nodiscard]] static Result<std::unique_ptr<Socket>> Create(Kind kind, int family);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Addresses are dotted IPv4 texts; "" and "0.0.0.0" stand for any.
    Status Bind(std::string_view address, uint16_t port);
    Status Listen(int backlog);
    Status SetReuseAddress(bool on);
    Status SetNoDelay(bool on);
    // The port the socket is bound to (0 when unbound or on failure).
    [[nodiscard]] uint16_t GetLocalPort() const;
    Status SetKeepAlive(bool on);
    Status SetBroadcast(bool on);
    [[nodiscard]] int GetAddressFamily() const { return m_family; }

    // The same operations on addresses in the system's layout, as the
    // resolver hands them out (any family the socket was made for).
    Status BindAddress(const sockaddr* address, uint32_t length);
    Status ConnectAddress(const sockaddr* address, uint32_t length,
                          uint32_t timeoutMs = kSocketWaitForever);
    // The address the socket is bound to; length holds the room on entry.
    Status GetLocalAddress(sockaddr* address, uint32_t* length) const;
    [[nodiscard]] Result<size_t> SendToAddress(const void* data, size_t length,
                                               const sockaddr* address, uint32_t addressLength);
    // One datagram: answers its whole length, which is more than length when
    // the datagram did not fit (the rest of it is lost). from and fromLength
    // (room on entry) receive the sender's address when given.
    [[nodiscard]] Result<size_t> ReceiveFromAddress(void* data, size_t length, sockaddr* from,
                                                    uint32_t* fromLength,
                                                    uint32_t timeoutMs = kSocketWaitForever);

    // Blocks until a peer connects or Cancel().
    [[nodiscard]] Result<std::unique_ptr<Socket>> Accept();
    Status Connect(std::string_view address, uint16_t port, uint32_t timeoutMs = kSocketWaitForever);

    // One send: some bytes, at least one, once the socket is writable.
    [[nodiscard]] Result<size_t> Send(const void* data, size_t length);
    // Sends every byte (loops over Send).
    Status SendAll(const void* data, size_t length);
    // One receive: up to length bytes once some are there; 0 when the peer
    // closed the stream. TimedOut after timeoutMs without data (
    // on the one clock, so the manual clock drives it in tests).
    [[nodiscard]] Result<size_t> Receive(void* data, size_t length,
                                         uint32_t timeoutMs = kSocketWaitForever);
    // Exactly length bytes, in as many receives as it takes. Shutdown when
    // the peer closes first; the bytes that came are lost with the stream.
    Status ReceiveExact(void* data, size_t length, uint32_t timeoutMs = kSocketWaitForever);

    // UDP.
    [[nodiscard]] Result<size_t> SendTo(const void* data, size_t length, std::string_view address,
                                        uint16_t port);
    [[nodiscard]] Result<size_t> ReceiveFrom(void* data, size_t length, std::string* fromAddress,
                                             uint16_t* fromPort,
                                             uint32_t timeoutMs = kSocketWaitForever);

    // Readable within timeoutMs (0 polls): data, a peer close or an error waits.
    [[nodiscard]] Result<bool> PollReadable(uint32_t timeoutMs);
    // Waits until one of the sockets is readable (or in error), without limit:
    // the index of the first such socket. Cancelled once any of them is.
    [[nodiscard]] static Result<size_t> WaitForAnyReadable(Socket* const* sockets, size_t count);
    // Bytes that a receive would return at once.
    [[nodiscard]] Result<size_t> GetBytesAvailable() const;
    // True when the peer has closed the stream or it failed, without waiting
    // and without taking any byte (safe beside a thread that receives).
    [[nodiscard]] bool IsPeerClosed() const;

    // Ends the stream in both directions; the peer sees the close.
    void ShutdownBoth();
    // Wakes every blocked call and fails every later one with Cancelled.
    void Cancel();
    [[nodiscard]] bool IsCancelled() const;
    // A pause that Cancel() cuts short: waits up to timeoutMs on the one
    // clock; true once the socket is cancelled (any thread).
    [[nodiscard]] bool WaitForCancel(uint32_t timeoutMs) const;

private:
    Socket(int descriptor, int cancelEvent, int family);
    enum class WaitFor { Read, Write };
    // Waits until the socket is ready or the cancel event fires.
    Status Wait(WaitFor what, uint32_t timeoutMs) const;
    // One send or receive call: repeated when interrupted, waited for (each
    // wait up to timeoutMs) while the socket would block, refused once
    // cancelled. Answers the bytes moved.
    template <typename Call>
    Result<size_t> Transfer(WaitFor what, uint32_t timeoutMs, Call call);

    int m_descriptor = -1;  // non-blocking; closed by the destructor only
    int m_cancelEvent = -1; // eventfd, readable once cancelled
    int m_family = 2;       // the address family the socket was made for
    std::atomic<bool> m_cancelled{false}; // spares a poll per call on the hot path
};

} // namespace Platform
