// The command server's close against clients caught between their request
// and its reading: a request that came before the close is answered, a
// client that sent nothing is closed at once.
#include "app/LocalCommandServer.h"

#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr uint32_t kCloseTestWaitMs = 30000; // bounds every wait; a sound server needs far less

std::unique_ptr<Platform::Socket> NewTcpSocket()
{
    auto created = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    EXPECT_TRUE(created.Ok());
    return std::move(created.Value());
}

// Everything the server sends until it closes; "(no reply)" when it does
// neither within the bound.
std::string ReadUntilClosed(Platform::Socket& socket)
{
    std::string reply;
    char buffer[256];
    for (;;) {
        auto received = socket.Receive(buffer, sizeof buffer, kCloseTestWaitMs);
        if (!received.Ok())
            return received.GetError() == Platform::ToError(Platform::SocketError::TimedOut) ? "(no reply)" : reply;
        if (received.Value() == 0)
            return reply;
        reply.append(buffer, received.Value());
    }
}

TEST(LocalCommandServer, ARequestSentBeforeTheCloseIsAnsweredThoughNotYetReadAndAnIdleClientIsClosed)
{
    // The server's reading of the first request ends only once the close has
    // begun: the request is taken, but not yet known to the server.
    std::atomic<bool> closing{false};
    LocalCommandServer::Protocol protocol{
        .ReadRequest =
            [&](Platform::Socket& client) -> std::optional<std::string> {
                char buffer[64];
                auto received = client.Receive(buffer, sizeof buffer, kCloseTestWaitMs);
                if (!received.Ok() || received.Value() == 0)
                    return std::nullopt;
                std::string request(buffer, received.Value());
                if (request == "first\n") {
                    while (!closing.load())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the close has looked
                }
                return request;
            },
        .Answer = [](const std::string& request) { return "answered " + request; },
    };
    LocalCommandServer server(protocol, kCloseTestWaitMs);

    auto listener = NewTcpSocket();
    ASSERT_TRUE(listener->Bind("127.0.0.1", 0).Ok());
    ASSERT_TRUE(listener->Listen(8).Ok());
    std::thread serving([&] { server.Serve(*listener); });

    auto sent = NewTcpSocket();
    ASSERT_TRUE(sent->Connect("127.0.0.1", listener->GetLocalPort(), kCloseTestWaitMs).Ok());
    const std::string request = "first\n";
    ASSERT_TRUE(sent->SendAll(request.data(), request.size()).Ok());
    auto idle = NewTcpSocket();
    ASSERT_TRUE(idle->Connect("127.0.0.1", listener->GetLocalPort(), kCloseTestWaitMs).Ok());
    // Served in the order they come: once a later one is answered, both
    // earlier ones have been taken.
    auto later = NewTcpSocket();
    ASSERT_TRUE(later->Connect("127.0.0.1", listener->GetLocalPort(), kCloseTestWaitMs).Ok());
    ASSERT_TRUE(later->SendAll("later\n", 6).Ok());
    EXPECT_EQ(ReadUntilClosed(*later), "answered later\n");

    listener->Cancel();
    serving.join();
    closing = true;
    EXPECT_TRUE(server.Close(kCloseTestWaitMs));
    EXPECT_EQ(ReadUntilClosed(*sent), "answered first\n");
    EXPECT_EQ(ReadUntilClosed(*idle), "");
}

} // namespace
