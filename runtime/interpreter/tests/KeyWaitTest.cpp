// BKP end to end: a script waits in the keyboard-wait table of a stand-in
// shell, a key or the time-out (on the manual clock) moves it on, and the
// script reads 97 and 98.
#include "InterpreterFixture.h"

#include "interpreter/RunHotKeyCommand.h"
#include "interpreter/ScriptFamilies.h"

#include "platform/Clock.h"
#include "platform/Event.h"
#include "shell/CHotKeys.h"
#include "shell/DoHotKeyLists.h"
#include "shell/IVekHotKeyHost.h"
#include "shell/KeyCodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

// The application object's part in a keyboard wait: its table, the command
// runner into the interpreter and the key handler's hot-key lists.
class KeyWaitShell : public VekTest::StandInShell, public IVekHotKeyHost {
public:
    CHotKeys* GetKeyboardWaitKeys() override { return &m_waitKeys; }
    void EndKeyboardWait() override { m_waitKeys.Disarm(); }

    void PostHotKeyCommand(std::string_view statement, bool inputMode) override
    {
        if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
            (void)RunHotKeyCommand(*interpreter, statement, inputMode);
    }
    void SetScriptVariable(uint32_t number, std::string_view text) override
    {
        if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
            interpreter->SetVariableText(number, text);
    }
    bool IsForeignDialogAbove() override { return false; }
    void BringToFront() override { ++m_broughtToFront; }
    // The key-wait instruction's last step: the wait has begun.
    bool IsOnAcPower() override
    {
        m_waitBegun.Set();
        return m_onAcPower;
    }
    int32_t DoHotKeys(uint32_t code, uint32_t) override { return DoHotKeyLists(code, m_waitKeys, nullptr); }

    bool m_onAcPower = false;
    std::atomic<int> m_broughtToFront{0};
    Platform::Event m_waitBegun{Platform::ResetMode::Manual};
    CHotKeys m_waitKeys{CHotKeys::kTimerInputKeyboard, CHotKeys::CommandMode::KeyboardWait, *this};
};

class KeyWait : public VekTest::SourceFixture {
protected:
    void SetUp() override
    {
        SourceFixture::SetUp();
        MakeFolder("Program Files/VEK/Runtime");
        Platform::Message stale; // the quit message a previous run's shutdown posted
        while (Platform::PeekMessage(stale, Platform::PeekMode::Remove)) {
        }
    }
    void TearDown() override
    {
        m_interpreter.reset();
        Platform::UseRealClock();
        SourceFixture::TearDown();
    }

    void Start(VekTest::StandInShell& shell, const std::string& script)
    {
        MakeSystemProgram(script);
        m_interpreter = std::make_unique<TVekInterpreter>(shell);
        m_interpreter->SetFamilyFactory('T', &VekTest::MakeTestInstruction);
        RegisterScriptFamilies(*m_interpreter);
        m_interpreter->Start();
    }
    std::string Variable(std::string_view name)
    {
        return m_interpreter->GetVariables().GetVariableByName(name)->GetText();
    }

    KeyWaitShell m_shell;
    std::unique_ptr<TVekInterpreter> m_interpreter;
};

// Waits with three ways on: Enter, the any-key entry and the time-out.
constexpr const char* kWaitScript = "VMV|A1|none\r\n"
                                    "BKP|EN|enter|**|any|9000|late\r\n"
                                    "VMV|A0|fell through\r\n"
                                    "BLB|enter\r\nVMV|A0|enter\r\nBSK|end\r\n"
                                    "BLB|any\r\nVMV|A0|any\r\nBSK|end\r\n"
                                    "BLB|late\r\nVMV|A0|late\r\n"
                                    "BLB|end\r\nVMV|A1|&97\r\nVMV|A2|&98\r\n";

struct WaitCase {
    const char* Name;
    const char* Script;
    bool OnAcPower;
    uint32_t Key; // delivered once the wait has begun; 0 none
    uint64_t AdvanceMs; // then the manual clock moves on by this much
    const char* A0;
    const char* A1;
    const char* A2;
};

TEST_F(KeyWait, AKeyOrTheTimeOutMovesTheScriptOn)
{
    const WaitCase cases[] = {
        {"listed key", kWaitScript, false, 13, 0, "enter", "KB", "EN"},
        {"any other key by its name", kWaitScript, false, 'q', 0, "any", "KB", "Aq"},
        {"time-out", kWaitScript, false, 0, 9000, "late", "TO", "?"},
        {"the power key at once on AC power", "BKP|PW|power|EN|enter\r\nBLB|power\r\nVMV|A0|&97\r\nVMV|A2|&98\r\n",
            true, 0, 0, "KB", "", "PW"},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Platform::UseManualClock(50000);
        KeyWaitShell shell;
        shell.m_onAcPower = c.OnAcPower;
        Start(shell, c.Script);
        ASSERT_EQ(shell.m_waitBegun.Wait(Platform::kInfinite), Platform::WaitResult::Signaled);
        if (c.Key != 0) {
            // From this thread, as the main window delivers keys.
            EXPECT_EQ(DoHotKeyLists(c.Key, shell.m_waitKeys, nullptr), 1);
        }
        if (c.AdvanceMs != 0) {
            Platform::AdvanceClock(c.AdvanceMs - 1);
            EXPECT_TRUE(shell.m_waitKeys.IsArmed());
            Platform::AdvanceClock(1);
        }
        ASSERT_TRUE(shell.RunUntilQuit());
        EXPECT_EQ(Variable("A0"), c.A0);
        if (*c.A1 != '\0') {
            EXPECT_EQ(Variable("A1"), c.A1);
        }
        if (*c.A2 != '\0') {
            EXPECT_EQ(Variable("A2"), c.A2);
        }
        EXPECT_GE(shell.m_broughtToFront.load(), 1);
        EXPECT_FALSE(shell.m_waitKeys.IsArmed());
        EXPECT_TRUE(shell.Boxes().empty());
        m_interpreter.reset();
        Platform::UseRealClock();
    }
}

TEST_F(KeyWait, BadArgumentsAreReportedAndTheScriptGoesOn)
{
    Start(m_shell, "BKP|EN\r\n"
                   "BKP|ZZ|x\r\n"
                   "BKP|EN|x|QQ|y\r\n"
                   "BKP|ENTER|x\r\n"
                   "VMV|A0|went on\r\n");
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A0"), "went on");
    const auto boxes = m_shell.Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].Text.substr(0, 24), L"Bad number of parameters");
    EXPECT_EQ(boxes[1].Text.substr(0, 20), L"Invalid parameter #1");
    EXPECT_EQ(boxes[2].Text.substr(0, 20), L"Invalid parameter #3");
    EXPECT_EQ(boxes[3].Text.substr(0, 20), L"Invalid parameter #1");
    EXPECT_FALSE(m_shell.m_waitKeys.IsArmed());
}

TEST_F(KeyWait, WithoutAKeyboardWaitTableTheScriptIsNotLeftWaiting)
{
    VekTest::StandInShell plain; // answers no table
    Start(plain, "BKP|EN|x\r\nVMV|A0|went on\r\n");
    ASSERT_TRUE(plain.RunUntilQuit());
    EXPECT_EQ(Variable("A0"), "went on");
    EXPECT_EQ(plain.Boxes().size(), 1u);
    m_interpreter.reset(); // before its shell goes
}

} // namespace
