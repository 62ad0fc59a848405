/*
 * Tests UDP targets and devices on loopback sockets. AdapterStack is installed as the platform net
 * stack so that adapter lookups see a fixed table and can be counted. A target given only a port
 * resolves to the broadcast address of the adapter that owns its local address; targets compare by
 * address, and Assign lets a learnt host replace a broadcast peer. The UdpDeviceTest fixture opens
 * a device on a free port, whose name is that port, next to a loopback peer socket. The tests
 * cover dropped datagrams, the splitting of long messages, where replies go, conflicts and Close,
 * and TDeviceUDPDual, whose second socket sends requests and receives their answers.
 */
#include "links/TDeviceUDP.h"

#include "platform/NetStack.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace VekAgent;
using TTargetUDP = TDeviceUDP::TTargetUDP;

// The system's resolver with a made-up adapter table, counting its reads.
class AdapterStack : public Platform::NetStack {
public:
    // The stack is installed for the lifetime of this object, so each test creates it before
    // making any targets.
    AdapterStack() { Platform::SetNetStack(this); }
    ~AdapterStack() override { Platform::SetNetStack(nullptr); }
    // Returns the same table every time and counts the calls, so tests can tell whether a
    // broadcast address was cached or looked up again.
    Platform::Result<std::vector<Platform::NetAdapter>> GetAdapters() override
    {
        ++Reads;
        return Adapters;
    }
    std::vector<Platform::NetAdapter> Adapters {
        { "lo", Platform::kAdapterTypeLoopback, { "127.0.0.1" }, "", { "255.0.0.0" } },
        { "eth0", Platform::kAdapterTypeEthernet, { "192.168.7.20" }, "192.168.7.1", { "255.255.255.0" } },
    };
    int Reads = 0;
};

std::string PeerHost(const TTargetUDP& target)
{
    // Narrows the wide text character by character, which is enough for the numeric address text
    // that Format gives.
    const std::wstring text = target.Format();
    return std::string(text.begin(), text.end());
}

// A datagram socket on a loopback port of its own.
std::unique_ptr<Platform::Socket> LoopbackPeer()
{
    auto made = Platform::Socket::Create(Platform::Socket::Kind::Udp);
    EXPECT_TRUE(made.Ok());
    EXPECT_TRUE(made.Value()->Bind("127.0.0.1", 0));
    return std::move(made.Value());
}

std::wstring Port(uint16_t port)
{
    return std::to_wstring(port);
}

// The ephemeral port that a fresh device can bind.
uint16_t FreePort()
{
    // The socket closes on return, which leaves its port free for the device to bind.
    auto peer = LoopbackPeer();
    return peer->GetLocalPort();
}

const uint8_t* Bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

TEST(TTargetUDP, APortAloneStandsForTheBroadcastOfTheLocalAdapter)
{
    AdapterStack stack;
    struct Case {
        const wchar_t* Local;
        const char* Peer;
        bool Cached;
    } cases[] = {
        { L"192.168.7.20", "192.168.7.255:5001", true },
        { nullptr, "127.255.255.255:5001", true }, // the first adapter
        { L"10.1.1.1", "255.255.255.255:5001", false }, // no adapter owns it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Peer);
        // A route through the local adapter is asked for; the stand-in has no routes to change.
        TTargetUDP target(L"5001", c.Local);
        ASSERT_TRUE(target.IsResolved());
        EXPECT_EQ(PeerHost(target), c.Peer);
        // The count is taken after construction, so only a second lookup by GetBroadcastAddress
        // shows up. That happens only in the case where no adapter matched.
        const int reads = stack.Reads;
        target.GetBroadcastAddress();
        EXPECT_EQ(stack.Reads, c.Cached ? reads : reads + 1) << "an unset cache is looked for again";
    }
}

TEST(TTargetUDP, ABroadcastTargetIsTheSameAsAnyHostOfEqualLengthAndAssignKeepsIt)
{
    AdapterStack stack;
    TTargetUDP subnet(L"5001", L"192.168.7.20");
    TTargetUDP host(L"192.168.7.33:5001", nullptr);
    TTargetUDP other(L"10.0.0.5:5001", nullptr);
    // A broadcast target matches any host of the same address length, whether or not it is in its
    // subnet; two distinct hosts do not match each other.
    EXPECT_TRUE(subnet.IsSame(host));
    EXPECT_TRUE(subnet.IsSame(other)) << "equal address lengths, one the broadcast";
    EXPECT_FALSE(host.IsSame(other));
    EXPECT_TRUE(host.IsSame(TTargetUDP(L"192.168.7.33:6000", nullptr))) << "ports are not compared";

    // The .invalid name never resolves, so the target keeps only its text, and IsSame compares
    // that text without regard to case.
    TTargetUDP unresolved(L"nohost.invalid:1", nullptr);
    EXPECT_FALSE(unresolved.IsResolved());
    EXPECT_TRUE(unresolved.IsSame(TTargetUDP(L"NOHOST.invalid:1", nullptr))) << "by text";

    // An answer from a host replaces the broadcast peer; the broadcast of
    // the target's own subnet does not replace a host.
    TTargetUDP learnt(L"5001", L"192.168.7.20");
    // The learnt host replaces the broadcast peer, port included.
    learnt.Assign(host);
    EXPECT_EQ(PeerHost(learnt), "192.168.7.33:5001");
    TTargetUDP kept(L"192.168.7.33:5001", L"192.168.7.20");
    kept.Assign(TTargetUDP(L"5001", L"192.168.7.20"));
    EXPECT_EQ(PeerHost(kept), "192.168.7.33:5001");
}

class UdpDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device is named after its own port, the same way the conflict test below builds a
        // device for the same port.
        const uint16_t port = FreePort();
        m_device = std::make_unique<TDeviceUDP>(Port(port));
        ASSERT_TRUE(m_device->Open(Port(port).c_str()));
        ASSERT_EQ(m_device->GetLocalPort(), port);
        m_peer = LoopbackPeer();
    }
    std::wstring PeerAddress() const { return L"127.0.0.1:" + Port(m_peer->GetLocalPort()); }
    void SendToDevice(const std::string& bytes)
    {
        // Datagrams go straight to the device's bound port from the peer's own port.
        ASSERT_TRUE(m_peer->SendTo(bytes.data(), bytes.size(), "127.0.0.1", m_device->GetLocalPort()).Ok());
    }

    std::unique_ptr<TDeviceUDP> m_device;
    std::unique_ptr<Platform::Socket> m_peer;
};

TEST_F(UdpDeviceTest, EmptyAndOversizeDatagramsAreDroppedAndTheListenerReadsOn)
{
    SendToDevice("");
    SendToDevice(std::string(64, 'x'));
    SendToDevice("frame");
    auto target = m_device->CreateTarget(nullptr, nullptr);
    uint8_t buffer[32];
    // A dropped datagram still ends one Receive with 0 instead of an error, so a listener simply
    // reads on.
    EXPECT_EQ(m_device->Receive(buffer, sizeof buffer, target.get()), 0) << "empty";
    // The 64-byte datagram does not fit the 32-byte buffer and is dropped whole, not cut short.
    EXPECT_EQ(m_device->Receive(buffer, sizeof buffer, target.get()), 0) << "does not fit";
    EXPECT_EQ(m_device->Receive(buffer, sizeof buffer, target.get()), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "frame");
    EXPECT_EQ(target->Format(), PeerAddress()) << "the sender became the peer";
}

TEST_F(UdpDeviceTest, LongMessagesGoOutInSeveralDatagramsAndEmptyOnesNotAtAll)
{
    auto target = m_device->CreateTarget(PeerAddress().c_str(), nullptr);
    EXPECT_EQ(m_device->Send(target.get(), Bytes(""), 0), 0);
    // kLargestDatagram plus 100 bytes go out as one full datagram followed by a 100-byte one.
    std::string message(TDeviceUDP::kLargestDatagram + 100, 'm');
    ASSERT_EQ(m_device->Send(target.get(), reinterpret_cast<const uint8_t*>(message.data()), message.size()),
        static_cast<int32_t>(message.size()));
    // 70000 bytes is larger than any datagram can be, so neither read is cut short.
    std::string buffer(70000, '\0');
    auto first = m_peer->ReceiveFrom(buffer.data(), buffer.size(), nullptr, nullptr, 5000);
    auto second = m_peer->ReceiveFrom(buffer.data(), buffer.size(), nullptr, nullptr, 5000);
    ASSERT_TRUE(first.Ok());
    ASSERT_TRUE(second.Ok());
    EXPECT_EQ(*first, static_cast<size_t>(TDeviceUDP::kLargestDatagram));
    EXPECT_EQ(*second, 100u) << "nothing before it: the empty message sent nothing";

    TTargetUDP unresolvable(L"nohost.invalid:1", nullptr);
    // An unresolvable target gives -1, while an empty message gave 0.
    EXPECT_EQ(m_device->Send(&unresolvable, Bytes("x"), 1), -1);
}

TEST_F(UdpDeviceTest, SendToALearntPeerGoesToItsAddressOnTheDevicesOwnPort)
{
    SendToDevice("hello");
    auto learnt = m_device->CreateTarget(nullptr, nullptr);
    uint8_t buffer[32];
    ASSERT_EQ(m_device->Receive(buffer, sizeof buffer, learnt.get()), 5);
    // The peer's source port is not used: the answer goes to 127.0.0.1 on the
    // device's own port, here the device itself.
    ASSERT_EQ(m_device->SendTo(learnt.get(), Bytes("back"), 4), 4);
    auto echo = m_device->CreateTarget(nullptr, nullptr);
    ASSERT_EQ(m_device->Receive(buffer, sizeof buffer, echo.get()), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "back");
    // The echo's sender is the device itself, so the learnt peer formats as loopback on the
    // device's port.
    EXPECT_EQ(echo->Format(), L"127.0.0.1:" + Port(m_device->GetLocalPort()));

    // A target with a host text goes to the text's port.
    auto named = m_device->CreateTarget(PeerAddress().c_str(), nullptr);
    ASSERT_EQ(m_device->SendTo(named.get(), Bytes("to"), 2), 2);
    char got[4] = {};
    // The peer receives exactly the two bytes, on its own port.
    EXPECT_EQ(m_peer->ReceiveFrom(got, sizeof got, nullptr, nullptr, 5000).Value(), 2u);
}

TEST_F(UdpDeviceTest, CloseEndsABlockedReceiveAndPortsConflictOnlyWhileOpen)
{
    TDeviceUDP samePort(m_device->GetName());
    TDeviceUDP otherPort(L"1");
    // An open device conflicts with a device named after the same port, but not with one on
    // another port.
    EXPECT_TRUE(m_device->Conflicts(samePort, nullptr));
    EXPECT_FALSE(m_device->Conflicts(otherPort, nullptr));
    EXPECT_FALSE(samePort.Conflicts(*m_device, nullptr)) << "not open";
    // IsSame matches the device with the unopened one on the same port, which shows that open
    // state does not enter the comparison here.
    EXPECT_TRUE(m_device->IsSame(samePort));
    TDeviceUDPDual dual(m_device->GetName());
    EXPECT_TRUE(m_device->IsSame(dual)) << "a derived device counts";
    EXPECT_FALSE(dual.IsSame(*m_device)) << "the dual asks for a dual";

    std::atomic<int32_t> result { 1 };
    std::thread listener([&] {
        uint8_t buffer[16];
        // The listener blocks on a quiet socket until Close wakes it with -1.
        result = m_device->Receive(buffer, sizeof buffer, nullptr);
    });
    EXPECT_TRUE(m_device->Close());
    listener.join();
    EXPECT_EQ(result.load(), -1);
    // A second Close reports false.
    EXPECT_FALSE(m_device->Close());
}

TEST(TDeviceUDPDual, RequestsLeaveFromTheSecondSocketAndAnswersThereAreReceived)
{
    const uint16_t port = FreePort();
    TDeviceUDPDual device(Port(port));
    ASSERT_TRUE(device.Open(Port(port).c_str()));
    ASSERT_TRUE(device.IsOpen());
    // The second socket gets its own nonzero port, different from the device's port.
    ASSERT_NE(device.GetSecondPort(), 0);
    ASSERT_NE(device.GetSecondPort(), port);
    auto host = LoopbackPeer();
    auto target = device.CreateTarget((L"127.0.0.1:" + Port(host->GetLocalPort())).c_str(), nullptr);

    ASSERT_EQ(device.SendTo(target.get(), Bytes("RQ"), 2), 2);
    char got[8] = {};
    std::string from;
    uint16_t fromPort = 0;
    ASSERT_EQ(host->ReceiveFrom(got, sizeof got, &from, &fromPort, 5000).Value(), 2u);
    // The request arrives from the second socket's port, not from the device's named port.
    EXPECT_EQ(fromPort, device.GetSecondPort());

    // The answer comes back to the second socket; the peer is the same host,
    // so the target is left as it is.
    ASSERT_TRUE(host->SendTo("AK", 2, "127.0.0.1", fromPort).Ok());
    uint8_t buffer[16];
    // The answer arrives on the second socket. The peer is the same host, so the target keeps the
    // host's own port.
    EXPECT_EQ(device.Receive(buffer, sizeof buffer, target.get()), 2);
    EXPECT_EQ(target->Format(), L"127.0.0.1:" + Port(host->GetLocalPort()));

    // A request to the first socket makes its sender the peer.
    auto other = LoopbackPeer();
    ASSERT_TRUE(other->SendTo("NEW", 3, "127.0.0.1", port).Ok());
    // A datagram arriving on the first socket replaces the peer with its sender, port included.
    EXPECT_EQ(device.Receive(buffer, sizeof buffer, target.get()), 3);
    EXPECT_EQ(target->Format(), L"127.0.0.1:" + Port(other->GetLocalPort()));

    EXPECT_TRUE(device.Close());
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.Close());
}

} // namespace
