#include "LinkFixture.h"

#include "links/SystemActivity.h"

#include "platform/NamedObjects.h"
#include "platform/SystemIdleTimer.h"
#include "platform/TerminalRoot.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

TEST_F(SystemActivity, ASignalResetsTheTerminalsIdleTimerForEveryProcess)
{
    EXPECT_FALSE(Platform::GetSystemIdleMs().has_value()); // never used yet
    VekAgent::SignalSystemActivity();
    const auto idle = Platform::GetSystemIdleMs();
    ASSERT_TRUE(idle.has_value());
    EXPECT_LT(*idle, 60000u);
    // Kept in the run folder, where the terminal's other processes read it.
    EXPECT_TRUE(std::filesystem::exists(Platform::GetRunFolder() / "idle.state"));
}

TEST(ModuleDirectory, IsTheAgentsFolderOnTheTerminalWhenItFits)
{
    const std::wstring folder = L"\\Program Files\\VEK\\Agent";
    wchar_t wide[64] = {};
    ASSERT_EQ(VekAgent::GetModuleDirectory(wide, 64), wide);
    EXPECT_EQ(std::wstring(wide), folder);
    char bytes[64] = {};
    ASSERT_EQ(VekAgent::GetModuleDirectory(bytes, 64), bytes);
    EXPECT_EQ(std::string(bytes), "\\Program Files\\VEK\\Agent");
    // Exactly its length leaves no room for the terminator.
    EXPECT_EQ(VekAgent::GetModuleDirectory(wide, folder.size()), nullptr);
    EXPECT_EQ(VekAgent::GetModuleDirectory(wide, folder.size() + 1), wide);
    EXPECT_EQ(VekAgent::GetModuleDirectory(static_cast<char*>(nullptr), 64), nullptr);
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
