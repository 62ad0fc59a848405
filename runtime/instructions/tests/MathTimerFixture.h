// End-to-end fixture of the instruction library's scripts: a temporary
// terminal root, the stand-in shell (its main window times the long waits),
// an interpreter with the library's families registered, and the manual
// clock, which only the test moves.
//
// A test writes system.sys, starts it and serves the main window on the test
// thread until the script has ended; the interpreter thread has then posted
// its quit message, after which its variables are read without a race.
#pragma once

#include "interpreter/tests/InterpreterFixture.h"

#include "instructions/InstructionFamilies.h"
#include "input/CVekRuntimeKeys.h"

#include "foundation/DateTimeSettings.h"
#include "foundation/MainWindow.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace VekTest {

// The stand-in shell with the wait timers the script sets counted.
class InstructionShell : public StandInShell {
public:
    bool SetWaitTimer(uint32_t delayMs) override
    {
        if (!m_hasWaitTimer)
            return false;
        const bool set = StandInShell::SetWaitTimer(delayMs);
        m_waitTimersSet.fetch_add(1, std::memory_order_release);
        return set;
    }
    [[nodiscard]] int WaitTimersSet() const { return m_waitTimersSet.load(std::memory_order_acquire); }
    void ShowMessageBox(uint32_t style, std::wstring_view caption, std::wstring_view text, uint32_t timeoutMs,
        bool modal, std::span<Platform::Event* const> closers) override
    {
        if (m_onBox)
            m_onBox(text);
        StandInShell::ShowMessageBox(style, caption, text, timeoutMs, modal, closers);
    }
    // A shell without a main window to time waits (set before the start).
    void RemoveWaitTimer() { m_hasWaitTimer = false; }
    // The application's keys the script sees (none unless a test gives some).
    CVekRuntimeKeys* GetRuntimeKeys() override { return m_runtimeKeys; }
    void SetRuntimeKeys(CVekRuntimeKeys* keys) { m_runtimeKeys = keys; }

    // Called with each box's text as it is shown, on the thread that shows
    // it (set before the start).
    std::function<void(std::wstring_view text)> m_onBox;

private:
    std::atomic<int> m_waitTimersSet{0};
    bool m_hasWaitTimer = true;
    CVekRuntimeKeys* m_runtimeKeys = nullptr;
};

class InstructionScriptFixture : public SourceFixture {
protected:
    // Where the manual clock starts (far from the tick count's wrap).
    static constexpr uint64_t kClockStartMs = 5000000;

    void SetUp() override
    {
        SourceFixture::SetUp();
        MakeFolder("Program Files/VEK/Runtime");
        Platform::UseManualClock(kClockStartMs);
    }
    void TearDown() override
    {
        m_interpreter.reset();
        Platform::UseRealClock();
        SourceFixture::TearDown();
    }

    // Writes system.sys and starts the interpreter on it; prepare may change
    // the interpreter's settings before its thread runs.
    void Start(const std::string& script, const std::function<void(TVekInterpreter&)>& prepare = {})
    {
        MakeSystemProgram(script);
        m_interpreter = std::make_unique<TVekInterpreter>(m_shell);
        RegisterInstructionFamilies(*m_interpreter);
        if (prepare)
            prepare(*m_interpreter);
        m_interpreter->Start();
    }

    // Serves the main window until condition holds (true) or the script has
    // ended first or about 20 s of real time went by (false). Polls: the
    // manual clock stands still, so nothing here waits for time to pass.
    template <typename Condition> bool ServeUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition())
                return true;
            Pump();
            if (m_ended)
                return condition();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    // Handles every message the main window has now (due timers included);
    // notes the script's end.
    void Pump()
    {
        Platform::Message message;
        while (!m_ended && Platform::PeekMessage(message, Platform::PeekMode::Remove)) {
            if (message.Number == Platform::kQuitMessage && message.Target == GetMainWindowHandle())
                m_ended = true;
            else
                Platform::DispatchMessage(message);
        }
    }

    // Serves the main window and moves the manual clock on by stepMs at a
    // time until the script has ended: false when it hangs.
    bool RunToEndAdvancing(uint32_t stepMs)
    {
        return ServeUntil([this, stepMs] {
            if (m_ended)
                return true;
            Platform::AdvanceClock(stepMs);
            return false;
        });
    }

    // Serves the main window until the script has ended: false when it hangs.
    bool RunToEnd()
    {
        return ServeUntil([this] { return m_ended; });
    }

    // Runs a whole script that needs no clock: true when it ended.
    bool Run(const std::string& script)
    {
        Start(script);
        return RunToEnd();
    }

    std::string Variable(std::string_view name)
    {
        return m_interpreter->GetVariables().GetVariableByName(name)->GetText();
    }

    // The first lines of the error boxes shown so far ("Invalid parameter
    // #2", "Bad number of parameters"), in order.
    std::vector<std::wstring> Errors()
    {
        std::vector<std::wstring> texts;
        for (const RecordedBox& box : m_shell.Boxes())
            texts.push_back(box.Text.substr(0, box.Text.find(L'\r')));
        return texts;
    }

    DateTimeSettings::ScopedRestore m_dateSettings;
    InstructionShell m_shell;
    std::unique_ptr<TVekInterpreter> m_interpreter;
    bool m_ended = false;
};

} // namespace VekTest
