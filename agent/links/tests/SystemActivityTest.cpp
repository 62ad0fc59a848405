#include "LinkFixture.h"

#include "links/SystemActivity.h"

#include "platform/NamedObjects.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

namespace {

class SystemActivity : public VekTest::TemporaryTerminalRoot { };

TEST_F(SystemActivity, EachSignalSetsThePowerManagersActivityEventOnce)
{
    auto watcher = Platform::NamedEvent::Create(
        "PowerManager/ActivityTimer/SystemActivity", Platform::ResetMode::Auto, false);
    ASSERT_TRUE(watcher);
    EXPECT_EQ((*watcher)->Wait(0), Platform::WaitResult::Timeout);
    VekAgent::SignalSystemActivity();
    EXPECT_EQ((*watcher)->Wait(0), Platform::WaitResult::Signaled);
    EXPECT_EQ((*watcher)->Wait(0), Platform::WaitResult::Timeout); // taken by the wait
    VekAgent::SignalSystemActivity();
    EXPECT_EQ((*watcher)->Wait(0), Platform::WaitResult::Signaled);
}

// A terminal that receives stays awake: the listener signals every read,
// also one that holds no frame it can decode.
TEST_F(SystemActivity, EveryReadOfAListenerIsActivity)
{
    auto watcher = Platform::NamedEvent::Create(
        "PowerManager/ActivityTimer/SystemActivity", Platform::ResetMode::Auto, false);
    ASSERT_TRUE(watcher);
    LinkTest::Terminal terminal;
    terminal.Listen();
    LinkTest::Host host;
    host.SetTerminalPort(terminal.Port());
    EXPECT_EQ((*watcher)->Wait(0), Platform::WaitResult::Timeout);
    host.SendRaw({ 'n', 'o', 'i', 's', 'e' });
    EXPECT_EQ((*watcher)->Wait(10000), Platform::WaitResult::Signaled);
    host.Send(VekAgent::TCommand("RQ"), false, "request");
    EXPECT_EQ((*watcher)->Wait(10000), Platform::WaitResult::Signaled);
    auto connection = terminal.m_incoming.Pop(0);
    ASSERT_TRUE(connection);
    connection->ClearCurrentPacket();
    host.Cancel();
}

} // namespace
