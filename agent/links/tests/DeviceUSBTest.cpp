// The USB device: the mode it reads from the registry and the adapter table,
// the inner device and targets of each mode, how it follows the link's
// notifications, and receives that wait for the link and end with the
// device.
#include "links/TDeviceSerial.h"
#include "links/TDeviceTCPFrame.h"
#include "links/TDeviceUDP.h"
#include "links/TDeviceUSB.h"

#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"
#include "platform/UsbLink.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace {

using namespace VekAgent;
using Platform::RegistryRoot;

// The helpers write the registry keys that TDeviceUSB reads. TearDown followed by SetUp, as some
// tests do partway through, starts a fresh root that no longer holds what earlier cases wrote.
class DeviceUSBTest : public VekTest::TemporaryTerminalRoot {
protected:
    static void CreateKey(RegistryRoot root, const std::wstring& key)
    {
        Platform::Registry registry;
        ASSERT_TRUE(registry.CreateKey(root, key));
    }
    static void SetText(const std::wstring& key, const std::wstring& name, const std::wstring& text)
    {
        Platform::Registry registry;
        // The key is created before the value is set, so callers never need to create it first.
        ASSERT_TRUE(registry.CreateKey(RegistryRoot::LocalMachine, key));
        Platform::RegistryValue value;
        value.Text = text;
        ASSERT_TRUE(registry.SetValue(RegistryRoot::LocalMachine, key, name, value));
    }
    static void SetAutoConnect(uint32_t number)
    {
        Platform::Registry registry;
        ASSERT_TRUE(registry.CreateKey(RegistryRoot::CurrentUser, L"ControlPanel\\Comm"));
        Platform::RegistryValue value;
        value.Type = Platform::RegistryType::Number;
        value.Number = number;
        // AutoCnct lives under CurrentUser as a number, unlike the driver keys, which live under
        // LocalMachine.
        ASSERT_TRUE(registry.SetValue(RegistryRoot::CurrentUser, L"ControlPanel\\Comm", L"AutoCnct", value));
    }
    static void SetClientDriver(const wchar_t* driver)
    {
        SetText(L"Drivers\\USB\\FunctionDrivers", L"DefaultClientDriver", driver);
    }
    static void NameHost(const wchar_t* host, const char* address)
    {
        const std::wstring key = std::wstring(L"Comm\\Tcpip\\hosts\\") + host;
        CreateKey(RegistryRoot::LocalMachine, key);
        // The parsed address is stored as the four raw bytes of the value in memory, under the
        // host's own key.
        uint32_t dotted = 0;
        ASSERT_TRUE(Platform::ParseDottedAddress(address, dotted));
        Platform::RegistryValue value;
        value.Type = Platform::RegistryType::Binary;
        value.Bytes.assign(reinterpret_cast<uint8_t*>(&dotted), reinterpret_cast<uint8_t*>(&dotted) + 4);
        Platform::Registry registry;
        ASSERT_TRUE(registry.SetValue(RegistryRoot::LocalMachine, key, L"ipaddr", value));
    }
    // A pseudo-terminal standing for the serial function's port COM9:.
    void AttachSerialLine(bool desktopLink = false)
    {
        auto pair = Platform::SerialPort::OpenPseudoTerminal();
        ASSERT_TRUE(pair.Ok());
        m_line = std::move(pair.Value().Master);
        Platform::UsbAttachment attachment;
        attachment.HostDevice = pair.Value().SlavePath;
        attachment.DesktopLink = desktopLink;
        // The attachment names the pseudo-terminal as its host device, and desktopLink marks it as
        // a desktop link as well.
        ASSERT_TRUE(Platform::AttachUsb(attachment));
    }

    std::unique_ptr<Platform::SerialPort> m_line; // the host's end of the serial function
};

TEST_F(DeviceUSBTest, TheModeComesFromTheDriverKeysAutoConnectAndTheAdapter)
{
    struct Case {
        const char* Name;
        void (*Prepare)();
        int32_t Mode;
    };
    // A built-in serial driver wins over the client driver. With auto-connect 1, a built-in serial
    // becomes the network mode, while auto-connect 0 leaves the serial function as it is. RNDIS
    // stays RNDIS whatever auto-connect says, and a desktop-link attachment alone gives the
    // network mode.
    const Case cases[] = {
        { "nothing", [] {}, TDeviceUSB::kModeNone },
        { "RNDIS", [] { SetClientDriver(L"rndis"); }, TDeviceUSB::kModeRndis },
        { "Serial_Class", [] { SetClientDriver(L"Serial_Class"); }, TDeviceUSB::kModeSerialFunction },
        { "another function", [] { SetClientDriver(L"Mass_Storage"); }, TDeviceUSB::kModeNone },
        { "built-in USBSer",
            [] {
                CreateKey(RegistryRoot::LocalMachine, L"Drivers\\BuiltIn\\USBSer");
                SetClientDriver(L"RNDIS"); // the built-in driver goes first
            },
            TDeviceUSB::kModeBuiltInSerial },
        { "built-in and auto-connect",
            [] {
                CreateKey(RegistryRoot::LocalMachine, L"Drivers\\BuiltIn\\SerialUSB");
                SetAutoConnect(1);
            },
            TDeviceUSB::kModeNetwork },
        { "auto-connect 0",
            [] {
                SetClientDriver(L"Serial_Class");
                SetAutoConnect(0);
            },
            TDeviceUSB::kModeSerialFunction },
        { "RNDIS ignores auto-connect",
            [] {
                SetClientDriver(L"RNDIS");
                SetAutoConnect(1);
            },
            TDeviceUSB::kModeRndis },
        { "a desktop link's adapter",
            [] {
                Platform::UsbAttachment desktop;
                desktop.DesktopLink = true;
                ASSERT_TRUE(Platform::AttachUsb(desktop));
            },
            TDeviceUSB::kModeNetwork },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Resetting the root before each case matters: without it, the built-in SerialUSB key from
        // an earlier case would win over RNDIS in a later one.
        TearDown();
        SetUp();
        c.Prepare();
        EXPECT_EQ(TDeviceUSB::DetectMode(), c.Mode);
    }
}

TEST_F(DeviceUSBTest, TheSerialPortIsTheActiveDriverThatTheModeNames)
{
    SetText(L"Drivers\\Active\\01", L"Key", L"Drivers\\BuiltIn\\Other");
    SetText(L"Drivers\\Active\\01", L"Name", L"COM1:");
    // The leading backslash on this key still matches the serial function's driver key.
    SetText(L"Drivers\\Active\\02", L"Key", L"\\Drivers\\USB\\FunctionDrivers\\Serial_Class");
    SetText(L"Drivers\\Active\\02", L"Name", L"COM5:");
    SetText(L"Drivers\\Active\\03", L"Key", L"Drivers\\BuiltIn\\USBSer");
    SetText(L"Drivers\\Active\\03", L"Name", L"COM6:");
    SetText(L"Drivers\\Active\\04", L"Key", L"drivers\\builtin\\usb"); // the key compares exactly
    SetText(L"Drivers\\Active\\04", L"Name", L"COM7:");
    // Each mode returns the Name of the active entry whose Key matches its driver. Entry 04
    // differs from the built-in key only in case and matches nothing.
    EXPECT_EQ(TDeviceUSB::FindSerialPort(TDeviceUSB::kModeSerialFunction), L"COM5:");
    EXPECT_EQ(TDeviceUSB::FindSerialPort(TDeviceUSB::kModeBuiltInSerial), L"COM6:");
    // RNDIS names no serial driver, so no port is found.
    EXPECT_EQ(TDeviceUSB::FindSerialPort(TDeviceUSB::kModeRndis), L"");
}

// Each mode's inner device, and the desktop a target names.
TEST_F(DeviceUSBTest, EachModeMakesItsInnerDeviceAndTargetsNameTheDesktop)
{
    // The RNDIS target resolves through dtpt_peer and the network target through ppp_peer, as the
    // two Format checks show.
    NameHost(L"dtpt_peer", "127.0.0.9");
    NameHost(L"ppp_peer", "127.0.0.10");
    {
        SetClientDriver(L"RNDIS");
        TDeviceUSB device(L"Cradle", L"");
        ASSERT_TRUE(device.Open(L"0"));
        EXPECT_EQ(device.GetMode(), TDeviceUSB::kModeRndis);
        ASSERT_TRUE(dynamic_cast<TDeviceUDP*>(device.GetInnerDevice().get()));
        EXPECT_TRUE(device.GetInnerDevice()->IsOpen());
        // A target text that is only a port is completed with the named desktop host's address.
        EXPECT_EQ(device.CreateTarget(L"5001", nullptr)->Format(), L"127.0.0.9:5001");
    }
    {
        TearDown();
        SetUp();
        // The reset cleared the hosts, so ppp_peer is written again.
        NameHost(L"ppp_peer", "127.0.0.10");
        CreateKey(RegistryRoot::LocalMachine, L"Drivers\\BuiltIn\\USBSer");
        SetAutoConnect(1);
        TDeviceUSB device(L"Cradle", L"");
        ASSERT_TRUE(device.Open(nullptr));
        EXPECT_EQ(device.GetMode(), TDeviceUSB::kModeNetwork);
        ASSERT_TRUE(dynamic_cast<TDeviceTCPFrame*>(device.GetInnerDevice().get()));
        EXPECT_EQ(device.CreateTarget(L"5001", nullptr)->Format(), L"127.0.0.10:5001");
    }
    {
        // "TCP" fixes the network mode whatever the registry says.
        TDeviceUSB device(L"Cradle", L"tcp");
        // The driver key is written after construction but before Open, and the fixed mode still
        // ignores it.
        SetClientDriver(L"RNDIS");
        ASSERT_TRUE(device.Open(nullptr));
        EXPECT_EQ(device.GetMode(), TDeviceUSB::kModeNetwork);
        // In the other tests, code 3 makes the device detect its mode again; a fixed mode skips
        // that detection.
        device.OnError(3);
        EXPECT_EQ(device.GetMode(), TDeviceUSB::kModeNetwork) << "no detection";
    }
}

TEST_F(DeviceUSBTest, WithoutAPortThereIsNoInnerDeviceAndAReceiveWaitsUntilClose)
{
    // The built-in key selects the built-in serial mode, but with no active driver entry there is
    // no port to open.
    CreateKey(RegistryRoot::LocalMachine, L"Drivers\\BuiltIn\\USB"); // no active driver entry
    TDeviceUSB device(L"Cradle", L"");
    EXPECT_TRUE(device.Open(L"5000"));
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.GetMode(), TDeviceUSB::kModeBuiltInSerial);
    EXPECT_EQ(device.GetInnerDevice(), nullptr);
    const uint8_t byte = 0x02;
    // With no inner device, a send fails with -1.
    EXPECT_EQ(device.Send(nullptr, &byte, 1), -1);
    auto target = device.CreateTarget(nullptr, nullptr);
    auto received = std::async(std::launch::async, [&] {
        uint8_t buffer[64];
        // The receive waits, since there is nothing yet to read from.
        return device.Receive(buffer, sizeof buffer, target.get());
    });
    // Close still succeeds and wakes the waiting receive with -1.
    EXPECT_TRUE(device.Close());
    EXPECT_EQ(received.get(), -1);
    EXPECT_FALSE(device.IsOpen());
}

TEST_F(DeviceUSBTest, ANetworkReceiveWaitsForTheAdapterAndEndsWithTheDevice)
{
    TDeviceUSB device(L"Cradle", L"TCP");
    ASSERT_TRUE(device.Open(nullptr));
    // No USB adapter is present, so the receive in network mode has to wait.
    ASSERT_FALSE(TDeviceUSB::IsUsbAdapterPresent());
    auto target = device.CreateTarget(L"1", nullptr);
    auto received = std::async(std::launch::async, [&] {
        uint8_t buffer[64];
        return device.Receive(buffer, sizeof buffer, target.get());
    });
    device.Close();
    EXPECT_EQ(received.get(), -1);
}

// A frame the host's end writes, as the listener's receive gets it: STX, 14
// header bytes, ETX and the four CRC characters (the device cuts frames; it
// does not check them).
constexpr uint8_t kFrame[] = { 0x02, '0', '1', '0', '2', '0', '3', '0', '4', '0', '5', '0', '6', '0', '7', 0x03,
    'A', 'B', 'C', 'D' };

TEST_F(DeviceUSBTest, ADeviceOpenedBeforeTheCableComesToLifeWhenItIsPluggedIn)
{
    TDeviceUSB device(L"Cradle", L"");
    ASSERT_TRUE(device.Open(L"5000"));
    // No driver keys and no attachment exist yet, so the device opens in mode none.
    EXPECT_EQ(device.GetMode(), TDeviceUSB::kModeNone);
    auto target = device.CreateTarget(nullptr, nullptr);
    auto received = std::async(std::launch::async, [&] {
        uint8_t buffer[64];
        return device.Receive(buffer, sizeof buffer, target.get());
    });
    // The serial function comes up: its RS-232 notification reaches the
    // device's monitor, which makes the serial device on the line.
    AttachSerialLine();
    ASSERT_EQ(m_line->Write(kFrame, sizeof kFrame).Value(), sizeof kFrame);
    // The wait is bounded at sixty seconds so that a missed notification fails the test instead of
    // hanging it.
    ASSERT_EQ(received.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The whole twenty-byte frame arrives in one receive.
    EXPECT_EQ(received.get(), static_cast<int32_t>(sizeof kFrame));
    EXPECT_EQ(device.GetMode(), TDeviceUSB::kModeSerialFunction);
    EXPECT_TRUE(dynamic_cast<TDeviceSerial*>(device.GetInnerDevice().get()));
}

TEST_F(DeviceUSBTest, OnlyAPresenceChangeOrAnRs232NotificationDetectsAgain)
{
    // The line is attached before Open, so detection finds the serial function straight away.
    AttachSerialLine();
    TDeviceUSB device(L"Cradle", L"");
    ASSERT_TRUE(device.Open(L"5000"));
    ASSERT_EQ(device.GetMode(), TDeviceUSB::kModeSerialFunction);
    const auto serial = device.GetInnerDevice();
    // The function changes behind the device's back.
    SetClientDriver(L"RNDIS");
    // Codes 0 to 2 leave both the mode and the inner device alone, even though the registry now
    // says RNDIS.
    for (int32_t code : { 0, 1, 2 }) {
        device.OnError(code);
        EXPECT_EQ(device.GetMode(), TDeviceUSB::kModeSerialFunction) << code;
        EXPECT_EQ(device.GetInnerDevice(), serial) << code;
    }
    // Code 3 detects again, picks up RNDIS from the registry and swaps in a UDP device.
    device.OnError(3);
    EXPECT_EQ(device.GetMode(), TDeviceUSB::kModeRndis);
    EXPECT_TRUE(dynamic_cast<TDeviceUDP*>(device.GetInnerDevice().get()));
    EXPECT_FALSE(serial->IsOpen()) << "the old inner device was closed";
}

TEST_F(DeviceUSBTest, ATargetFollowsTheModeAndKeepsItsAddress)
{
    NameHost(L"dtpt_peer", "127.0.0.9");
    NameHost(L"ppp_peer", "127.0.0.10");
    AttachSerialLine();
    TDeviceUSB device(L"Cradle", L"");
    ASSERT_TRUE(device.Open(L"0"));
    // The target text is only a port, so its host comes from the mode in force when it is used.
    auto target = device.CreateTarget(L"5007", nullptr);
    auto* usb = dynamic_cast<TDeviceUSB::TTargetUSB*>(target.get());
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->GetInner(), nullptr) << "a serial line has one peer";
    // The desktop link comes up over the serial function: network framing.
    Platform::UsbAttachment desktop;
    desktop.DesktopLink = true;
    desktop.PeerAddress = "127.0.0.10";
    // The desktop attachment carries ppp_peer's address, which the network target resolves to.
    ASSERT_TRUE(Platform::AttachUsb(desktop));
    // (The device's monitor hears the same; an RS-232 event detects
    // whatever the monitor did first.)
    device.OnError(3);
    ASSERT_EQ(device.GetMode(), TDeviceUSB::kModeNetwork);
    // A send converts the target (nobody listens there: the send fails).
    const uint8_t byte = 0x02;
    (void)device.Send(target.get(), &byte, 1);
    ASSERT_TRUE(dynamic_cast<TDeviceTCP::TTargetTCP*>(usb->GetInner()));
    // The converted target keeps the port from the original text.
    EXPECT_EQ(target->Format(), L"127.0.0.10:5007");

    // The clone carries the inner TCP target along and matches the original.
    auto copy = target->Clone();
    EXPECT_TRUE(copy->IsSame(*target));
    TDeviceUSB::TTargetUSB empty(nullptr);
    EXPECT_TRUE(empty.IsSame(*target)) << "no inner target: the same";
    empty.Assign(*target);
    // Assign copies the inner target, so the empty target now formats like the original.
    EXPECT_EQ(empty.Format(), L"127.0.0.10:5007");
}

TEST_F(DeviceUSBTest, ConflictsWithUsbDevicesAndUdpDevicesOnItsPort)
{
    TDeviceUSB device(L"Cradle", L"");
    TDeviceUSB other(L"Other", L"");
    TDeviceUDP udp(L"5003");
    EXPECT_FALSE(device.Conflicts(other, nullptr)) << "not open";
    ASSERT_TRUE(device.Open(L"5003"));
    EXPECT_TRUE(device.Conflicts(other, nullptr));
    // A UDP device conflicts only when the port text given matches the USB device's open port,
    // 5003 here; 5004 or no text means no conflict.
    EXPECT_TRUE(device.Conflicts(udp, L"5003"));
    EXPECT_FALSE(device.Conflicts(udp, L"5004"));
    EXPECT_FALSE(device.Conflicts(udp, nullptr));

    // A UDP listener makes way for a USB link on its port only where the
    // terminal has the USB network function.
    TDeviceUDP named(L"5003"); // a UDP device's name is its port
    ASSERT_TRUE(named.Open(L"0"));
    // Without the RNDIS function key, the UDP listener does not give way to a USB device on its
    // port.
    EXPECT_FALSE(named.Conflicts(other, L"5003"));
    CreateKey(RegistryRoot::LocalMachine, L"Drivers\\USB\\FunctionDrivers\\RNDIS");
    // Once the RNDIS key exists, the same call reports a conflict, again only for the matching
    // port text.
    EXPECT_TRUE(named.Conflicts(other, L"5003"));
    EXPECT_FALSE(named.Conflicts(other, L"5004"));
    EXPECT_FALSE(named.Conflicts(other, nullptr));
}

TEST_F(DeviceUSBTest, IsSameByNameAndMode)
{
    TDeviceUSB a(L"Cradle", L"");
    TDeviceUSB b(L"CRADLE", L"");
    TDeviceUSB c(L"Cradle", L"TCP");
    TDeviceUDP udp(L"Cradle");
    // Names compare without regard to case.
    EXPECT_TRUE(a.IsSame(b));
    EXPECT_FALSE(a.IsSame(c)) << "mode 0 against the fixed mode 4";
    // A UDP device with the same name is not the same as a USB device.
    EXPECT_FALSE(a.IsSame(udp));
}

} // namespace
