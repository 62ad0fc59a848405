// Host connections of the core: the port rules, which device a connect
// makes or finds, reconnecting, disconnecting and address changes.
#include "core/HostAddresses.h"
#include "core/TAgent.h"
#include "links/TDeviceUSB.h"

#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include "agent/tests/FreePorts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace VekAgent;

namespace {

TEST(HostAddresses, ThePortRules)
{
    struct Case {
        const wchar_t* Address;
        int32_t HostGroup;
        int32_t OwnerGroup;
        const wchar_t* Remote;
        const wchar_t* LocalName;
    };
    const Case cases[] = {
        { L"10.0.0.5:6000", 0, 3, L"10.0.0.5:6003", L"6003" },
        { L"", 0, 3, L"5003", L"5003" },
        { L"10.0.0.5:6000", 7, 3, L"10.0.0.5:6007", L"6003" },
        { L"10.0.0.5", 0, 3, L"10.0.0.5:5003", L"5003" },
        { L"10.0.0.5:x", 2, 0, L"10.0.0.5:5002", L"5000" },
        { L"", 9, 1, L"5009", L"5001" },
    };
    for (const Case& c : cases) {
        InfosHost host;
        host.Address = c.Address;
        host.GroupId = c.HostGroup;
        const HostAddresses addresses = HostAddresses::For(host, 5000, c.OwnerGroup);
        EXPECT_EQ(addresses.Remote, c.Remote) << Platform::WideToUtf8(c.Address);
        EXPECT_EQ(addresses.LocalName, c.LocalName) << Platform::WideToUtf8(c.Address);
    }
}

class HostConnections : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        ::setenv("VEK_AGENT_PLUGIN_DIR", MakeFolder("plugins").c_str(), 1);
        m_base = VekTest::FreeUdpPortBase();
        // Three hosts: Office with the Default protocol on loopback, Lost naming a protocol that
        // is not defined, and Printer whose own protocol is of CustomTCP type. The agent is made
        // after the file is written so that it reads them.
        MakeFile("Program Files/VEK/Agent/agent.ini",
            "[Settings]\nBasePort=" + std::to_string(m_base)
                + "\n[Host.Office]\nDeviceID=1\nGroupID=2\nProtocol=Default\nAddress=127.0.0.1\n"
                  "[Host.Lost]\nProtocol=Nowhere\nAddress=127.0.0.1\n"
                  "[Protocol.Printer]\nType=CustomTCP\n[Host.Printer]\nProtocol=Printer\nAddress=127.0.0.1:"
                  "9\n");
        m_agent = std::make_unique<TAgent>();
    }
    void TearDown() override
    {
        // The agent is destroyed before the plug-in variable is cleared.
        m_agent.reset();
        ::unsetenv("VEK_AGENT_PLUGIN_DIR");
        TemporaryTerminalRoot::TearDown();
    }

    // Registers the application and expects its address pair to be accepted.
    TVekApplication& App(const wchar_t* name, int32_t deviceId, int32_t groupId)
    {
        TVekApplication& application = *m_agent->RegisterApplication(name);
        EXPECT_TRUE(application.SetAddress(deviceId, groupId));
        return application;
    }
    // Base port plus an owner group as a wide string, which is the name the owner's local device
    // is found by.
    std::wstring Port(int offset) const { return std::to_wstring(m_base + offset); }

    uint16_t m_base = 0;
    std::unique_ptr<TAgent> m_agent;
};

TEST_F(HostConnections, ConnectingTwiceFindsTheSameConnectionAndMakesNoNewDevice)
{
    // The agent's own listener sits on the default ports, which another
    // agent on this machine may hold: count from what is there already.
    const int32_t before = m_agent->GetListeners().GetCount();
    TVekApplication& app = App(L"Scanner", 3, 4);
    ASSERT_TRUE(app.Connect(L"Office", L"", nullptr));
    const auto first = app.GetCurrentConnection();
    const auto device = m_agent->FindDevice(Port(4));
    ASSERT_TRUE(first && device);
    // The first Connect adds one listener and a device on base+4 (the owner group 4). A second
    // Connect with the host name in another case finds the same connection and device and adds no
    // listener.
    EXPECT_EQ(m_agent->GetListeners().GetCount(), before + 1); // the scanner's
    ASSERT_TRUE(app.Connect(L"office", L"", nullptr));
    EXPECT_EQ(app.GetCurrentConnection(), first);
    EXPECT_EQ(m_agent->FindDevice(Port(4)), device);
    EXPECT_EQ(m_agent->GetListeners().GetCount(), before + 1);
}

TEST_F(HostConnections, AHostWithAnUnknownProtocolUsesTheDefaultOne)
{
    TVekApplication& app = App(L"Scanner", 3, 5);
    ASSERT_TRUE(app.Connect(L"Lost", L"", nullptr));
    const auto connection = app.GetCurrentConnection();
    ASSERT_TRUE(connection);
    // Lost's protocol is not defined, so Default is used. A host name that is not in the file
    // fails.
    EXPECT_TRUE(Platform::EqualsNoCase(connection->GetProtocol()->GetName(), L"Default"));
    EXPECT_NE(m_agent->FindDevice(Port(5)), nullptr);
    EXPECT_FALSE(app.Connect(L"Nobody", L"", nullptr));
}

TEST_F(HostConnections, DisconnectingTheLastConnectionStopsTheListenerAndKeepsTheDevice)
{
    TVekApplication& app = App(L"Scanner", 3, 6);
    ASSERT_TRUE(app.Connect(L"Office", L"", nullptr));
    const int32_t listeners = m_agent->GetListeners().GetCount();
    int32_t status = -1;
    EXPECT_TRUE(app.Disconnect(L"Office", &status));
    // Disconnect returns true without writing the status, removes the listener and keeps the
    // device. A second Disconnect has nothing to close and returns false.
    EXPECT_EQ(status, -1); // not written
    EXPECT_EQ(app.GetCurrentConnection(), nullptr);
    EXPECT_EQ(m_agent->GetListeners().GetCount(), listeners - 1);
    EXPECT_NE(m_agent->FindDevice(Port(6)), nullptr);
    EXPECT_FALSE(app.Disconnect(L"Office", nullptr)); // nothing left to close
    // Connecting again makes a fresh device on the port and listens again.
    ASSERT_TRUE(app.Connect(L"Office", L"", nullptr));
    // Reconnecting brings the listener count back to what it was before the disconnect.
    EXPECT_EQ(m_agent->GetListeners().GetCount(), listeners);
}

// The built-in USB host reaches the desktop through the direct interface on
// the USB device; listening for a USB device type frees that link.
TEST_F(HostConnections, TheUsbHostRunsOnTheUsbDeviceAndListeningForUsbFreesIt)
{
    TVekApplication& app = App(L"Scanner", 3, 8);
    const int32_t before = m_agent->GetListeners().GetCount();
    ASSERT_TRUE(app.Connect(L"VekAgentUSB", L"", nullptr));
    const auto connection = app.GetCurrentConnection();
    ASSERT_TRUE(connection);
    // The connection's device is a TDeviceUSB, found by the name VekAgentUSB and already open, and
    // one listener is added for it.
    const auto* usb = dynamic_cast<const TDeviceUSB*>(connection->GetDevice().get());
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb, m_agent->FindDevice(L"VekAgentUSB").get());
    EXPECT_TRUE(usb->IsOpen());
    EXPECT_EQ(m_agent->GetListeners().GetCount(), before + 1);
    // An unknown device type fails and changes nothing. "usb" in lower case matches and removes
    // the USB listener, but the device remains.
    EXPECT_FALSE(m_agent->Listen(L"LPT1")) << "no such device type";
    EXPECT_EQ(m_agent->GetListeners().GetCount(), before + 1);
    EXPECT_TRUE(m_agent->Listen(L"usb"));
    EXPECT_EQ(m_agent->GetListeners().GetCount(), before);
    EXPECT_NE(m_agent->FindDevice(L"VekAgentUSB"), nullptr) << "the device stays";
}

TEST_F(HostConnections, ACustomTcpLinkKeepsOneDeviceForItsProtocol)
{
    TVekApplication& first = App(L"First", 3, 7);
    TVekApplication& second = App(L"Second", 3, 8);
    ASSERT_TRUE(first.Connect(L"Printer", L"", nullptr));
    const auto device = m_agent->FindDevice(L"Printer");
    ASSERT_NE(device, nullptr);
    const int32_t devices = m_agent->GetDeviceCount();
    // Both applications share the one device found under the protocol's name. Disconnecting and
    // reconnecting does not add a device.
    ASSERT_TRUE(second.Connect(L"Printer", L"", nullptr));
    ASSERT_TRUE(first.Disconnect(L"Printer", nullptr));
    ASSERT_TRUE(first.Connect(L"Printer", L"", nullptr));
    EXPECT_EQ(m_agent->FindDevice(L"Printer"), device);
    EXPECT_EQ(m_agent->GetDeviceCount(), devices);
}

TEST_F(HostConnections, AnAddressChangeEndsTheOwnersConnectionsAndAPairInUseIsRefused)
{
    TVekApplication& app = App(L"Scanner", 3, 9);
    TVekApplication& other = App(L"Other", 4, 9);
    ASSERT_TRUE(app.Connect(L"Office", L"", nullptr));
    std::weak_ptr<TConnection> connection = app.GetCurrentConnection();
    // A pair held by another application is refused, and the current connection is kept. Setting
    // the same pair again returns true through the application, but the core's
    // SetApplicationAddress refuses it because the pair is in use.
    EXPECT_FALSE(app.SetAddress(4, 9)); // the other's pair
    EXPECT_EQ(app.GetCurrentConnection(), connection.lock()); // kept
    EXPECT_TRUE(app.SetAddress(3, 9)); // unchanged: true at once
    EXPECT_FALSE(m_agent->SetApplicationAddress(app, 3, 9)); // the core refuses its own pair
    // The other leaves a connection of its old pair behind; whoever takes
    // that pair next ends it.
    ASSERT_TRUE(other.Connect(L"Office", L"", nullptr));
    std::weak_ptr<TConnection> left = other.GetCurrentConnection();
    // Moving to a new pair clears the other's current connection, but the connection of its old
    // pair stays alive (not expired). It ends only when app takes pair 4,9, which also ends app's
    // own connection.
    EXPECT_TRUE(other.SetAddress(4, 12));
    EXPECT_EQ(other.GetCurrentConnection(), nullptr);
    EXPECT_FALSE(left.expired());
    EXPECT_TRUE(app.SetAddress(4, 9));
    EXPECT_EQ(app.GetCurrentConnection(), nullptr);
    EXPECT_TRUE(left.expired());
}

TEST_F(HostConnections, ResetEndsEveryConnectionAndTheApplicationsKeepTheirAddresses)
{
    TVekApplication& app = App(L"Scanner", 3, 11);
    ASSERT_TRUE(app.Connect(L"Office", L"", nullptr));
    std::weak_ptr<TConnection> connection = app.GetCurrentConnection();
    // Reset ends the connection, so the weak pointer expires, while the address pair (group 11) is
    // kept. Connect then works again with the host read from the file.
    EXPECT_TRUE(app.Reset());
    EXPECT_TRUE(connection.expired());
    int32_t deviceId = 0, groupId = 0;
    app.GetAddress(&deviceId, &groupId);
    EXPECT_EQ(groupId, 11);
    EXPECT_TRUE(app.Connect(L"Office", L"", nullptr)); // the file's host is there again
}

} // namespace
