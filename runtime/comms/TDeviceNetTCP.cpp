/*
 * Runs a TCP client device over one socket shared by both channels. Open connects with keep-alive
 * and a bounded wait, Write sends whole blocks, and Read serves bytes from a read-ahead buffer
 * that Fill refills with one non-blocking receive when it runs dry. m_readAhead and m_readAt
 * together hold what has arrived but not yet been read; Open, Close and Drain reset both, so no
 * byte outlives its connection. The socket member changes only through SetSocket, so Interrupt can
 * cancel it at any moment, including during the connect wait.
 */
#include "comms/TDeviceNetTCP.h"

#include "foundation/TException.h"

#include <algorithm>
#include <cstring>

namespace {

// One receive asks for up to this many bytes, which Read then hands out in the pieces asked for,
// so a 300-byte frame read one byte at a time costs one receive, not 300.
constexpr size_t kReadAhead = 4096;
constexpr uint32_t kConnectionClosed = 10054; // the terminal's connection-reset number

} // namespace

TDeviceNetTCP::~TDeviceNetTCP()
{
    if (IsOpen())
        TDeviceNetTCP::Close();
}

void TDeviceNetTCP::Write(const uint8_t* data, uint32_t length)
{
    // An empty write needs no socket and sends nothing, but still counts as activity.
    if (length != 0) {
        if (!m_socket)
            ThrowSystemError(static_cast<uint32_t>(Platform::SocketError::NotConnected), __LINE__);
        if (Platform::Status sent = m_socket->SendAll(data, length); !sent)
            ThrowSocketError(sent.GetError(), __LINE__);
    }
    SignalSystemActivity();
}

bool TDeviceNetTCP::Fill()
{
    if (!m_socket)
        ThrowSystemError(static_cast<uint32_t>(Platform::SocketError::NotConnected), __LINE__);
    // The buffer is grown to full size for the receive and cut to what arrived afterwards; on any
    // failure it is emptied, so Read's next test asks for a fresh fill.
    m_readAhead.resize(kReadAhead);
    m_readAt = 0;
    auto received = m_socket->Receive(m_readAhead.data(), m_readAhead.size(), 0);
    if (!received) {
        m_readAhead.clear();
        const auto error = static_cast<Platform::SocketError>(static_cast<uint32_t>(received.GetError()));
        // A timeout or would-block means nothing was pending; Read turns this into a zero-byte
        // answer, not an error.
        if (error == Platform::SocketError::TimedOut || error == Platform::SocketError::WouldBlock)
            return false;
        ThrowSocketError(received.GetError(), __LINE__);
    }
    // A zero-byte receive is the host's orderly close; raising the connection-reset number ends a
    // receive loop instead of letting it poll a dead stream.
    if (*received == 0) {
        m_readAhead.clear();
        ThrowSystemError(kConnectionClosed, __LINE__);
    }
    m_readAhead.resize(*received);
    return true;
}

uint32_t TDeviceNetTCP::Read(uint8_t* buffer, uint32_t capacity, uint32_t& count)
{
    count = 0;
    if (capacity == 0)
        return 0;
    // Fill runs only once every buffered byte is handed out. Example: after a 10-byte fill, reads
    // of capacity 4 get 4, 4 and then 2 bytes with no receive; only the fourth read calls Fill.
    if (m_readAt >= m_readAhead.size() && !Fill())
        return 0;
    const size_t n = std::min<size_t>(capacity, m_readAhead.size() - m_readAt);
    std::memcpy(buffer, m_readAhead.data() + m_readAt, n);
    m_readAt += n;
    count = static_cast<uint32_t>(n);
    return count;
}

void TDeviceNetTCP::WaitForInput(Channel, uint32_t timeoutMs)
{
    // Buffered bytes already count as input; the poll result is ignored because the following Read
    // finds out for itself.
    if (m_readAt < m_readAhead.size() || !m_socket)
        return;
    (void)m_socket->PollReadable(timeoutMs);
}

void TDeviceNetTCP::CancelSockets()
{
    if (m_socket)
        m_socket->Cancel();
}

bool TDeviceNetTCP::IsSame(std::wstring_view name, const std::wstring_view* option)
{
    // The connection is kept only while a socket exists and either unread bytes remain or the host
    // has not closed it.
    if (!TDevice::IsSame(name, option))
        return false;
    // A connection the host closed (or reset) is not the same any more.
    return m_socket && (m_readAt < m_readAhead.size() || !m_socket->IsPeerClosed());
}

int32_t TDeviceNetTCP::Open(std::wstring_view address, const std::wstring_view* option)
{
    if (IsSame(address, option))
        return 0;
    // Whatever was open before, including a connection the host closed, is dropped first, together
    // with its route.
    Close();
    const Address parsed = ParseAddress(address, kDefaultPort);
    auto made = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    if (!made)
        ThrowSocketError(made.GetError(), __LINE__);
    std::unique_ptr<Platform::Socket> socket = std::move(made.Value());
    if (Platform::Status kept = socket->SetKeepAlive(true); !kept)
        ThrowSocketError(kept.GetError(), __LINE__);
    const std::optional<uint32_t> host = Resolve(parsed.Host);
    // The host is resolved before the socket is published, so a failure here just frees the local
    // socket.
    if (!host)
        ThrowSystemError(11001, __LINE__);
    // The socket is the device's while it connects, so that an interrupt
    // wakes the wait for the host.
    SetSocket(m_socket, std::move(socket));
    if (Platform::Status connected
        = m_socket->Connect(Platform::FormatDottedAddress(*host), parsed.Port, kConnectTimeoutMs);
        !connected) {
        // The failed socket is taken back under the socket lock before the error is raised, so the
        // device never keeps a half-connected socket.
        SetSocket(m_socket, nullptr);
        ThrowSocketError(connected.GetError(), __LINE__);
    }
    (void)m_socket->SetNoDelay(true); // frames are small and wait for their answer
    m_readAhead.clear();
    m_readAt = 0;
    SetPeerAddress(address);
    // The route is added only after the connection is up, so a failed open leaves no route behind.
    RouteThrough(option, address);
    return TDevice::Open(address, option);
}

void TDeviceNetTCP::Close()
{
    SetSocket(m_socket, nullptr);
    m_readAhead.clear();
    m_readAt = 0;
    (void)RemoveHostRoute();
    TDevice::Close();
}

void TDeviceNetTCP::Drain()
{
    m_readAhead.clear();
    m_readAt = 0;
    if (!m_socket)
        return;
    // Reads in small pieces until a receive reports nothing pending; any other error is raised.
    uint8_t scratch[128];
    for (;;) {
        auto received = m_socket->Receive(scratch, sizeof scratch, 0);
        if (!received) {
            const auto error = static_cast<Platform::SocketError>(static_cast<uint32_t>(received.GetError()));
            if (error == Platform::SocketError::TimedOut || error == Platform::SocketError::WouldBlock)
                return;
            ThrowSocketError(received.GetError(), __LINE__);
        }
        if (*received == 0)
            return; // the close shows at the next read
    }
}
