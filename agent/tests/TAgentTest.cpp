// The core's configuration model: the built-in objects, the factories and
// read-backs, "agent.ini" applied, and Reset.
#include "core/TAgent.h"

#include "platform/Text.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Each test gets its own temporary terminal root. The agent under test is built lazily through
// Agent(), so a test can write agent.ini or terminal.ini first and the constructor then reads
// them.
class TAgentTest : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        // The base set-up runs first so MakeFolder has a root to create the plugin folder in. The
        // third argument of setenv overwrites any value inherited from the environment.
        TemporaryTerminalRoot::SetUp();
        // No plug-ins: an empty folder of the test's own.
        ::setenv("VEK_AGENT_PLUGIN_DIR", MakeFolder("plugins").c_str(), 1);
    }
    void TearDown() override
    {
        // The agent is destroyed before the variable is unset and before the base tear-down, while
        // the folders it was built from still exist.
        m_agent.reset();
        ::unsetenv("VEK_AGENT_PLUGIN_DIR");
        TemporaryTerminalRoot::TearDown();
    }

    // The path is relative to the temporary root, which is where the agent finds its settings
    // file, as the tests below show.
    void WriteIni(const std::string& text) { MakeFile("Program Files/VEK/Agent/agent.ini", text); }
    // Creating on first use lets a test reset m_agent and call Agent() again to get a fresh agent
    // that reads the files as they stand then.
    TAgent& Agent()
    {
        if (!m_agent)
            m_agent = std::make_unique<TAgent>();
        return *m_agent;
    }

    // Found starts false and Version starts at -1, so a read-back that writes nothing can be told
    // apart from one that writes a zero.
    struct ProtocolView {
        bool Found = false;
        std::wstring Type;
        int32_t Version = -1;
        std::wstring Settings;
    };
    ProtocolView Protocol(std::wstring_view name)
    {
        ProtocolView view;
        view.Found = Agent().GetProtocol(name, &view.Type, &view.Version, &view.Settings);
        return view;
    }

    std::unique_ptr<TAgent> m_agent;
};

TEST_F(TAgentTest, TheBuiltInObjectsReadBack)
{
    // Lookups ignore case: "Default" and "DEFAULT" name the same built-in protocol. All three
    // names read back the same type, version 31 and settings.
    for (const wchar_t* name : { L"VekAgent", L"Default", L"DEFAULT" }) {
        const ProtocolView protocol = Protocol(name);
        EXPECT_TRUE(protocol.Found) << Platform::WideToUtf8(name);
        EXPECT_EQ(protocol.Type, L"VEKNETUDPL");
        EXPECT_EQ(protocol.Version, 31);
        EXPECT_EQ(protocol.Settings, L"512;3;1500;Y");
    }
    const ProtocolView usb = Protocol(L"VekAgentUSB");
    EXPECT_TRUE(usb.Found);
    EXPECT_EQ(usb.Type, L"VEKLINK");

    // settings starts as "x", so the expected empty string proves that the read-back writes it.
    std::wstring type, device, settings = L"x";
    ASSERT_TRUE(Agent().GetInterface(L"VekAgentUSB", &type, &device, &settings));
    EXPECT_EQ(type, L"DIRECT");
    EXPECT_EQ(device, L"VekAgentUSB");
    EXPECT_EQ(settings, L"");
    EXPECT_FALSE(Agent().GetInterface(L"Default", &type, &device, &settings)); // exists, tells nothing

    int32_t deviceId = -1, groupId = -1;
    std::wstring protocol, interface, address;
    // The host is found by its lower-case name. Its protocol and interface are both the USB
    // built-ins, while the VekAgent host has an empty interface.
    ASSERT_TRUE(Agent().GetHost(L"vekagentusb", &deviceId, &groupId, &protocol, &interface, &address));
    EXPECT_EQ(protocol, L"VekAgentUSB");
    EXPECT_EQ(interface, L"VekAgentUSB");
    ASSERT_TRUE(Agent().GetHost(L"VekAgent", &deviceId, &groupId, &protocol, &interface, &address));
    EXPECT_EQ(interface, L"");
    EXPECT_EQ(Agent().GetBasePort(), 5000);

    int32_t ownDevice = 0, ownGroup = 0;
    // The application registered under the agent's own name has device and group 255.
    Agent().RegisterApplication(L"vekagent")->GetAddress(&ownDevice, &ownGroup);
    EXPECT_EQ(ownDevice, 255);
    EXPECT_EQ(ownGroup, 255);
}

TEST_F(TAgentTest, TheProtocolFactoryKnowsItsTypesAndVersions)
{
    struct Case {
        const wchar_t* Type;
        int32_t Version;
        bool Made;
        const wchar_t* ReadType; // null: the read-back answers false
    };
    // Each case adds "p" after "P" was set up, so a name that differs only in case replaces the
    // older protocol. When the factory refuses, the read-back finds nothing: the old entry is
    // gone, not kept. Made and a non-null ReadType differ only for CustomTCP, which is made yet
    // reads back false.
    const Case cases[] = {
        { L"VekLink", 0, true, L"VEKLINK" },
        { L"veknetudp", 31, true, L"VEKNETUDPL" },
        { L"VekNetUDPLan", 7, true, L"VEKNETUDPL" },
        { L"VekNetUDPWan", 0, true, L"VEKNETUDPW" },
        { L"VekNetUDPW", 14, false, nullptr },
        { L"VekLink", 20, false, nullptr },
        { L"VekNetTCP", 31, false, nullptr },
        { L"CustomTCP", 0, true, nullptr },
        { L"Custom", 0, false, nullptr },
        { L"", 0, false, nullptr },
    };
    for (const Case& c : cases) {
        Agent().AddProtocol(L"P", L"VekLink", 0, L""); // an old one to be replaced
        EXPECT_EQ(Agent().AddProtocol(L"p", c.Type, c.Version, L"1024;2;800;N"), c.Made)
            << Platform::WideToUtf8(c.Type);
        const ProtocolView view = Protocol(L"P");
        EXPECT_EQ(view.Found, c.ReadType != nullptr) << Platform::WideToUtf8(c.Type);
        if (c.ReadType) {
            EXPECT_EQ(view.Type, c.ReadType);
            // The read-back reports version 31 whatever version was given, including 0 and 7.
            EXPECT_EQ(view.Version, 31);
            EXPECT_EQ(view.Settings, L"1024;2;800;N");
        }
    }
}

TEST_F(TAgentTest, TheInterfaceFactoryAndItsReadBack)
{
    // The reference terminal is a phone platform: its dial-up interfaces hold
    // nothing; elsewhere they describe their entry.
    MakeFile("terminal.ini", "[Identity]\nPlatformType=CEPC\nOsVersion=6.0.0\n");
    // Fourteen fields are given, and the read-back expects twelve: the first nine as given, then
    // 25, 15 and 600.
    EXPECT_TRUE(Agent().AddInterface(L"G", L"gprs", L"Entry", L"u;p;apn;;Y;;Y;;;;;;;"));
    std::wstring type, device, settings;
    ASSERT_TRUE(Agent().GetInterface(L"g", &type, &device, &settings));
    EXPECT_EQ(type, L"GPRS");
    EXPECT_EQ(device, L"Entry");
    EXPECT_EQ(settings, L"u;p;apn;;Y;;Y;;;25;15;600");

    // A refused type still removes the interface that held the name, as with protocols.
    EXPECT_FALSE(Agent().AddInterface(L"G", L"Token", L"", L""));
    EXPECT_FALSE(Agent().GetInterface(L"G", &type, &device, &settings)); // the old one is gone
    EXPECT_FALSE(Agent().AddInterface(L"X", L"", L"", L""));
    EXPECT_TRUE(Agent().AddInterface(L"D", L"Direct", L"", L""));
    ASSERT_TRUE(Agent().GetInterface(L"D", &type, &device, &settings));
    EXPECT_EQ(device, L"");
}

TEST_F(TAgentTest, AgentIniIsAppliedAfterTheBuiltIns)
{
    // The protocol keys land in the settings string in the order BlockSize, Retries, FrameTimeout,
    // Nackable. VekNetTCP is a type the factory refuses, so the file's entry for VekAgentUSB
    // removes the built-in.
    WriteIni("[Settings]\nBasePort=70000\n"
             "[Protocol.VekAgentUSB]\nType=VekNetTCP\n"
             "[Protocol.Fast]\nType=VekNetUDPWan\nBlockSize=4096\nRetries=1\nFrameTimeout=300\nNackable=N\n"
             "[Host.Office]\nDeviceID=1\nGroupID=2\nProtocol=Fast\nAddress=10.0.0.5:6000\n"
             "[Host.vekagent]\nDeviceID=9\n"
             "[Application]\nA=Scanner\nB=SCANNER\n"
             "[Application.Scanner]\nDeviceID=4\nGroupID=6\n");
    // Only the low 16 bits of the port are kept: 70000 - 65536 = 4464.
    EXPECT_EQ(Agent().GetBasePort(), 70000 & 0xFFFF);
    EXPECT_FALSE(Protocol(L"VekAgentUSB").Found); // the built-in was replaced by nothing
    const ProtocolView fast = Protocol(L"Fast");
    EXPECT_EQ(fast.Type, L"VEKNETUDPW");
    EXPECT_EQ(fast.Settings, L"4096;1;300;N");
    int32_t deviceId = 0, groupId = 0;
    std::wstring address;
    ASSERT_TRUE(Agent().GetHost(L"office", &deviceId, &groupId, nullptr, nullptr, &address));
    EXPECT_EQ(groupId, 2);
    EXPECT_EQ(address, L"10.0.0.5:6000");
    ASSERT_TRUE(Agent().GetHost(L"VekAgent", &deviceId, nullptr, nullptr, nullptr, nullptr));
    // [Host.vekagent] replaces the built-in VekAgent host despite the difference in case. Together
    // with Office and VekAgentUSB that makes three hosts.
    EXPECT_EQ(deviceId, 9); // replaced in another case
    EXPECT_EQ(Agent().GetHostCount(), 3);

    const int32_t applications = Agent().GetApplicationCount();
    // A and B both name Scanner, in different case, so it is registered once beside the agent's
    // own application.
    EXPECT_EQ(applications, 2); // VekAgent and Scanner once
    Agent().RegisterApplication(L"scanner")->GetAddress(&deviceId, &groupId);
    EXPECT_EQ(deviceId, 4);
    EXPECT_EQ(groupId, 6);
}

TEST_F(TAgentTest, BasePortZeroKeepsTheDefaultAndAnUnreadableFileLeavesTheBuiltIns)
{
    // A zero port leaves the default of 5000.
    WriteIni("[Settings]\nBasePort=0\n");
    EXPECT_EQ(Agent().GetBasePort(), 5000);
    // Dropping the agent makes the next Agent() build a new one that reads the rewritten file.
    m_agent.reset();
    WriteIni(std::string(8 * 1024 * 1024, 'x')); // beyond any settings file
    // With the file too large to be read, the built-in port and protocols stay.
    EXPECT_EQ(Agent().GetBasePort(), 5000);
    EXPECT_TRUE(Protocol(L"VekAgent").Found);
}

TEST_F(TAgentTest, ResetReloadsTheConfigurationAndKeepsTheApplications)
{
    // The address set here before Reset is checked again after it.
    TVekApplication* runtime = Agent().RegisterApplication(L"VekRuntime");
    ASSERT_TRUE(runtime->SetAddress(3, 4));
    Agent().AddHost(L"Extra", 1, 1, L"", L"", L"");
    Agent().AddProtocol(L"Default", L"VekLink", 0, L"");
    WriteIni("[Host.FromFile]\n");
    // Reset drops what was added in code, namely the Extra host and the replaced Default protocol.
    // It then reloads the built-ins and agent.ini, which now holds FromFile.
    EXPECT_TRUE(Agent().Reset());
    EXPECT_FALSE(Agent().GetHost(L"Extra", nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(Agent().GetHost(L"FromFile", nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(Protocol(L"Default").Type, L"VEKNETUDPL");
    // Registering the same name in another case returns the same object that was kept across
    // Reset.
    EXPECT_EQ(Agent().RegisterApplication(L"VEKRUNTIME"), runtime);
    int32_t deviceId = 0, groupId = 0;
    runtime->GetAddress(&deviceId, &groupId);
    EXPECT_EQ(deviceId, 3);
    EXPECT_EQ(groupId, 4);
}

} // namespace

namespace {

TEST_F(TAgentTest, TheSampleConfigurationOfTheDocsLoads)
{
    // VEK_TEST_SOURCE_DIR must name the source tree holding docs/agent.ini. The sample is copied
    // to where WriteIni writes, before Agent() first builds the agent, so the constructor reads
    // it.
    const std::filesystem::path sample = std::filesystem::path(VEK_TEST_SOURCE_DIR) / "docs" / "agent.ini";
    std::filesystem::create_directories(Root() / "Program Files/VEK/Agent");
    std::filesystem::copy_file(sample, Root() / "Program Files/VEK/Agent/agent.ini");
    const ProtocolView office = Protocol(L"Office");
    EXPECT_EQ(office.Type, L"VEKNETUDPL");
    EXPECT_EQ(office.Settings, L"1024;3;1500;Y");
    std::wstring address;
    ASSERT_TRUE(Agent().GetHost(L"Office", nullptr, nullptr, nullptr, nullptr, &address));
    EXPECT_EQ(address, L"192.168.1.10:6000");
    std::wstring type, device;
    ASSERT_TRUE(Agent().GetInterface(L"Cable", &type, &device, nullptr));
    EXPECT_EQ(device, L"Cradle");
    int32_t deviceId = 0, groupId = 0;
    Agent().RegisterApplication(L"VekRuntime")->GetAddress(&deviceId, &groupId);
    EXPECT_EQ(deviceId, 1);
    EXPECT_EQ(groupId, 1);
}

} // namespace
