// End-to-end fixture: a temporary terminal root, a stand-in for the
// application shell (main window on the test thread that runs instructions
// sent with UM_EXECUTE_FUNCTION, times the wait instruction's long waits with
// its timer 1 and answers the quit message, recorded message boxes and log
// lines) and a tiny test-only instruction family
// registered through the dispatcher's family table.
//
// Test family "T" (codes are the mnemonic's last two letters):
//   TSV|name|value   variable name := value (any number, system range too)
//   TAD|name|n       variable name := its number + n
//   TJL|name|n|tgt   jump to tgt while variable name < n
//   TCL|program      call program (frame pushed; "1" into A9 when full)
//   TWT              the script waits (ready-to-fetch cleared)
//   TUL|path         unloads the program of a file path (a file replaced)
//   TRW|name|text    replaces the project program file name by text
//   TER|k            throws: 1 bad parameter 1, 2 plain failure, 3 file not
//                    found, 4 bad parameter count
//   TNO|s, TNK|s|..  end a host exchange at once with status s (the
//                    completion step reads the letters after the family's)
// Test family "Z": ZUI|name marks the user-interface thread run by writing
// "ui" (or "worker") into the variable.
#pragma once

#include "SourceFixture.h"

#include "interpreter/CExpressionParser.h"
#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekFunction.h"
#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekSourceCode.h"
#include "interpreter/TVekTokenList.h"

#include "foundation/CVekLogger.h"
#include "foundation/IRuntimeLogger.h"
#include "foundation/MainWindow.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"
#include "platform/MessageQueue.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "screen/TVekDisplayContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VekTest {

struct RecordedBox {
    uint32_t Style;
    std::wstring Caption;
    std::wstring Text;
};

class StandInShell : public IVekInterpreterHost, public IRuntimeLogger, public Platform::MessageHandler {
public:
    StandInShell() : m_parser(nullptr)
    {
        m_parser.BuildFunctionTable();
        m_window = Platform::RegisterWindow(*this);
        SetMainWindowHandle(m_window);
    }
    ~StandInShell() override
    {
        SetMainWindowHandle(Platform::WindowHandle::None);
        Platform::UnregisterWindow(m_window);
    }

    void ShowMessageBox(uint32_t style, std::wstring_view caption, std::wstring_view text, uint32_t,
        bool, std::span<Platform::Event* const>) override
    {
        std::lock_guard lock(m_lock);
        m_boxes.push_back(RecordedBox{style, std::wstring(caption), std::wstring(text)});
    }
    bool SetWaitTimer(uint32_t delayMs) override
    {
        (void)Platform::KillTimer(m_window, kWaitTimerId);
        return Platform::SetTimer(m_window, kWaitTimerId, delayMs);
    }
    IRuntimeLogger* GetLogger() override { return this; }
    CVekLogger* GetTraceLogger() override { return m_trace; }
    CExpressionParser* GetExpressionParser() override { return &m_parser; }
    CommThreadMaker GetCommThreadMaker() override { return m_commMaker; }
    AgentCtrlMaker GetAgentCtrlMaker() override { return m_agentMaker; }
    AuxDeviceListMaker GetAuxDeviceListMaker() override { return m_auxMaker; }
    void RemoveVoiceFocus() override { m_voiceFocusRemoved.fetch_add(1, std::memory_order_relaxed); }
    bool HasVoiceFocus() const override { return m_voiceFocus; }
    void CancelWaitingInput(TVekDisplayContext& display) override
    {
        display.SetWaitingObject(0);
        m_inputsCancelled.fetch_add(1, std::memory_order_release);
    }

    void LogV(const char* tag, const char* format, va_list args) override
    {
        char text[2048];
        std::vsnprintf(text, sizeof text, format, args);
        std::lock_guard lock(m_lock);
        m_lines.push_back(std::string(tag) + "\t" + text);
    }

    intptr_t HandleMessage(const Platform::Message& message) override
    {
        if (message.Number == Platform::kTimerMessage && message.WParam == kWaitTimerId) {
            // The wait instruction's time is up: the script goes on.
            (void)Platform::KillTimer(m_window, kWaitTimerId);
            if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
                (void)interpreter->PostInstruction(new TVekDynInstruction("BSK|+1"), false, true);
            m_waitTimersFired.fetch_add(1, std::memory_order_release);
        } else if (message.Number == UM_EXECUTE_FUNCTION) {
            auto* function = reinterpret_cast<TVekFunction*>(message.WParam);
            try {
                function->Run();
            } catch (const TException&) {
                // The main window reports its instructions' argument errors.
            }
        }
        return 0;
    }

    // Serves the main window until the quit message arrives: true, or false
    // when nothing came for timeoutMs (a hung script).
    bool RunUntilQuit(uint32_t timeoutMs = 20000)
    {
        for (;;) {
            Platform::Message message;
            while (Platform::PeekMessage(message, Platform::PeekMode::Remove)) {
                if (message.Number == Platform::kQuitMessage && message.Target == m_window)
                    return true;
                Platform::DispatchMessage(message);
            }
            if (Platform::WaitMessage(timeoutMs) != Platform::WaitResult::Signaled)
                return false;
        }
    }

    // Serves the main window until condition holds: true, or false after
    // about timeoutMs (the condition never came true).
    template <typename Condition> bool ServeUntil(Condition condition, uint32_t timeoutMs = 20000)
    {
        for (uint32_t waited = 0; !condition(); ++waited) {
            if (waited >= timeoutMs)
                return false;
            Platform::Message message;
            while (Platform::PeekMessage(message, Platform::PeekMode::Remove))
                Platform::DispatchMessage(message); // a stale quit of an earlier window is dropped here
            (void)Platform::WaitMessage(1);
        }
        return true;
    }

    std::vector<RecordedBox> Boxes()
    {
        std::lock_guard lock(m_lock);
        return m_boxes;
    }
    // The boxes ("caption: text") and log lines recorded since the last call.
    void TakeNewReports(std::vector<std::wstring>& boxes, std::vector<std::string>& lines)
    {
        std::lock_guard lock(m_lock);
        for (size_t i = m_boxesTaken; i < m_boxes.size(); ++i)
            boxes.push_back(m_boxes[i].Caption + L": " + m_boxes[i].Text);
        lines.assign(m_lines.begin() + static_cast<std::ptrdiff_t>(m_linesTaken), m_lines.end());
        m_boxesTaken = m_boxes.size();
        m_linesTaken = m_lines.size();
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }

    // Wait timers that fired (the main window's timer 1).
    [[nodiscard]] int WaitTimersFired() const { return m_waitTimersFired.load(std::memory_order_acquire); }
    [[nodiscard]] int InputsCancelled() const { return m_inputsCancelled.load(std::memory_order_acquire); }
    // Times the voice engine's focus was taken away (with m_voiceFocus).
    [[nodiscard]] int VoiceFocusRemoved() const { return m_voiceFocusRemoved.load(std::memory_order_relaxed); }

    CommThreadMaker m_commMaker;
    AgentCtrlMaker m_agentMaker; // empty: the runtime has no agent link
    AuxDeviceListMaker m_auxMaker; // empty: the script has no auxiliary devices
    CVekLogger* m_trace = nullptr; // set before the interpreter starts
    bool m_voiceFocus = false; // set before the interpreter starts

private:
    static constexpr uintptr_t kWaitTimerId = 1;

    std::atomic<int> m_waitTimersFired{0};
    std::atomic<int> m_inputsCancelled{0};
    std::atomic<int> m_voiceFocusRemoved{0};
    std::mutex m_lock;
    std::vector<RecordedBox> m_boxes;
    std::vector<std::string> m_lines;
    size_t m_boxesTaken = 0; // TakeNewReports
    size_t m_linesTaken = 0;
    CExpressionParser m_parser;
    Platform::WindowHandle m_window;
};

// The TWT statements run so far: once a test has seen the count move, the
// thread's state written before that wait can be read without a race (the
// thread only waits after it).
inline std::atomic<int> g_scriptWaits{0};

class TestInstruction : public TVekFunction {
public:
    TestInstruction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables)
        : TVekFunction(tokens, variables), m_code(code)
    {
    }

protected:
    void CheckParams() override
    {
        if (m_code == Code("ER") && GetArgUInt(1) == 4)
            throw TXCeptInterpreterBadParamsNumber();
        if (m_code == Code("SV") || m_code == Code("AD"))
            CheckAtLeast(3);
    }

    int32_t Execute() override
    {
        TVekInterpreter& interpreter = *TVekInterpreter::GetRunning();
        const auto arg = [&](uint32_t i) { return std::string(m_tokens->GetToken(i).View()); };
        // The variable argument i names; a bad parameter when it names none.
        const auto variableOf = [&](uint32_t i) {
            auto variable = m_variables->GetVariableFromToken(arg(i));
            if (!variable)
                throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
            return variable;
        };
        if (m_code == Code("SV")) {
            variableOf(1)->SetBytes(arg(2));
        } else if (m_code == Code("AD")) {
            auto variable = variableOf(1);
            const int value = std::atoi(variable->GetText().c_str()) + GetArgUInt(2);
            variable->SetBytes(std::to_string(value));
        } else if (m_code == Code("JL")) {
            const int value = std::atoi(variableOf(1)->GetText().c_str());
            if (value < GetArgUInt(2))
                SetJumpLine(*interpreter.GetCurrentProgram(), arg(3).c_str(), static_cast<uint32_t>(arg(3).size()));
        } else if (m_code == Code("CL")) {
            TVekSourceCode* caller = interpreter.GetCurrentProgram();
            if (!interpreter.GetCallStack().Push(*caller)) {
                m_variables->GetVariable(109)->SetBytes("1");
                return 0;
            }
            TVekSourceCode* callee = interpreter.GetSourceCache().GetProgram(Platform::AnsiToWide(arg(1)));
            if (callee == nullptr)
                throw TXCeptInterpreterBadParam(1);
            callee->SetNextLine(1);
            interpreter.SetCurrentProgram(callee);
        } else if (m_code == Code("UL")) {
            interpreter.UnloadProgram(Platform::AnsiToWide(arg(1)));
        } else if (m_code == Code("RW")) {
            std::ofstream(Platform::GetTerminalRoot() / "Program Files/VEK/Projects/Default" / arg(1),
                std::ios::binary | std::ios::trunc)
                << arg(2);
        } else if (m_code == Code("WT")) {
            interpreter.SetReadyToFetch(false);
            g_scriptWaits.fetch_add(1, std::memory_order_release);
        } else if (m_code == Code("ER")) {
            switch (GetArgUInt(1)) {
            case 1: throw TXCeptInterpreterBadParam(1);
            case 2: throw TException();
            case 3: throw TXCeptFile(TXCeptFile::kNotFound);
            default: break;
            }
        } else if (m_code == Code("NO") || m_code == Code("NK")) {
            interpreter.SetReadyToFetch(false); // the script waits for the exchange
            interpreter.GetCompletion().Status = GetArgUInt(1);
            interpreter.GetCompletion().Event.Set();
            interpreter.Wake(TVekInterpreter::kWakeCommunicationDone);
        } else if (m_code == Code("UI")) {
            const bool onWorker = Platform::GetCurrentThreadId() == interpreter.GetThreadId();
            variableOf(1)->SetBytes(onWorker ? "worker" : "ui");
        }
        return 0;
    }

    static constexpr uint16_t Code(const char (&letters)[3])
    {
        return static_cast<uint16_t>((letters[0] << 8) | letters[1]);
    }

private:
    uint16_t m_code;
};

inline TVekFunction* MakeTestInstruction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments&)
{
    return new TestInstruction(code, tokens, variables);
}

inline TVekFunction* MakeUserInterfaceInstruction(uint16_t code, TVekTokenList& tokens,
    TVekVariableTable& variables, const TVekFamilyArguments&)
{
    auto* function = new TestInstruction(code, tokens, variables);
    function->SetRunsOnUserInterfaceThread(true);
    return function;
}

// The test family "Z" asks each instruction where it runs, as the families
// of the user interface do.
inline TVekInstructionDescriptor DescribeAskingWhereItRuns(uint16_t)
{
    return {nullptr, kTraitAsksUserInterface};
}

class InterpreterFixture : public SourceFixture {
protected:
    void SetUp() override
    {
        SourceFixture::SetUp();
        MakeFolder("Program Files/VEK/Runtime");
    }
    void TearDown() override
    {
        m_interpreter.reset();
        SourceFixture::TearDown();
    }

    // Builds and starts the interpreter over the current system.sys.
    void StartInterpreter()
    {
        m_interpreter = std::make_unique<TVekInterpreter>(m_shell);
        m_interpreter->SetFamilyFactory('T', &MakeTestInstruction);
        m_interpreter->SetFamily('Z', {&MakeUserInterfaceInstruction, &DescribeAskingWhereItRuns});
        m_interpreter->Start();
    }

    std::string Variable(std::string_view name)
    {
        return m_interpreter->GetVariables().GetVariableByName(name)->GetText();
    }

    StandInShell m_shell;
    std::unique_ptr<TVekInterpreter> m_interpreter;
};

} // namespace VekTest
