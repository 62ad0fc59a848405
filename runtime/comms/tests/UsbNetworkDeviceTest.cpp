// The UDP link of the USB network function: where it finds the adapter, how
// it opens and closes itself as the adapter comes and goes, and a host
// exchange over the simulated terminal's USB link once `veksim usb attach
// network` plugged it in, with a host of the test's own at the link's
// broadcast address.
#include "WireFixture.h"

#include "comms/TDeviceNetUDPWanUSB.h"

#include "platform/Clock.h"
#include "platform/NetStack.h"
#include "platform/Socket.h"
#include "platform/TerminalRoot.h"
#include "platform/UsbLink.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using ClassicHost::Framing;

// A sub-network identifier whose working port (5000 plus it) no socket of
// this machine holds: the device binds that port, and so does the host.
uint32_t FreeSubNet()
{
    for (uint32_t tries = 0; tries < 250; ++tries) {
        const uint32_t id = (static_cast<uint32_t>(::getpid()) + tries * 37) % 250 + 1;
        auto probe = Platform::Socket::Create(Platform::Socket::Kind::Udp);
        if (probe && (*probe)->Bind("", static_cast<uint16_t>(TDeviceNetUDPWan::kDefaultPort + id)))
            return id;
    }
    ADD_FAILURE() << "no free port from 5001 to 5250";
    return 1;
}

// An adapter table of the test's own.
class AdapterTable : public Platform::NetStack {
public:
    explicit AdapterTable(std::vector<Platform::NetAdapter> adapters)
        : m_adapters(std::move(adapters))
    {
        Platform::SetNetStack(this);
    }
    ~AdapterTable() override { Platform::SetNetStack(nullptr); }
    Platform::Result<std::vector<Platform::NetAdapter>> GetAdapters() override { return m_adapters; }

private:
    std::vector<Platform::NetAdapter> m_adapters;
};

Platform::NetAdapter Adapter(
    const char* name, std::vector<std::string> addresses, std::vector<std::string> masks = {})
{
    Platform::NetAdapter adapter;
    adapter.Name = name;
    adapter.Addresses = std::move(addresses);
    adapter.Masks = std::move(masks);
    return adapter;
}

TEST(UsbNetworkDevice, TakesTheBroadcastAddressOfTheFirstAddressedRndisAdapter)
{
    const struct {
        const char* Case;
        std::vector<Platform::NetAdapter> Adapters;
        const wchar_t* Address; // empty: absent
    } cases[] = {
        { "no adapter", {}, L"" },
        { "not a USB adapter", { Adapter("eth0", { "192.168.1.7" }, { "255.255.255.0" }) }, L"" },
        { "no address yet", { Adapter("RNDISFN", { "0.0.0.0" }, { "0.0.0.0" }) }, L"" },
        { "without addresses", { Adapter("RNDISFN", {}) }, L"" },
        { "one address", { Adapter("RNDISFN", { "192.168.2.1" }, { "255.255.255.0" }) }, L"192.168.2.255" },
        { "the last address wins",
            { Adapter(
                "RNDIS1", { "10.0.0.1", "0.0.0.0", "172.16.4.2" }, { "255.0.0.0", "", "255.255.0.0" }) },
            L"172.16.255.255" },
        { "the first addressed adapter wins",
            { Adapter("RNDIS0", { "0.0.0.0" }), Adapter("eth0", { "10.1.1.1" }, { "255.0.0.0" }),
                Adapter("RNDIS1", { "192.168.3.1" }, { "255.255.255.252" }),
                Adapter("RNDIS2", { "192.168.9.1" }, { "255.255.255.0" }) },
            L"192.168.3.3" },
        { "a mask not known: the address itself", { Adapter("RNDISFN", { "192.168.4.2" }) }, L"192.168.4.2" },
    };
    for (const auto& c : cases) {
        AdapterTable table(c.Adapters);
        const TDeviceNetUDPWanUSB::Detection found = TDeviceNetUDPWanUSB::Detect();
        EXPECT_EQ(found.Address, c.Address) << c.Case;
        EXPECT_EQ(found.State,
            *c.Address ? TDeviceNetUDPWanUSB::kAdapterPresent : TDeviceNetUDPWanUSB::kAdapterAbsent)
            << c.Case;
    }
}

// Moves the manual clock on a watch interval at a time until condition holds
// (a watcher that has not begun its wait yet gets the next step); false
// after about ten seconds of real time.
bool AdvanceUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Platform::AdvanceClock(TDeviceNetUDPWanUSB::kWatchIntervalMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct UsbLinkRoot : VekTest::TemporaryTerminalRoot {
    void SetUp() override
    {
        VekTest::TemporaryTerminalRoot::SetUp();
        Platform::UseManualClock(1000000);
    }
    void TearDown() override
    {
        (void)Platform::DetachUsb();
        Platform::UseRealClock();
        VekTest::TemporaryTerminalRoot::TearDown();
    }
};

TEST_F(UsbLinkRoot, TheDeviceOpensWhenTheAdapterComesAndClosesWhenItGoes)
{
    TDeviceNetUDPWanUSB device(FreeSubNet());
    EXPECT_EQ(device.GetTypeName(), L"NetUDPWanForNetUSB");
    EXPECT_EQ(device.GetAdapterState(), TDeviceNetUDPWanUSB::kAdapterAbsent);
    EXPECT_EQ(device.Open(L"10.9.9.9:7000", nullptr), 0) << "no adapter: nothing to open";
    EXPECT_FALSE(device.IsOpen());

    Platform::UsbAttachment network;
    network.Function = Platform::UsbFunction::Network;
    ASSERT_TRUE(Platform::AttachUsb(network));
    ASSERT_TRUE(AdvanceUntil([&] { return device.IsOpen(); })) << "the watcher did not open the device";
    EXPECT_EQ(device.GetAdapterState(), TDeviceNetUDPWanUSB::kAdapterPresent);
    EXPECT_EQ(device.GetAdapterAddress(), Platform::Utf8ToWide(Platform::kUsbNetworkBroadcast));
    // Opened on the adapter's address, whatever address it is given.
    EXPECT_EQ(device.Open(L"10.9.9.9:7000", nullptr), 0);
    EXPECT_TRUE(device.IsSame(Platform::Utf8ToWide(Platform::kUsbNetworkBroadcast), nullptr));

    ASSERT_TRUE(Platform::DetachUsb());
    ASSERT_TRUE(AdvanceUntil([&] { return !device.IsOpen(); })) << "the watcher did not close the device";
    EXPECT_EQ(device.GetAdapterState(), TDeviceNetUDPWanUSB::kAdapterAbsent);
}

// The host at the far end of the USB link: on this machine, at the link's
// broadcast address and the device's working port (shared with the device,
// which holds the port on every address).
class LinkHost {
public:
    explicit LinkHost(uint16_t port)
        : m_port(port)
    {
        m_socket = std::move(Platform::Socket::Create(Platform::Socket::Kind::Udp).Value());
        EXPECT_TRUE(m_socket->SetReuseAddress(true));
        EXPECT_TRUE(m_socket->Bind(Platform::kUsbNetworkBroadcast, port));
    }
    // The terminal's next datagram as a frame, and where it came from.
    std::optional<ClassicHost::Frame> Read(bool answer = false)
    {
        char buffer[2048];
        for (int waited = 0; waited < 20000; waited += 2) {
            auto got = m_socket->ReceiveFrom(buffer, sizeof buffer, &m_sender, &m_senderPort, 0);
            if (got)
                return ClassicHost::Decode(Framing::V3, std::string_view(buffer, *got), answer);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::nullopt;
    }
    // A frame to where the terminal's last datagram came from, else to the
    // terminal's working port on loopback.
    void Send(const std::string& frame)
    {
        const std::string to = m_sender.empty() ? "127.0.0.1" : m_sender;
        EXPECT_TRUE(m_socket->SendTo(frame.data(), frame.size(), to, m_senderPort ? m_senderPort : m_port));
    }

private:
    uint16_t m_port;
    std::unique_ptr<Platform::Socket> m_socket;
    std::string m_sender;
    uint16_t m_senderPort = 0;
};

struct UsbWire : VekTest::WireFixture {
    uint32_t subNet = FreeSubNet();

    void BeforeStart(TCommThread& commThread) override { commThread.SetSubNetID(subNet); }

    // veksim on the test's terminal, as a tester runs it; its exit status.
    int Simulate(const std::string& arguments)
    {
        const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
        const std::string tool
            = ((folder ? std::filesystem::path(folder) : Platform::GetProgramFolder()) / "veksim").string();
        const int status
            = std::system((tool + " --root '" + Root().string() + "' " + arguments + " >/dev/null").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(UsbWire, CarriesAHostExchangeOnceVeksimPlugsTheNetworkFunctionIn)
{
    MakeFolder("Program Files/VEK"); // a terminal root, as veksim wants one
    TProtocolEntry protocol;
    protocol.Name = L"P";
    protocol.Kind = TProtocolEntry::kOnDevice;
    protocol.Version = 31;
    thread->GetLists().Protocols.AddOrUpdate(protocol);
    thread->AddDevice(L"USB", kDeviceNetUDPWanUSB, L"", L"");
    TConnectionEntry connection;
    connection.Name = L"C";
    connection.Kind = TConnectionEntry::kDirect;
    connection.Device = L"USB";
    thread->GetLists().Connections.AddOrUpdate(connection);
    TLinkEntry link;
    link.Name = L"L";
    link.SubNet = subNet;
    link.HostAddress = 0x63;
    link.Protocol = L"P";
    link.Connection = L"C";
    thread->GetLists().Links.AddOrUpdate(link);
    ClassicHost::Addresses addresses;
    addresses.SubNet = subNet;

    // No cable: the link device stays closed and an exchange fails.
    ASSERT_EQ(thread->Connect(L"L", L""), 0);
    TDevice* device = thread->GetLinkDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetTypeName(), L"NetUDPWanForNetUSB");
    EXPECT_FALSE(device->IsOpen());
    Send("AB", "lost");
    EXPECT_NE(Wait(), kFrameGood);

    ASSERT_EQ(Simulate("usb attach network"), 0);
    ASSERT_EQ(thread->Connect(L"L", L""), 0);
    device = thread->GetLinkDevice();
    ASSERT_TRUE(AdvanceUntil([&] { return device->IsOpen(); })) << "the cable came, the device did not open";
    LinkHost host(static_cast<uint16_t>(TDeviceNetUDPWan::kDefaultPort + subNet));

    // The terminal's record reaches the host; the host's answer comes back.
    Send("AB", "hello");
    auto frame = host.Read();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Command, "AB");
    EXPECT_EQ(frame->Data, "hello");
    EXPECT_TRUE(frame->CrcOk);
    host.Send(ClassicHost::Encode(Framing::V3, addresses, "AK", "", frame->Sequence, true));
    EXPECT_EQ(Wait(), kFrameGood);

    // The host's request reaches the terminal, which answers it.
    thread->GetFrame().SetCommand("XY");
    thread->PostCommand(TCommThread::kCmdReceive);
    host.Send(ClassicHost::Encode(Framing::V3, addresses, "XY", "from the host", '?'));
    auto answer = host.Read(true);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Command, "AK");
    EXPECT_EQ(Wait(), kFrameGood);
    EXPECT_EQ(std::string(thread->GetFrame().Data, thread->GetFrame().Length), "from the host");

    // The cable goes: the device closes.
    ASSERT_EQ(Simulate("usb detach"), 0);
    EXPECT_TRUE(AdvanceUntil([&] { return !device->IsOpen(); })) << "the cable went, the device stayed open";
}

} // namespace
