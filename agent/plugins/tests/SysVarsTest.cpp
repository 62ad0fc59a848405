// The system-variable plug-in against the real agent, with vekhost as the
// host, reading the real runtime's version and pausing and restarting a real
// `vek` (headless) over its controller port.
#include "agent/plugins/tests/PluginHost.h"

#include "links/TerminalLibrary.h"
#include "platform/NamedObjects.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

namespace {

using VekTest::PluginHost;
namespace fs = std::filesystem;

class SysVars : public PluginHost {
protected:
    void SetUp() override
    {
        PluginHost::SetUp();
        // The runtime the plug-in starts inherits the agent's environment.
        auto probe = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        ASSERT_TRUE(probe->Bind("127.0.0.1", 0).Ok());
        m_controllerPort = probe->GetLocalPort();
        ::setenv("VEK_CONTROLLER_PORT", std::to_string(m_controllerPort).c_str(), 1);
        ::setenv("VEK_PRESENTER", "headless", 1);
        // Each start of the script adds a line to its data file, then it waits.
        Write(m_root / "Program Files" / "VEK" / "System" / "system.sys",
            "FDF|FI|||||;|0|0\r\nFWR|FI|F|start\r\nFCL|FI\r\nTWT|600000\r\n");
    }
    void TearDown() override
    {
        // The runtime the agent started runs on its own: stop it.
        if (Platform::NamedObjectExists("VEK_RUNTIME_UNIQUE_MTX"))
            (void)Controller("STOP");
        WaitUntil([] { return !Platform::NamedObjectExists("VEK_RUNTIME_UNIQUE_MTX"); });
        ::unsetenv("VEK_CONTROLLER_PORT");
        ::unsetenv("VEK_PRESENTER");
        PluginHost::TearDown();
    }

    std::string Controller(const std::string& command)
    {
        auto socket = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        if (!socket->Connect("127.0.0.1", m_controllerPort, 5000))
            return "";
        (void)socket->SendAll(command.data(), command.size());
        char answer[16] = {};
        auto received = socket->Receive(answer, sizeof answer - 1, 5000);
        return received ? std::string(answer, *received) : std::string();
    }
    size_t Starts() const
    {
        const std::string text = Read(m_default / "FI.dat");
        size_t count = 0;
        for (size_t at = 0; (at = text.find("start", at)) != std::string::npos; at += 5)
            ++count;
        return count;
    }

    uint16_t m_controllerPort = 0;
};

// Names in any case, an unknown name as an empty field; the runtime's
// version is the one its program carries.
TEST_F(SysVars, VariablesAreReadFromTheRuntimeAndTheTerminalLibrary)
{
    Start();
    const auto lines = Run("send PR VEK_VER|nothing|sys_os_type|VEK_DTE\nexpect\nsend PS x|VEK_VER|9\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "answer AK ");
    // The terminal library's answer as this process's binding reads it (empty
    // where the library has none).
    char osType[512] = {};
    (void)VekAgent::TerminalGetOSType(osType, sizeof osType);
    std::string shown;
    for (const char c : std::string(osType))
        shown += c == ' ' ? std::string("%20") : std::string(1, c);
    const std::string prefix = std::string("request PT ") + VEK_TEST_PROJECT_VERSION + "||" + shown + "|";
    EXPECT_EQ(lines[1].rfind(prefix, 0), 0u) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[1].substr(std::min(prefix.size(), lines[1].size())),
        std::regex(R"(\d\d/\d\d/\d{4})")))
        << lines[1];
    EXPECT_EQ(lines[2], "answer AK ");
}

// Without a runtime a pause is refused and a restart starts the runtime
// program; with it running both go to its controller.
TEST_F(SysVars, PauseAndRestartReachTheRealRuntime)
{
    Start();
    EXPECT_EQ(RunOne("send QX 4"), "answer RJ ");
    EXPECT_FALSE(Platform::NamedObjectExists("VEK_RUNTIME_UNIQUE_MTX")) << "looking created nothing";
    EXPECT_EQ(RunOne("send QX 2"), "answer AK ");
    ASSERT_TRUE(WaitUntil([&] { return Starts() == 1; })) << "the runtime did not start its script";
    EXPECT_EQ(RunOne("send QX 4"), "answer AK ");
    EXPECT_EQ(RunOne("send QX 2"), "answer AK ");
    EXPECT_TRUE(WaitUntil([&] { return Starts() == 2; })) << "the script did not start again";
    EXPECT_EQ(RunOne("send RZ 5"), "answer AK ") << "paused, then passed on to the file plug-in";
    // Other operations are not the plug-in's: the file plug-in posts them.
    EXPECT_EQ(RunOne("send QX 3"), "answer AK ");
    EXPECT_EQ(Controller("STOP"), "OK");
    ASSERT_TRUE(WaitUntil([] { return !Platform::NamedObjectExists("VEK_RUNTIME_UNIQUE_MTX"); }));
    EXPECT_EQ(RunOne("send QX 4"), "answer RJ ");
}

// Alone, the plug-in answers only its own commands: the rest is refused by
// the agent.
TEST_F(SysVars, OnlyItsOwnCommandsAreTaken)
{
    Start({ "VekPlugin" });
    EXPECT_EQ(RunOne("send QX"), "answer RJ ");
    EXPECT_EQ(RunOne("send QX 3"), "answer RJ ");
    EXPECT_EQ(RunOne("send RZ 1"), "answer RJ ");
    EXPECT_EQ(RunOne("send FD x"), "answer RJ ");
    EXPECT_EQ(RunOne("send PS anything"), "answer AK ");
}

} // namespace
