// The runtime's link devices on the simulated terminal's own ports, through
// `vek` itself: a script on the classic road records a device (PCD), carries
// a link over it (PCX, PCP, PCH) and exchanges frames with a host of the
// test's own on the port's far side; then the host pulls the link in the
// middle of an exchange and the script sees the failure, without a hang.
//
// - Bluetooth: the Bluetooth library's virtual COM port is a line of the
//   simulated terminal carried to the host's TCP port (veksim link
//   bluetooth); pulling is the host ending its connection, or the radio
//   going off.
// - Raw infrared and the USB cable: ports of the port table (a
//   pseudo-terminal of the test's), found through the registry as the
//   terminal's drivers enter them.
// - The scan service: its raw channel carried to the host side of a cradle
//   (veksim link adc), its label channel delivering labels and keys to the
//   service; pulling is the host ending its connection or the cradle's far
//   end going (veksim link adc none).
#include "app/tests/VekProcess.h"

#include "comms/tests/ClassicHost.h"

#include "app/ExitStatus.h"

#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "platform/Socket.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "platform/terminal/SimulatedLine.h"
#include "platform/terminal/SimulatedPeer.h"
#include "platform/terminal/SimulatorControl.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using ClassicHost::Framing;
using ClassicHost::LearnTerminal;

class LinkDevicesProgram : public VekTest::VekProgramFixture {
protected:
    // A script that records device DEV of a type and settings and a link L
    // over it (host protocol 3.1, one retry).
    static std::string LinkScript(const std::string& load, const std::string& type, const std::string& settings)
    {
        return "PGS|S|VEK_AGENT|N\r\n" + load + "PCD|S|DEV|" + type + "|" + settings
            + "\r\n"
              "PCX|S|C|Direct|DEV|\r\n"
              "PCP|S|P|VekLink;31|512;1;300\r\n"
              "PCH|S|L|1;99|P|C|\r\n";
    }

    // The same sending two records over the link; what it saw goes to LG.dat.
    static std::string ExchangeScript(const std::string& load, const std::string& type, const std::string& settings)
    {
        return LinkScript(load, type, settings)
            + "CNO|L|AB|hello\r\n"
              "FWR|LG|F|first &99 &95\r\n"
              "CNO|L|AB|second\r\n"
              "FWR|LG|F|second &99 &95\r\n";
    }

    // The radio on, the remote device 00:11:22:33:44:55 in range and its
    // serial port carried to a listener of the test's.
    bool BluetoothPeerAt(uint16_t port)
    {
        return Veksim("bluetooth on") == 0 && Veksim("bluetooth peer 00:11:22:33:44:55") == 0
            && Veksim("link bluetooth 127.0.0.1:" + std::to_string(port)) == 0;
    }

    // The simulated terminal of the test's root, with the scan service
    // still the scan service's own (attribute 676 at 0).
    std::shared_ptr<Platform::SimulatorControl> SimulatorWithScanServiceOwn()
    {
        Platform::SetTerminalRoot(m_root);
        auto control = Platform::SimulatorControl::Open(Platform::GetRunFolder());
        EXPECT_TRUE(control);
        if (!control)
            return nullptr;
        EXPECT_EQ(control.Value()->GetAttribute(kScanServiceAttribute)->Bytes, std::string(1, '\0'));
        return std::move(control.Value());
    }

    // A TCP listener of the test's on a loopback port of its own.
    static std::unique_ptr<Platform::Socket> Listener()
    {
        auto made = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
        EXPECT_TRUE(made);
        std::unique_ptr<Platform::Socket> listener = std::move(made.Value());
        EXPECT_TRUE(listener->Bind("127.0.0.1", 0));
        EXPECT_TRUE(listener->Listen(1));
        return listener;
    }

    // The script's first record is answered, the second comes and then the
    // link goes (pull); the clock moves on until the runtime has ended.
    template <typename Read, typename Answer, typename Pull>
    void HostPart(Read read, Answer answer, Pull pull)
    {
        auto first = read();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->Command, "AB");
        EXPECT_EQ(first->Data, "hello");
        answer(*first);
        auto second = read();
        ASSERT_TRUE(second);
        EXPECT_EQ(second->Data, "second");
        pull();
        // Until the runtime has ended: an advance sent before a wait (the
        // retry's, an error box's) has begun is lost, so the clock keeps
        // moving rather than by a fixed amount.
        const auto deadline = std::chrono::steady_clock::now() + VekTest::kChildDeadline;
        while (std::chrono::steady_clock::now() < deadline && Control("advance 100") == "OK\n")
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // The terminal's connection to a listener of the test's that it makes
    // once the runtime has switched the scan service to state (attribute
    // 676: 1 while Bluetooth has it, 0 while the scan service's channels
    // have it); none when it never comes. The runtime gives the service 10 s
    // on its clock to settle after the switch, so the clock is moved past
    // them. An advance given just before that pause begins is lost to it, so
    // another follows when no connection comes within a while of real time;
    // three at most, so that a wait begun after the pause (the Bluetooth
    // stack's 30 s watchdog) never sees its time run out.
    std::unique_ptr<Platform::Socket> AcceptOnceSettled(
        Platform::SimulatorControl& control, char state, Platform::Socket& listener)
    {
        const auto deadline = std::chrono::steady_clock::now() + VekTest::kChildDeadline;
        for (;;) {
            auto service = control.GetAttribute(kScanServiceAttribute);
            if (service && service->Bytes == std::string(1, state))
                break;
            if (std::chrono::steady_clock::now() > deadline)
                return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int advance = 0; advance < 3; ++advance) {
            if (Control("advance 10000") != "OK\n")
                return nullptr;
            auto ready = listener.PollReadable(10000);
            if (ready && *ready)
                return AcceptTerminal(listener);
        }
        return nullptr;
    }

    static constexpr uint32_t kScanServiceAttribute = 676;

    // The one connection the terminal makes to a listener of the test's;
    // none when it never comes.
    static std::unique_ptr<Platform::Socket> AcceptTerminal(Platform::Socket& listener)
    {
        auto waiting = listener.PollReadable(30000);
        if (!waiting || !*waiting)
            return nullptr;
        auto accepted = listener.Accept();
        return accepted ? std::move(accepted.Value()) : nullptr;
    }

    // What a peer sends up to and with the byte last (less when it ends or
    // goes silent first).
    static std::string ReceiveUpTo(Platform::Socket& peer, char last)
    {
        std::string got;
        char buffer[64];
        while (got.find(last) == std::string::npos) {
            auto received = peer.Receive(buffer, sizeof buffer, 30000);
            if (!received || *received == 0)
                break;
            got.append(buffer, *received);
        }
        return got;
    }

    std::string RunAndRead()
    {
        VekTest::VekProcess& vek = StartVek();
        EXPECT_EQ(vek.WaitForExit(), kExitEnded) << StderrText();
        return ReadFile("Program Files/VEK/Projects/Default/LG.dat");
    }

    void SetRegistry(Platform::RegistryRoot root, const std::wstring& key, const std::wstring& name,
        const Platform::RegistryValue& value)
    {
        Platform::SetTerminalRoot(m_root);
        Platform::Registry registry;
        ASSERT_TRUE(registry.SetValue(root, key, name, value).Ok());
    }
};

// How a link is pulled in the middle of the exchange.
enum class Pull { HostEndsConnection, RadioGoesOff };

class BluetoothLinkProgram : public LinkDevicesProgram, public ::testing::WithParamInterface<Pull> {};

TEST_P(BluetoothLinkProgram, CarriesFramesUntilTheLinkIsPulled)
{
    ClassicHost::StreamHost host(Framing::V3);
    ASSERT_EQ(Veksim("bluetooth on"), 0);
    ASSERT_EQ(Veksim("bluetooth peer 00:11:22:33:44:55"), 0);
    ASSERT_EQ(Veksim("link bluetooth 127.0.0.1:" + std::to_string(host.GetPort())), 0);
    WriteSystemProgram(ExchangeScript("ZCE|BT|VekBT.dll\r\n", "BTVCOMM", "00:11:22:33:44:55"));
    std::thread hostPart([&] {
        ASSERT_TRUE(host.Accept());
        HostPart([&] { return host.Read(); },
            [&](const ClassicHost::Frame& frame) {
                LearnTerminal(host.GetAddresses(), frame);
                host.Answer("AK", "over the air");
            },
            [&] {
                if (GetParam() == Pull::HostEndsConnection) {
                    host.Drop();
                    return;
                }
                EXPECT_EQ(Veksim("bluetooth off"), 0);
                EXPECT_FALSE(host.Read()); // the terminal's side ended the connection
            });
    });
    const std::string log = RunAndRead();
    hostPart.join();
    // A pulled link leaves the host silent: the record fails once its retry
    // has gone unanswered too.
    EXPECT_EQ(log, "first 0 over the air\r\nsecond 00001 \r\n");
}

INSTANTIATE_TEST_SUITE_P(Pulls, BluetoothLinkProgram, ::testing::Values(Pull::HostEndsConnection, Pull::RadioGoesOff));

// The Bluetooth link device is kept as the terminal's Bluetooth connection:
// opened by a direct connection (CXC), it stays up while another device
// takes the link, and the device check (CDK) still finds it connected; a
// link that comes back to it goes on over the same connection. Pulled in
// the middle of an exchange, the record fails; closing the whole link ends
// the connection.
TEST_F(LinkDevicesProgram, TheBluetoothConnectionIsKeptAcrossLinkChangesAndCheckedByTheDeviceCheck)
{
    ClassicHost::StreamHost host(Framing::V3);
    ASSERT_EQ(Veksim("bluetooth on"), 0);
    ASSERT_EQ(Veksim("bluetooth peer 00:11:22:33:44:55"), 0);
    ASSERT_EQ(Veksim("link bluetooth 127.0.0.1:" + std::to_string(host.GetPort())), 0);
    WriteSystemProgram("PGS|S|VEK_AGENT|N\r\n"
                       "ZCE|BT|VekBT.dll\r\n"
                       "PCD|S|DEV|BTVCOMM|00:11:22:33:44:55\r\n"
                       "PCD|S|OTHER|COM57|9600\r\n"
                       "PCX|S|C|Direct|DEV|\r\n"
                       "PCX|S|C2|Direct|OTHER|\r\n"
                       "PCP|S|P|VekLink;31|512;1;300\r\n"
                       "PCH|S|L|1;99|P|C|\r\n"
                       "CDK|DEV\r\n"
                       "FWR|LG|F|idle &99 &95\r\n"
                       "CXC|C\r\n"
                       "FWR|LG|F|opened &99\r\n"
                       "CDK|DEV\r\n"
                       "FWR|LG|F|link &99 &95\r\n"
                       "CNO|L|AB|hello\r\n"
                       "FWR|LG|F|first &99 &95\r\n"
                       "CXC|C2\r\n"
                       "FWR|LG|F|other &99\r\n"
                       "CDK|DEV\r\n"
                       "FWR|LG|F|kept &99 &95\r\n"
                       "CNO|L|AB|second\r\n"
                       "FWR|LG|F|second &99 &95\r\n"
                       "CND|L|2\r\n"
                       "CDK|DEV\r\n"
                       "FWR|LG|F|closed &99 &95\r\n");
    std::thread hostPart([&] {
        ASSERT_TRUE(host.Accept());
        HostPart([&] { return host.Read(); },
            [&](const ClassicHost::Frame& frame) {
                LearnTerminal(host.GetAddresses(), frame);
                host.Answer("AK", "over the air");
            },
            [&] { host.Drop(); });
    });
    const std::string log = RunAndRead();
    hostPart.join();
    EXPECT_EQ(log,
        "idle 1 Not connected.\r\nopened 0\r\nlink 0 Device connected\r\nfirst 0 over the air\r\n"
        "other 1\r\nkept 0 Device connected\r\nsecond 00001 \r\nclosed 1 Not connected.\r\n");
}

// The Bluetooth library stays initialised when a link over it ends: once
// the script has closed its Bluetooth link, or the terminal's wake-up has
// closed it, the next record makes the link again over the same library,
// which the script loaded once.
enum class LinkEnd { ScriptClosesTheLink, TerminalWakesUp };

class BluetoothLinkAgainProgram : public LinkDevicesProgram, public ::testing::WithParamInterface<LinkEnd> {};

TEST_P(BluetoothLinkAgainProgram, TheNextRecordMakesTheLinkAgain)
{
    const bool wake = GetParam() == LinkEnd::TerminalWakesUp;
    ClassicHost::StreamHost host(Framing::V3);
    ASSERT_TRUE(BluetoothPeerAt(host.GetPort()));
    WriteSystemProgram(LinkScript("ZCE|BT|VekBT.dll\r\n", "BTVCOMM", "00:11:22:33:44:55")
        + "CNO|L|AB|hello\r\n"
          "FWR|LG|F|first &99 &95\r\n"
        + (wake ? "BKP|EN|+1\r\n" : "CND|L|2\r\n")
        + "CNO|L|AB|again\r\n"
          "FWR|LG|F|again &99 &95\r\n");
    VekTest::VekProcess& vek = StartVek();

    ASSERT_TRUE(host.Accept()) << StderrText();
    auto first = host.Read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Data, "hello");
    LearnTerminal(host.GetAddresses(), *first);
    host.Answer("AK", "first link");
    if (wake) {
        ASSERT_EQ(Control("wait-input 30000"), "OK\n") << StderrText();
        ASSERT_EQ(Veksim("wake"), 0);
        const std::string dump = WaitForDump("wake-ups=1");
        ASSERT_NE(dump.find("wake-ups=1"), std::string::npos) << dump;
    }
    EXPECT_FALSE(host.Read()); // the terminal's side ended the link
    if (wake) {
        EXPECT_EQ(Control("key EN"), "OK\n");
    }

    ASSERT_TRUE(host.Accept(30000)) << "the next record did not make the link again";
    auto second = host.Read();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Data, "again");
    host.Answer("AK", "second link");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded) << StderrText();
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"), "first 0 first link\r\nagain 0 second link\r\n");
}

INSTANTIATE_TEST_SUITE_P(Ends, BluetoothLinkAgainProgram,
    ::testing::Values(LinkEnd::ScriptClosesTheLink, LinkEnd::TerminalWakesUp),
    [](const ::testing::TestParamInfo<LinkEnd>& info) {
        return std::string(info.param == LinkEnd::TerminalWakesUp ? "TerminalWakesUp" : "ScriptClosesTheLink");
    });

// The script's own Bluetooth serial device (PCD type "BTVCOMM") over the
// Bluetooth stack: it takes the scan service for Bluetooth (and gives it 10 s
// on the clock to settle), pairs with the device in range, carries bytes both
// ways, and once the radio goes off a read waiting for the host fails and
// the next write cannot make the link again.
TEST_F(LinkDevicesProgram, AScriptsBluetoothDeviceCarriesBytesUntilTheRadioGoesOff)
{
    std::unique_ptr<Platform::Socket> listener = Listener();
    ASSERT_TRUE(BluetoothPeerAt(listener->GetLocalPort()));
    std::shared_ptr<Platform::SimulatorControl> control = SimulatorWithScanServiceOwn();
    ASSERT_TRUE(control);
    WriteSystemProgram("PGS|S|VEK_AGENT|N\r\n"
                       "PCD|S|BT|BTVCOMM|00-11-22-33-44-55;1234\r\n"
                       "CDC|BT\r\n"
                       "FWR|LG|F|open &99\r\n"
                       "CDO|BT|<hello>\r\n"
                       "FWR|LG|F|sent &99\r\n"
                       "CDI|BT|A0|<|>|100|0\r\n"
                       "FWR|LG|F|got &99 &A0\r\n"
                       "CDI|BT|A1|<|>|100|0\r\n"
                       "FWR|LG|F|lost &99 &95\r\n"
                       "CDO|BT|<again>\r\n"
                       "FWR|LG|F|again &99 &95\r\n");
    std::thread hostPart([&] {
        std::unique_ptr<Platform::Socket> accepted = AcceptOnceSettled(*control, '\x01', *listener);
        ASSERT_TRUE(accepted) << "the terminal never connected";
        EXPECT_EQ(ReceiveUpTo(*accepted, '>'), "<hello>");
        ASSERT_TRUE(accepted->SendAll("<back>", 6).Ok());
        EXPECT_EQ(Veksim("bluetooth off"), 0);
        char buffer[64];
        auto ended = accepted->Receive(buffer, sizeof buffer, 30000);
        EXPECT_TRUE(ended && *ended == 0); // the terminal's side ended the connection
    });
    const std::string log = RunAndRead();
    hostPart.join();
    EXPECT_EQ(log, "open 0\r\nsent 0\r\ngot 0 back\r\nlost 1 \r\nagain 1 Device Send failed\r\n");
    EXPECT_EQ(control->GetAttribute(kScanServiceAttribute)->Bytes, "\x01"); // still Bluetooth's
}

// The terminal's scan service serves Bluetooth or its own channels, one at a
// time: the script's Bluetooth device, opened while its raw channel device
// is open, closes that device and switches the service to Bluetooth; the
// raw channel device, opened again to write, closes the Bluetooth device
// (its peer sees the connection end) and takes the service back. Each switch
// gives the service 10 s on the runtime's clock to settle.
TEST_F(LinkDevicesProgram, TheScanServiceGoesToBluetoothAndBackAsTheScriptsDevicesTakeTurns)
{
    std::unique_ptr<Platform::Socket> bluetooth = Listener();
    std::unique_ptr<Platform::Socket> cradle = Listener();
    ASSERT_TRUE(BluetoothPeerAt(bluetooth->GetLocalPort()));
    ASSERT_EQ(Veksim("link adc 127.0.0.1:" + std::to_string(cradle->GetLocalPort())), 0);
    std::shared_ptr<Platform::SimulatorControl> control = SimulatorWithScanServiceOwn();
    ASSERT_TRUE(control);
    WriteSystemProgram("PGS|S|VEK_AGENT|N\r\n"
                       "PCD|S|AR|COM1|9600\r\n"
                       "PCD|S|BT|BTVCOMM|00:11:22:33:44:55\r\n"
                       "CDC|AR\r\n"
                       "FWR|LG|F|adc &99\r\n"
                       "CDC|BT\r\n"
                       "FWR|LG|F|bt &99\r\n"
                       "CDO|BT|<bt>\r\n"
                       "FWR|LG|F|bt sent &99\r\n"
                       "CDI|BT|A0|<|>|100|0\r\n"
                       "FWR|LG|F|bt got &99 &A0\r\n"
                       "CDO|AR|<adc>\r\n"
                       "FWR|LG|F|adc sent &99\r\n");
    std::thread farSides([&] {
        std::unique_ptr<Platform::Socket> remote = AcceptOnceSettled(*control, '\x01', *bluetooth);
        ASSERT_TRUE(remote) << "the Bluetooth device never connected";
        EXPECT_EQ(ReceiveUpTo(*remote, '>'), "<bt>");
        ASSERT_TRUE(remote->SendAll("<ok>", 4).Ok()); // the script goes on once it has the answer
        std::unique_ptr<Platform::Socket> host = AcceptOnceSettled(*control, '\0', *cradle);
        ASSERT_TRUE(host) << "the raw channel never reached the cradle";
        EXPECT_EQ(ReceiveUpTo(*host, '>'), "<adc>");
        char buffer[16];
        auto ended = remote->Receive(buffer, sizeof buffer, 30000);
        EXPECT_TRUE(ended && *ended == 0) << "the Bluetooth connection outlived the device";
    });
    const std::string log = RunAndRead();
    farSides.join();
    EXPECT_EQ(log, "adc 0\r\nbt 0\r\nbt sent 0\r\nbt got 0 ok\r\nadc sent 0\r\n");
    EXPECT_EQ(control->GetAttribute(kScanServiceAttribute)->Bytes, std::string(1, '\0'));
}

// The scan service's raw channel (PCD type "ADC") to the host side of a
// cradle (veksim link adc): the channel is set up for raw data when the link
// opens; when the service has lost that set-up (attribute 383 changed under
// it) the next write is refused with -10, and the device sets the channel
// up again and sends once more. Pulled, the cradle reports no connection
// and the script's record fails. The scan service gets its former mode back.
TEST_F(LinkDevicesProgram, TheScanServicesRawChannelCarriesFramesAndSetsItselfUpAgain)
{
    ClassicHost::StreamHost host(Framing::V3);
    ASSERT_EQ(Veksim("link adc 127.0.0.1:" + std::to_string(host.GetPort())), 0);
    Platform::SetTerminalRoot(m_root);
    auto control = Platform::SimulatorControl::Open(Platform::GetRunFolder());
    ASSERT_TRUE(control);
    const auto foundMode = control.Value()->GetAttribute(383);
    ASSERT_TRUE(foundMode);
    ASSERT_NE(foundMode->Bytes, std::string(1, '\x12'));
    WriteSystemProgram(ExchangeScript("", "ADC", "9600"));
    std::thread hostPart([&] {
        ASSERT_TRUE(host.Accept());
        HostPart([&] { return host.Read(); },
            [&](const ClassicHost::Frame& frame) {
                LearnTerminal(host.GetAddresses(), frame);
                EXPECT_EQ(control.Value()->GetHostAttributes("RAW")->substr(0, 4), std::string("\x00\x00\x05\x0A", 4));
                EXPECT_EQ(control.Value()->GetAttribute(383)->Bytes, "\x12");
                // The service forgets the raw mode before the next record.
                EXPECT_TRUE(control.Value()->SetAttribute(383, *foundMode).Ok());
                host.Answer("AK", "cradle");
            },
            [&] { host.Drop(); });
    });
    const std::string log = RunAndRead();
    hostPart.join();
    EXPECT_EQ(log.substr(0, log.find("\r\n") + 2), "first 0 cradle\r\n");
    EXPECT_NE(log.find("second 00001"), std::string::npos) << log;
    EXPECT_EQ(control.Value()->GetAttribute(383)->Bytes, foundMode->Bytes);
}

// The scan service's label channel as a link device (PCD type "SCANSVC"),
// written by the modem instruction: "symbology|label" goes to the service
// as labels of the symbology's type, key escapes as keys in between. The
// device has nothing to read, so the instruction waits for an answer until
// the input table's time-out ends it. Once the cradle is pulled the device
// reports itself not connected and a write is refused at once, with the
// communication thread's error box.
TEST_F(LinkDevicesProgram, TheScanServicesLabelChannelSendsLabelsAndKeysUntilTheCradleIsPulled)
{
    auto listener = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
    ASSERT_TRUE(listener->Bind("127.0.0.1", 0));
    ASSERT_TRUE(listener->Listen(1));
    ASSERT_EQ(Veksim("link adc 127.0.0.1:" + std::to_string(listener->GetLocalPort())), 0);
    ASSERT_EQ(Veksim("labels clear"), 0);
    ASSERT_EQ(Veksim("keys clear"), 0);
    Platform::SetTerminalRoot(m_root);
    auto control = Platform::SimulatorControl::Open(Platform::GetRunFolder());
    ASSERT_TRUE(control);
    WriteSystemProgram("PGS|S|VEK_AGENT|N\r\n"
                       "PCD|S|SC|SCANSVC|\r\n"
                       "PIN|2000|E1\r\n"
                       "CMD|SC|c39|AB~1065CD\r\n"
                       "BQX\r\n"
                       "BLB|E1\r\n"
                       "PIN|0|E1\r\n"
                       "FWR|LG|F|sent &99\r\n"
                       "CDK|SC\r\n"
                       "FWR|LG|F|cradle &99 &95\r\n"
                       "TWT|1000\r\n"
                       "CDK|SC\r\n"
                       "FWR|LG|F|pulled &99 &95\r\n"
                       "CMD|SC|UPCA|012345678905\r\n"
                       "FWR|LG|F|refused &99\r\n"
                       "TWT|60000\r\n");
    VekTest::VekProcess& vek = StartVek();

    // Two labels of type C39 around the key: modifier 1, code 65.
    std::vector<Platform::SimulatorControl::Label> labels;
    const auto deadline = std::chrono::steady_clock::now() + VekTest::kChildDeadline;
    while (labels.size() < 2 && std::chrono::steady_clock::now() < deadline && vek.IsRunning()) {
        if (auto label = control.Value()->TakeLabel())
            labels.push_back(*label);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(labels.size(), 2u) << StderrText();
    EXPECT_EQ(labels[0].Type, 55);
    EXPECT_EQ(labels[0].Data, "AB");
    EXPECT_EQ(labels[1].Type, 55);
    EXPECT_EQ(labels[1].Data, "CD\r\n"); // the modem instruction ends its text with CR LF
    const auto keys = control.Value()->GetKeyEvents();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].VirtualKey, 65);
    EXPECT_EQ(keys[0].Flags, 1u << 8);

    // The input table's time-out ends the wait for an answer that never comes.
    EXPECT_EQ(Control("advance 2000"), "OK\n");
    std::string dump;
    for (int step = 0; step < 200 && dump.find("wait-timer=1000") == std::string::npos; ++step) {
        EXPECT_EQ(Control("advance 50"), "OK\n");
        dump = Control("dump");
    }
    ASSERT_NE(dump.find("wait-timer=1000"), std::string::npos) << dump;
    ASSERT_EQ(Veksim("link adc none"), 0);
    EXPECT_EQ(Control("advance 1000"), "OK\n");
    // The refused write shows the communication thread's error box, which
    // closes itself after a while on the runtime's clock.
    dump = WaitForDump("Network Error");
    EXPECT_NE(dump.find("ThreadHandler : Network Error"), std::string::npos) << dump;
    for (int step = 0; step < 200 && dump.find("wait-timer=60000") == std::string::npos; ++step) {
        EXPECT_EQ(Control("advance 500"), "OK\n");
        dump = Control("dump");
    }
    EXPECT_EQ(ReadFile("Program Files/VEK/Projects/Default/LG.dat"),
        "sent 00001\r\ncradle 0 Device connected\r\npulled 1 Not connected.\r\nrefused 00001\r\n");
    EXPECT_FALSE(control.Value()->TakeLabel()); // nothing of the refused write reached the service
    EXPECT_EQ(Control("advance 60000"), "OK\n");
    EXPECT_EQ(vek.WaitForExit(), kExitEnded);
}

// veksim scans labels of every type of the scan service's symbology table,
// by name in any case, besides its own names and a decoder code given as is.
TEST_F(LinkDevicesProgram, VeksimScansLabelsByTheNamesOfTheSymbologyTable)
{
    struct Case {
        const char* Type;
        int Exit;
        uint8_t Code;
    };
    const Case cases[] = { { "UPCA", 0, 50 }, { "rss14", 0, 76 }, { "mpdf", 0, 69 }, { "JPO", 0, 100 },
        { "EAN13", 0, 53 }, { "code:X", 0, 'X' }, { "C49", 2, 0 }, { "KB", 2, 0 } };
    ASSERT_EQ(Veksim("labels clear"), 0);
    Platform::SetTerminalRoot(m_root);
    auto control = Platform::SimulatorControl::Open(Platform::GetRunFolder());
    ASSERT_TRUE(control);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Type);
        EXPECT_EQ(WEXITSTATUS(Veksim(std::string("scan ") + c.Type + " 4006381333931 2>/dev/null")), c.Exit);
        auto label = control.Value()->TakeLabel();
        ASSERT_EQ(label.has_value(), c.Exit == 0);
        if (label) {
            EXPECT_EQ(label->Type, c.Code);
            EXPECT_EQ(label->Data, "4006381333931");
        }
    }
}

// The script's own device on the scan service's raw channel (PCD type
// "COM..."): it sets the channel up at its baud rate when it opens and
// carries bytes both ways to the host side of the cradle; when the service
// has lost the raw mode a call is refused (-10), and the device sets the
// channel up again and goes on. Pulled, a read waiting for the host fails
// and the next write is refused; the service gets its former mode back.
TEST_F(LinkDevicesProgram, AScriptsScanServiceDeviceCarriesBytesUntilTheCradleIsPulled)
{
    auto listener = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
    ASSERT_TRUE(listener->Bind("127.0.0.1", 0));
    ASSERT_TRUE(listener->Listen(1));
    ASSERT_EQ(Veksim("link adc 127.0.0.1:" + std::to_string(listener->GetLocalPort())), 0);
    Platform::SetTerminalRoot(m_root);
    auto control = Platform::SimulatorControl::Open(Platform::GetRunFolder());
    ASSERT_TRUE(control);
    const auto foundMode = control.Value()->GetAttribute(383);
    ASSERT_TRUE(foundMode);
    ASSERT_NE(foundMode->Bytes, "\x12");
    WriteSystemProgram("PGS|S|VEK_AGENT|N\r\n"
                       "PCD|S|AR|COM1|9600;;;;;2\r\n"
                       "CDC|AR\r\n"
                       "FWR|LG|F|open &99\r\n"
                       "CDO|AR|<hello>\r\n"
                       "FWR|LG|F|sent &99\r\n"
                       "CDI|AR|A0|<|>|100|0\r\n"
                       "FWR|LG|F|got &99 &A0\r\n"
                       "CDO|AR|<two>\r\n"
                       "FWR|LG|F|sent &99\r\n"
                       "CDI|AR|A1|<|>|100|0\r\n"
                       "FWR|LG|F|lost &99 &95\r\n"
                       "CDO|AR|<again>\r\n"
                       "FWR|LG|F|again &99 &95\r\n");
    std::thread hostPart([&] {
        std::unique_ptr<Platform::Socket> accepted = AcceptTerminal(*listener);
        ASSERT_TRUE(accepted) << "the terminal never connected";
        EXPECT_EQ(ReceiveUpTo(*accepted, '>'), "<hello>");
        EXPECT_EQ(control.Value()->GetHostAttributes("RAW")->substr(0, 4), std::string("\x00\x00\x05\x0A", 4));
        EXPECT_EQ(control.Value()->GetAttribute(383)->Bytes, "\x12");
        // The service forgets the raw mode before the host answers.
        EXPECT_TRUE(control.Value()->SetAttribute(383, *foundMode).Ok());
        ASSERT_TRUE(accepted->SendAll("<back>", 6).Ok());
        EXPECT_EQ(ReceiveUpTo(*accepted, '>'), "<two>");
        EXPECT_EQ(control.Value()->GetAttribute(383)->Bytes, "\x12"); // set up again on the way
        accepted.reset(); // the cradle is pulled
    });
    const std::string log = RunAndRead();
    hostPart.join();
    EXPECT_EQ(log, "open 0\r\nsent 0\r\ngot 0 back\r\nsent 0\r\nlost 1 \r\nagain 1 Device Send failed\r\n");
    EXPECT_EQ(control.Value()->GetAttribute(383)->Bytes, foundMode->Bytes);
}

// The infrared port and the USB cable's port are lines of the test's own
// (the simulated terminal's line to a host, made in this process), entered
// where the terminal's drivers enter their ports: the infrared driver's
// "Comm\IrDA" "Port", the USB serial function's attach (veksim usb).
struct SerialKind {
    const char* Name;
    const char* Type; // PCD's type text
    const wchar_t* Port;
    const char* Check; // what the device check (CDK) says once the link is pulled
};

class SerialLinkProgram : public LinkDevicesProgram, public ::testing::WithParamInterface<SerialKind> {};

TEST_P(SerialLinkProgram, CarriesFramesUntilTheHostPullsTheLink)
{
    const SerialKind& kind = GetParam();
    ClassicHost::StreamHost host(Framing::V3);
    Platform::SetTerminalRoot(m_root);
    ASSERT_TRUE(Platform::SimulatedPeer::SetFarEnd("line", "127.0.0.1:" + std::to_string(host.GetPort())).Ok());
    auto line = Platform::SimulatedLine::Open(kind.Port, "line");
    ASSERT_TRUE(line);
    ASSERT_TRUE(host.Accept());
    if (std::string_view(kind.Type) == "RawIR") {
        Platform::RegistryValue port;
        port.Type = Platform::RegistryType::Number;
        port.Number = 3;
        SetRegistry(Platform::RegistryRoot::LocalMachine, L"Comm\\IrDA", L"Port", port);
    } else {
        ASSERT_EQ(Veksim("usb attach serial " + Platform::WideToUtf8(kind.Port) + " " + line.Value()->GetNearEndPath()), 0);
    }
    WriteSystemProgram(ExchangeScript("", kind.Type, "9600;8;N;1;N") + "CDK|DEV\r\nFWR|LG|F|check &99 &95\r\n");
    std::thread hostPart([&] {
        HostPart([&] { return host.Read(); },
            [&](const ClassicHost::Frame& frame) {
                LearnTerminal(host.GetAddresses(), frame);
                host.Answer("AK", kind.Name);
            },
            [&] { host.Drop(); });
    });
    const std::string log = RunAndRead();
    hostPart.join();
    EXPECT_EQ(log, std::string("first 0 ") + kind.Name + "\r\nsecond 00001 \r\ncheck " + kind.Check + "\r\n");
    EXPECT_FALSE(line.Value()->IsUp());
}

INSTANTIATE_TEST_SUITE_P(Kinds, SerialLinkProgram,
    ::testing::Values(SerialKind { "infrared", "RawIR", L"COM3:", "0 Device connected" },
        SerialKind { "cable", "USB", L"COM9:", "1 Not connected." }),
    [](const ::testing::TestParamInfo<SerialKind>& info) { return std::string(info.param.Type); });

} // namespace
