// The USB link end to end: vekagent with an application connected to the
// desktop over the USB protocol and interface ("VekAgentUSB"), the cable
// plugged in and pulled with veksim as a user does, and vekhost as the
// desktop: on a pseudo-terminal for the serial function, over UDP for the
// network function and over a TCP stream of records for a desktop link.
// The desktop is at the base port plus its group (7), the application at the
// base port plus its own (4).
#include "rpc/TVekAgentClient.h"

#include "agent/tests/AgentProcess.h"
#include "agent/tests/FreePorts.h"
#include "tools/vekhost/HostProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using VekAgent::TVekAgentClient;

namespace {

constexpr int kDesktopGroup = 7;
constexpr int kAppGroup = 4;
// A link change reaches the agent through its notification: a desktop that
// spoke before it did tries again with a fresh request, this often.
constexpr int kAttempts = 6;

std::span<const uint8_t> Bytes(const std::string& text)
{
    return { reinterpret_cast<const uint8_t*>(text.data()), text.size() };
}

class AgentUsbLink : public VekTest::AgentProcess {
protected:
    AgentUsbLink()
        : AgentProcess("vekagent-usb-")
    {
    }

    void SetUp() override
    {
        AgentProcess::SetUp();
        m_base = VekTest::FreeUdpPortBase(kDesktopGroup + 1);
        const auto folder = m_root / "Program Files" / "VEK" / "Agent";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "agent.ini")
            << "[Settings]\nBasePort=" << m_base
            << "\n[Host.Desk]\nDeviceID=1\nGroupID=" << kDesktopGroup
            << "\nProtocol=VekAgentUSB\nInterface=VekAgentUSB\n"
               "[Application]\nA=Scanner\n[Application.Scanner]\nDeviceID=3\nGroupID="
            << kAppGroup << "\nHost=Desk\n";
    }

    void Start()
    {
        StartAgent();
        m_client = std::make_unique<TVekAgentClient>(L"Scanner");
        ConnectWhenReady(*m_client);
    }
    TVekAgentClient& Scanner() { return *m_client; }

    static std::string Program(const char* name)
    {
        return std::filesystem::path(AgentProgram()).parent_path() / name;
    }

    // veksim on the test's terminal; its exit status.
    int Veksim(const std::string& arguments)
    {
        const std::string command
            = Program("veksim") + " --root '" + m_root.string() + "' " + arguments + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Port(int group) const { return std::to_string(m_base + group); }

    // vekhost as the desktop on a link, with further arguments; "pty" plugs
    // the serial function in on the pseudo-terminal it makes.
    std::unique_ptr<VekHost::HostProgram> Desktop(const std::string& link, const std::string& arguments)
    {
        auto host = std::make_unique<VekHost::HostProgram>(
            Program("vekhost"), "--link " + link + " --ids 1," + std::to_string(kDesktopGroup) + ",3,"
                + std::to_string(kAppGroup) + " " + arguments);
        const std::string ready = host->Ready();
        EXPECT_FALSE(ready.empty()) << "vekhost did not start";
        if (link == "pty") {
            EXPECT_EQ(Veksim("usb attach serial COM9: " + ready), 0);
        }
        return host;
    }

    // The answers to the desktop's requests. The first request is made
    // again by a fresh desktop until the agent answers it (it follows the
    // link in its own time), then the rest go.
    std::vector<std::string> Answers(const std::string& link, const std::string& requests)
    {
        std::vector<std::string> answers;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            answers.clear();
            auto host = Desktop(link, "--requests " + requests);
            for (const std::string& line : host->Rest())
                if (line.rfind("answer ", 0) == 0)
                    answers.push_back(line.substr(7));
            EXPECT_EQ(host->Close(), 0);
            if (!answers.empty() && answers.front() != "--")
                break;
        }
        return answers;
    }

    uint16_t m_base = 0;
    std::unique_ptr<TVekAgentClient> m_client;
};

TEST_F(AgentUsbLink, TheLinkFollowsTheCableThroughEachFunction)
{
    Start();
    // Nothing plugged in yet: the connection stands, the link has no device.
    int32_t status = -1;
    ASSERT_TRUE(Scanner().Connect(L"Desk", L"", &status)) << "connecting again finds the connection";

    // The serial function on a pseudo-terminal: the agent opens the port
    // the function's driver offers, and without plug-ins refuses requests.
    EXPECT_EQ(Answers("pty", "AB:one,CD:two"), (std::vector<std::string> { "RJ", "RJ" }));

    // The network function: UDP to the desktop ("dtpt_peer"), both ways.
    ASSERT_EQ(Veksim("usb attach network"), 0);
    const std::string udp = "udp:" + Port(kDesktopGroup) + ":127.0.0.1:" + Port(kAppGroup);
    EXPECT_EQ(Answers(udp, "AB:three"), (std::vector<std::string> { "RJ" }));
    {
        auto desktop = Desktop(udp, "--serve 1");
        EXPECT_TRUE(Scanner().Send(L"Desk", { 'D', 'T' }, Bytes("over udp"), &status));
        const std::vector<std::string> lines = desktop->Rest();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(0, 10), "request DT");
        EXPECT_EQ(lines[0].substr(lines[0].size() - 2), " 8");
        EXPECT_EQ(lines[1], "served all");
        EXPECT_EQ(desktop->Close(), 0);
    }

    // A desktop link over the serial function: a TCP stream of records to
    // "ppp_peer"; the terminal connects by sending.
    ASSERT_EQ(Veksim("usb attach desktop"), 0);
    {
        auto desktop = Desktop("tcp-listen:" + Port(kDesktopGroup), "--await-hello --requests AB:four,CD:five");
        EXPECT_TRUE(Scanner().Send(L"Desk", { 'H', 'I' }, Bytes("hello"), &status));
        std::vector<std::string> answers;
        for (const std::string& line : desktop->Rest())
            if (line.rfind("answer ", 0) == 0)
                answers.push_back(line.substr(7));
        EXPECT_EQ(answers, (std::vector<std::string> { "RJ", "RJ" }));
        EXPECT_EQ(desktop->Close(), 0);
    }

    // The cable is pulled: the desktop link's adapter is gone, and so is the
    // serial function's port; the desktop is not heard.
    ASSERT_EQ(Veksim("usb detach"), 0);
    EXPECT_FALSE(Scanner().Send(L"Desk", { 'D', 'T' }, Bytes("unheard"), &status));
}

} // namespace
