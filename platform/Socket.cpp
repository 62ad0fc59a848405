/*
 * Implements the terminal's TCP and UDP sockets over non-blocking Linux descriptors, each paired
 * with its own eventfd that acts as a cancel event. Sends and receives go through Transfer, which
 * tries the system call and, when it would block, calls Wait. Wait polls the socket and the cancel
 * event together, against a Deadline on the one clock that is cut into short slices under the
 * manual clock. Every failure passes through Fail, so the returned error and the thread's last
 * error carry the same terminal number. Cancel sets an atomic flag and signals the eventfd, and
 * only the destructor closes the descriptors.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/Clock.h"

#include <cerrno>
#include <cstring>
#include <algorithm>

namespace Platform {

SocketError SocketErrorFromErrno(int errnoValue)
{
    // Some errno values share one number (EACCES and EPERM, EMFILE and ENFILE, ECONNRESET and
    // EPIPE, ENOBUFS and ENOMEM). Any errno not listed becomes NetworkDown, so the exact errno
    // cannot be recovered from the result.
    switch (errnoValue) {
    case EINTR: return SocketError::Cancelled;
    case EBADF: return SocketError::BadHandle;
    case EACCES:
    case EPERM: return SocketError::AccessDenied;
    case EINVAL: return SocketError::InvalidArgument;
    case EMFILE:
    case ENFILE: return SocketError::TooManySockets;
    case EAGAIN: return SocketError::WouldBlock;
    case EINPROGRESS:
    case EALREADY: return SocketError::InProgress;
    case EMSGSIZE: return SocketError::MessageSize;
    case EADDRINUSE: return SocketError::AddressInUse;
    case EADDRNOTAVAIL: return SocketError::AddressNotAvailable;
    case ENETDOWN: return SocketError::NetworkDown;
    case ENETUNREACH: return SocketError::NetworkUnreachable;
    case ECONNABORTED: return SocketError::ConnectionAborted;
    case ECONNRESET:
    case EPIPE: return SocketError::ConnectionReset;
    case ENOBUFS:
    case ENOMEM: return SocketError::NoBuffers;
    case EISCONN: return SocketError::IsConnected;
    case ENOTCONN: return SocketError::NotConnected;
    case ESHUTDOWN: return SocketError::Shutdown;
    case ETIMEDOUT: return SocketError::TimedOut;
    case ECONNREFUSED: return SocketError::ConnectionRefused;
    case EHOSTUNREACH:
    case EHOSTDOWN: return SocketError::HostUnreachable;
    default: return SocketError::NetworkDown;
    }
}

namespace {

// Fails with a socket error and leaves it as the thread's last error.
Error Fail(SocketError error)
{
    // The last error is set before the Error is built, so a caller that reads the thread's last
    // error sees the same number the Result carries.
    SetLastError(static_cast<uint32_t>(error));
    return ToError(error);
}

Error FailErrno()
{
    // Reads errno at once, so it must be called straight after the failing system call and before
    // anything else that could change errno.
    return Fail(SocketErrorFromErrno(errno));
}

bool MakeAddress(std::string_view text, uint16_t port, sockaddr_in& address)
{
    // IPv4 only. Text that is not dotted-quad, such as "localhost", makes inet_pton answer 0, and
    // the callers then fail with InvalidArgument.
    address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (text.empty() || text == "0.0.0.0") {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    // The copy adds the terminating null that inet_pton needs and a string_view does not
    // guarantee.
    const std::string copy(text);
    return inet_pton(AF_INET, copy.c_str(), &address.sin_addr) == 1;
}

// A deadline on the one clock, so that a test on the manual clock decides
// when a socket wait times out.
struct Deadline {
    // AtMs is fixed once at construction, so several waits built from one Deadline share a single
    // budget. kSocketWaitForever means unlimited, and AtMs is then just the current time, unused.
    explicit Deadline(uint32_t timeoutMs)
        : Limited(timeoutMs != kSocketWaitForever), AtMs(ClockNowMs() + (Limited ? timeoutMs : 0))
    {
    }
    bool Limited;
    uint64_t AtMs;

    [[nodiscard]] uint32_t LeftMs() const
    {
        if (!Limited)
            return kSocketWaitForever;
        const uint64_t now = ClockNowMs();
        // Clamps at 0 once the deadline has passed: with AtMs 1000 and now 1200 it answers 0, not
        // a wrapped value.
        return now >= AtMs ? 0 : static_cast<uint32_t>(AtMs - now);
    }
    // poll() time-out for one slice: the manual clock moves without real time
    // passing, so it is looked at again every few milliseconds.
    [[nodiscard]] int SliceMs() const
    {
        // -1 makes poll wait without limit; only the cancel event or readiness ends such a wait.
        if (!Limited)
            return -1;
        const uint32_t left = LeftMs();
        // With 250 ms left on the manual clock, poll waits 10 ms of real time and the caller's
        // loop reads the clock again. With 0 left it polls without waiting, so a timed-out wait is
        // noticed.
        if (IsManualClock())
            return left == 0 ? 0 : static_cast<int>(std::min<uint32_t>(left, 10));
        // Caps the remainder to the largest int, since poll takes an int time-out.
        return static_cast<int>(std::min<uint32_t>(left, 0x7FFFFFFF));
    }
};

} // namespace

Result<std::unique_ptr<Socket>> Socket::Create(Kind kind)
{
    return Create(kind, AF_INET);
}

Result<std::unique_ptr<Socket>> Socket::Create(Kind kind, int family)
{
    // SOCK_NONBLOCK makes every system call answer EAGAIN instead of blocking, which leaves all
    // waiting to poll, where the cancel event can end it.
    const int type = (kind == Kind::Tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
    const int descriptor = ::socket(family, type, 0);
    if (descriptor < 0)
        return FailErrno();
    const int cancelEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (cancelEvent < 0) {
        // The error is captured before close, because close could overwrite errno.
        const Error error = FailErrno();
        ::close(descriptor);
        return error;
    }
    return std::unique_ptr<Socket>(new Socket(descriptor, cancelEvent, family));
}

Socket::Socket(int descriptor, int cancelEvent, int family)
    : m_descriptor(descriptor), m_cancelEvent(cancelEvent), m_family(family)
{
}

// Closes unconditionally; the owner must have cancelled and joined every thread using the socket,
// or a blocked poll would be left holding a closed, possibly reused, descriptor.
Socket::~Socket()
{
    ::close(m_descriptor);
    ::close(m_cancelEvent);
}

Status Socket::Bind(std::string_view address, uint16_t port)
{
    sockaddr_in socketAddress{};
    if (!MakeAddress(address, port, socketAddress))
        return Fail(SocketError::InvalidArgument);
    if (::bind(m_descriptor, reinterpret_cast<const sockaddr*>(&socketAddress),
               sizeof socketAddress) != 0)
        return FailErrno();
    return {};
}

Status Socket::Listen(int backlog)
{
    if (::listen(m_descriptor, backlog) != 0)
        return FailErrno();
    return {};
}

Status Socket::SetReuseAddress(bool on)
{
    const int value = on ? 1 : 0;
    if (::setsockopt(m_descriptor, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) != 0)
        return FailErrno();
    return {};
}

Status Socket::SetNoDelay(bool on)
{
    const int value = on ? 1 : 0;
    if (::setsockopt(m_descriptor, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) != 0)
        return FailErrno();
    return {};
}

uint16_t Socket::GetLocalPort() const
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // A failed getsockname also answers 0, so failure cannot be told apart from an unbound socket.
    if (::getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

Status Socket::SetKeepAlive(bool on)
{
    const int value = on ? 1 : 0;
    if (::setsockopt(m_descriptor, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value) != 0)
        return FailErrno();
    return {};
}

Status Socket::SetBroadcast(bool on)
{
    const int value = on ? 1 : 0;
    if (::setsockopt(m_descriptor, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0)
        return FailErrno();
    return {};
}

Status Socket::BindAddress(const sockaddr* address, uint32_t length)
{
    if (!address)
        return Fail(SocketError::InvalidArgument);
    if (::bind(m_descriptor, address, length) != 0)
        return FailErrno();
    return {};
}

Status Socket::GetLocalAddress(sockaddr* address, uint32_t* length) const
{
    if (!address || !length)
        return Fail(SocketError::InvalidArgument);
    // getsockname writes at most room bytes but sets room to the address's real size, so *length
    // can come back larger than the room given when the address was cut short.
    socklen_t room = *length;
    if (::getsockname(m_descriptor, address, &room) != 0)
        return FailErrno();
    *length = room;
    return {};
}

Status Socket::Wait(WaitFor what, uint32_t timeoutMs) const
{
    const Deadline deadline(timeoutMs);
    for (;;) {
        pollfd waits[2] = {
            {m_descriptor, static_cast<short>(what == WaitFor::Read ? POLLIN : POLLOUT), 0},
            {m_cancelEvent, POLLIN, 0},
        };
        const int ready = ::poll(waits, 2, deadline.SliceMs());
        if (ready < 0) {
            if (errno == EINTR)
                continue; // a signal, not a cancel
            return FailErrno();
        }
        // The cancel event is checked before readiness, so a cancelled socket fails even when data
        // or buffer space is waiting.
        if (waits[1].revents != 0)
            return Fail(SocketError::Cancelled);
        // Any event counts, including POLLERR or POLLHUP; Wait then answers ready and leaves the
        // following system call to report the error.
        if (waits[0].revents != 0)
            return {}; // ready, or an error the next call reports
        // TimedOut is answered only after a poll that found nothing and a deadline that has run
        // out. Under the manual clock the loop keeps taking 10 ms slices until a test moves the
        // clock past AtMs.
        if (ready == 0 && deadline.Limited && deadline.LeftMs() == 0)
            return Fail(SocketError::TimedOut);
    }
}

Result<std::unique_ptr<Socket>> Socket::Accept()
{
    for (;;) {
        if (Status waited = Wait(WaitFor::Read, kSocketWaitForever); !waited)
            return waited.GetError();
        const int accepted = ::accept4(m_descriptor, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted >= 0) {
            // The accepted socket gets a fresh cancel event, so cancelling the listener does not
            // cancel connections it already accepted; the new socket keeps the listener's family.
            const int cancelEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            if (cancelEvent < 0) {
                const Error error = FailErrno();
                ::close(accepted);
                return error;
            }
            return std::unique_ptr<Socket>(new Socket(accepted, cancelEvent, m_family));
        }
        // A peer that gave up between poll and accept is not an error of the listener.
        if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED)
            continue;
        return FailErrno();
    }
}

Status Socket::Connect(std::string_view address, uint16_t port, uint32_t timeoutMs)
{
    sockaddr_in socketAddress{};
    if (!MakeAddress(address, port, socketAddress))
        return Fail(SocketError::InvalidArgument);
    return ConnectAddress(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress,
                          timeoutMs);
}

Status Socket::ConnectAddress(const sockaddr* address, uint32_t length, uint32_t timeoutMs)
{
    if (!address)
        return Fail(SocketError::InvalidArgument);
    // connect itself never looks at the cancel event, so a socket cancelled beforehand would
    // otherwise start a connection.
    if (IsCancelled())
        return Fail(SocketError::Cancelled);
    if (::connect(m_descriptor, address, length) == 0)
        return {};
    // A non-blocking connect normally answers EINPROGRESS, and after EINTR the connection also
    // goes on in the background; both continue to the wait.
    if (errno != EINPROGRESS && errno != EINTR)
        return FailErrno();
    if (Status waited = Wait(WaitFor::Write, timeoutMs); !waited)
        return waited;
    // Once the socket is writable, SO_ERROR holds the connection's outcome. For example
    // ECONNREFUSED there becomes ConnectionRefused (10061), and 0 means connected.
    int pending = 0;
    socklen_t pendingLength = sizeof pending;
    if (::getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &pending, &pendingLength) != 0)
        return FailErrno();
    if (pending != 0)
        return Fail(SocketErrorFromErrno(pending));
    return {};
}

template <typename Call>
Result<size_t> Socket::Transfer(WaitFor what, uint32_t timeoutMs, Call call)
{
    // Each wait is given the full timeoutMs again, so a wake-up that finds nothing (EAGAIN after
    // readiness) can stretch the total beyond timeoutMs.
    for (;;) {
        if (IsCancelled())
            return Fail(SocketError::Cancelled);
        const ssize_t moved = call();
        // A result of 0 is passed through as success: for TCP it means the peer closed, for UDP an
        // empty datagram.
        if (moved >= 0)
            return static_cast<size_t>(moved);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return FailErrno();
        if (Status waited = Wait(what, timeoutMs); !waited)
            return waited.GetError();
    }
}

Result<size_t> Socket::Send(const void* data, size_t length)
{
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE, which maps to ConnectionReset,
    // instead of a SIGPIPE that would end the process.
    return Transfer(WaitFor::Write, kSocketWaitForever,
                    [&] { return ::send(m_descriptor, data, length, MSG_NOSIGNAL); });
}

Status Socket::SendAll(const void* data, size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // With length 0 no call is made and it succeeds. On failure the count of bytes already sent is
    // not reported.
    while (length > 0) {
        Result<size_t> sent = Send(bytes, length);
        if (!sent)
            return sent.GetError();
        bytes += *sent;
        length -= *sent;
    }
    return {};
}

Result<size_t> Socket::Receive(void* data, size_t length, uint32_t timeoutMs)
{
    return Transfer(WaitFor::Read, timeoutMs,
                    [&] { return ::recv(m_descriptor, data, length, 0); });
}

Status Socket::ReceiveExact(void* data, size_t length, uint32_t timeoutMs)
{
    // One deadline covers every receive: with 1000 ms and a first chunk after 400 ms, the next
    // receive gets 600 ms. With kSocketWaitForever, LeftMs keeps answering forever.
    const Deadline deadline(timeoutMs);
    auto* bytes = static_cast<uint8_t*>(data);
    while (length > 0) {
        Result<size_t> received = Receive(bytes, length, deadline.LeftMs());
        if (!received)
            return received.GetError();
        // Bytes already stored in data stay there, but the call reports Shutdown.
        if (*received == 0)
            return Fail(SocketError::Shutdown);
        bytes += *received;
        length -= *received;
    }
    return {};
}

Result<size_t> Socket::SendTo(const void* data, size_t length, std::string_view address,
                              uint16_t port)
{
    sockaddr_in socketAddress{};
    if (!MakeAddress(address, port, socketAddress))
        return Fail(SocketError::InvalidArgument);
    return SendToAddress(data, length, reinterpret_cast<const sockaddr*>(&socketAddress),
                         sizeof socketAddress);
}

Result<size_t> Socket::ReceiveFrom(void* data, size_t length, std::string* fromAddress,
                                   uint16_t* fromPort, uint32_t timeoutMs)
{
    sockaddr_in peer{};
    Result<size_t> received = Transfer(WaitFor::Read, timeoutMs, [&] {
        socklen_t peerLength = sizeof peer;
        return ::recvfrom(m_descriptor, data, length, 0, reinterpret_cast<sockaddr*>(&peer),
                          &peerLength);
    });
    // The sender's address is converted only on success; on failure fromAddress and fromPort are
    // left untouched.
    if (received) {
        if (fromAddress) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
            *fromAddress = text;
        }
        if (fromPort)
            *fromPort = ntohs(peer.sin_port);
    }
    return received;
}

Result<size_t> Socket::SendToAddress(const void* data, size_t length, const sockaddr* address,
                                     uint32_t addressLength)
{
    if (!address)
        return Fail(SocketError::InvalidArgument);
    return Transfer(WaitFor::Write, kSocketWaitForever, [&] {
        return ::sendto(m_descriptor, data, length, MSG_NOSIGNAL, address, addressLength);
    });
}

Result<size_t> Socket::ReceiveFromAddress(void* data, size_t length, sockaddr* from,
                                          uint32_t* fromLength, uint32_t timeoutMs)
{
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    // MSG_TRUNC answers the datagram's real length, so an oversize one is told
    // apart from one that just fills the buffer.
    Result<size_t> received = Transfer(WaitFor::Read, timeoutMs, [&] {
        // Reset on every attempt, because a failed recvfrom may already have overwritten
        // peerLength.
        peerLength = sizeof peer;
        return ::recvfrom(m_descriptor, data, length, MSG_TRUNC, reinterpret_cast<sockaddr*>(&peer),
                          &peerLength);
    });
    if (received && from && fromLength) {
        // The copy is cut to the caller's room: a 28-byte IPv6 sender into 16 bytes of room gives
        // 16 bytes and *fromLength 16, with nothing showing the cut.
        const socklen_t copied = std::min<socklen_t>(peerLength, *fromLength);
        std::memcpy(from, &peer, copied);
        *fromLength = copied;
    }
    return received;
}

Result<bool> Socket::PollReadable(uint32_t timeoutMs)
{
    Status waited = Wait(WaitFor::Read, timeoutMs);
    if (waited)
        return true;
    // Only TimedOut becomes false; Cancelled and the other errors stay errors. Wait has still set
    // the thread's last error to TimedOut when false is answered.
    if (waited.GetError() == ToError(SocketError::TimedOut))
        return false;
    return waited.GetError();
}

Result<size_t> Socket::WaitForAnyReadable(Socket* const* sockets, size_t count)
{
    constexpr size_t kMost = 8;
    if (!sockets || count == 0 || count > kMost)
        return Fail(SocketError::InvalidArgument);
    // Slots are paired: slot 2*at holds socket at, and slot 2*at+1 holds its cancel event.
    pollfd waits[2 * kMost] = {};
    for (size_t at = 0; at < count; ++at) {
        waits[2 * at] = {sockets[at]->m_descriptor, POLLIN, 0};
        waits[2 * at + 1] = {sockets[at]->m_cancelEvent, POLLIN, 0};
    }
    for (;;) {
        // Waits without limit in real time and never consults the one clock, so the manual clock
        // has no effect here.
        const int ready = ::poll(waits, static_cast<nfds_t>(2 * count), -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return FailErrno();
        }
        // Cancellation of any socket wins over readiness of all of them. Among ready sockets, the
        // lowest index is answered.
        for (size_t at = 0; at < count; ++at)
            if (waits[2 * at + 1].revents != 0)
                return Fail(SocketError::Cancelled);
        for (size_t at = 0; at < count; ++at)
            if (waits[2 * at].revents != 0)
                return at;
    }
}

Result<size_t> Socket::GetBytesAvailable() const
{
    int count = 0;
    // For a UDP socket, Linux answers the size of the next datagram, not the total queued.
    if (::ioctl(m_descriptor, FIONREAD, &count) != 0)
        return FailErrno();
    return static_cast<size_t>(count);
}

bool Socket::IsPeerClosed() const
{
    uint8_t byte = 0;
    for (;;) {
        // MSG_PEEK leaves the byte queued for the thread that receives, and MSG_DONTWAIT keeps the
        // check from blocking.
        const ssize_t peeked = ::recv(m_descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0)
            return false;
        if (peeked == 0)
            return true;
        if (errno == EINTR)
            continue;
        // EAGAIN means open with nothing queued, so false; any other error counts as closed.
        return errno != EAGAIN;
    }
}

void Socket::ShutdownBoth()
{
    ::shutdown(m_descriptor, SHUT_RDWR);
}

void Socket::Cancel()
{
    // The flag is set before the event, so a Transfer that checks the flag after any thread was
    // woken already sees it.
    m_cancelled.store(true);
    const uint64_t one = 1;
    // The counter only grows; a full counter is still readable, so a failed
    // write cannot lose the cancel.
    [[maybe_unused]] const ssize_t written = ::write(m_cancelEvent, &one, sizeof one);
}

bool Socket::IsCancelled() const
{
    return m_cancelled.load();
}

bool Socket::WaitForCancel(uint32_t timeoutMs) const
{
    const Deadline deadline(timeoutMs);
    for (;;) {
        if (IsCancelled())
            return true;
        pollfd wait = {m_cancelEvent, POLLIN, 0};
        const int ready = ::poll(&wait, 1, deadline.SliceMs());
        if (ready > 0)
            return true;
        // A poll error other than EINTR ends the wait and answers the flag as it stands.
        if (ready < 0 && errno != EINTR)
            return IsCancelled();
        if (deadline.Limited && deadline.LeftMs() == 0)
            return IsCancelled();
    }
}

} // namespace Platform
