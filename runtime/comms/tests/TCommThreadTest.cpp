/*
 * Tests TCommThread on its own thread. Each test posts commands and then reads what the shared
 * completion object and the wake callback recorded. The tests also check that settings kept before
 * Start are clamped where stored, and that a connection's availability follows the shell hooks.
 * Each test gets a fresh fixture, so the wake count starts at zero.
 */
#include "comms/TCommThread.h"

#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <thread>

namespace {

struct CommFixture : ::testing::Test {
    TPathAliases aliases;
    TLogicalFiles files{aliases};
    TCommCompletion completion;
    std::atomic<int> wakes{0};
    // The thread is declared last because it refers to the files, the completion and the wake
    // counter: they are built before it and destroyed after it.
    TCommThread thread{files, completion, [this] { wakes.fetch_add(1); }};
};

TEST_F(CommFixture, AnswersATransferWithoutLinkAsRejectedAndWakesTheInterpreter)
{
    ASSERT_TRUE(thread.Start());
    // Without a link, a send command is answered with a rejection rather than left pending.
    thread.PostCommand(TCommThread::kCmdSend);
    ASSERT_EQ(completion.Event.Wait(10000), Platform::WaitResult::Signaled);
    EXPECT_EQ(completion.Status.load(), TCommThread::kResultRejected);
    thread.PostQuit();
    EXPECT_EQ(thread.GetThreadHandle().Join(10000), Platform::WaitResult::Signaled);
    // Exactly one wake, for the rejected send; the quit posted afterwards adds none.
    EXPECT_EQ(wakes.load(), 1);
}

TEST_F(CommFixture, GivesNoReplyForConnectAndUnknownCodes)
{
    ASSERT_TRUE(thread.Start());
    thread.PostCommand(TCommThread::kCmdConnect);
    // 9 stands for a code the loop does not know.
    thread.PostCommand(9);
    // The loop takes the newest command first: let it take both before quit.
    for (int i = 0; i < 100000 && thread.GetMessageCount() != 0; ++i)
        std::this_thread::yield();
    ASSERT_EQ(thread.GetMessageCount(), 0u);
    thread.PostQuit();
    EXPECT_EQ(thread.GetThreadHandle().Join(10000), Platform::WaitResult::Signaled);
    // Neither command completes, so the event stays unset and the interpreter is never woken.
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
    // The 100-character address is kept as its first 63 characters.
    EXPECT_EQ(thread.GetHostAddress().size(), 63u);
    ASSERT_TRUE(thread.Start());
    thread.PostQuit();
}

// A connection entry is available by its kind: PPP always, GPRS while a
// cellular line has its adapter, WLAN while associated, nothing else.
TEST_F(CommFixture, SaysWhichConnectionsCouldCarryALinkByTheirKind)
{
    bool cellular = false;
    bool associated = false;
    TCommHooks hooks;
    // The hooks read the flags through references on each call, so changing cellular and
    // associated in the loop changes the answers without setting the hooks again.
    hooks.CellularLineUp = [&] { return cellular; };
    hooks.WLanAssociated = [&] { return associated; };
    thread.SetHooks(std::move(hooks));
    for (const auto& [name, kind] : { std::pair { L"Ppp", TConnectionEntry::kPPP },
             std::pair { L"Gprs", TConnectionEntry::kGPRS }, std::pair { L"Wlan", TConnectionEntry::kWLan },
             std::pair { L"Lan", TConnectionEntry::kLan } }) {
        TConnectionEntry entry;
        entry.Name = name;
        entry.Kind = kind;
        thread.GetLists().Connections.AddOrUpdate(entry);
    }
    const struct {
        bool Cellular;
        bool Associated;
        // For example, "110000" in the cellular-only case means Ppp and Gprs are available;
        // Default and nowhere have no entry, and Lan's kind is never available.
        const char* Available; // of Ppp Gprs Wlan Lan Default nowhere
    } cases[] = {
        { false, false, "100000" },
        { true, false, "110000" },
        { false, true, "101000" },
        { true, true, "111000" },
    };
    for (const auto& c : cases) {
        cellular = c.Cellular;
        associated = c.Associated;
        std::string available;
        for (const wchar_t* name : { L"Ppp", L"Gprs", L"Wlan", L"Lan", L"Default", L"nowhere" })
            available += thread.IsConnectionAvailable(name) ? '1' : '0';
        EXPECT_EQ(available, c.Available) << c.Cellular << c.Associated;
    }
    // Without the shell's answers a GPRS or WLAN entry is not available.
    thread.SetHooks({});
    EXPECT_FALSE(thread.IsConnectionAvailable(L"Gprs"));
    EXPECT_FALSE(thread.IsConnectionAvailable(L"Wlan"));
}

} // namespace
