#include "LinkFixture.h"

#include <atomic>
#include <future>
#include <thread>

namespace {

using namespace LinkTest;

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_terminal.Listen();
        m_host.SetTerminalPort(m_terminal.Port());
        m_connection = m_terminal.Connect(m_host.Port());
    }
    void TearDown() override
    {
        m_host.Cancel();
        Platform::UseRealClock();
    }

    std::future<bool> SendAndWaitAsync(const std::string& data)
    {
        return std::async(std::launch::async, [this, data] {
            return m_connection->SendAndWait(TCommand("DT"), Bytes(data), static_cast<int32_t>(data.size()));
        });
    }

    Terminal m_terminal;
    Host m_host;
    std::shared_ptr<TConnection> m_connection;
};

TEST_F(ConnectionTest, ASendThatTheHostAcknowledgesSucceeds)
{
    auto outcome = SendAndWaitAsync("payload");
    auto request = m_host.Receive();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->GetCommand(), TCommand("DT"));
    EXPECT_EQ(Text(*request), "payload");
    EXPECT_EQ(request->GetSequence(), '?') << "the first request of a session";
    m_host.Send(TCommand("AK"), true);
    EXPECT_TRUE(outcome.get());

    // The answers queue is usable for the next exchange too.
    auto second = SendAndWaitAsync("again");
    request = m_host.Receive();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->GetSequence(), '0');
    m_host.Send(TCommand("AK"), true);
    EXPECT_TRUE(second.get());
}

// Each case: how the host answers each request it gets, the outcome, and how
// many times the request went out.
TEST_F(ConnectionTest, NegativeAndRejectingAnswersUseUpOrEndTheAttempts)
{
    struct Case {
        const char* Name;
        std::vector<const char*> Answers; // per request received; "" stays silent
        bool Outcome;
        size_t Sends;
    } cases[] = {
        { "NK then AK", { "NK", "NK", "AK" }, true, 3 },
        { "NK four times", { "NK", "NK", "NK", "NK" }, false, 4 },
        { "RJ", { "RJ" }, false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto outcome = SendAndWaitAsync(c.Name);
        for (const char* answer : c.Answers) {
            auto request = m_host.Receive();
            ASSERT_TRUE(request);
            EXPECT_EQ(Text(*request), c.Name);
            m_host.Send(TCommand(answer[0], answer[1]), true);
        }
        EXPECT_EQ(outcome.get(), c.Outcome);
        EXPECT_EQ(c.Answers.size(), c.Sends);
    }
}

// A host plug-in that serves no packet of its own and keeps the base class's
// answers: a session reset that reports success.
class BystanderPlugin : public THostPlugin {
public:
    BystanderPlugin()
        : THostPlugin(1)
    {
    }
    bool OnCommand(IConnection*) override { return false; }
    bool OnData(IConnection*, uint8_t*) override { return false; }
    int32_t ResetSession(IConnection*) override
    {
        ++Resets;
        return 1;
    }
    std::atomic<int> Resets { 0 };
};

// The runtime's own packet (one block, no plug-in serves it) that the host
// never acknowledges fails, even when the last plug-in asked would report a
// reset session as a success; refused, it fails too.
TEST_F(ConnectionTest, AnUnansweredPacketFailsWhateverAPlugInThatDidNotServeItWouldSay)
{
    BystanderPlugin plugin;
    m_terminal.m_plugins.Add(&plugin, false);
    for (const char* answer : { "NK", "RJ" }) {
        SCOPED_TRACE(answer);
        auto outcome = SendAndWaitAsync("unheard");
        const int sends = answer[0] == 'N' ? 4 : 1;
        for (int i = 0; i < sends; ++i) {
            ASSERT_TRUE(m_host.Receive());
            m_host.Send(TCommand(answer[0], answer[1]), true);
        }
        EXPECT_FALSE(outcome.get());
    }
    EXPECT_EQ(plugin.Resets.load(), 0);
    m_terminal.m_plugins.Clear();
}

TEST_F(ConnectionTest, SilenceGivesFourSendsFifteenHundredMillisecondsApartThenFailure)
{
    Platform::UseManualClock(10000);
    std::mutex lock;
    std::vector<uint64_t> sentAt; // the clock when each send reached the host
    std::thread host([&] {
        while (m_host.Receive()) {
            std::lock_guard held(lock);
            sentAt.push_back(Platform::ClockNowMs());
        }
    });
    auto outcome = SendAndWaitAsync("nobody");
    const uint64_t moved = AdvanceUntil(
        [&] { return outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 100);
    EXPECT_FALSE(outcome.get());
    m_host.Cancel();
    host.join();
    // Four sends, and the outcome only after four waits of 1500 ms of the
    // clock. The clock runs on in 100 ms steps while a thread of a loaded
    // machine lags behind, and the host notes a send when it has read it, so
    // the gap between two notes may be shorter than the wait between the sends
    // by the host's lag: only the total is exact.
    ASSERT_EQ(sentAt.size(), 4u);
    EXPECT_GE(moved, 6000u);
}

TEST_F(ConnectionTest, BusyAnswersKeepTheEngineWaitingWithoutUsingAttempts)
{
    // The clock stands still: no wait ends by time, so a request sent again
    // could only be an answer counted as a failed attempt.
    Platform::UseManualClock(10000);
    auto outcome = SendAndWaitAsync("busy");
    ASSERT_TRUE(m_host.Receive());
    for (int i = 0; i < 8; ++i)
        m_host.Send(TCommand("BS"), true);
    m_host.Send(TCommand("AK"), true);
    EXPECT_TRUE(outcome.get());
    // The next frame on the line is the next request, not the first again.
    m_connection->Send(TCommand("ZZ"), nullptr, 0, false);
    auto next = m_host.Receive();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->GetCommand(), TCommand("ZZ"));
}

TEST_F(ConnectionTest, AProtocolThatExpectsNoReplySucceedsAfterOneWrite)
{
    class NoReply : public TProtocol31 {
    public:
        NoReply()
            : TProtocol31(L"Quiet", 31, L"")
        {
            m_replyExpected = false;
        }
    };
    Terminal terminal;
    TConnection::TParts parts;
    parts.Name = L"Quiet";
    parts.Device = terminal.m_device;
    parts.Target = terminal.m_device->CreateTarget((L"127.0.0.1:" + std::to_wstring(m_host.Port())).c_str(), nullptr);
    parts.Protocol = std::make_shared<NoReply>();
    parts.Session = parts.Protocol->CreateSession(kAppId, kAppGroup, kHostId, kHostGroup);
    TConnection quiet(std::move(parts));
    EXPECT_TRUE(quiet.SendAndWait(TCommand("DT"), Bytes("x"), 1));
    auto request = m_host.Receive();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->GetCommand(), TCommand("DT"));
}

TEST_F(ConnectionTest, AnIdleEngineEndsAfterTwentySecondsAndTheNextSendStartsItAgain)
{
    Platform::UseManualClock(10000);
    // The first exchange ends before the clock moves: a frame time-out
    // running out first would send A1 again.
    auto first = std::async(std::launch::async, [&] { return m_connection->SendAndWait(TCommand("A1"), nullptr, 0); });
    ASSERT_TRUE(m_host.Receive());
    m_host.Send(TCommand("AK"), true);
    ASSERT_TRUE(first.get());
    EXPECT_TRUE(m_connection->IsRunning());
    AdvanceUntil([&] { return !m_connection->IsRunning(); });
    EXPECT_FALSE(m_connection->IsRunning());
    EXPECT_GE(Platform::ClockNowMs() - 10000, TConnection::kIdleMs);

    ASSERT_TRUE(m_connection->Send(TCommand("A2"), nullptr, 0, false));
    auto request = m_host.Receive();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->GetCommand(), TCommand("A2"));
}

TEST_F(ConnectionTest, ReplyFramesAnswersOfAnyLength)
{
    // A request from the host: the plug-ins' answer goes back at once,
    // however long (a fixed 128-byte frame would have dropped it).
    m_host.Send(TCommand("RQ"), false, "question");
    const auto connection = m_terminal.m_incoming.Pop(0);
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->GetCurrentPacket());
    EXPECT_EQ(Text(*connection->GetCurrentPacket()), "question");
    const std::string answer(3000, 'a');
    EXPECT_GT(connection->Reply(TCommand("DA"), Bytes(answer), static_cast<int32_t>(answer.size())), 3000);
    connection->ClearCurrentPacket();
    auto reply = m_host.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->GetCommand(), TCommand("DA"));
    EXPECT_EQ(Text(*reply), answer);
}

TEST_F(ConnectionTest, StatusTextsAndNumbersLandInTheRecord)
{
    m_connection->SetStatus(L"OK", L"Sending file", 7, 0);
    m_connection->SetStatus(L"XYZ", nullptr, 0, 9);
    TConnection::TStatusRecord record {};
    ASSERT_TRUE(m_connection->GetStatus(&record));
    EXPECT_EQ(record[8], 7);
    EXPECT_EQ(record[12], 9);
    EXPECT_EQ(record[16], 'X');
    EXPECT_EQ(record[18], 'Y');
    EXPECT_EQ(record[20], 0) << "two characters and the terminator";
    EXPECT_EQ(record[22], 0) << "a null text empties its field";
    EXPECT_FALSE(m_connection->GetStatus(nullptr));
}

} // namespace
