// The device contract (open, same-texts reuse, parameters, error kinds) and
// the network devices over real loopback sockets.
#include "comms/TDeviceNetTCP.h"
#include "comms/TDeviceNetUDP.h"
#include "comms/TDeviceNetUDPWan.h"

#include "foundation/TException.h"
#include "platform/Clock.h"
#include "platform/NetStack.h"
#include "platform/Socket.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Device writes signal activity through a named event of the terminal.
using Device = VekTest::TemporaryTerminalRoot;
using NetworkDevice = VekTest::TemporaryTerminalRoot;

// A device that only records what it is given.
class RecordingDevice : public TDevice {
public:
    void PurgeFromHost() override { }
    void PurgeFromPeer() override { }
    [[nodiscard]] uint32_t GetReadChunk() const override { return 1; }
    [[nodiscard]] std::wstring GetTypeName() const override { return L"Recording"; }
    [[nodiscard]] uint32_t MapError(uint32_t) const override { return 6; }
    void SetParam(uint32_t index, std::string_view text) override
    {
        Params.emplace_back(index, std::string(text));
    }
    std::vector<std::pair<uint32_t, std::string>> Params;
};

TEST_F(Device, AppliesParameterPiecesByTheirNumber)
{
    struct Case {
        std::string_view Text;
        std::vector<std::pair<uint32_t, std::string>> Expected;
    } cases[] = {
        { "", {} },
        { "9600", { { 1, "9600" } } },
        { ";x;", { { 2, "x" } } },
        { "a;;c", { { 1, "a" }, { 3, "c" } } },
        { ";;5", { { 3, "5" } } },
    };
    for (const Case& c : cases) {
        RecordingDevice device;
        device.ApplyParams(c.Text);
        EXPECT_EQ(device.Params, c.Expected) << c.Text;
    }
}

TEST_F(Device, IsTheSameOnlyWhileOpenOnTheSameTexts)
{
    RecordingDevice device;
    const std::wstring_view option = L"10.0.0.1";
    const std::wstring_view other = L"10.0.0.2";
    EXPECT_FALSE(device.IsSame(L"host:1", nullptr)) << "closed";
    EXPECT_EQ(device.Open(L"Host:1", &option), 1);
    EXPECT_TRUE(device.IsSame(L"HOST:1", nullptr));
    EXPECT_TRUE(device.IsSame(L"host:1", &option));
    EXPECT_FALSE(device.IsSame(L"host:1", &other));
    EXPECT_FALSE(device.IsSame(L"host:2", nullptr));
    device.Close();
    EXPECT_FALSE(device.IsSame(L"host:1", nullptr));
    EXPECT_FALSE(device.IsActive());
    EXPECT_FALSE(device.Activate());
    EXPECT_TRUE(device.Activate());
    EXPECT_TRUE(device.Deactivate());
    EXPECT_EQ(device.GetClassCode(), 2u);
}

// An interrupt ends the short wait of a receive loop at once: on the manual
// clock nothing else would once nobody moves the clock (a runtime that is
// stopping joins the communication thread that waits there).
TEST_F(Device, AnInterruptEndsTheWaitForInputWithoutTheClock)
{
    Platform::UseManualClock(1000);
    RecordingDevice device;
    std::atomic<bool> waiting { false };
    std::atomic<bool> returned { false };
    std::thread reader([&] {
        waiting = true;
        device.WaitForInput(TDevice::Channel::Host, 1000);
        returned = true;
    });
    while (!waiting.load())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // most likely in the wait by now
    device.Interrupt();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!returned.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(returned.load()) << "the wait outlived the interrupt";
    Platform::AdvanceClock(10); // lets a wait that missed the interrupt end
    reader.join();
    // Interrupted, every later wait ends at once.
    device.WaitForInput(TDevice::Channel::Peer, 1000);
    Platform::UseRealClock();
}

TEST_F(Device, SignalsActivityOnEveryWrite)
{
    RecordingDevice device;
    device.Write(reinterpret_cast<const uint8_t*>("x"), 1);
    const uint32_t first = TDevice::GetLastActivityTick();
    EXPECT_NE(first, 0u);
}

TEST_F(NetworkDevice, MapsSocketErrorsToFailureKinds)
{
    TDeviceNetTCP device;
    struct Case {
        uint32_t Error;
        uint32_t Kind;
    } cases[]
        = { { 10048, 0 }, { 10038, 1 }, { 10053, 1 }, { 10054, 1 }, { 10057, 1 }, { 10047, 2 }, { 10049, 2 },
              { 10050, 2 }, { 10060, 2 }, { 10061, 2 }, { 10065, 2 }, { 11001, 2 }, { 10035, 6 }, { 0, 6 } };
    for (const Case& c : cases)
        EXPECT_EQ(device.MapError(c.Error), c.Kind) << c.Error;
}

TEST_F(NetworkDevice, ReadsHostAndPortFromTheAddressText)
{
    struct Case {
        std::wstring_view Text;
        std::string Host;
        uint16_t Port;
    } cases[] = {
        { L"host", "host", 601 },
        { L"host:2000", "host", 2000 },
        { L"host:", "host", 601 },
        { L"host:x1", "host", 0 },
        { L"10.1.2.3:77abc", "10.1.2.3", 77 },
        { L"", "", 601 },
    };
    for (const Case& c : cases) {
        const TDeviceNet::Address address = TDeviceNet::ParseAddress(c.Text, 601);
        EXPECT_EQ(address.Host, c.Host);
        EXPECT_EQ(address.Port, c.Port);
    }
}

struct Listener {
    std::unique_ptr<Platform::Socket> Socket;
    uint16_t Port = 0;
    Listener()
    {
        Socket = std::move(Platform::Socket::Create(Platform::Socket::Kind::Tcp).Value());
        EXPECT_TRUE(Socket->Bind("127.0.0.1", 0));
        EXPECT_TRUE(Socket->Listen(4));
        Port = Socket->GetLocalPort();
    }
    std::wstring Address() const { return L"127.0.0.1:" + std::to_wstring(Port); }
};

TEST_F(NetworkDevice, TcpKeepsAConnectionForTheSameTextsAndRenewsADeadOne)
{
    Listener listener;
    TDeviceNetTCP device;
    const std::wstring address = listener.Address();
    ASSERT_EQ(device.Open(address, nullptr), 1);
    auto accepted = listener.Socket->Accept();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(device.Open(address, nullptr), 0) << "the same texts keep the connection";
    EXPECT_EQ(device.GetPeerAddress(), address);

    device.Write(reinterpret_cast<const uint8_t*>("ping"), 4);
    char got[4] = {};
    ASSERT_TRUE((*accepted)->ReceiveExact(got, 4, 10000));
    EXPECT_EQ(std::string(got, 4), "ping");

    ASSERT_TRUE((*accepted)->SendAll("ab", 2));
    uint8_t byte = 0;
    uint32_t count = 0;
    std::string read;
    while (read.size() < 2) {
        device.WaitForInput(TDevice::Channel::Host, 10000);
        if (device.Read(&byte, 1, count) == 1)
            read += static_cast<char>(byte);
    }
    EXPECT_EQ(read, "ab");
    EXPECT_EQ(device.Read(&byte, 1, count), 0u) << "nothing pending reads as 0";

    accepted->reset(); // the host goes away
    device.WaitForInput(TDevice::Channel::Host, 10000);
    EXPECT_THROW(device.Read(&byte, 1, count), TXCeptNetwork);
    EXPECT_FALSE(device.IsSame(address, nullptr));
    EXPECT_EQ(device.Open(address, nullptr), 1) << "reconnects";
    EXPECT_TRUE(listener.Socket->Accept());
}

TEST_F(NetworkDevice, TcpRefusedConnectionIsUnreachable)
{
    uint16_t port = 0;
    {
        Listener closed;
        port = closed.Port;
    }
    TDeviceNetTCP device;
    try {
        device.Open(L"127.0.0.1:" + std::to_wstring(port), nullptr);
        FAIL() << "opened a port nobody listens on";
    } catch (const TXCeptNetwork& e) {
        EXPECT_EQ(e.GetCode(), 2u);
        EXPECT_EQ(e.GetSystemError(), 10061u);
    }
    EXPECT_FALSE(device.IsOpen());
}

TEST_F(NetworkDevice, UdpAnswersThePeerThatSentAndLearnsItsAddress)
{
    // The host of this test sits on 127.0.0.1; the device's configured host
    // is 127.0.0.2, so the peer is "another host" and becomes the peer
    // address with the configured port.
    auto peer = std::move(Platform::Socket::Create(Platform::Socket::Kind::Udp).Value());
    ASSERT_TRUE(peer->Bind("127.0.0.1", 0));
    // A free port for the device's working port.
    uint16_t configured = 0;
    {
        auto probe = std::move(Platform::Socket::Create(Platform::Socket::Kind::Udp).Value());
        ASSERT_TRUE(probe->Bind("", 0));
        configured = static_cast<uint16_t>(probe->GetLocalPort() - 3);
    }
    TDeviceNetUDP device(3); // sub-network 3: working port = configured + 3
    ASSERT_EQ(device.Open(L"127.0.0.2:" + std::to_wstring(configured), nullptr), 1);
    EXPECT_EQ(device.GetWorkingPort(), configured + 3);

    ASSERT_TRUE(peer->SendTo("hello", 5, "127.0.0.1", static_cast<uint16_t>(configured + 3)));
    uint8_t buffer[1500];
    uint32_t count = 0;
    while (device.ReceiveFromPeer(buffer, sizeof buffer, count) == 0)
        device.WaitForInput(TDevice::Channel::Peer, 10000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "hello");
    EXPECT_EQ(device.GetPeerAddress(), L"127.0.0.1:" + std::to_wstring(configured));

    device.ReplyToPeer(reinterpret_cast<const uint8_t*>("back"), 4);
    char answer[16] = {};
    auto got = peer->ReceiveFrom(answer, sizeof answer, nullptr, nullptr, 10000);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(answer, *got), "back");

    // A datagram too large for the room given is dropped, not cut.
    ASSERT_TRUE(peer->SendTo("0123456789", 10, "127.0.0.1", static_cast<uint16_t>(configured + 3)));
    device.WaitForInput(TDevice::Channel::Peer, 10000);
    EXPECT_EQ(device.ReceiveFromPeer(buffer, 4, count), 0u);
}

TEST_F(NetworkDevice, UdpWithoutHostSendsToLoopback)
{
    TDeviceNetUDP device(0);
    auto host = std::move(Platform::Socket::Create(Platform::Socket::Kind::Udp).Value());
    // The host's port is the device's working port: the device's own peer
    // socket takes every address but the host needs one; use a second
    // loopback address for the device's host channel test instead.
    ASSERT_TRUE(host->Bind("127.0.0.1", 0));
    const uint16_t port = host->GetLocalPort();
    host.reset(); // the device's peer socket takes this port on every address
    ASSERT_EQ(device.Open(L":" + std::to_wstring(port), nullptr), 1);
    device.SendToHost(reinterpret_cast<const uint8_t*>("x"), 1);
    uint8_t buffer[16];
    uint32_t count = 0;
    // With an empty host the request goes to 127.0.0.1 on the working port,
    // which is the device's own peer socket here.
    while (device.ReceiveFromPeer(buffer, sizeof buffer, count) == 0)
        device.WaitForInput(TDevice::Channel::Peer, 10000);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(device.GetPeerAddress(), L":" + std::to_wstring(port)) << "the sender is the configured host";
}

} // namespace

namespace {

// A 3.x-shaped datagram of a command: the command at offsets 9 and 10.
std::string Datagram(std::string_view command, size_t length)
{
    std::string bytes(length, 'x');
    bytes[0] = '\x02';
    bytes.replace(9, 2, command);
    return bytes;
}

TEST_F(NetworkDevice, UdpWanFilesAnswersAndRequestsApartAndDropsShortDatagrams)
{
    uint16_t working = 0;
    {
        auto probe = std::move(Platform::Socket::Create(Platform::Socket::Kind::Udp).Value());
        ASSERT_TRUE(probe->Bind("", 0));
        working = probe->GetLocalPort();
    }
    TDeviceNetUDPWan device(2);
    ASSERT_EQ(device.Open(L"127.0.0.2:" + std::to_wstring(working - 2), nullptr), 1);
    ASSERT_EQ(device.GetWorkingPort(), working);
    auto peer = std::move(Platform::Socket::Create(Platform::Socket::Kind::Udp).Value());
    ASSERT_TRUE(peer->Bind("127.0.0.1", 0));
    auto send = [&](const std::string& bytes) {
        ASSERT_TRUE(peer->SendTo(bytes.data(), bytes.size(), "127.0.0.1", working));
    };
    uint8_t buffer[1500];
    uint32_t count = 0;
    // Runs the pump until the socket has nothing more.
    auto pumpAll = [&] {
        for (int i = 0; i < 4; ++i) {
            device.WaitForInput(TDevice::Channel::Peer, 100);
            (void)device.Read(buffer, sizeof buffer, count);
        }
    };

    send(Datagram("AK", 18)); // too short: dropped
    send(Datagram("AK", 19));
    send(Datagram("TT", 20));
    send(Datagram("BS", 21)); // replaces the AK not taken yet
    pumpAll();
    EXPECT_EQ(device.ReceiveFromPeer(buffer, sizeof buffer, count), 20u) << "the request";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer) + 9, 2), "TT");
    EXPECT_EQ(device.GetPeerAddress(), L"127.0.0.1:" + std::to_wstring(working - 2))
        << "another host than the configured one, with the configured port";
    EXPECT_EQ(device.ReceiveFromHost(buffer, sizeof buffer, count), 21u) << "the newest answer";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer) + 9, 2), "BS");
    EXPECT_EQ(device.ReceiveFromHost(buffer, sizeof buffer, count), 0u) << "taken";
    EXPECT_EQ(device.ReceiveFromPeer(buffer, sizeof buffer, count), 0u);
    EXPECT_EQ(device.GetTypeName(), L"NetUDPWan");
}

// A routing table of the test's own: one adapter, host routes only.
class RouteTable : public Platform::NetStack {
public:
    RouteTable() { Platform::SetNetStack(this); }
    ~RouteTable() override { Platform::SetNetStack(nullptr); }

    Platform::Result<std::vector<Platform::NetAdapter>> GetAdapters() override
    {
        Platform::NetAdapter adapter;
        adapter.Name = "wlan0";
        adapter.Addresses = { "192.168.5.7" };
        return std::vector<Platform::NetAdapter> { adapter };
    }
    Platform::Result<uint32_t> GetAdapterIndex(std::string_view) override { return 7u; }
    Platform::Status CreateRoute(const Platform::NetRoute& route) override
    {
        Routes.push_back(route);
        return Platform::Status();
    }
    Platform::Result<Platform::NetRoute> GetBestRoute(uint32_t destination) override
    {
        for (auto it = Routes.rbegin(); it != Routes.rend(); ++it)
            if (it->Destination == destination)
                return *it;
        return Platform::Error::FileNotFound;
    }
    Platform::Status DeleteRoute(const Platform::NetRoute& route) override
    {
        for (auto it = Routes.begin(); it != Routes.end(); ++it) {
            if (it->Destination == route.Destination && it->InterfaceIndex == route.InterfaceIndex) {
                Routes.erase(it);
                return Platform::Status();
            }
        }
        return Platform::Error::FileNotFound;
    }

    std::vector<Platform::NetRoute> Routes;
};

// A device removes the host route it added, and no other: none when it
// added none, and not one that has since taken the place of its own.
TEST_F(NetworkDevice, RemovesOnlyTheHostRouteItAdded)
{
    RouteTable table;
    uint32_t host = 0;
    ASSERT_TRUE(Platform::ParseDottedAddress("10.1.2.3", host));
    Platform::NetRoute foreign;
    foreign.Destination = host;
    foreign.Mask = 0xFFFFFFFF;
    foreign.InterfaceIndex = 3;

    {
        TDeviceNetUDP device(1);
        ASSERT_TRUE(device.AddHostRoute(L"192.168.5.7", L"10.1.2.3:601"));
        ASSERT_EQ(table.Routes.size(), 1u);
        EXPECT_EQ(table.Routes[0].InterfaceIndex, 7u);
        EXPECT_TRUE(device.RemoveHostRoute());
        EXPECT_TRUE(table.Routes.empty());
        EXPECT_FALSE(device.RemoveHostRoute()) << "once";
    }
    {
        table.Routes = { foreign };
        TDeviceNetUDP device(1);
        EXPECT_FALSE(device.AddHostRoute(L"172.16.0.1", L"10.1.2.3")) << "no adapter has that address";
        EXPECT_FALSE(device.RemoveHostRoute());
        ASSERT_EQ(table.Routes.size(), 1u);
    }
    {
        table.Routes.clear();
        TDeviceNetUDP device(1);
        ASSERT_TRUE(device.AddHostRoute(L"192.168.5.7", L"10.1.2.3"));
        table.Routes = { foreign }; // someone else's route replaced ours
        EXPECT_FALSE(device.RemoveHostRoute());
        ASSERT_EQ(table.Routes.size(), 1u);
        EXPECT_EQ(table.Routes[0].InterfaceIndex, 3u);
    }
}

} // namespace
