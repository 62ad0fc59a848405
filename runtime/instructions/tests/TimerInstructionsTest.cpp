// The timer family run by scripts on the manual clock: stopwatch clocks,
// short waits on the interpreter thread and long waits timed by the main
// window.
#include "MathTimerFixture.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using VekTest::InstructionScriptFixture;

class TimerInstructions : public InstructionScriptFixture {
protected:
    // Starts script, waits until its long wait has set the main window's
    // timer, and moves the clock to one millisecond before the timer is due:
    // true when the script is still waiting there.
    bool StartAndWaitUntilJustBefore(const std::string& script, uint32_t waitMs)
    {
        Start(script);
        if (!ServeUntil([this] { return m_shell.WaitTimersSet() == 1; }))
            return false;
        Platform::AdvanceClock(waitMs - 1);
        // Whatever is due now is handled here: the wait timer is not.
        Pump();
        return !m_ended && m_shell.WaitTimersFired() == 0;
    }
};

TEST_F(TimerInstructions, LongWaitResumesTheScriptFromTheMainWindowTimer)
{
    ASSERT_TRUE(StartAndWaitUntilJustBefore(
        "TTZ|3\r\nTWT|2400\r\nTTR|3|A0\r\nTTR|3|A1|%1\r\nTTR|3|A2|%N:%S.%L\r\n", 2400));
    Platform::AdvanceClock(1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(m_shell.WaitTimersFired(), 1);
    EXPECT_EQ(Variable("A0"), "2"); // whole seconds, rounded
    EXPECT_EQ(Variable("A1"), "2400");
    EXPECT_EQ(Variable("A2"), "00:02.400");
    EXPECT_EQ(Errors(), std::vector<std::wstring>{});
}

TEST_F(TimerInstructions, ShortWaitSleepsOnTheInterpreterThread)
{
    Start("TTZ|4\r\nTWT|999\r\nTTR|4|A0|%1\r\nTWT|\r\nTWT|0\r\n");
    ASSERT_TRUE(RunToEndAdvancing(1));
    EXPECT_GE(std::stoi(Variable("A0")), 999);
    EXPECT_EQ(m_shell.WaitTimersSet(), 0);
    EXPECT_EQ(Errors(), std::vector<std::wstring>{});
}

TEST_F(TimerInstructions, LongWaitSleepsWhenNoMainWindowTimesIt)
{
    m_shell.RemoveWaitTimer();
    Start("TTZ|4\r\nTWT|1000\r\nTTR|4|A0|%1\r\n");
    ASSERT_TRUE(RunToEndAdvancing(1));
    EXPECT_GE(std::stoi(Variable("A0")), 1000);
    EXPECT_EQ(m_shell.WaitTimersFired(), 0);
}

TEST_F(TimerInstructions, ClocksStartTogetherOrOneByOne)
{
    // The interpreter's start set clocks 0 to 8; clock 9 only the script.
    ASSERT_TRUE(StartAndWaitUntilJustBefore(
        "TTR|5|B0|%1\r\nTTZ|9\r\nTWT|1500\r\nTTZ\r\nTTR|9|A0|%1\r\nTTR|0|A1|%1\r\nTTR|8|A2|%1\r\n", 1500));
    Platform::AdvanceClock(1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Variable("B0"), "0");
    EXPECT_EQ(Variable("A0"), "1500");
    EXPECT_EQ(Variable("A1"), "0");
    EXPECT_EQ(Variable("A2"), "0");
}

TEST_F(TimerInstructions, ClockReadingsSpanTheTickCountWrap)
{
    Platform::UseManualClock(0xFFFFFFFFull - 500);
    ASSERT_TRUE(StartAndWaitUntilJustBefore("TTZ|1\r\nTWT|1500\r\nTTR|1|A0|%1\r\n", 1500));
    Platform::AdvanceClock(1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_LT(Platform::GetTickCount(), 1500u); // the tick count did wrap
    EXPECT_EQ(Variable("A0"), "1500");
}

TEST_F(TimerInstructions, RefusesClockNumbersOutsideTheClocksAndBadWaits)
{
    ASSERT_TRUE(Run("TTZ|10\r\nTTR|10|A0\r\nTTZ|-2\r\nTTR|-1|A0\r\nTTZ|\r\nTTZ|x\r\n"
                    "TTR|1|05\r\nTTR|1|?\r\nTWT|x\r\nTWT|-5\r\nTTR|1\r\nTWT\r\nVMV|A1|after\r\n"));
    EXPECT_EQ(Errors(), (std::vector<std::wstring>{L"Invalid parameter #1", L"Invalid parameter #1",
                            L"Invalid parameter #1", L"Invalid parameter #1", L"Invalid parameter #1",
                            L"Invalid parameter #1", L"Invalid parameter #2", L"Invalid parameter #2",
                            L"Invalid parameter #1", L"Invalid parameter #1", L"Bad number of parameters",
                            L"Bad number of parameters"}));
    EXPECT_EQ(Variable("A1"), "after");
    EXPECT_EQ(Variable("A0"), "");
    EXPECT_EQ(m_shell.WaitTimersSet(), 0);
}

} // namespace
