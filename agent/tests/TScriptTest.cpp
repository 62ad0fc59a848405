#include "core/TScript.h"

#include "core/TPipe.h"
#include "platform/Clock.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include "agent/tests/RecordingAgent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr auto kPatience = std::chrono::seconds(60); // for the script's thread on a loaded machine

// The command-file script on the manual clock, with its files in the agent's
// folder of a fresh terminal root.
class CommandFileScript : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        Platform::UseManualClock(1000000);
        std::filesystem::create_directories(Root() / "Program Files/VEK/Agent");
    }

    void TearDown() override
    {
        m_script.reset(); // ends its thread before the clock and root go
        Platform::UseRealClock();
        TemporaryTerminalRoot::TearDown();
    }

    TScript& Make(uint32_t connectLimitSeconds, uint64_t logLimitBytes = 1 << 20)
    {
        m_script = std::make_unique<TScript>(&m_agent, L"jobs.txt", connectLimitSeconds,
            static_cast<uint32_t>(logLimitBytes), static_cast<uint32_t>(logLimitBytes >> 32));
        return *m_script;
    }

    void Append(const std::string& line)
    {
        TPipe writer(L"\\Program Files\\VEK\\Agent\\jobs.txt");
        // The script holds the file for a moment at times: try again, as a writer does.
        ASSERT_TRUE(Eventually([&] { return writer.WriteLine(line) == 0; }));
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream file(Root() / "Program Files/VEK/Agent" / name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    bool Exists(const std::string& name) const
    {
        return std::filesystem::exists(Root() / "Program Files/VEK/Agent" / name);
    }

    // The lines of the records in a file, headers checked and left out.
    std::vector<std::string> RecordedLines(const std::string& name, const char* status = "00000") const
    {
        std::vector<std::string> lines;
        std::istringstream text(Read(name));
        const std::regex header(std::string(R"(\*\*\* \d{4}/\d\d/\d\d \d\d:\d\d:\d\d )") + status + "\r");
        for (std::string line; std::getline(text, line);) {
            EXPECT_TRUE(std::regex_match(line, header)) << line;
            if (!std::getline(text, line))
                break;
            lines.push_back(line.substr(0, line.size() - 1)); // without the carriage return
        }
        return lines;
    }

    static bool Eventually(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Waits until the script has begun its next pause, then lets a second pass.
    void PassOneSecond()
    {
        const uint64_t seen = m_pausesSeen;
        ASSERT_TRUE(Eventually([&] { return m_script->GetPausesBegun() > seen; }));
        m_pausesSeen = m_script->GetPausesBegun();
        Platform::AdvanceClock(TScript::kPauseMs);
    }

    // The script has taken every line and paused on the empty file.
    void WaitUntilIdle()
    {
        ASSERT_TRUE(Eventually([&] { return Read("jobs.txt").empty() && m_script->GetPausesBegun() > m_pausesSeen; }));
        m_pausesSeen = m_script->GetPausesBegun();
    }

    VekTest::RecordingAgent m_agent;
    std::unique_ptr<TScript> m_script;
    uint64_t m_pausesSeen = 0;
};

} // namespace

TEST_F(CommandFileScript, NamesItsFilesBesideTheAgent)
{
    const TScript& script = Make(0);
    EXPECT_EQ(script.GetInputName(), L"\\Program Files\\VEK\\Agent\\jobs.txt");
    EXPECT_EQ(script.GetTemporaryName(), L"\\Program Files\\VEK\\Agent\\jobs.tmp");
    EXPECT_EQ(script.GetErrorName(), L"\\Program Files\\VEK\\Agent\\jobs.err");
    EXPECT_EQ(script.GetLogName(), L"\\Program Files\\VEK\\Agent\\jobs.log");
    EXPECT_EQ(script.GetCommandFileName(), L"\\Program Files\\VEK\\Agent\\jobs.cmf");
    const TScript plain(&m_agent, L"queue", 0, 0, 0);
    EXPECT_EQ(plain.GetLogName(), L"\\Program Files\\VEK\\Agent\\queue.log");
}

TEST_F(CommandFileScript, RunsEachLineAndRecordsItWhereItsOutcomeBelongs)
{
    m_agent.SetConnectStatus(L"Down", 100);
    m_agent.SetConnectStatus(L"Cut", TScript::kLinkFailure);
    Append("CNO|Office|AK|count|42");
    Append("CNC|Office");
    Append("XYZ|Office");                // dropped without a record
    Append("CND|Office");                // disconnects "Default"
    Append("CNC|Cut");                   // a link failure: no retry, to the error file
    Append("CNC|Down");                  // limit 1 s: two attempts, then kept in the command-file name
    TScript& script = Make(1);
    ASSERT_TRUE(script.Start());
    PassOneSecond(); // the one retry of "Down"
    WaitUntilIdle();

    EXPECT_EQ(RecordedLines("jobs.log"),
        (std::vector<std::string>{"CNO|Office|AK|count|42", "CNC|Office", "CND|Office"}));
    EXPECT_EQ(RecordedLines("jobs.err", "32768"), (std::vector<std::string>{"CNC|Cut"}));
    EXPECT_EQ(RecordedLines("jobs.cmf", "00100"), (std::vector<std::string>{"CNC|Down"}));
    EXPECT_EQ(m_agent.GetCalls(),
        (std::vector<std::string>{"connect Office", "send Office AK [count|42]", "connect Office",
            "disconnect Default", "connect Cut", "connect Down", "connect Down"}));
    EXPECT_FALSE(Exists("jobs.tmp"));
}

TEST_F(CommandFileScript, AFailedSendGoesBackToTheCommandFileName)
{
    m_agent.SetSendAnswer(false);
    Append("CNO|Office|ST|x");
    Append("CNO|Office");                // no command: the connect alone counts
    ASSERT_TRUE(Make(0).Start());
    WaitUntilIdle();
    EXPECT_EQ(RecordedLines("jobs.cmf"), (std::vector<std::string>{"CNO|Office|ST|x"}));
    EXPECT_EQ(RecordedLines("jobs.log"), (std::vector<std::string>{"CNO|Office"}));
}

TEST_F(CommandFileScript, AnUnreachableHostIsRetriedEverySecondUpToTheLimit)
{
    m_agent.SetConnectStatus(L"Far", 100);
    Append("CNC|Far");
    ASSERT_TRUE(Make(10).Start());
    for (int second = 0; second < 10; ++second) {
        PassOneSecond();
        if (second < 9) { // the line is only peeked at while it is tried
            EXPECT_EQ(Read("jobs.txt"), "CNC|Far\r\n");
        }
    }
    WaitUntilIdle();
    EXPECT_EQ(m_agent.CountCalls("connect Far"), 11u); // at 0, 1, ... 10 s
    EXPECT_EQ(RecordedLines("jobs.cmf", "00100"), (std::vector<std::string>{"CNC|Far"}));
}

TEST_F(CommandFileScript, WithoutALimitTheLineStaysWhileItIsRetried)
{
    m_agent.SetConnectStatus(L"Far", 100);
    Append("CNC|Far");
    Append("CNC|Near");
    ASSERT_TRUE(Make(0).Start());
    for (int second = 0; second < 30; ++second)
        PassOneSecond();
    ASSERT_TRUE(Eventually([&] { return m_agent.CountCalls("connect Far") == 31; }));
    EXPECT_EQ(Read("jobs.txt"), "CNC|Far\r\nCNC|Near\r\n");
    EXPECT_EQ(m_agent.CountCalls("connect Near"), 0u);
    EXPECT_FALSE(Exists("jobs.cmf"));
}

TEST_F(CommandFileScript, APausedScriptLeavesTheFileAlone)
{
    TScript& script = Make(0);
    EXPECT_TRUE(script.Pause());
    ASSERT_TRUE(script.Start());
    Append("CNC|Office");
    PassOneSecond();
    PassOneSecond();
    EXPECT_EQ(Read("jobs.txt"), "CNC|Office\r\n");
    EXPECT_TRUE(m_agent.GetCalls().empty());
    EXPECT_TRUE(script.Resume());
    PassOneSecond();
    WaitUntilIdle();
    EXPECT_EQ(RecordedLines("jobs.log"), (std::vector<std::string>{"CNC|Office"}));
}

TEST_F(CommandFileScript, AFullLogIsRotatedThroughFourNames)
{
    for (int line = 1; line <= 6; ++line)
        Append("CNC|H" + std::to_string(line));
    ASSERT_TRUE(Make(0, 10).Start()); // every record is past 10 bytes: each append rotates
    WaitUntilIdle();
    EXPECT_EQ(RecordedLines("jobs.log"), (std::vector<std::string>{"CNC|H6"}));
    EXPECT_EQ(RecordedLines("jobs1.log"), (std::vector<std::string>{"CNC|H5"})); // the fifth rotation reuses 1
    EXPECT_EQ(RecordedLines("jobs2.log"), (std::vector<std::string>{"CNC|H2"}));
    EXPECT_EQ(RecordedLines("jobs3.log"), (std::vector<std::string>{"CNC|H3"}));
    EXPECT_EQ(RecordedLines("jobs4.log"), (std::vector<std::string>{"CNC|H4"}));
    EXPECT_FALSE(Exists("jobs5.log"));
}

TEST_F(CommandFileScript, EndingWhileRetryingKeepsTheLine)
{
    m_agent.SetConnectStatus(L"Far", 100);
    Append("CNC|Far");
    TScript& script = Make(0);
    ASSERT_TRUE(script.Start());
    PassOneSecond();
    script.End();
    EXPECT_TRUE(script.Stop(60000));
    EXPECT_EQ(Read("jobs.txt"), "CNC|Far\r\n");
}
