/*
 * Tests TCron's job lines and its runner against a recording agent. A job line holds five
 * tab-separated time fields, each parsed into a bit set that Bits turns into a list, followed by a
 * command. Matches checks a std::tm against all five sets and prints the time. ExecuteLine turns a
 * command into connect, send or disconnect calls, whose order RecordingAgent logs. RunDueJobs
 * takes the time from its caller, so these tests pass fixed dates instead of reading the clock.
 */
#include "core/TCron.h"

#include "agent/tests/RecordingAgent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// mktime works on a copy so that any normalising it does cannot change the fields set here; only
// the weekday is taken back. For example, 2 June 2026 comes back as 2, a Tuesday.
std::tm At(int year, int month, int day, int hour, int minute)
{
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    std::tm copy = time;
    (void)std::mktime(&copy); // fills in the day of the week
    time.tm_wday = copy.tm_wday;
    return time;
}

// Lists the set bits of an integral set from bit 0 upward, so minute 0 is bit 0 and days start at
// bit 1.
template <typename Set>
std::vector<int> Bits(Set set)
{
    std::vector<int> bits;
    for (int bit = 0; bit < static_cast<int>(sizeof(Set) * 8); ++bit)
        if ((set >> bit) & 1)
            bits.push_back(bit);
    return bits;
}

} // namespace

TEST(TCronJob, ParsesStepsRangesAndWildcards)
{
    const TCron::TJob job(L"*/15\t8-17\t*\t*\t1-5\tCNC|Host");
    EXPECT_EQ(Bits(job.GetMinutes()), (std::vector<int>{0, 15, 30, 45}));
    EXPECT_EQ(Bits(job.GetHours()), (std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(Bits(job.GetDays()).size(), 31u);
    EXPECT_EQ(Bits(job.GetDays()).front(), 1);
    EXPECT_EQ(Bits(job.GetMonths()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(Bits(job.GetWeekdays()), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(job.GetCommand(), L"CNC|Host");
}

TEST(TCronJob, ItemsAreClampedIntoTheirField)
{
    struct Case {
        const wchar_t* Minutes;
        std::vector<int> Expected;
    };
    // Values are clamped to 0-59: "50-70" becomes 50-59, while "70" alone clamps to an empty
    // range. In "10-12/2" the step keeps 10 and 12.
    const Case cases[] = {
        {L"70", {}},                           // clamped range empty
        {L"50-70", {50, 51, 52, 53, 54, 55, 56, 57, 58, 59}},
        {L"x", {0}},                           // no digit: 0
        {L"5,10-12/2,58", {5, 10, 12, 58}},
        {L"*/0", {}},                          // a step of 0 is ignored, not looped on
        {L"1-3/0,7", {7}},
        {L"99999999999999999999", {}},         // huge numbers saturate, then clamp
    };
    for (const Case& c : cases) {
        const TCron::TJob job(std::wstring(c.Minutes) + L"\t*\t*\t*\t*\tCNC");
        EXPECT_EQ(Bits(job.GetMinutes()), c.Expected) << std::string(c.Minutes, c.Minutes + wcslen(c.Minutes));
    }
}

TEST(TCronJob, SundayIsBothZeroAndSeven)
{
    EXPECT_EQ(Bits(TCron::TJob(L"*\t*\t*\t*\t7").GetWeekdays()), (std::vector<int>{0, 7}));
    EXPECT_EQ(Bits(TCron::TJob(L"*\t*\t*\t*\t0").GetWeekdays()), (std::vector<int>{0, 7}));
    EXPECT_EQ(Bits(TCron::TJob(L"*\t*\t*\t*\t6").GetWeekdays()), (std::vector<int>{6}));
}

// Only minutes and hours are given. Minutes hold all 60 bits, but the missing day, month and
// weekday sets are empty, so no time can match.
TEST(TCronJob, MissingFieldsLeaveEmptySetsAndNoCommand)
{
    const TCron::TJob job(L"*\t*");
    EXPECT_EQ(job.GetMinutes(), 0xFFFFFFFFFFFFFFFull);
    EXPECT_EQ(job.GetDays(), 0u);
    EXPECT_EQ(job.GetMonths(), 0u);
    EXPECT_EQ(job.GetWeekdays(), 0u);
    EXPECT_TRUE(job.GetCommand().empty());
    EXPECT_FALSE(job.Matches(At(2026, 6, 1, 10, 0)));
    EXPECT_TRUE(TCron::TJob(L"").GetCommand().empty());
}

// 1 July has the right day but not the weekday, and 8 June has the weekday but not the day, so
// both fail.
TEST(TCronJob, DayOfMonthAndDayOfWeekMustBothMatch)
{
    const TCron::TJob job(L"0\t9\t1\t*\t1\tCNC");
    // 1 June 2026 is a Monday, 1 July a Wednesday, 8 June a Monday.
    EXPECT_TRUE(job.Matches(At(2026, 6, 1, 9, 0)));
    EXPECT_FALSE(job.Matches(At(2026, 7, 1, 9, 0)));
    EXPECT_FALSE(job.Matches(At(2026, 6, 8, 9, 0)));
    EXPECT_FALSE(job.Matches(At(2026, 6, 1, 9, 1)));
    EXPECT_FALSE(job.Matches(At(2026, 6, 1, 10, 0)));
}

TEST(TCronJob, MatchesWritesTheTimeLine)
{
    const TCron::TJob job(L"*\t*\t*\t*\t*");
    // Matches writes the time to standard output as day/month/year with seconds, ending in CR LF.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(job.Matches(At(2026, 3, 7, 4, 5)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "07/03/2026 04:05:00\r\n");
}

TEST(TCron, ExecuteLineRunsTheAgentOperations)
{
    struct Case {
        const char* Line;
        bool ConnectAnswer;
        bool SendAnswer;
        bool Expected;
        std::vector<std::string> Calls;
    };
    // CNO connects, then sends to the host with the third field as code and the remaining fields
    // rejoined with '|'. A failed connect stops before the send and makes the line fail. CNC
    // without a host connects to Default, and CND disconnects. Unknown and empty lines succeed
    // without any call.
    const Case cases[] = {
        {"CNO|Host1|AK|some|data", true, true, true, {"connect Host1", "send Host1 AK [some|data]"}},
        {"CNO|Host1|AK|x", true, false, false, {"connect Host1", "send Host1 AK [x]"}},
        {"CNO|Host1|AK|x", false, true, false, {"connect Host1"}}, // the connect's failure is reported
        {"CNC", true, true, true, {"connect Default"}},
        {"CNC|H2", false, true, false, {"connect H2"}},
        {"CND|H3", true, true, true, {"disconnect H3"}},
        {"XYZ|H3", true, true, true, {}},
        {"", true, true, true, {}},
    };
    for (const Case& c : cases) {
        VekTest::RecordingAgent agent;
        // A status of 0 lets connects succeed; 100 makes them fail.
        agent.SetConnectStatus(L"*", c.ConnectAnswer ? 0 : 100);
        agent.SetSendAnswer(c.SendAnswer);
        TCron cron(&agent);
        EXPECT_EQ(cron.ExecuteLine(c.Line), c.Expected) << c.Line;
        EXPECT_EQ(agent.GetCalls(), c.Calls) << c.Line;
    }
}

TEST(TCron, RunDueJobsRunsOnlyTheJobsDueAndTheThreadDoesNothing)
{
    VekTest::RecordingAgent agent;
    TCron cron(&agent);
    cron.AddJob(L"*/15\t8-17\t*\t*\t1-5\tCNO|Office|ST|shift");
    cron.AddJob(L"0\t22\t*\t*\t*\tCND|Office");
    cron.AddJob(L"*\t*\t*\t*\t*"); // no command: never runs
    EXPECT_EQ(cron.GetJobCount(), 3);
    // Start and Stop succeed at once because the thread does no work; jobs run only when
    // RunDueJobs is called.
    ASSERT_TRUE(cron.Start());
    EXPECT_TRUE(cron.Stop(10000)); // Run returned at once

    // Output is captured because each Matches call prints a line.
    testing::internal::CaptureStdout();
    EXPECT_EQ(cron.RunDueJobs(At(2026, 6, 2, 8, 30)), 1); // a Tuesday
    EXPECT_EQ(cron.RunDueJobs(At(2026, 6, 6, 8, 30)), 0); // a Saturday
    EXPECT_EQ(cron.RunDueJobs(At(2026, 6, 6, 22, 0)), 1);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(agent.GetCalls(), (std::vector<std::string>{"connect Office", "send Office ST [shift]", "disconnect Office"}));
}
