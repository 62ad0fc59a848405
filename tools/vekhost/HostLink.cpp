/*
 * Turns a link spec such as "udp:5000" or "tcp-listen:6000" into a Link over a loopback datagram
 * socket, a serial port or pseudo-terminal, or a TCP stream. Send writes the bytes of one encoded
 * frame; Receive waits, decodes what arrived through a FrameReader and appends the frames. UDP
 * datagrams and TCP records are each decoded by a fresh reader, while the serial and byte-stream
 * links keep one reader so a frame split across reads is joined. Listening TCP links accept their
 * peer on the first Send or Receive.
 */
#include "HostLink.h"

#include "platform/SerialPort.h"
#include "platform/Socket.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace VekHost {

namespace {

using Platform::Socket;

uint32_t Wait(int timeoutMs)
{
    // A negative time-out means wait without limit; zero and up pass through as milliseconds.
    return timeoutMs < 0 ? Platform::kSocketWaitForever : static_cast<uint32_t>(timeoutMs);
}

bool IsTimeout(Platform::Error error)
{
    // Receive answers true on a time-out, so callers can tell an empty wait from a broken link.
    return error == Platform::ToError(Platform::SocketError::TimedOut);
}

class UdpLink : public Link {
public:
    UdpLink(std::unique_ptr<Socket> socket, std::string peer, uint16_t peerPort)
        : m_socket(std::move(socket))
        , m_peer(std::move(peer))
        , m_peerPort(peerPort)
    {
    }
    bool Send(const std::vector<uint8_t>& bytes) override
    {
        // With no peer known yet (port 0), sends fail until the first datagram arrives.
        return m_peerPort != 0 && m_socket->SendTo(bytes.data(), bytes.size(), m_peer, m_peerPort).Ok();
    }
    bool Receive(std::vector<Frame>& frames, int timeoutMs) override
    {
        // 65536 bytes is enough for the largest UDP payload, so no datagram is cut short.
        std::vector<uint8_t> buffer(65536);
        std::string from;
        uint16_t fromPort = 0;
        auto got = m_socket->ReceiveFrom(buffer.data(), buffer.size(), &from, &fromPort, Wait(timeoutMs));
        if (!got.Ok())
            return IsTimeout(got.GetError());
        if (m_peerPort == 0) { // the terminal is whoever speaks first
            m_peer = from;
            m_peerPort = fromPort;
        }
        // A fresh reader per datagram means a frame split over two datagrams is not joined and
        // leftover bytes do not carry over.
        FrameReader reader; // one datagram, one frame
        reader.Feed(buffer.data(), *got, frames);
        return true;
    }
    std::string Describe() const override { return std::to_string(m_socket->GetLocalPort()); }

private:
    std::unique_ptr<Socket> m_socket;
    std::string m_peer;
    uint16_t m_peerPort;
};

class SerialLink : public Link {
public:
    SerialLink(std::unique_ptr<Platform::SerialPort> port, std::string path)
        : m_port(std::move(port))
        , m_path(std::move(path))
    {
    }
    // The terminal reads the last answers before the line goes.
    ~SerialLink() override { m_port->WaitUntilTaken(2000); }
    bool Send(const std::vector<uint8_t>& bytes) override { return m_port->Write(bytes.data(), bytes.size()).Ok(); }
    bool Receive(std::vector<Frame>& frames, int timeoutMs) override
    {
        auto ready = m_port->WaitReadable(timeoutMs);
        if (!ready.Ok())
            return false;
        // Nothing became readable within the wait: a time-out, so true with no frames.
        if (!*ready)
            return true;
        uint8_t buffer[4096];
        auto got = m_port->ReadQueued(buffer, sizeof buffer);
        if (!got.Ok())
            return false;
        // The reader persists across calls, so a frame arriving in several reads is finished on a
        // later Receive.
        m_reader.Feed(buffer, *got, frames);
        return true;
    }
    std::string Describe() const override { return m_path; }

private:
    std::unique_ptr<Platform::SerialPort> m_port;
    std::string m_path;
    FrameReader m_reader;
};

class TcpRecordLink : public Link {
public:
    TcpRecordLink(std::unique_ptr<Socket> listener, std::unique_ptr<Socket> stream)
        : m_listener(std::move(listener))
        , m_stream(std::move(stream))
    {
    }
    bool Send(const std::vector<uint8_t>& bytes) override
    {
        if (!Accepted())
            return false;
        std::vector<uint8_t> record(4 + bytes.size());
        // Each record is a 4-byte word, high bit set and the frame length in the low 31 bits,
        // copied in host byte order, then the frame itself; a 20-byte frame gives 0x80000014.
        const uint32_t word = 0x80000000u | static_cast<uint32_t>(bytes.size());
        std::memcpy(record.data(), &word, 4);
        std::memcpy(record.data() + 4, bytes.data(), bytes.size());
        return m_stream->SendAll(record.data(), record.size()).Ok();
    }
    bool Receive(std::vector<Frame>& frames, int timeoutMs) override
    {
        if (!Accepted())
            return false;
        uint32_t word = 0;
        Platform::Status got = m_stream->ReceiveExact(&word, 4, Wait(timeoutMs));
        if (!got)
            return IsTimeout(got.GetError());
        // The high bit is masked off; a body over 1 MiB fails the link, and the body gets a 10000
        // ms wait once its length is read.
        std::vector<uint8_t> body(word & 0x7FFFFFFFu);
        if (body.size() > 1 << 20 || !m_stream->ReceiveExact(body.data(), body.size(), 10000))
            return false;
        FrameReader reader;
        reader.Feed(body.data(), body.size(), frames);
        return true;
    }
    std::string Describe() const override
    {
        // A listening link reports its listener's port; a connecting one its stream's local port.
        return std::to_string(m_listener ? m_listener->GetLocalPort() : m_stream->GetLocalPort());
    }

private:
    // A listening host takes its one terminal when it first needs it.
    bool Accepted()
    {
        // A connecting link holds only the stream; a listening one calls Accept on the first Send
        // or Receive and keeps the stream afterwards. If Accept fails that call fails and the next
        // call tries again.
        if (!m_stream && m_listener) {
            auto accepted = m_listener->Accept();
            if (!accepted.Ok())
                return false;
            m_stream = std::move(accepted.Value());
            (void)m_stream->SetNoDelay(true);
        }
        return m_stream != nullptr;
    }

    std::unique_ptr<Socket> m_listener;
    std::unique_ptr<Socket> m_stream;
};

// Frames as plain bytes on a TCP stream, as on a serial line: the far end of
// a simulated terminal's link (its raw scanner channel, a Bluetooth port)
// connects to this host. A terminal that drops the stream is taken again
// when it connects anew.
class TcpByteLink : public Link {
public:
    explicit TcpByteLink(std::unique_ptr<Socket> listener) : m_listener(std::move(listener)) {}
    bool Send(const std::vector<uint8_t>& bytes) override
    {
        return Accepted() && m_stream->SendAll(bytes.data(), bytes.size()).Ok();
    }
    bool Receive(std::vector<Frame>& frames, int timeoutMs) override
    {
        if (!Accepted())
            return false;
        uint8_t buffer[4096];
        auto got = m_stream->Receive(buffer, sizeof buffer, Wait(timeoutMs));
        if (!got.Ok())
            return IsTimeout(got.GetError());
        // Zero bytes means the peer closed; dropping the stream makes the next call accept again,
        // and clearing the reader discards any half frame from the old connection.
        if (*got == 0) { // the terminal went; wait for it to come back
            m_stream.reset();
            m_reader = {};
            return true;
        }
        m_reader.Feed(buffer, *got, frames);
        return true;
    }
    std::string Describe() const override { return std::to_string(m_listener->GetLocalPort()); }

private:
    bool Accepted()
    {
        if (!m_stream) {
            auto accepted = m_listener->Accept();
            if (!accepted.Ok())
                return false;
            m_stream = std::move(accepted.Value());
            (void)m_stream->SetNoDelay(true);
        }
        return true;
    }

    std::unique_ptr<Socket> m_listener;
    std::unique_ptr<Socket> m_stream;
    FrameReader m_reader;
};

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos)
            return parts;
        start = colon + 1;
    }
}

uint16_t PortOf(const std::string& text)
{
    // Text without leading digits gives port 0.
    return static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 10));
}

} // namespace

std::unique_ptr<Link> OpenLink(const std::string& spec)
{
    const std::vector<std::string> parts = Split(spec);
    const std::string& kind = parts[0];
    // Two parts bind only and learn the peer from the first datagram; four parts fix the peer as
    // HOST:PORT. The socket binds to 127.0.0.1.
    if (kind == "udp" && (parts.size() == 2 || parts.size() == 4)) {
        auto made = Socket::Create(Socket::Kind::Udp);
        if (!made.Ok() || !made.Value()->Bind("127.0.0.1", PortOf(parts[1])))
            return nullptr;
        return std::make_unique<UdpLink>(
            std::move(made.Value()), parts.size() == 4 ? parts[2] : "", parts.size() == 4 ? PortOf(parts[3]) : 0);
    }
    if (kind == "pty" && parts.size() == 1) {
        auto pair = Platform::SerialPort::OpenPseudoTerminal();
        if (!pair.Ok())
            return nullptr;
        // The link keeps the master side; Describe gives the slave path for the other side to
        // open.
        return std::make_unique<SerialLink>(std::move(pair.Value().Master), pair.Value().SlavePath);
    }
    if (kind == "pty-open" && parts.size() == 2) {
        auto port = Platform::SerialPort::OpenHostDevice(parts[1]);
        if (!port.Ok() || !port.Value()->Configure(Platform::SerialSettings {}))
            return nullptr;
        return std::make_unique<SerialLink>(std::move(port.Value()), parts[1]);
    }
    if (kind == "tcp-listen" && parts.size() == 2) {
        auto made = Socket::Create(Socket::Kind::Tcp);
        if (!made.Ok() || !made.Value()->SetReuseAddress(true) || !made.Value()->Bind("127.0.0.1", PortOf(parts[1]))
            || !made.Value()->Listen(1))
            return nullptr;
        return std::make_unique<TcpRecordLink>(std::move(made.Value()), nullptr);
    }
    if (kind == "tcp-bytes-listen" && parts.size() == 2) {
        auto made = Socket::Create(Socket::Kind::Tcp);
        if (!made.Ok() || !made.Value()->SetReuseAddress(true) || !made.Value()->Bind("127.0.0.1", PortOf(parts[1]))
            || !made.Value()->Listen(1))
            return nullptr;
        return std::make_unique<TcpByteLink>(std::move(made.Value()));
    }
    if (kind == "tcp-connect" && parts.size() == 3) {
        auto made = Socket::Create(Socket::Kind::Tcp);
        if (!made.Ok() || !made.Value()->Connect(parts[1], PortOf(parts[2]), 10000))
            return nullptr;
        (void)made.Value()->SetNoDelay(true);
        return std::make_unique<TcpRecordLink>(nullptr, std::move(made.Value()));
    }
    // Reached also when the kind is known but the number of parts is wrong, as in "pty:x" or
    // "udp:1:2".
    std::fprintf(stderr, "vekhost: unknown link \"%s\"\n", spec.c_str());
    return nullptr;
}

} // namespace VekHost
