// A runtime process that exits while its interpreter thread waits in a script
// and its agent client is connected: nothing is stopped first, so whatever
// runs inside exit() meets both alive.
#include "comms/CVekAgentCtrl.h"

#include "agent/tests/AgentProcess.h"
#include "interpreter/tests/InterpreterFixture.h"
#include "platform/tests/ExitScenario.h"

#include "foundation/RuntimeFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Made once and never destroyed: exit() is what ends them.
VekTest::StandInShell* g_shell = nullptr;
TVekInterpreter* g_interpreter = nullptr;
CVekAgentCtrl* g_ctrl = nullptr;

// In the terminal root and with the agent the parent made. A failed step
// exits with its own status.
const bool kRuntimeAlive = VekTest::RegisterExitScenario("InterpreterAndAgentClient", [] {
    SetBaseFolder(kDefaultBaseFolder);
    g_shell = new VekTest::StandInShell();
    g_interpreter = new TVekInterpreter(*g_shell);
    g_interpreter->SetFamilyFactory('T', &VekTest::MakeTestInstruction);
    g_interpreter->Start();
    // The script marks that it runs, then waits; its mark is read only once
    // the wait was counted (the thread writes nothing after it).
    if (!g_shell->ServeUntil([] { return VekTest::g_scriptWaits.load() > 0; }))
        return 10;
    if (g_interpreter->GetVariables().GetVariableByName("A0")->GetText() != "up")
        return 12;

    g_ctrl = new CVekAgentCtrl();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!g_ctrl->GetClient().EnsureConnected(nullptr) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (g_ctrl->SetTerminalIdentifiers(12, 3) != 0)
        return 11;
    return 0;
});

class ProcessExit : public VekTest::AgentProcess {
protected:
    ProcessExit() : AgentProcess("vekexit-") {}
};

TEST_F(ProcessExit, WithTheInterpreterWaitingAndTheAgentClientConnectedEndsNormally)
{
    std::filesystem::create_directories(m_root / "Program Files/VEK/Runtime");
    std::filesystem::create_directories(m_root / "Program Files/VEK/Projects/Default");
    std::filesystem::create_directories(m_root / "Program Files/VEK/System");
    std::ofstream(m_root / "Program Files/VEK/System/system.sys", std::ios::binary) << "TSV|A0|up\r\nTWT\r\n";
    ASSERT_NO_FATAL_FAILURE(StartAgent());
    EXPECT_EQ(VekTest::RunExitScenario("InterpreterAndAgentClient"), "exit status 0");
}

} // namespace
