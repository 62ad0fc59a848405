#include "LinkFixture.h"

#include <atomic>
#include <future>
#include <set>
#include <thread>

namespace {

using namespace LinkTest;

class ListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_terminal.Listen();
        m_host.SetTerminalPort(m_terminal.Port());
    }
    void TearDown() override { m_host.Cancel(); }

    // The connection the next request reaches the host receiver on.
    std::shared_ptr<TConnection> NextIncoming() { return m_terminal.m_incoming.Pop(0); }

    Terminal m_terminal;
    Host m_host;
};

TEST_F(ListenerTest, ASecondRequestWhileTheFirstIsHandledGetsBusyAndIsNotQueued)
{
    m_host.Send(TCommand("R1"), false, "first");
    auto connection = NextIncoming();
    ASSERT_TRUE(connection);
    m_host.Send(TCommand("R2"), false, "second");
    auto busy = m_host.Receive();
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->GetCommand(), TCommand("BS"));
    EXPECT_EQ(Text(*connection->GetCurrentPacket()), "first");

    // Once answered, the peer's next request is handed on.
    connection->Reply(TCommand("AK"), nullptr, 0);
    connection->ClearCurrentPacket();
    ASSERT_EQ(m_host.NextCommand(), TCommand("AK"));
    m_host.Send(TCommand("R3"), false, "third");
    auto again = NextIncoming();
    ASSERT_EQ(again, connection) << "the same peer's conversation";
    EXPECT_EQ(Text(*again->GetCurrentPacket()), "third");
}

// A fast host sends its next request as soon as it has the answer, before the
// host receiver has let the answered one go: that request waits for it and is
// handed on once, not answered "BS".
TEST_F(ListenerTest, ARequestRightAfterAnAnswerWaitsForTheAnsweredOneInsteadOfBeingBusy)
{
    auto queued = [&] {
        TLock lock(m_terminal.m_incoming);
        return m_terminal.m_incoming.GetHead() != nullptr;
    };
    m_host.Send(TCommand("R1"), false, "first");
    auto connection = NextIncoming();
    ASSERT_TRUE(connection);
    connection->Reply(TCommand("DA"), Bytes("one"), 3);
    ASSERT_EQ(m_host.NextCommand(), TCommand("DA"));

    const std::vector<uint8_t> second = m_host.Send(TCommand("R2"), false, "second");
    // The peer repeats it (no answer yet, as it sees it): busy, not queued twice.
    m_host.SendRaw(second);
    EXPECT_EQ(m_host.NextCommand(), TCommand("BS"));
    EXPECT_FALSE(queued()) << "it waits until the answered request is let go";
    EXPECT_EQ(Text(*connection->GetCurrentPacket()), "first");

    connection->ClearCurrentPacket();
    auto next = NextIncoming();
    ASSERT_EQ(next, connection);
    EXPECT_EQ(Text(*next->GetCurrentPacket()), "second");
    // Still unanswered: a further request is busy and dropped.
    m_host.Send(TCommand("R3"), false, "third");
    EXPECT_EQ(m_host.NextCommand(), TCommand("BS"));
    next->Reply(TCommand("AK"), nullptr, 0);
    next->ClearCurrentPacket();
    EXPECT_FALSE(queued());
    EXPECT_FALSE(next->HasCurrentPacket());
}

TEST_F(ListenerTest, ARepeatedRequestGetsTheLastReplyAgainAndIsNotHandedOnTwice)
{
    // A session's first request ('?') cannot be told from a repeat; the
    // second ('0') can.
    m_host.Send(TCommand("RF"), false, "first");
    auto first = NextIncoming();
    ASSERT_TRUE(first);
    first->Reply(TCommand("AK"), nullptr, 0);
    first->ClearCurrentPacket();
    ASSERT_EQ(m_host.NextCommand(), TCommand("AK"));

    const std::vector<uint8_t> request = m_host.Send(TCommand("RQ"), false, "once");
    auto connection = NextIncoming();
    ASSERT_TRUE(connection);
    connection->Reply(TCommand("DA"), Bytes("answer"), 6);
    connection->ClearCurrentPacket();
    ASSERT_EQ(m_host.NextCommand(), TCommand("DA"));

    m_host.SendRaw(request); // the answer was lost on the way, as the peer sees it
    auto repeated = m_host.Receive();
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->GetCommand(), TCommand("DA"));
    EXPECT_EQ(Text(*repeated), "") << "the command only";
    m_host.Send(TCommand("RN"), false, "next");
    auto next = NextIncoming();
    ASSERT_TRUE(next);
    EXPECT_EQ(Text(*next->GetCurrentPacket()), "next") << "the repeat was not queued";
}

// A plug-in posts the host's request for the application and then answers
// it. The application may end the link (its device closed) as soon as it has
// the request: the request reaches it only once the answer has gone out, so
// the host is never left without it.
TEST_F(ListenerTest, APostedRequestReachesTheApplicationOnlyOnceItsAnswerHasGoneOut)
{
    m_host.Send(TCommand("QX"), false, "bye");
    auto connection = NextIncoming();
    ASSERT_TRUE(connection);
    connection->PostReceived(std::make_unique<TProtocol::TPacket>(*connection->GetCurrentPacket()));
    EXPECT_FALSE(connection->PopInbox(1)) << "not before the answer";

    connection->Reply(TCommand("AK"), nullptr, 0);
    auto received = connection->PopInbox(10000);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->GetCommand(), TCommand("QX"));
    EXPECT_EQ(Text(*received), "bye");
    m_terminal.m_device->Close(); // the application ends the link at once
    connection->ClearCurrentPacket();
    EXPECT_EQ(m_host.NextCommand(), TCommand("AK"));
}

// Posts wait for the request in hand however it became current (at once, or
// from the next-request slot), keep their order, and go to the inbox when it
// is let go unanswered; with no request in hand a post goes there at once.
TEST_F(ListenerTest, PostsHeldForARequestKeepTheirOrderAndFollowWhenItIsLetGo)
{
    auto post = [](TConnection& connection, const std::string& text) {
        connection.PostReceived(std::make_unique<TProtocol::TPacket>(
            TCommand("PT"), Bytes(text), static_cast<int32_t>(text.size()), false));
    };
    auto inbox = [](TConnection& connection) {
        std::string texts;
        while (auto packet = connection.PopInbox(1))
            texts += Text(*packet) + ";";
        return texts;
    };
    m_host.Send(TCommand("R1"), false, "first");
    auto connection = NextIncoming();
    ASSERT_TRUE(connection);
    connection->Reply(TCommand("DA"), Bytes("one"), 3);
    ASSERT_EQ(m_host.NextCommand(), TCommand("DA"));
    m_host.Send(TCommand("R2"), false, "second");
    connection->ClearCurrentPacket();
    ASSERT_EQ(NextIncoming(), connection);
    ASSERT_EQ(Text(*connection->GetCurrentPacket()), "second");

    post(*connection, "a");
    post(*connection, "b");
    EXPECT_EQ(inbox(*connection), "");
    connection->ClearCurrentPacket();
    EXPECT_EQ(inbox(*connection), "a;b;");
    post(*connection, "c");
    EXPECT_EQ(inbox(*connection), "c;");
}

// A plug-in answers "AK" only for a post the connection took: once the
// connection is reset (its inbox closed) a post is refused.
TEST_F(ListenerTest, APostIsRefusedOnceTheConnectionIsReset)
{
    m_host.Send(TCommand("R1"), false, "first");
    auto connection = NextIncoming();
    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->PostReceived(std::make_unique<TProtocol::TPacket>(*connection->GetCurrentPacket())));
    connection->Reset();
    EXPECT_FALSE(connection->PostReceived(std::make_unique<TProtocol::TPacket>(*connection->GetCurrentPacket())));
    EXPECT_FALSE(connection->PostReceived(nullptr));
    connection->ClearCurrentPacket();
}

TEST(ListenerNackTest, AFrameWithABadCheckGetsNegativeOnlyWhenTheProtocolIsNackable)
{
    for (const bool nackable : { true, false }) {
        SCOPED_TRACE(nackable ? "nackable" : "not nackable");
        Terminal terminal(nackable ? L";;;Y" : L";;;N");
        terminal.Listen();
        Host host;
        host.SetTerminalPort(terminal.Port());
        // A frame whose CRC was damaged on the way ('0' + nibble, last
        // character), then a good request.
        std::vector<uint8_t> damaged = host.Send(TCommand("RQ"), false, "damaged");
        (void)damaged;
        damaged.back() = damaged.back() == '0' ? '1' : '0';
        // (the good copy above was sent first; it is answered like any request)
        auto connection = terminal.m_incoming.Pop(0);
        ASSERT_TRUE(connection);
        connection->Reply(TCommand("AK"), nullptr, 0);
        connection->ClearCurrentPacket();
        ASSERT_EQ(host.NextCommand(), TCommand("AK"));

        host.SendRaw(damaged);
        host.Send(TCommand("RV"), false, "valid");
        connection = terminal.m_incoming.Pop(0);
        ASSERT_TRUE(connection);
        EXPECT_EQ(Text(*connection->GetCurrentPacket()), "valid");
        connection->Reply(TCommand("AK"), nullptr, 0);
        connection->ClearCurrentPacket();
        auto answer = host.Receive();
        ASSERT_TRUE(answer);
        if (nackable) {
            EXPECT_EQ(answer->GetCommand(), TCommand("NK"));
            answer = host.Receive();
            ASSERT_TRUE(answer);
        }
        EXPECT_EQ(answer->GetCommand(), TCommand("AK"));
        host.Cancel();
    }
}

TEST_F(ListenerTest, AnotherPeerOnTheSameDeviceGetsItsOwnConnection)
{
    m_host.Send(TCommand("R1"), false, "a");
    auto first = NextIncoming();
    ASSERT_TRUE(first);
    first->ClearCurrentPacket();

    Host other(L"", 5, 6); // a host of another address on the same machine
    other.SetTerminalPort(m_terminal.Port());
    other.Send(TCommand("R2"), false, "b");
    auto second = NextIncoming();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    second->ClearCurrentPacket();
    m_host.Send(TCommand("R3"), false, "c");
    EXPECT_EQ(NextIncoming(), first);
    EXPECT_EQ(m_terminal.m_connections.GetCount(), 2);
    other.Cancel();
}

TEST_F(ListenerTest, ConnectingAgainGivesTheSameConnectionAndAnswersReachIt)
{
    auto connection = m_terminal.Connect(m_host.Port());
    EXPECT_EQ(m_terminal.Connect(m_host.Port()), connection);
    EXPECT_EQ(m_terminal.m_connections.GetCount(), 1);
    // The host's requests and the answers to the terminal's own requests
    // meet on that one connection.
    m_host.Send(TCommand("RQ"), false, "hello");
    EXPECT_EQ(NextIncoming(), connection);
    connection->ClearCurrentPacket();
}

TEST_F(ListenerTest, RemovingTheListenerStopsItAndKeepsTheDeviceAndItsReferences)
{
    auto connection = m_terminal.Connect(m_host.Port());
    std::weak_ptr<TConnection> watched = connection;
    EXPECT_TRUE(m_terminal.m_listeners.HasDevice(m_terminal.m_device.get()));
    EXPECT_EQ(m_terminal.m_listeners.RemoveByDevice(m_terminal.m_device.get()), 1);
    EXPECT_FALSE(m_terminal.m_listeners.HasDevice(m_terminal.m_device.get()));
    EXPECT_FALSE(m_terminal.m_device->IsOpen()) << "closed to end the blocked receive";
    // The connection leaves the list but lives while a user holds it.
    EXPECT_EQ(m_terminal.m_connections.RemoveByOwner(kAppId, kAppGroup), 1);
    EXPECT_FALSE(watched.expired());
    connection.reset();
    EXPECT_TRUE(watched.expired());
}

// The host plug-in that serves a queued packet in blocks: it fills the
// packet with block after block and drops it when the last one went.
class BlockPlugin : public THostPlugin {
public:
    explicit BlockPlugin(int blocks)
        : THostPlugin(1)
        , m_blocks(blocks)
    {
    }
    bool OnCommand(IConnection*) override { return false; }
    bool OnData(IConnection* connection, uint8_t* more) override
    {
        if (m_sent == m_blocks) {
            connection->ClearReceivedPacket();
            *more = 0;
            return true;
        }
        auto* packet = connection->GetReceivedPacket();
        const std::string block = "block" + std::to_string(m_sent++);
        *packet = TProtocol::TPacket(packet->GetCommand(), Bytes(block), static_cast<int32_t>(block.size()), true);
        *more = 1;
        return true;
    }
    uint8_t IsBusy(IConnection*) override { return 1; }
    int32_t ResetSession(IConnection*) override
    {
        ++Resets;
        return 0;
    }
    void AddSession(IConnection*) override { ++Sessions; }
    void RemoveSession(IConnection*) override { --Sessions; }

    std::atomic<int> Resets { 0 };
    std::atomic<int> Sessions { 0 };

private:
    int m_blocks;
    int m_sent = 0;
};

TEST_F(ListenerTest, APlugInServesAPacketBlockByBlockAndIsToldOfTheSession)
{
    BlockPlugin plugin(3);
    BlockPlugin refused(3);
    // The plug-ins die with the test: whatever may still call them (the
    // listener, a connection it holds) goes first, on every way out.
    struct StopCallers {
        Terminal& Stopped;
        ~StopCallers()
        {
            Stopped.m_listeners.Clear();
            Stopped.m_connections.Clear();
            Stopped.m_plugins.Clear();
        }
    } stopCallers{m_terminal};
    m_terminal.m_plugins.Add(&plugin, false);
    auto connection = m_terminal.Connect(m_host.Port());
    EXPECT_EQ(plugin.Sessions.load(), 1);
    auto outcome = std::async(std::launch::async, [&] { return connection->SendAndWait(TCommand("FT"), nullptr, 0); });
    for (int i = 0; i < 3; ++i) {
        auto block = m_host.Receive();
        ASSERT_TRUE(block);
        EXPECT_EQ(Text(*block), "block" + std::to_string(i));
        m_host.Send(TCommand("AK"), true);
    }
    EXPECT_TRUE(outcome.get());
    EXPECT_EQ(plugin.Resets.load(), 0);

    // Refused in the middle of a transfer: the plug-in's reset is the outcome.
    m_terminal.m_plugins.Clear();
    m_terminal.m_plugins.Add(&refused, false);
    auto second = std::async(std::launch::async, [&] { return connection->SendAndWait(TCommand("FT"), nullptr, 0); });
    ASSERT_TRUE(m_host.Receive());
    m_host.Send(TCommand("AK"), true);
    ASSERT_TRUE(m_host.Receive());
    m_host.Send(TCommand("RJ"), true);
    EXPECT_FALSE(second.get());
    EXPECT_EQ(refused.Resets.load(), 1);

    m_terminal.m_plugins.Clear();
    m_terminal.m_plugins.Add(&plugin, false);
    m_terminal.m_connections.Clear();
    connection.reset();
    // The listener may still hold the connection for the frame it was
    // handing over: the session ends when the last holder lets it go.
    for (int i = 0; i < 1000 && plugin.Sessions.load() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(plugin.Sessions.load(), 0) << "told when the connection went";
}

} // namespace
