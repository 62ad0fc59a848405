/*
 * Tests of the idle timeout on `TInterface`, the restart and stop behaviour of `TTimer`, and name
 * lookup in `TInterfaces`, all run on a manual clock. Each test in the fixture switches to the
 * manual clock in `SetUp` and back to the real one in `TearDown`. `AdvanceThroughFence` moves the
 * clock forward and blocks until a fence timer has fired, so timers due by then have run before
 * the next check. `CountingInterface` counts every `Disconnect`, whether the idle timer or the
 * test called it.
 */
#include "links/TInterface.h"
#include "links/TInterfaces.h"
#include "links/TTimer.h"

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>

namespace {

using namespace VekAgent;

// An interface that counts how often its link was let go.
class CountingInterface : public TInterface {
public:
    using TInterface::TInterface;
    // Stops the idle timer before this object's counters are destroyed, so a late firing cannot
    // call `Disconnect` on a half-destroyed object.
    ~CountingInterface() override { StopIdleTimer(); }

    bool IsConnected() override { return m_up; }
    bool CheckLink() override { return m_up; }
    // `m_up` is set before the base `Connect`, which is where the idle timer gets armed
    // (`HasIdleTimer` is true right after it).
    bool Connect() override
    {
        m_up = true;
        return TInterface::Connect();
    }
    bool Disconnect() override
    {
        ++m_disconnects;
        m_up = false;
        return TInterface::Disconnect();
    }
    int Disconnects() const { return m_disconnects.load(); }

private:
    std::atomic<bool> m_up { false };
    std::atomic<int> m_disconnects { 0 };
};

class InterfaceTest : public ::testing::Test {
protected:
    void SetUp() override { Platform::UseManualClock(1000); }
    void TearDown() override { Platform::UseRealClock(); }

    // Timers fire in deadline order on one thread: once a fence timer due at
    // the end of the advance has fired, every timer due before it has run.
    static void AdvanceThroughFence(uint64_t ms)
    {
        // Manual reset keeps the event set, so `Wait` returns even when the fence fired before
        // `Wait` was reached.
        Platform::Event fenced(Platform::ResetMode::Manual);
        auto fence = Platform::Timer::Start(
            static_cast<uint32_t>(ms), Platform::Timer::Kind::OneShot, [&] { fenced.Set(); });
        ASSERT_TRUE(fence.Ok());
        // The fence was started first, so its deadline falls exactly at the end of this advance.
        Platform::AdvanceClock(ms);
        fenced.Wait(Platform::kInfinite);
    }
};

TEST_F(InterfaceTest, WithoutAnIdleTimeNoTimerIsMade)
{
    CountingInterface link(L"Direct", 0);
    EXPECT_TRUE(link.Connect());
    EXPECT_FALSE(link.HasIdleTimer());
    EXPECT_TRUE(link.OnActivity());
    // An idle time of 0 means nothing lets the link go, even after a full day.
    AdvanceThroughFence(24 * 3600 * 1000);
    EXPECT_EQ(link.Disconnects(), 0);
    EXPECT_TRUE(link.IsConnected());
}

TEST_F(InterfaceTest, TheLinkIsLetGoOnceAfterTheIdleTimeWithoutActivity)
{
    CountingInterface link(L"Modem", 120);
    ASSERT_TRUE(link.Connect());
    ASSERT_TRUE(link.HasIdleTimer());
    // Idle time 120 s: 119999 ms is one short, and the next 1 ms reaches 120000 for exactly one
    // disconnect.
    AdvanceThroughFence(119999);
    EXPECT_EQ(link.Disconnects(), 0);
    AdvanceThroughFence(1);
    EXPECT_EQ(link.Disconnects(), 1);
    EXPECT_FALSE(link.IsConnected());
    AdvanceThroughFence(1000000);
    EXPECT_EQ(link.Disconnects(), 1) << "one-shot";

    // A received frame starts the count again.
    link.OnActivity();
    // `OnActivity` re-arms the timer even though the link is already down, so a second 120000 ms
    // gives a second disconnect.
    AdvanceThroughFence(120000);
    EXPECT_EQ(link.Disconnects(), 2);
}

TEST_F(InterfaceTest, ActivityPostponesTheIdleTimeout)
{
    CountingInterface link(L"Gprs", 120);
    ASSERT_TRUE(link.Connect());
    // Five frames arrive 100000 ms apart, each restarting the 120 s count, so 500 s pass without a
    // timeout. The count then runs from the last frame.
    for (int frame = 0; frame < 5; ++frame) {
        AdvanceThroughFence(100000);
        link.OnActivity();
    }
    EXPECT_EQ(link.Disconnects(), 0);
    AdvanceThroughFence(119999);
    EXPECT_EQ(link.Disconnects(), 0);
    AdvanceThroughFence(1);
    EXPECT_EQ(link.Disconnects(), 1);

    // A disconnect by its owner (a connection closing) stops the timer.
    link.Connect();
    // This owner's call is counted as the second disconnect. It also stops the timer, so 200000 ms
    // later there is still no third.
    link.Disconnect();
    AdvanceThroughFence(200000);
    EXPECT_EQ(link.Disconnects(), 2);
}

TEST_F(InterfaceTest, TheBaseKnowsNoLocalAddressOrResult)
{
    CountingInterface link(L"Direct", 0);
    // Sentinel values show that the base leaves its outputs untouched when it returns false.
    wchar_t address[16] = L"untouched";
    uint32_t code = 1234;
    EXPECT_FALSE(link.GetLocalAddress(address, 16));
    EXPECT_STREQ(address, L"untouched");
    EXPECT_FALSE(link.GetLastResult(&code));
    EXPECT_EQ(code, 1234u);
}

TEST_F(InterfaceTest, ATimerStartedAgainCountsFromTheNewStartAndAStoppedOneNeverFires)
{
    struct Counting : TTimer {
        using TTimer::TTimer;
        ~Counting() override { Stop(); }
        void OnTimer() override { ++Fired; }
        std::atomic<int> Fired { 0 };
    } timer(500);
    // Started at 0 and again at 400, so it is due at 900. At 800 it has not fired; at 900 it fires
    // once and stops.
    ASSERT_TRUE(timer.Start());
    AdvanceThroughFence(400);
    ASSERT_TRUE(timer.Start());
    AdvanceThroughFence(400);
    EXPECT_EQ(timer.Fired.load(), 0);
    EXPECT_TRUE(timer.IsRunning());
    AdvanceThroughFence(100);
    EXPECT_EQ(timer.Fired.load(), 1);
    EXPECT_FALSE(timer.IsRunning()) << "stopped after it fired";

    ASSERT_TRUE(timer.Start());
    EXPECT_TRUE(timer.Stop());
    AdvanceThroughFence(1000);
    EXPECT_EQ(timer.Fired.load(), 1);
}

TEST(TInterfaces, FindsByNameIgnoringCaseAndOwnsItsInterfaces)
{
    TInterfaces interfaces;
    // `FindByName` matches "MODEM" and "modem" to "Modem"; an unknown name gives null, and `Clear`
    // leaves none.
    interfaces.Add(std::make_shared<CountingInterface>(L"Modem", 60), false);
    interfaces.Add(std::make_shared<CountingInterface>(L"Direct", 0), false);
    ASSERT_NE(interfaces.FindByName(L"MODEM"), nullptr);
    EXPECT_EQ(interfaces.FindByName(L"modem")->GetIdleSeconds(), 60u);
    EXPECT_EQ(interfaces.FindByName(L"Serial"), nullptr);
    interfaces.Clear();
    EXPECT_EQ(interfaces.GetCount(), 0);
}

} // namespace
