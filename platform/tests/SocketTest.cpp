/*
 * Tests the socket layer over loopback. It covers errno values mapped to the terminal's error
 * numbers, refused connects, receives gathered from pieces, end of stream, and cancellation of
 * blocked calls. It also covers timeouts on the manual clock, polling, UDP sender addresses and
 * rejected address text. Pair builds a listener on a port the system picks, connects a client and
 * keeps the accepted server end. The accept runs on another thread so the blocking accept and the
 * connect can meet.
 */
#include "platform/Clock.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <thread>

namespace {

using Platform::Socket;
using Platform::SocketError;
using Platform::ToError;

// Port 0 lets the system pick a free port, which is read back later with GetLocalPort.
std::unique_ptr<Socket> MakeListener()
{
    auto listener = Socket::Create(Socket::Kind::Tcp);
    EXPECT_TRUE(listener.Ok());
    EXPECT_TRUE((*listener)->Bind("127.0.0.1", 0).Ok());
    EXPECT_TRUE((*listener)->Listen(8).Ok());
    return std::move(*listener);
}

// A connected pair over loopback.
struct Pair {
    // A default member initialiser runs before the constructor body, so the listener exists before
    // the accept starts.
    std::unique_ptr<Socket> Listener = MakeListener();
    std::unique_ptr<Socket> Client;
    std::unique_ptr<Socket> Server;

    Pair()
    {
        Client = std::move(*Socket::Create(Socket::Kind::Tcp));
        // Accept blocks until a client connects, so it runs on its own thread while this thread
        // connects.
        auto accepted = std::async(std::launch::async, [this] { return Listener->Accept(); });
        EXPECT_TRUE(Client->Connect("127.0.0.1", Listener->GetLocalPort()).Ok());
        auto result = accepted.get();
        EXPECT_TRUE(result.Ok());
        Server = std::move(*result);
    }
};

TEST(SocketErrors, ErrnoValuesMapToTheTerminalNumbers)
{
    const struct {
        int Errno;
        uint32_t Expected;
    } cases[] = {
        {EAGAIN, 10035}, {ECONNRESET, 10054}, {EPIPE, 10054}, {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061}, {EADDRINUSE, 10048}, {ENOTCONN, 10057}, {EHOSTUNREACH, 10065},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(Platform::SocketErrorFromErrno(c.Errno)), c.Expected)
            << "errno " << c.Errno;
}

TEST(Socket, ConnectToAClosedPortIsRefused)
{
    // The probe listener closes at the end of this scope, leaving a port that was just free and
    // now has no listener, so the connect is refused.
    uint16_t port = 0;
    {
        auto probe = MakeListener();
        port = probe->GetLocalPort();
    }
    auto client = std::move(*Socket::Create(Socket::Kind::Tcp));
    Platform::Status status = client->Connect("127.0.0.1", port);
    EXPECT_EQ(status.GetError(), ToError(SocketError::ConnectionRefused));
    // The failure is also recorded as the last error, with ECONNREFUSED's number from the table
    // above.
    EXPECT_EQ(Platform::GetLastError(), 10061u);
}

TEST(Socket, ReceiveExactGathersBytesSentInPieces)
{
    Pair pair;
    // Sends one byte at a time with a yield between, so the bytes tend to arrive in several pieces
    // that ReceiveExact must gather.
    std::thread writer([&] {
        for (char piece : std::string("abcdef")) {
            ASSERT_TRUE(pair.Client->SendAll(&piece, 1).Ok());
            std::this_thread::yield();
        }
    });
    char received[6] = {};
    EXPECT_TRUE(pair.Server->ReceiveExact(received, sizeof received).Ok());
    writer.join();
    EXPECT_EQ(std::string(received, 6), "abcdef");
}

TEST(Socket, PeerCloseBeforeTheLastByteIsShutdown)
{
    Pair pair;
    ASSERT_TRUE(pair.Client->SendAll("ab", 2).Ok());
    // The client closes after two of the four requested bytes, so ReceiveExact fails with Shutdown
    // rather than returning a partial count.
    pair.Client.reset();
    char received[4] = {};
    EXPECT_EQ(pair.Server->ReceiveExact(received, 4).GetError(), ToError(SocketError::Shutdown));
}

TEST(Socket, ReceiveOnAClosedStreamAnswersZeroBytes)
{
    Pair pair;
    // An orderly end of stream makes a plain Receive succeed with zero bytes, unlike
    // ReceiveExact's Shutdown error above.
    pair.Client->ShutdownBoth();
    char received[4] = {};
    auto result = pair.Server->Receive(received, sizeof received);
    ASSERT_TRUE(result.Ok());
    EXPECT_EQ(*result, 0u);
}

// The reason the layer exists: a thread blocked in accept or recv wakes when
// another thread cancels, which close() alone does not do on Linux.
TEST(Socket, CancelWakesABlockedAcceptAndReceive)
{
    Pair pair;
    auto accept = std::async(std::launch::async, [&] { return pair.Listener->Accept().GetError(); });
    auto receive = std::async(std::launch::async, [&] {
        char byte = 0;
        return pair.Server->Receive(&byte, 1).GetError();
    });
    // Either task may not be blocked yet when the cancel arrives; the cancel still has to stop it,
    // and the checks below show it stays in effect.
    pair.Listener->Cancel();
    pair.Server->Cancel();
    EXPECT_EQ(accept.get(), ToError(SocketError::Cancelled));
    EXPECT_EQ(receive.get(), ToError(SocketError::Cancelled));
    // Cancelled for good: later calls fail at once.
    char byte = 0;
    EXPECT_EQ(pair.Server->Receive(&byte, 1).GetError(), ToError(SocketError::Cancelled));
    EXPECT_TRUE(pair.Server->IsCancelled());
}

TEST(Socket, ReceiveTimesOutOnTheManualClock)
{
    Pair pair;
    Platform::UseManualClock(1000);
    auto receive = std::async(std::launch::async, [&] {
        char byte = 0;
        return pair.Server->Receive(&byte, 1, 500).GetError();
    });
    // Each 5 ms of real time without a result moves the manual clock 100 ms, so the 500 ms bound
    // passes after at least five steps.
    while (receive.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        Platform::AdvanceClock(100);
    Platform::UseRealClock();
    EXPECT_EQ(receive.get(), ToError(SocketError::TimedOut));
}

TEST(Socket, PollReadableAndBytesAvailable)
{
    Pair pair;
    auto idle = pair.Server->PollReadable(0);
    ASSERT_TRUE(idle.Ok());
    EXPECT_FALSE(*idle);
    ASSERT_TRUE(pair.Client->SendAll("xyz", 3).Ok());
    // Waiting forever cannot hang here, because three bytes were already sent.
    auto ready = pair.Server->PollReadable(Platform::kSocketWaitForever);
    ASSERT_TRUE(ready.Ok());
    EXPECT_TRUE(*ready);
    auto available = pair.Server->GetBytesAvailable();
    ASSERT_TRUE(available.Ok());
    EXPECT_EQ(*available, 3u);
}

TEST(Socket, UdpDatagramCarriesItsSender)
{
    auto receiver = std::move(*Socket::Create(Socket::Kind::Udp));
    ASSERT_TRUE(receiver->Bind("127.0.0.1", 0).Ok());
    auto sender = std::move(*Socket::Create(Socket::Kind::Udp));
    ASSERT_TRUE(sender->Bind("127.0.0.1", 0).Ok());
    // The sender was bound first, so its port is known and can be compared with the source the
    // receiver reports.
    auto sent = sender->SendTo("ping", 4, "127.0.0.1", receiver->GetLocalPort());
    ASSERT_TRUE(sent.Ok());
    char buffer[16] = {};
    std::string from;
    uint16_t fromPort = 0;
    auto received = receiver->ReceiveFrom(buffer, sizeof buffer, &from, &fromPort);
    ASSERT_TRUE(received.Ok());
    EXPECT_EQ(std::string(buffer, *received), "ping");
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_EQ(fromPort, sender->GetLocalPort());
}

TEST(Socket, BadAddressTextIsAnInvalidArgument)
{
    auto socket = std::move(*Socket::Create(Socket::Kind::Tcp));
    // 300 is above 255, so the text is no IPv4 address.
    EXPECT_EQ(socket->Bind("300.1.1.1", 0).GetError(), ToError(SocketError::InvalidArgument));
}

} // namespace
