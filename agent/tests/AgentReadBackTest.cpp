// The real agent's configuration read back through the RPC channel: the
// built-in objects, "agent.ini" and changes made by a client.
#include "rpc/TVekAgentClient.h"

#include "agent/tests/AgentProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using VekAgent::TVekAgentClient;

namespace {

class AgentReadBack : public VekTest::AgentProcess {
protected:
    AgentReadBack() : AgentProcess("vekagent-readback-") {}

    // The file goes where the agent looks for it under the terminal root. It has to be written
    // before StartAgent to be read at start.
    void WriteIni(const std::string& text)
    {
        const auto folder = m_root / "Program Files" / "VEK" / "Agent";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "agent.ini") << text;
    }
};

TEST_F(AgentReadBack, TheBuiltInObjectsAndTheFileReadBackThroughRpc)
{
    WriteIni("[Protocol.Office]\nType=VekNetUDPWan\nBlockSize=2048\nRetries=2\nFrameTimeout=900\n"
             "[Host.Office]\nDeviceID=4\nGroupID=2\nProtocol=Office\nAddress=10.1.1.1:7000\n");
    StartAgent();
    TVekAgentClient client(L"VekRuntime");
    ConnectWhenReady(client);

    struct Protocol {
        const wchar_t* Name;
        const wchar_t* Type;
        const wchar_t* Settings;
    };
    // Three built-in protocols are checked alongside the file's Office protocol, which is looked
    // up as "office", so names match in any case. Types come back in upper case, every version
    // reads 31, and Office, which has no Nackable key, reads Y.
    for (const Protocol& p : {Protocol{L"VekAgent", L"VEKNETUDPL", L"512;3;1500;Y"},
                              Protocol{L"Default", L"VEKNETUDPL", L"512;3;1500;Y"},
                              Protocol{L"VekAgentUSB", L"VEKLINK", L"512;3;1500;Y"},
                              Protocol{L"office", L"VEKNETUDPW", L"2048;2;900;Y"}}) {
        std::wstring type, settings;
        int32_t version = 0;
        ASSERT_TRUE(client.GetProtocolParams(p.Name, &type, &version, &settings));
        EXPECT_EQ(type, p.Type);
        EXPECT_EQ(version, 31);
        EXPECT_EQ(settings, p.Settings);
    }
    std::wstring type, device, settings;
    ASSERT_TRUE(client.GetConnectionParams(L"VekAgentUSB", &type, &device, &settings));
    EXPECT_EQ(type, L"DIRECT");
    EXPECT_EQ(device, L"VekAgentUSB");
    EXPECT_EQ(settings, L"");
    // "Default" exists as a protocol but not as a connection, so this lookup fails.
    EXPECT_FALSE(client.GetConnectionParams(L"Default", &type, &device, &settings));

    int32_t deviceId = 0, groupId = 0;
    std::wstring protocol, interfaceName, address;
    ASSERT_TRUE(client.GetHostParams(L"VekAgentUSB", &deviceId, &groupId, &protocol, &interfaceName, &address));
    EXPECT_EQ(protocol, L"VekAgentUSB");
    EXPECT_EQ(interfaceName, L"VekAgentUSB");
    ASSERT_TRUE(client.GetHostParams(L"Office", &deviceId, &groupId, &protocol, &interfaceName, &address));
    EXPECT_EQ(deviceId, 4);
    EXPECT_EQ(address, L"10.1.1.1:7000");

    // A client's change reads back; a refused type leaves no protocol.
    EXPECT_TRUE(client.SetProtocolParams(L"Office", L"VekLink", 0, L"128;1;100;N"));
    // A null version pointer is accepted when only the type and settings are wanted.
    ASSERT_TRUE(client.GetProtocolParams(L"Office", &type, nullptr, &settings));
    EXPECT_EQ(type, L"VEKLINK");
    EXPECT_EQ(settings, L"128;1;100;N");
    // The refused type does not leave the old protocol in place: the next lookup of Office fails.
    EXPECT_FALSE(client.SetProtocolParams(L"Office", L"VekNetTCP", 0, L""));
    EXPECT_FALSE(client.GetProtocolParams(L"Office", &type, nullptr, &settings));

    // Reset loads the file again.
    EXPECT_TRUE(client.Reset());
    ASSERT_TRUE(client.GetProtocolParams(L"Office", &type, nullptr, &settings));
    EXPECT_EQ(type, L"VEKNETUDPW");
}

} // namespace
