// The hot-key tables: filling, matching keys through the lists, the any-key
// entry, the scan key's scanner read and the time-out on the manual clock.
#include "shell/CHotKeys.h"
#include "shell/DoHotKeyLists.h"
#include "shell/IVekHotKeyHost.h"
#include "shell/KeyCodes.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <string>
#include <vector>

namespace {

// Records, in one list, what the tables asked of the application object.
class RecordingHost : public IVekHotKeyHost {
public:
    void PostHotKeyCommand(std::string_view statement, bool inputMode) override
    {
        Record(std::string(inputMode ? "input " : "post ") + std::string(statement));
        if (m_onPost)
            m_onPost();
    }
    void EndWaitingInput() override { Record("end input"); }
    void SetScriptVariable(uint32_t number, std::string_view text) override
    {
        Record(std::to_string(number) + "=" + std::string(text));
    }
    bool IsForeignDialogAbove() override { return m_foreignDialog; }
    void BringToFront() override { Record("front"); }
    bool IsOnAcPower() override { return false; }
    int32_t DoHotKeys(uint32_t, uint32_t) override { return 0; }
    void SubmitScannerRead() override { Record("read"); }
    void CancelScannerRead() override { Record("cancel read"); }

    std::vector<std::string> Calls()
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    // Waits (at most a few seconds of real time, as a guard against a hang)
    // until count calls were recorded.
    bool WaitForCalls(size_t count)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_calls.size() >= count; });
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_calls.clear();
    }

    bool m_foreignDialog = false;
    std::function<void()> m_onPost; // what the script does the moment a statement is posted

private:
    void Record(std::string call)
    {
        std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(call));
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_calls;
};

using Calls = std::vector<std::string>;

class HotKeys : public ::testing::Test {
protected:
    void SetUp() override { Platform::UseManualClock(1000); }
    void TearDown() override { Platform::UseRealClock(); }

    RecordingHost m_host;
    CHotKeys m_wait{CHotKeys::kTimerInputKeyboard, CHotKeys::CommandMode::KeyboardWait, m_host};
    CHotKeys m_input{CHotKeys::kTimerParametrizedInput, CHotKeys::CommandMode::Input, m_host};
};

TEST_F(HotKeys, AddKeyRefusesNamesWithoutAKeyCode)
{
    EXPECT_FALSE(m_wait.AddKey(L"ZZ", "BSK|a"));
    EXPECT_FALSE(m_wait.AddKey(L"ENTER", "BSK|a"));
    EXPECT_EQ(m_wait.GetCount(), 0u);
    EXPECT_TRUE(m_wait.AddKey(L"EN", "BSK|a"));
    EXPECT_EQ(m_wait.GetCount(), 1u);

    m_wait.SetTimeoutCommand(300, "BSK|late");
    EXPECT_TRUE(m_wait.AddKey(L"_S", "BSK|scan"));
    EXPECT_TRUE(m_wait.IsScanKeyListed());
    m_wait.RemoveAll();
    EXPECT_EQ(m_wait.GetCount(), 0u);
    EXPECT_EQ(m_wait.GetIntervalMs(), 0u);
    EXPECT_EQ(m_wait.GetTimeoutCommand(), "");
    EXPECT_FALSE(m_wait.IsScanKeyListed());
}

TEST_F(HotKeys, AKeyOnlyMatchesAnArmedTableAndDisarmsIt)
{
    ASSERT_TRUE(m_wait.AddKey(L"EN", "BSK|enter"));
    EXPECT_EQ(DoHotKeyLists(13, m_wait, &m_input), 0);
    EXPECT_TRUE(m_host.Calls().empty());

    m_wait.ArmTimeout();
    EXPECT_EQ(DoHotKeyLists(13, m_wait, &m_input), 1);
    // The script's variables come before the statement that moves it on.
    EXPECT_EQ(m_host.Calls(), (Calls{"front", "97=KB", "98=EN", "post BSK|enter"}));
    EXPECT_FALSE(m_wait.IsArmed());
    EXPECT_EQ(DoHotKeyLists(13, m_wait, &m_input), 0); // a second press finds the wait over
}

TEST_F(HotKeys, AWaitTheKeysStatementArmsAtOnceStaysArmed)
{
    // The interpreter may run the posted statement, and the script reach its
    // next key wait, before the key's handling has returned.
    ASSERT_TRUE(m_wait.AddKey(L"F1", "BSK|f1"));
    ASSERT_TRUE(m_wait.AddKey(L"**", "BSK|any"));
    m_host.m_onPost = [this] { m_wait.ArmTimeout(); };
    for (uint32_t code : {0x700000u, static_cast<uint32_t>('Z')}) {
        m_wait.ArmTimeout();
        EXPECT_EQ(DoHotKeyLists(code, m_wait, &m_input), 1);
        EXPECT_TRUE(m_wait.IsArmed()) << std::hex << code;
    }
    m_host.m_onPost = nullptr;
}

TEST_F(HotKeys, TheKeyDefinedLastWins)
{
    ASSERT_TRUE(m_wait.AddKey(L"F1", "BSK|first"));
    ASSERT_TRUE(m_wait.AddKey(L"F1", "BSK|second"));
    m_wait.ArmTimeout();
    EXPECT_EQ(DoHotKeyLists(0x00700000, m_wait, nullptr), 1);
    EXPECT_EQ(m_host.Calls().back(), "post BSK|second");
}

TEST_F(HotKeys, LowerCaseLettersMatchUpperCaseEntriesAndKeepTheirName)
{
    ASSERT_TRUE(m_wait.AddKey(L"AQ", "BSK|q"));
    m_wait.ArmTimeout();
    EXPECT_EQ(DoHotKeyLists('q', m_wait, nullptr), 1);
    EXPECT_EQ(m_host.Calls(), (Calls{"front", "97=KB", "98=Aq", "post BSK|q"}));
}

TEST_F(HotKeys, TheAnyKeyEntryTakesEveryKeyButThePowerKey)
{
    struct Case {
        uint32_t Code;
        bool Taken;
        const char* Name;
    };
    const Case cases[] = {
        {kKeyAcPower, false, ""},
        {kKeyScan, true, "_S"},
        {'7', true, "N7"},
        {0xC0100000, true, "??"}, // no name of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        m_host.Clear();
        m_wait.RemoveAll();
        ASSERT_TRUE(m_wait.AddKey(L"**", "BSK|any"));
        m_wait.ArmTimeout();
        EXPECT_EQ(DoHotKeyLists(c.Code, m_wait, nullptr), c.Taken ? 1 : 0);
        EXPECT_EQ(m_wait.IsArmed(), !c.Taken);
        if (c.Taken)
            EXPECT_EQ(m_host.Calls(), (Calls{"front", "97=KB", std::string("98=") + c.Name, "post BSK|any"}));
        else
            EXPECT_TRUE(m_host.Calls().empty());
        m_wait.Disarm();
    }
}

TEST_F(HotKeys, ThePowerKeyMatchesWhenListed)
{
    ASSERT_TRUE(m_wait.AddKey(L"**", "BSK|any"));
    ASSERT_TRUE(m_wait.AddKey(L"PW", "BSK|power"));
    m_wait.ArmTimeout();
    EXPECT_EQ(DoHotKeyLists(kKeyAcPower, m_wait, nullptr), 1);
    EXPECT_EQ(m_host.Calls().back(), "post BSK|power");
}

TEST_F(HotKeys, AKeyTheWaitDoesNotListGoesToTheInputKeys)
{
    ASSERT_TRUE(m_wait.AddKey(L"F2", "BSK|wait"));
    ASSERT_TRUE(m_input.AddKey(L"F3", "BSK|input"));
    m_wait.ArmTimeout();
    m_input.ArmTimeout();
    EXPECT_EQ(DoHotKeyLists(0x00720000, m_wait, &m_input), 1);
    EXPECT_EQ(m_host.Calls(), (Calls{"front", "97=KB", "98=F3", "input BSK|input"}));
    EXPECT_FALSE(m_wait.IsArmed()); // the keyboard wait ends with it
    EXPECT_FALSE(m_input.IsArmed());
}

TEST_F(HotKeys, TheRuntimeStaysBehindThePhoneProgramsDialog)
{
    m_host.m_foreignDialog = true;
    ASSERT_TRUE(m_wait.AddKey(L"EN", "BSK|enter"));
    m_wait.ArmTimeout();
    EXPECT_EQ(DoHotKeyLists(13, m_wait, nullptr), 1);
    EXPECT_EQ(m_host.Calls(), (Calls{"97=KB", "98=EN", "post BSK|enter"}));
}

TEST_F(HotKeys, AListedScanKeyKeepsAScannerReadWhileArmed)
{
    ASSERT_TRUE(m_wait.AddKey(L"_S", "BSK|scan"));
    m_wait.SetTimeoutCommand(100, "BSK|late");

    m_wait.ArmTimeout();
    m_wait.Disarm();
    EXPECT_EQ(m_host.Calls(), (Calls{"read", "cancel read"}));

    m_host.Clear();
    m_wait.ArmTimeout();
    EXPECT_EQ(DoHotKeyLists(kKeyScan, m_wait, nullptr), 1);
    // The key restarts the read before it matches; every way out cancels it.
    // The keyboard wait has ended (the read cancelled again) before the
    // statement is posted, so a wait the statement arms at once stays armed.
    EXPECT_EQ(m_host.Calls(), (Calls{"read", "read", "front", "cancel read", "97=KB", "98=_S", "cancel read",
                                  "post BSK|scan"}));

    m_host.Clear();
    m_wait.ArmTimeout();
    Platform::AdvanceClock(100);
    ASSERT_TRUE(m_host.WaitForCalls(5));
    EXPECT_EQ(m_host.Calls(), (Calls{"read", "cancel read", "97=TO", "98=?", "post BSK|late"}));
}

TEST_F(HotKeys, TheTimeOutRunsItsStatementAndEveryKeyRestartsIt)
{
    ASSERT_TRUE(m_wait.AddKey(L"EN", "BSK|enter"));
    m_wait.SetTimeoutCommand(500, "BSK|late");
    m_wait.ArmTimeout();
    Platform::AdvanceClock(400);
    EXPECT_EQ(DoHotKeyLists('z', m_wait, nullptr), 0); // not listed, but restarts the time-out
    Platform::AdvanceClock(400); // past the first deadline, not the second
    EXPECT_TRUE(m_host.Calls().empty());
    EXPECT_TRUE(m_wait.IsArmed());

    Platform::AdvanceClock(100);
    ASSERT_TRUE(m_host.WaitForCalls(3));
    EXPECT_EQ(m_host.Calls(), (Calls{"97=TO", "98=?", "post BSK|late"}));
    EXPECT_FALSE(m_wait.IsArmed());
    EXPECT_FALSE(m_wait.OnTimeout()); // once only
    EXPECT_EQ(DoHotKeyLists(13, m_wait, nullptr), 0);
}

TEST_F(HotKeys, TheInputTablesTimeOutEndsTheFieldBeforeItMarksTheVariables)
{
    // The field's end writes variable 97 itself; the time-out's "TO" comes
    // after it and before the statement.
    m_input.SetTimeoutCommand(300, "BSK|late");
    m_input.ArmTimeout();
    Platform::AdvanceClock(300);
    ASSERT_TRUE(m_host.WaitForCalls(4));
    EXPECT_EQ(m_host.Calls(), (Calls{"end input", "97=TO", "98=?", "input BSK|late"}));
}

TEST_F(HotKeys, NoIntervalOrADisabledTimeOutNeverFires)
{
    m_wait.SetTimeoutCommand(0, "BSK|never");
    m_wait.ArmTimeout();
    m_input.SetTimeoutCommand(50, "BSK|never");
    m_input.ArmTimeout(false);
    Platform::AdvanceClock(100000);
    // Disarm cancels any timer synchronously, so nothing can still come.
    m_wait.Disarm();
    m_input.Disarm();
    EXPECT_TRUE(m_host.Calls().empty());
}

} // namespace
