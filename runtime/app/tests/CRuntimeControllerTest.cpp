// The runtime controller's start: it listens before its thread starts, so a
// client may connect as soon as Start returns, and a port another program
// holds starts nothing while the runtime runs on.
#include "app/CRuntimeController.h"

#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr uint32_t kControllerReplyWaitMs = 30000; // bounds every wait; a sound controller needs far less

std::unique_ptr<Platform::Socket> ListeningSocket()
{
    auto created = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    EXPECT_TRUE(created.Ok());
    std::unique_ptr<Platform::Socket> socket = std::move(created.Value());
    EXPECT_TRUE(socket->Bind("127.0.0.1", 0).Ok());
    EXPECT_TRUE(socket->Listen(1).Ok());
    return socket;
}

// One command on one connection: the reply, "(no connection)" when none
// could be made.
std::string ControllerCommand(uint16_t port, const std::string& text)
{
    auto created = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    if (!created.Ok() || !created.Value()->Connect("127.0.0.1", port, kControllerReplyWaitMs).Ok())
        return "(no connection)";
    Platform::Socket& socket = *created.Value();
    EXPECT_TRUE(socket.SendAll(text.data(), text.size()).Ok());
    std::string reply;
    char buffer[64];
    for (;;) {
        auto received = socket.Receive(buffer, sizeof buffer, kControllerReplyWaitMs);
        if (!received.Ok() || received.Value() == 0)
            return reply;
        reply.append(buffer, received.Value());
    }
}

TEST(RuntimeControllerStart, AClientIsServedAsSoonAsStartReturnsAndNotAfterStop)
{
    // A port that was free a moment ago: the one the kernel gave a listener now closed.
    uint16_t port = 0;
    {
        std::unique_ptr<Platform::Socket> probe = ListeningSocket();
        port = probe->GetLocalPort();
    }
    CRuntimeController controller;
    ASSERT_TRUE(controller.Start(port));
    ASSERT_TRUE(controller.IsRunning());
    EXPECT_EQ(controller.GetListeningPort(), port);
    EXPECT_EQ(ControllerCommand(port, "HELLO"), "OK");
    controller.Stop();
    EXPECT_FALSE(controller.IsRunning());
    EXPECT_EQ(controller.GetListeningPort(), 0);
    EXPECT_EQ(ControllerCommand(port, "HELLO"), "(no connection)");
    // Started again on the same object.
    ASSERT_TRUE(controller.Start(port));
    EXPECT_EQ(ControllerCommand(port, "HELLO"), "OK");
}

TEST(RuntimeControllerStart, APortHeldElsewhereStartsNoThreadAndTheRuntimeRunsOn)
{
    std::unique_ptr<Platform::Socket> holder = ListeningSocket();
    CRuntimeController controller;
    EXPECT_TRUE(controller.Start(holder->GetLocalPort()));
    EXPECT_FALSE(controller.IsRunning());
    EXPECT_EQ(controller.GetListeningPort(), 0);
    controller.Stop(); // nothing to stop
    // Once the port is free, a later start has it.
    const uint16_t port = holder->GetLocalPort();
    holder.reset();
    ASSERT_TRUE(controller.Start(port));
    EXPECT_TRUE(controller.IsRunning());
    EXPECT_EQ(ControllerCommand(port, "HELLO"), "OK");
}

} // namespace
