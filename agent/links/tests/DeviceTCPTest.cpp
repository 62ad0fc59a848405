/*
 * Tests the plain and framed TCP devices, the device list and Flush against a loopback server.
 * ConnectedDevice opens a device, makes a target for the server's address and sends a first text;
 * that send is what connects. The server then accepts the connection and checks that the text
 * follows the record bytes the device type puts before each write: none for plain TCP, four for
 * the framed device. The tests drive Send and Receive on that pair to cover reconnection after a
 * peer closes, a receive that waits for a peer, Close waking a blocked Receive, and the framed
 * record layout.
 */
#include "links/TDeviceTCP.h"
#include "links/TDeviceTCPFrame.h"
#include "links/TDevices.h"

#include "platform/Clock.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace VekAgent;

// A loopback server the device connects to; each Accept takes one peer.
class LoopbackServer {
public:
    // The listener binds port 0 so the system picks a free port, and Address reads that port back
    // through GetLocalPort.
    LoopbackServer()
    {
        auto made = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
        EXPECT_TRUE(made.Ok());
        m_listener = std::move(made.Value());
        EXPECT_TRUE(m_listener->SetReuseAddress(true));
        EXPECT_TRUE(m_listener->Bind("127.0.0.1", 0));
        EXPECT_TRUE(m_listener->Listen(4));
    }
    std::wstring Address() const { return L"127.0.0.1:" + std::to_wstring(m_listener->GetLocalPort()); }
    std::unique_ptr<Platform::Socket> Accept()
    {
        auto accepted = m_listener->Accept();
        // A failed accept yields null, which SendAndAccept reports through EXPECT_TRUE.
        return accepted.Ok() ? std::move(accepted.Value()) : nullptr;
    }

private:
    std::unique_ptr<Platform::Socket> m_listener;
};

// A device connected to a loopback peer by a first send of text; the peer
// has read that text.
template <typename DeviceType> struct ConnectedDevice {
    // The order matters: the device opens with no local port text, the target is made from the
    // server's address, and only the first send connects.
    explicit ConnectedDevice(const std::string& first)
    {
        EXPECT_TRUE(Device.Open(nullptr));
        Target = Device.CreateTarget(Server.Address().c_str(), nullptr);
        Peer = SendAndAccept(first);
    }
    // Sends text, accepts the peer it reaches and reads the text there.
    std::unique_ptr<Platform::Socket> SendAndAccept(const std::string& text)
    {
        // Send counts only the payload, not the record bytes the device puts in front.
        EXPECT_EQ(Device.Send(Target.get(), reinterpret_cast<const uint8_t*>(text.data()), text.size()),
            static_cast<int32_t>(text.size()));
        std::unique_ptr<Platform::Socket> peer = Server.Accept();
        EXPECT_TRUE(peer);
        if (!peer)
            return nullptr;
        // The peer reads the record bytes and the text in one go but compares only the text. The
        // record word itself is checked in the framed device's own test.
        std::string got(text.size() + DeviceType::kRecordBytes, '\0');
        EXPECT_TRUE(peer->ReceiveExact(got.data(), got.size()));
        EXPECT_EQ(got.substr(DeviceType::kRecordBytes), text);
        return peer;
    }

    // Members are destroyed in reverse order, so the peer socket and the target go before the
    // device, and the server goes last.
    LoopbackServer Server;
    DeviceType Device { L"Tcp" };
    std::unique_ptr<TDevice::TTarget> Target;
    std::unique_ptr<Platform::Socket> Peer;
};

// The bytes a device puts before each write.
struct PlainTCP : TDeviceTCP {
    static constexpr size_t kRecordBytes = 0;
    using TDeviceTCP::TDeviceTCP;
};
struct FramedTCP : TDeviceTCPFrame {
    // Four bytes: the length word whose layout the framed test checks.
    static constexpr size_t kRecordBytes = 4;
    using TDeviceTCPFrame::TDeviceTCPFrame;
};

std::string Text(const uint8_t* bytes, int32_t length)
{
    // A zero or negative receive result gives an empty string, so closed or failed reads compare
    // as empty text.
    return length > 0 ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)) : "";
}

const uint8_t* Bytes(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

TEST(TTargetTCP, ComparesHostsNotPortsAndFormatsNumerically)
{
    TDeviceTCP::TTargetTCP a(L"127.0.0.1:5001", nullptr);
    TDeviceTCP::TTargetTCP b(L"127.0.0.1:6001", nullptr);
    TDeviceTCP::TTargetTCP c(L"127.0.0.2:5001", nullptr);
    TDeviceTCP::TTargetTCP none(nullptr, nullptr);
    EXPECT_TRUE(a.IsSame(b)) << "the port is not compared";
    EXPECT_FALSE(a.IsSame(c));
    EXPECT_FALSE(none.IsResolved());
    EXPECT_FALSE(a.IsSame(none));
    EXPECT_EQ(a.Format(), L"127.0.0.1:5001");

    // Assign copies c's address into the unresolved target, which from then on matches c.
    none.Assign(c);
    EXPECT_TRUE(none.IsSame(c));
    // A clone keeps the port, so it formats exactly like the original.
    EXPECT_EQ(a.Clone()->Format(), L"127.0.0.1:5001");
}

TEST(TDeviceTCP, SendConnectsOnDemandAndReceiveReadsTheStream)
{
    ConnectedDevice<PlainTCP> link("hello");
    ASSERT_TRUE(link.Peer);
    EXPECT_TRUE(link.Device.IsConnected());
    ASSERT_TRUE(link.Peer->SendAll("world", 5));
    uint8_t buffer[16];
    EXPECT_EQ(Text(buffer, link.Device.Receive(buffer, sizeof buffer, link.Target.get())), "world");
}

TEST(TDeviceTCP, AReceiveGivesATargetWithoutAnAddressTheConnectedPeer)
{
    ConnectedDevice<PlainTCP> link("hello");
    ASSERT_TRUE(link.Peer);
    ASSERT_TRUE(link.Peer->SendAll("x", 1));
    // A target made without an address stands for whatever peer the device is connected to. Before
    // the receive it matches no host.
    auto listenerTarget = link.Device.CreateTarget(nullptr, nullptr);
    EXPECT_FALSE(listenerTarget->IsSame(*link.Target));
    uint8_t buffer[4];
    // The receive fills this target in from the connected peer, so sends made with it later reach
    // the same connection.
    ASSERT_EQ(link.Device.Receive(buffer, sizeof buffer, listenerTarget.get()), 1);
    EXPECT_TRUE(listenerTarget->IsSame(*link.Target)) << "frames from that peer find its connection";
    EXPECT_EQ(listenerTarget->Format(), link.Target->Format());
}

TEST(TDeviceTCP, APeerThatClosesMakesTheDeviceStartOverAndTheNextSendConnectsAgain)
{
    ConnectedDevice<PlainTCP> link("one");
    ASSERT_TRUE(link.Peer);
    link.Peer->ShutdownBoth();
    link.Peer.reset();

    uint8_t buffer[16];
    // A peer that closes gives 0, not -1. The device drops the connection but stays open with a
    // fresh socket.
    EXPECT_EQ(link.Device.Receive(buffer, sizeof buffer, link.Target.get()), 0) << "the peer closed";
    EXPECT_FALSE(link.Device.IsConnected());
    EXPECT_TRUE(link.Device.IsOpen()) << "a fresh socket waits for the next use";
    // The next send must open a new connection, so SendAndAccept finds a second peer.
    EXPECT_TRUE(link.SendAndAccept("two"));
}

TEST(TDeviceTCP, ASendNoticesAPeerThatClosedBeforeItWrites)
{
    ConnectedDevice<PlainTCP> link("one");
    ASSERT_TRUE(link.Peer);
    link.Peer->ShutdownBoth();
    // The close reaches the device's socket before the next send looks.
    while (!link.Peer->PollReadable(10).Value()) {
    }
    link.Peer.reset();
    // SendAndAccept only passes if this send opens a new connection instead of writing into the
    // one the peer already closed.
    EXPECT_TRUE(link.SendAndAccept("two"));
}

TEST(TDeviceTCP, FailsToSendWithoutAPeerOrWhenClosed)
{
    TDeviceTCP device(L"Tcp");
    uint8_t data[1] = { 'x' };
    // Each of these failures returns 0: a device that is not open, a null target, an unresolved
    // target, and a closed device.
    EXPECT_EQ(device.Send(nullptr, data, 1), 0) << "not open";
    ASSERT_TRUE(device.Open(nullptr));
    EXPECT_EQ(device.Send(nullptr, data, 1), 0) << "no target";
    auto unresolved = device.CreateTarget(nullptr, nullptr);
    EXPECT_EQ(device.Send(unresolved.get(), data, 1), 0);
    LoopbackServer server;
    auto target = device.CreateTarget(server.Address().c_str(), nullptr);
    EXPECT_TRUE(device.Close());
    // Close reports true once; a second Close on an already closed device gives false.
    EXPECT_FALSE(device.Close());
    EXPECT_EQ(device.Send(target.get(), data, 1), 0);
}

// A listener reading a device that has no peer yet must not spin: the
// receive waits (on the frozen manual clock, for good) until a send
// connects the device, and then reads what the peer sends.
TEST(TDeviceTCP, AReceiveWithoutAPeerWaitsUntilASendConnects)
{
    Platform::UseManualClock(1000);
    LoopbackServer server;
    TDeviceTCP device(L"Tcp");
    ASSERT_TRUE(device.Open(nullptr));
    auto listenerTarget = device.CreateTarget(nullptr, nullptr);
    std::atomic<int> emptyReads { 0 };
    std::string received;
    std::thread listener([&] {
        uint8_t buffer[16];
        for (;;) {
            // A negative result ends the thread, a zero is counted and tried again, and the first
            // data ends it. With no peer, one failed connect may return 0, after which the receive
            // has to wait instead of returning 0 over and over.
            const int32_t n = device.Receive(buffer, sizeof buffer, listenerTarget.get());
            if (n < 0)
                return;
            if (n == 0) {
                ++emptyReads;
                continue;
            }
            received = Text(buffer, n);
            return;
        }
    });
    auto target = device.CreateTarget(server.Address().c_str(), nullptr);
    // This send connects the device, which frees the waiting receive to read from the new
    // connection.
    ASSERT_EQ(device.Send(target.get(), Bytes("ping"), 4), 4);
    auto peer = server.Accept();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->SendAll("pong", 4));
    listener.join();
    // The real clock comes back only after the listener has finished, so all of its waits ran on
    // the manual clock.
    Platform::UseRealClock();
    EXPECT_EQ(received, "pong");
    EXPECT_LE(emptyReads.load(), 1) << "one failed connect, then a wait";
}

// A device bound to the port it connects to on its own host would meet
// itself (a simultaneous open): that is no link, and the send fails.
TEST(TDeviceTCP, AConnectThatMeetsItselfIsNoLink)
{
    uint16_t port = 0;
    {
        auto probe = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
        ASSERT_TRUE(probe);
        ASSERT_TRUE(probe.Value()->Bind("127.0.0.1", 0));
        port = probe.Value()->GetLocalPort();
    }
    TDeviceTCP device(L"Self");
    ASSERT_TRUE(device.Open(std::to_wstring(port).c_str()));
    auto target = device.CreateTarget((L"127.0.0.1:" + std::to_wstring(port)).c_str(), nullptr);
    // A connect from a port to that same port on the same host reaches itself. The device treats
    // this as no link: the send returns 0 and the device stays unconnected.
    EXPECT_EQ(device.Send(target.get(), Bytes("ping"), 4), 0);
    EXPECT_FALSE(device.IsConnected());
}

TEST(TDeviceTCP, CloseEndsABlockedReceive)
{
    ConnectedDevice<PlainTCP> link("x");
    std::atomic<int32_t> result { 1 };
    std::thread listener([&] {
        uint8_t buffer[16];
        // After the first text nothing more arrives, so this receive blocks until Close wakes it.
        result = link.Device.Receive(buffer, sizeof buffer, link.Target.get());
    });
    link.Device.Close();
    listener.join();
    EXPECT_EQ(result.load(), -1);
}

TEST(TDeviceTCP, OpenBindsALocalPortTextAndDevicesCompareByNameAndSocket)
{
    TDeviceTCP device(L"Bound");
    // The text 0 binds an ephemeral local port.
    ASSERT_TRUE(device.Open(L"0"));
    // Opening an already open device ignores the new text and reports true.
    EXPECT_TRUE(device.Open(L"no-such-service")) << "already open";
    TDeviceTCP other(L"bound");
    // Names compare without regard to case, but two open devices have distinct sockets and so are
    // not the same.
    EXPECT_FALSE(device.IsSame(other)) << "distinct sockets";
    EXPECT_TRUE(device.IsSame(device));
    TDeviceTCP closedA(L"X");
    TDeviceTCP closedB(L"x");
    EXPECT_TRUE(closedA.IsSame(closedB)) << "same name, neither has a socket";
    // An unknown service text makes Open fail and leaves the device closed.
    EXPECT_FALSE(closedA.Open(L"no-such-service"));
    EXPECT_FALSE(closedA.IsOpen());
}

TEST(TDeviceTCPFrame, RecordsCarryAHostOrderWordWithBit31AndOversizeBodiesAreDropped)
{
    ConnectedDevice<FramedTCP> link("abc");
    ASSERT_TRUE(link.Peer);
    // The header word is 0x80000000 ORed with the body length, in host order. On a little-endian
    // host, a length of 3 gives the bytes 3, 0, 0, 0x80.
    const uint8_t word[4] = { 3, 0, 0, 0x80 }; // little-endian host
    ASSERT_EQ(link.Device.Send(link.Target.get(), Bytes("xyz"), 3), 3);
    uint8_t record[7] = {};
    ASSERT_TRUE(link.Peer->ReceiveExact(record, sizeof record));
    EXPECT_EQ(std::memcmp(record, word, 4), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 4), 3), "xyz");
    auto& device = link.Device;
    auto& peer = link.Peer;
    auto* target = link.Target.get();

    // A body of 300 bytes into a buffer of 10, an empty record, then a short one.
    std::string stream;
    auto addRecord = [&](const std::string& body) {
        // The records are built the same way: bit 31 set, and the body length in the low bits.
        const uint32_t header = 0x80000000u | static_cast<uint32_t>(body.size());
        stream.append(reinterpret_cast<const char*>(&header), 4);
        stream += body;
    };
    std::string big(300, 'b');
    // The first ten bytes are marked so the test can see which part of the oversize body is kept.
    big.replace(0, 10, "0123456789");
    addRecord(big);
    addRecord("");
    addRecord("next");
    ASSERT_TRUE(peer->SendAll(stream.data(), stream.size()));

    uint8_t buffer[10];
    // An oversize record fills the ten-byte buffer with the start of its body. The other 290 bytes
    // are skipped, so the next Receive starts at the next header.
    EXPECT_EQ(Text(buffer, device.Receive(buffer, sizeof buffer, target)), "0123456789");
    EXPECT_EQ(device.Receive(buffer, sizeof buffer, target), 0) << "the empty record";
    // The short record still arrives whole after the oversize one, which shows that the skip left
    // the stream aligned.
    EXPECT_EQ(Text(buffer, device.Receive(buffer, sizeof buffer, target)), "next");

    // A record cut short by the peer's close starts the device over.
    const uint32_t header = 0x80000000u | 100u;
    ASSERT_TRUE(peer->SendAll(&header, 4));
    ASSERT_TRUE(peer->SendAll("part", 4));
    peer->ShutdownBoth();
    EXPECT_EQ(device.Receive(buffer, sizeof buffer, target), 0);
    EXPECT_FALSE(device.IsConnected());
}

// A plug-in style device that counts how it is freed.
class CountedDevice : public TDeviceTCP {
public:
    CountedDevice(std::wstring_view name, std::atomic<int>& destroyed)
        : TDeviceTCP(name)
        , m_destroyed(destroyed)
    {
    }
    // Destroy counts the release and then deletes the object, so each call shows one release of a
    // device made by TDevice::Share.
    void Destroy() override
    {
        ++m_destroyed;
        delete this;
    }

private:
    std::atomic<int>& m_destroyed;
};

TEST(TDevices, FindsByNameAndADeviceLivesUntilItsLastUserLetsGo)
{
    std::atomic<int> destroyed { 0 };
    TDevices devices;
    devices.Add(TDevice::Share(new CountedDevice(L"Cradle", destroyed)), false);
    devices.Add(TDevice::Share(new CountedDevice(L"Wlan", destroyed)), false);
    // FindByName ignores case, so CRADLE finds Cradle.
    std::shared_ptr<TDevice> used = devices.FindByName(L"CRADLE");
    ASSERT_TRUE(used);
    EXPECT_EQ(devices.FindByName(L"Serial"), nullptr);
    // Clear drops the list's references. Only Wlan has no other holder, so only Wlan is freed.
    devices.Clear();
    EXPECT_EQ(destroyed.load(), 1) << "the one nobody uses";
    // Cradle is still usable because used holds a reference.
    EXPECT_EQ(used->GetName(), L"Cradle");
    used.reset();
    // Dropping that last reference frees Cradle as well.
    EXPECT_EQ(destroyed.load(), 2);
}

// Flush reads queued bytes through Read until it gives nothing; the base
// Read reads nothing.
TEST(TDevice, FlushStopsAtOnceWithoutReadAndDrainsWithIt)
{
    class Draining : public TDeviceTCP {
    public:
        using TDeviceTCP::TDeviceTCP;
        // Read hands out up to size bytes of the 3000 queued, then 0 when the queue is empty;
        // Flush ignores the data itself.
        int32_t Read(uint8_t*, size_t size) override
        {
            ++Reads;
            if (Queued == 0)
                return 0;
            const size_t taken = std::min(Queued, size);
            Queued -= taken;
            return static_cast<int32_t>(taken);
        }
        size_t Queued = 3000;
        int Reads = 0;
    };
    TDeviceTCP plain(L"Plain");
    // The base Read returns nothing, so Flush returns after a single call.
    plain.Flush();
    Draining draining(L"Draining");
    draining.Flush();
    EXPECT_EQ(draining.Queued, 0u);
    EXPECT_EQ(draining.Reads, 4) << "1024, 1024, 952, then nothing";
}

} // namespace
