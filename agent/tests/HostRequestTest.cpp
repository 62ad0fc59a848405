// Host requests through the whole core: a host on loopback speaks protocol
// 3.1 over UDP to a TAgent configured from "agent.ini"; the host receiver
// hands each request to the host plug-ins or answers "RJ"; the test plug-in
// posts what it takes to the connection, where the application's Receive
// finds it (filters, time-outs, a buffer too small).
#include "core/TAgent.h"

#include "links/TProtocol31.h"

#include "platform/Clock.h"
#include "platform/Socket.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include "agent/tests/FreePorts.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace VekAgent;

namespace {

// The host's address pair and the application's.
constexpr int32_t kHostId = 1;
constexpr int32_t kHostGroup = 2;
constexpr int32_t kAppId = 3;
constexpr int32_t kAppGroup = 4;

// The host: a datagram socket on the port the terminal sends to.
class Host {
public:
    // hostId and appId: the device ids of both ends (the groups are fixed).
    explicit Host(uint16_t port, int32_t hostId = kHostId, int32_t appId = kAppId)
        : m_protocol(L"Host", 1, L"")
        , m_session(m_protocol.CreateSession(hostId, kHostGroup, appId, kAppGroup))
    {
        auto made = Platform::Socket::Create(Platform::Socket::Kind::Udp);
        EXPECT_TRUE(made.Ok());
        m_socket = std::move(made.Value());
        EXPECT_TRUE(m_socket->Bind("127.0.0.1", port).Ok());
    }

    // Sends a request to the terminal's port and answers the terminal's
    // answer (null when none comes within 5 s).
    std::unique_ptr<TProtocol::TPacket> Request(
        uint16_t terminalPort, TCommand command, const std::string& data)
    {
        std::vector<uint8_t> frame;
        EXPECT_GT(m_protocol.EncodeFrame(frame, m_session.get(), command, false,
                      data.empty() ? nullptr : reinterpret_cast<const uint8_t*>(data.data()),
                      static_cast<int32_t>(data.size())),
            0);
        EXPECT_TRUE(m_socket->SendTo(frame.data(), frame.size(), "127.0.0.1", terminalPort).Ok());
        std::vector<uint8_t> buffer(20000);
        for (;;) {
            auto got = m_socket->ReceiveFrom(buffer.data(), buffer.size(), nullptr, nullptr, 5000);
            if (!got.Ok())
                return nullptr;
            if (auto packet = m_protocol.Decode(buffer.data(), *got, m_session.get()))
                return packet;
        }
    }

    // True when a datagram came within ms (a host that hears and keeps
    // silent).
    bool Hears(uint32_t ms)
    {
        std::vector<uint8_t> buffer(20000);
        return m_socket->ReceiveFrom(buffer.data(), buffer.size(), nullptr, nullptr, ms).Ok();
    }

private:
    TProtocol31 m_protocol;
    std::unique_ptr<TProtocol::TSession> m_session;
    std::unique_ptr<Platform::Socket> m_socket;
};

class HostRequests : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        m_plugins = MakeFolder("plugins");
        ::setenv("VEK_AGENT_PLUGIN_DIR", m_plugins.c_str(), 1);
        m_base = VekTest::FreeUdpPortBase();
        // The host is reached on base + its group, the terminal listens on
        // base + the application's group.
        MakeFile("Program Files/VEK/Agent/agent.ini",
            "[Settings]\nBasePort=" + std::to_string(m_base)
                + "\n[Host.Office]\nDeviceID=1\nGroupID=2\nProtocol=Default\nAddress=127.0.0.1\n"
                  "[Application]\nA=Scanner\n[Application.Scanner]\nDeviceID=3\nGroupID=4\nHost=Office\n");
    }
    void TearDown() override
    {
        m_agent.reset();
        ::unsetenv("VEK_AGENT_PLUGIN_DIR");
        TemporaryTerminalRoot::TearDown();
    }

    void AddPlugin(const std::string& name)
    {
        const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
        const auto built
            = (folder ? std::filesystem::path(folder) : std::filesystem::current_path()) / "testplugins";
        std::filesystem::copy_file(built / (name + ".so"), m_plugins / (name + ".so"));
    }
    void StartAgent()
    {
        m_agent = std::make_unique<TAgent>();
        m_host = std::make_unique<Host>(static_cast<uint16_t>(m_base + kHostGroup));
    }
    uint16_t TerminalPort() const { return static_cast<uint16_t>(m_base + kAppGroup); }
    TVekApplication& Scanner() { return *m_agent->RegisterApplication(L"Scanner"); }

    std::string Answer(TCommand command, const std::string& data = "")
    {
        auto answer = m_host->Request(TerminalPort(), command, data);
        if (!answer)
            return "(none)";
        return std::string { answer->GetCommand().First, answer->GetCommand().Second };
    }

    std::filesystem::path m_plugins;
    uint16_t m_base = 0;
    std::unique_ptr<TAgent> m_agent;
    std::unique_ptr<Host> m_host;
};

TEST_F(HostRequests, WithoutPluginsEveryRequestIsRejected)
{
    StartAgent();
    for (TCommand command : { TCommand("AB"), TCommand("DF"), TCommand("XX") })
        EXPECT_EQ(Answer(command, "data"), "RJ");
}

TEST_F(HostRequests, PluginsAreAskedInKeyOrderAndTheRefusedRequestIsRejected)
{
    AddPlugin("VekTestPlugin");
    AddPlugin("VekTestPluginFirst");
    StartAgent();
    EXPECT_EQ(Answer(TCommand("P0")), "AK"); // taken by the first plug-in, nothing posted
    EXPECT_EQ(Answer(TCommand("XX")), "RJ"); // refused by both
    EXPECT_EQ(Answer(TCommand("AB"), "hello"), "AK"); // the second one takes it

    std::array<uint8_t, 64> buffer {};
    size_t length = 0;
    int32_t status = -1;
    ASSERT_TRUE(Scanner().Receive(L"Office", { '*', '*' }, buffer, &length, 1000, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), length), "hello");
}

TEST_F(HostRequests, ReceiveFiltersByCommandAndCutsToTheBuffer)
{
    AddPlugin("VekTestPlugin");
    StartAgent();
    EXPECT_EQ(Answer(TCommand("AA"), "first"), "AK");
    EXPECT_EQ(Answer(TCommand("BB"), std::string(5000, 'b')), "AK");
    EXPECT_EQ(Answer(TCommand("CC"), "third"), "AK");

    std::array<uint8_t, 4096> buffer {};
    size_t length = 0;
    int32_t status = -1;
    // "BB" passes the filter; "AA" before it is dropped; 4096 of 5000 bytes.
    ASSERT_TRUE(Scanner().Receive(L"Office", { 'B', 'B' }, buffer, &length, 1000, &status));
    EXPECT_EQ(length, buffer.size());
    EXPECT_EQ(buffer.back(), 'b');
    // A filter with one '*' takes anything.
    ASSERT_TRUE(Scanner().Receive(L"Office", { '*', 'Q' }, buffer, &length, 1000, &status));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), length), "third");
}

TEST_F(HostRequests, ReceiveEndsWithStatus1WhenItsTimeRunsOutAlsoWhilePacketsAreDropped)
{
    AddPlugin("VekTestPlugin");
    StartAgent();
    Platform::UseManualClock(10000);
    std::array<uint8_t, 64> buffer {};
    auto receive = std::async(std::launch::async, [&] {
        size_t length = 0;
        int32_t status = -1;
        const bool got = Scanner().Receive(L"Office", { 'Z', 'Z' }, buffer, &length, 500, &status);
        return std::make_pair(got, status);
    });
    // Packets of other commands arrive while the time passes; each costs
    // part of the budget and is dropped.
    for (int step = 0; step < 4; ++step) {
        EXPECT_EQ(Answer(TCommand("AA"), "x"), "AK");
        Platform::AdvanceClock(125);
    }
    // However the packets and the budget met, the receive has ended.
    for (int step = 0;
         step < 1000 && receive.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready; ++step)
        Platform::AdvanceClock(1);
    ASSERT_EQ(receive.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the receive does not end";
    const auto [got, status] = receive.get();
    Platform::UseRealClock();
    EXPECT_FALSE(got);
    EXPECT_EQ(status, 1);
}

TEST_F(HostRequests, ReceiveWithoutAPacketAfterAnAbortEndsWithStatus2)
{
    AddPlugin("VekTestPlugin");
    StartAgent();
    std::array<uint8_t, 64> buffer {};
    size_t length = 0;
    int32_t status = -1;
    ASSERT_TRUE(Scanner().Connect(L"Office", L"", nullptr));
    ASSERT_TRUE(Scanner().Abort()); // the inbox closes: the wait ends at once
    EXPECT_FALSE(Scanner().Receive(L"Office", { '*', '*' }, buffer, &length, 0, &status));
    EXPECT_EQ(status, 2);
}

// A reset comes while an application's exchange waits for a host that hears
// and keeps silent: the exchange ends (false) and lets the plug-ins go before
// they are released and unloaded, and every session a plug-in was told of is
// ended once, on the plug-in that was told. The test keeps the plug-in's
// library loaded itself, so its counters span the agent's unload and load.
TEST_F(HostRequests, AResetWhileAnExchangeIsUnderWayEndsItBeforeThePluginsGo)
{
    // Device ids of this test's own: frames other tests on the machine send
    // with the usual ones never reach its conversations.
    constexpr int32_t kOwnHostId = 41;
    constexpr int32_t kOwnAppId = 43;
    MakeFile("Program Files/VEK/Agent/agent.ini",
        "[Settings]\nBasePort=" + std::to_string(m_base)
            + "\n[Host.Office]\nDeviceID=41\nGroupID=2\nProtocol=Default\nAddress=127.0.0.1\n"
              "[Application]\nA=Scanner\n[Application.Scanner]\nDeviceID=43\nGroupID=4\nHost=Office\n");
    AddPlugin("VekTestPlugin");
    void* library = ::dlopen((m_plugins / "VekTestPlugin.so").c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr);
    auto openSessions = reinterpret_cast<int (*)()>(::dlsym(library, "VekTestPluginOpenSessions"));
    auto liveObjects = reinterpret_cast<int (*)()>(::dlsym(library, "VekTestPluginLiveObjects"));
    ASSERT_TRUE(openSessions && liveObjects);
    StartAgent();
    ASSERT_TRUE(Scanner().Connect(L"Office", L"", nullptr));
    // Every connection of the core is open and known to the plug-in once.
    EXPECT_EQ(openSessions(), m_agent->GetConnections().GetCount());

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto exchange = std::async(std::launch::async, [&] {
            const std::string data = "in flight";
            return Scanner().Send(L"Office", { 'D', 'T' },
                { reinterpret_cast<const uint8_t*>(data.data()), data.size() }, nullptr);
        });
        ASSERT_TRUE(m_host->Hears(10000)) << "the exchange is under way";
        ASSERT_TRUE(Scanner().Reset());
        EXPECT_FALSE(exchange.get()) << "a reset ends the exchange";
        EXPECT_EQ(liveObjects(), 1) << "the old plug-in released, the new one made";
        ASSERT_TRUE(Scanner().Connect(L"Office", L"", nullptr));
        EXPECT_EQ(openSessions(), m_agent->GetConnections().GetCount()) << "each old session ended once";
    }
    // The plug-ins loaded again serve the hosts.
    Host other(0, kOwnHostId, kOwnAppId);
    const auto answer = other.Request(TerminalPort(), TCommand("AB"), "after");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetCommand(), TCommand("AK"));
    m_agent.reset();
    EXPECT_EQ(liveObjects(), 0);
    EXPECT_EQ(openSessions(), 0);
    ::dlclose(library);
}

} // namespace
