#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class ManualClock : public ::testing::Test {
protected:
    void TearDown() override { Platform::UseRealClock(); }
};

TEST_F(ManualClock, TickCountWrapsAt32Bits)
{
    Platform::UseManualClock(0xFFFFFFF0ull);
    EXPECT_EQ(Platform::GetTickCount(), 0xFFFFFFF0u);
    Platform::AdvanceClock(0x20);
    EXPECT_EQ(Platform::GetTickCount(), 0x10u);
}

TEST_F(ManualClock, SleepReturnsOnlyOnceTheClockHasAdvanced)
{
    Platform::UseManualClock(1000);
    std::atomic<uint64_t> sleptFrom{0};
    std::atomic<uint64_t> wokeAt{0};
    std::thread sleeper([&] {
        sleptFrom = Platform::ClockNowMs();
        Platform::Sleep(500);
        wokeAt = Platform::ClockNowMs();
    });
    for (int step = 0; step < 2000 && wokeAt.load() == 0; ++step) {
        Platform::AdvanceClock(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sleeper.join();
    EXPECT_GE(wokeAt.load() - sleptFrom.load(), 500u);
}

TEST_F(ManualClock, LocalTimeFollowsTheOffsetNotTheHostClock)
{
    Platform::UseManualClock(0);
    Platform::LocalTime wanted{2024, 3, 5, 14, 7, 9, 45, 0};
    ASSERT_TRUE(Platform::SetLocalTime(wanted));
    Platform::AdvanceClock(1000);
    const Platform::LocalTime now = Platform::GetLocalTime();
    EXPECT_EQ(now.Year, 2024);
    EXPECT_EQ(now.Month, 3);
    EXPECT_EQ(now.Day, 5);
    EXPECT_EQ(now.Hour, 14);
    EXPECT_EQ(now.Minute, 7);
    EXPECT_EQ(now.Second, 10);
    EXPECT_EQ(now.Milliseconds, 45);
    EXPECT_EQ(now.DayOfWeek, 2);
    Platform::SetLocalTimeOffsetMs(0);
}

TEST(Clock, SetLocalTimeRefusesInvalidFields)
{
    EXPECT_FALSE(Platform::SetLocalTime(Platform::LocalTime{2024, 13, 1, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(Platform::SetLocalTime(Platform::LocalTime{2024, 1, 1, 24, 0, 0, 0, 0}));
}

} // namespace
