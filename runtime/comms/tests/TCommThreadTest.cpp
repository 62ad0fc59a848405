#include "comms/TCommThread.h"

#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct CommFixture : ::testing::Test {
    TPathAliases aliases;
    TLogicalFiles files{aliases};
    TCommCompletion completion;
    std::atomic<int> wakes{0};
    TCommThread thread{files, completion, [this] { wakes.fetch_add(1); }};
};

TEST_F(CommFixture, AnswersATransferWithoutLinkAsRejectedAndWakesTheInterpreter)
{
    ASSERT_TRUE(thread.Start());
    thread.PostCommand(TCommThread::kCmdSend);
    ASSERT_EQ(completion.Event.Wait(10000), Platform::WaitResult::Signaled);
    EXPECT_EQ(completion.Status.load(), TCommThread::kResultRejected);
    thread.PostQuit();
    EXPECT_EQ(thread.GetThreadHandle().Join(10000), Platform::WaitResult::Signaled);
    EXPECT_EQ(wakes.load(), 1);
}

TEST_F(CommFixture, GivesNoReplyForConnectAndUnknownCodes)
{
    ASSERT_TRUE(thread.Start());
    thread.PostCommand(TCommThread::kCmdConnect);
    thread.PostCommand(9);
    // The loop takes the newest command first: let it take both before quit.
    for (int i = 0; i < 100000 && thread.GetMessageCount() != 0; ++i)
        std::this_thread::yield();
    ASSERT_EQ(thread.GetMessageCount(), 0u);
    thread.PostQuit();
    EXPECT_EQ(thread.GetThreadHandle().Join(10000), Platform::WaitResult::Signaled);
    EXPECT_FALSE(completion.Event.IsSet());
    EXPECT_EQ(wakes.load(), 0);
}

TEST_F(CommFixture, KeepsItsSettings)
{
    thread.SetTerminalID(12);
    thread.SetSubNetID(7);
    thread.SetHostAddress(std::wstring(100, L'h'));
    EXPECT_EQ(thread.GetTerminalID(), 12u);
    EXPECT_EQ(thread.GetSubNetID(), 7u);
    EXPECT_EQ(thread.GetHostAddress().size(), 63u);
    ASSERT_TRUE(thread.Start());
    thread.PostQuit();
}

} // namespace
