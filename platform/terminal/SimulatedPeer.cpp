/*
 * Stores each link's far end as one "host:port" line under the run folder's links directory, and
 * opens TCP connections to it. The static functions check names and far ends, read and replace the
 * file, and resolve and connect. An instance owns one connected descriptor. Pull shuts the socket
 * down and sets a flag that IsUp, Send and Receive check, and only the destructor closes the
 * descriptor.
 */
#include "platform/terminal/SimulatedPeer.h"

#include "platform/ReplaceFile.h"
#include "platform/TerminalRoot.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

namespace Platform {

namespace {

bool IsLinkName(std::string_view link)
{
    // A name of 1 to 15 lower-case ASCII letters can hold no slash or dot, so it always names a
    // single file in the links directory.
    if (link.empty() || link.size() > SimulatedPeer::kMaxLinkName)
        return false;
    for (char c : link) {
        if (c < 'a' || c > 'z')
            return false;
    }
    return true;
}

std::filesystem::path FarEndFile(std::string_view link)
{
    return GetRunFolder() / "links" / (std::string(link) + ".peer");
}

// "host:port" split; false when it is not of that form.
bool SplitFarEnd(std::string_view farEnd, std::string& host, uint16_t& port)
{
    // Splits at the last colon so a host holding colons keeps them: "::1:7000" gives host "::1"
    // and port 7000. An empty host or port, or text over kMaxFarEnd, fails.
    const size_t colon = farEnd.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == farEnd.size() || farEnd.size() > SimulatedPeer::kMaxFarEnd)
        return false;
    uint32_t value = 0;
    for (char c : farEnd.substr(colon + 1)) {
        // The check before each multiply keeps the value from overflowing. "70000" fails at the
        // range check after the loop, while "9999999" fails at its sixth digit, where the value is
        // already 99999.
        if (c < '0' || c > '9' || value > 65535)
            return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    // Port 0 is refused as well as values over 65535.
    if (value == 0 || value > 65535)
        return false;
    host = std::string(farEnd.substr(0, colon));
    port = static_cast<uint16_t>(value);
    return true;
}

} // namespace

std::string SimulatedPeer::GetFarEnd(std::string_view link)
{
    if (!IsLinkName(link))
        return {};
    std::ifstream in(FarEndFile(link), std::ios::binary);
    std::string text;
    // Only the first line is read, and a line that is not a valid host:port reads as no far end.
    std::getline(in, text);
    std::string host;
    uint16_t port = 0;
    return SplitFarEnd(text, host, port) ? text : std::string();
}

Status SimulatedPeer::SetFarEnd(std::string_view link, std::string_view farEnd)
{
    std::string host;
    uint16_t port = 0;
    if (!IsLinkName(link) || (!farEnd.empty() && !SplitFarEnd(farEnd, host, port)))
        return Error::InvalidParameter;
    const std::filesystem::path file = FarEndFile(link);
    std::error_code error;
    // An empty far end removes the file; the error is ignored, so clearing a link that has no file
    // still succeeds.
    if (farEnd.empty()) {
        std::filesystem::remove(file, error);
        return {};
    }
    // The error from create_directories is not checked; the result is whatever ReplaceFile
    // returns.
    std::filesystem::create_directories(file.parent_path(), error);
    ReplaceOptions options;
    options.Durable = false; // means something only while the terminal runs
    return ReplaceFile(file, std::string(farEnd) + "\n", options);
}

Result<std::unique_ptr<SimulatedPeer>> SimulatedPeer::Connect(std::string_view link)
{
    const std::string farEnd = GetFarEnd(link);
    // No far end set maps to FileNotFound.
    if (farEnd.empty())
        return Error::FileNotFound;
    auto descriptor = ConnectStream(farEnd);
    if (!descriptor)
        return descriptor.GetError();
    return std::unique_ptr<SimulatedPeer>(new SimulatedPeer(*descriptor));
}

Result<int> SimulatedPeer::ConnectStream(std::string_view farEnd)
{
    std::string host;
    uint16_t port = 0;
    if (!SplitFarEnd(farEnd, host, port))
        return Error::InvalidParameter;
    addrinfo hints {};
    // AF_UNSPEC lets the host resolve to IPv4 or IPv6 addresses; the loop tries each in turn until
    // one connects.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr)
        return Error::FileNotFound;
    int descriptor = -1;
    for (addrinfo* at = found; at != nullptr && descriptor < 0; at = at->ai_next) {
        descriptor = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (descriptor >= 0 && ::connect(descriptor, at->ai_addr, at->ai_addrlen) != 0) {
            ::close(descriptor);
            descriptor = -1;
        }
    }
    freeaddrinfo(found);
    if (descriptor < 0)
        return Error::GenericFailure;
    int on = 1;
    (void)::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return descriptor;
}

SimulatedPeer::SimulatedPeer(int descriptor)
    : m_descriptor(descriptor)
{
}

SimulatedPeer::~SimulatedPeer()
{
    // exchange leaves -1 behind, so the descriptor is closed at most once.
    const int descriptor = m_descriptor.exchange(-1);
    if (descriptor >= 0)
        ::close(descriptor);
}

void SimulatedPeer::Pull()
{
    // Shut down, not closed: a thread inside Send or Receive still holds the
    // descriptor; the destructor closes it.
    if (!m_pulled.exchange(true) && m_descriptor.load() >= 0)
        ::shutdown(m_descriptor.load(), SHUT_RDWR);
}

bool SimulatedPeer::Send(const void* data, size_t length)
{
    const auto* bytes = static_cast<const char*>(data);
    while (length > 0) {
        if (!IsUp())
            return false;
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. EINTR retries;
        // any other failure, or zero bytes sent, pulls the link.
        const ssize_t sent = ::send(m_descriptor.load(), bytes, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            Pull();
            return false;
        }
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

size_t SimulatedPeer::Receive(void* data, size_t length, int timeoutMs)
{
    if (!IsUp() || length == 0)
        return 0;
    pollfd wanted { m_descriptor.load(), POLLIN, 0 };
    const int ready = ::poll(&wanted, 1, timeoutMs);
    if (ready <= 0 || !IsUp())
        return 0;
    // MSG_DONTWAIT keeps recv from blocking even if poll's readiness no longer holds. EAGAIN and
    // EINTR return 0 and leave the link up, while 0 from recv means the peer closed.
    const ssize_t got = ::recv(m_descriptor.load(), data, length, MSG_DONTWAIT);
    if (got > 0)
        return static_cast<size_t>(got);
    if (got == 0 || (errno != EAGAIN && errno != EINTR))
        Pull(); // the peer ended the connection: the link is pulled
    return 0;
}

} // namespace Platform
