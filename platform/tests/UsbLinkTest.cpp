// The USB link: what an attach and a detach leave in the registry and the
// adapter table, the notifications they raise, the kernel events that make
// them, and the watch that applies those.
#include "platform/NamedObjects.h"
#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"
#include "platform/UsbLink.h"
#include "platform/UserNotifications.h"

#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

using namespace Platform;

// The notifications an attach or detach can raise; the fixture gives each one its own named event
// so Raised can tell which of them fired.
constexpr uint32_t kEvents[] = { kNotificationEventNetConnect, kNotificationEventNetDisconnect,
    kNotificationEventRndisFunctionDetected, kNotificationEventRs232Detected };

// Fixture over a temporary terminal root that registers one named event per entry in kEvents and
// reads back the notifications and registry values a link leaves behind.
class UsbLinkTest : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        // One named event per notification, as a program waiting for them
        // registers it.
        for (uint32_t event : kEvents) {
            const std::string name = "UsbLinkTest " + std::to_string(event);
            // Auto reset and initially unsignalled, so a successful Wait(0) also clears the event
            // and each signal is seen once.
            auto made = NamedEvent::Create(name, ResetMode::Auto, false);
            ASSERT_TRUE(made);
            m_events[event] = std::move(made.Value());
            // The notification target is kNamedEventsApplication followed by the event's name,
            // converted to a wide string.
            ASSERT_TRUE(SetUserNotification(event, kNamedEventsApplication + Utf8ToWide(name)));
        }
    }
    void TearDown() override
    {
        // The events are dropped before the root is torn down.
        m_events.clear();
        TemporaryTerminalRoot::TearDown();
    }

    // The notifications raised since the last look.
    std::set<uint32_t> Raised()
    {
        // Polls each event with a zero timeout; because the events reset themselves, a second call
        // without new notifications returns an empty set.
        std::set<uint32_t> raised;
        for (auto& [event, named] : m_events)
            if (named->Wait(0) == WaitResult::Signaled)
                raised.insert(event);
        return raised;
    }

    static std::wstring Text(std::wstring_view key, std::wstring_view name)
    {
        Registry registry;
        auto value = registry.GetValue(RegistryRoot::LocalMachine, key, name);
        return value ? value->Text : L"<none>";
    }
    // Subkey names under Drivers\Active, or an empty list if the key cannot be enumerated.
    static std::vector<std::wstring> ActiveEntries()
    {
        Registry registry;
        auto keys = registry.EnumerateSubKeys(RegistryRoot::LocalMachine, L"Drivers\\Active");
        return keys ? keys.Value() : std::vector<std::wstring> {};
    }
    static std::string HostTableAddress(const wchar_t* host)
    {
        Registry registry;
        auto value = registry.GetValue(
            RegistryRoot::LocalMachine, std::wstring(L"Comm\\Tcpip\\hosts\\") + host, L"ipaddr");
        if (!value || value->Bytes.size() != 4)
            return "<none>";
        uint32_t address = 0;
        std::memcpy(&address, value->Bytes.data(), 4);
        return FormatDottedAddress(address);
    }

    std::map<uint32_t, std::unique_ptr<NamedEvent>> m_events;
};

TEST_F(UsbLinkTest, EachFunctionLeavesItsDriverItsAdapterAndItsNotifications)
{
    struct Case {
        const char* Name;
        UsbAttachment Attachment;
        const wchar_t* ClientDriver;
        const char* Adapter; // "" none
        std::set<uint32_t> OnAttach;
        const wchar_t* Peer; // host table name of the desktop, or null
    };
    // serial keeps the default function and sets a port and a host device, desktop sets
    // DesktopLink with a peer, and network also sets a port, which the attach must drop.
    UsbAttachment serial;
    serial.Port = L"COM4:";
    serial.HostDevice = "/dev/ttyGS0";
    UsbAttachment desktop;
    desktop.DesktopLink = true;
    desktop.PeerAddress = "127.0.0.7";
    UsbAttachment network;
    network.Function = UsbFunction::Network;
    network.Port = L"COM3:"; // a network function has no port
    network.PeerAddress = "127.0.0.8";
    const Case cases[] = {
        { "serial", serial, L"Serial_Class", "", { kNotificationEventRs232Detected }, nullptr },
        { "desktop link", desktop, L"Serial_Class", "USB Cable",
            { kNotificationEventRs232Detected, kNotificationEventNetConnect }, L"ppp_peer" },
        { "network", network, L"RNDIS", "RNDISFN",
            { kNotificationEventRndisFunctionDetected, kNotificationEventNetConnect }, L"dtpt_peer" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(AttachUsb(c.Attachment));
        EXPECT_EQ(Raised(), c.OnAttach);
        EXPECT_EQ(Text(L"Drivers\\USB\\FunctionDrivers", L"DefaultClientDriver"), c.ClientDriver);
        const UsbLinkState state = GetUsbLinkState();
        EXPECT_TRUE(state.Attached);
        EXPECT_EQ(state.Adapter, c.Adapter);
        const std::vector<NetAdapter> adapters = GetUsbAdapters();
        // A case with an adapter name shows exactly one USB adapter; the plain serial case shows
        // none.
        ASSERT_EQ(adapters.size(), std::string(c.Adapter).empty() ? 0u : 1u);
        if (c.Attachment.Function == UsbFunction::Network) {
            // The terminal's end of the link, in a subnet whose broadcast
            // address is where a host on this machine listens.
            EXPECT_EQ(adapters[0].Addresses, std::vector<std::string> { kUsbNetworkAddress });
            EXPECT_EQ(adapters[0].Masks, std::vector<std::string> { kUsbNetworkMask });
            uint32_t address = 0;
            uint32_t mask = 0;
            ASSERT_TRUE(ParseDottedAddress(kUsbNetworkAddress, address));
            ASSERT_TRUE(ParseDottedAddress(kUsbNetworkMask, mask));
            EXPECT_EQ(FormatDottedAddress(address | ~mask), kUsbNetworkBroadcast);
        } else if (!adapters.empty()) {
            EXPECT_TRUE(adapters[0].Addresses.empty());
        }
        bool listed = false;
        // The link's adapter must also appear in the net stack's full adapter list, and must be
        // absent there when there is none; if GetAdapters fails, listed stays false.
        if (auto all = GetNetStack().GetAdapters())
            for (const NetAdapter& adapter : all.Value())
                listed = listed || adapter.Name == c.Adapter;
        EXPECT_EQ(listed, !adapters.empty()) << "the adapter table lists the link's adapter";
        if (c.Peer) {
            EXPECT_EQ(HostTableAddress(c.Peer), c.Attachment.PeerAddress);
        }

        const std::vector<std::wstring> active = ActiveEntries();
        if (c.Attachment.Function == UsbFunction::Serial) {
            ASSERT_EQ(active.size(), 1u);
            const std::wstring entry = L"Drivers\\Active\\" + active[0];
            EXPECT_EQ(Text(entry, L"Key"), L"\\Drivers\\USB\\FunctionDrivers\\Serial_Class");
            // An attachment with an empty port falls back to COM9:, and the driver entry carries
            // that name.
            const std::wstring port = c.Attachment.Port.empty() ? L"COM9:" : c.Attachment.Port;
            EXPECT_EQ(Text(entry, L"Name"), port);
            // The serial port table maps the port to the host device and has no value when no host
            // device was given.
            EXPECT_EQ(Text(kSerialPortTableKey, port),
                c.Attachment.HostDevice.empty() ? L"<none>" : Utf8ToWide(c.Attachment.HostDevice));
        } else {
            EXPECT_TRUE(active.empty());
            EXPECT_TRUE(state.Attachment.Port.empty());
        }

        ASSERT_TRUE(DetachUsb());
        // Only a link that brought up an adapter raises NetDisconnect on detach; the plain serial
        // link raises nothing.
        const std::set<uint32_t> onDetach = adapters.empty() ? std::set<uint32_t> {}
                                                               : std::set<uint32_t> { kNotificationEventNetDisconnect };
        EXPECT_EQ(Raised(), onDetach);
        EXPECT_FALSE(GetUsbLinkState().Attached);
        EXPECT_TRUE(GetUsbAdapters().empty());
        EXPECT_TRUE(ActiveEntries().empty());
        // COM4: is the serial case's port, and its table value must be gone after detach in every
        // case.
        EXPECT_EQ(Text(kSerialPortTableKey, L"COM4:"), L"<none>");
        // The configured function stays, as the terminal's settings do.
        EXPECT_EQ(Text(L"Drivers\\USB\\FunctionDrivers", L"DefaultClientDriver"), c.ClientDriver);
    }
}

TEST_F(UsbLinkTest, AnAttachOverAnAttachedLinkTakesTheOldOneDownFirst)
{
    UsbAttachment network;
    network.Function = UsbFunction::Network;
    ASSERT_TRUE(AttachUsb(network));
    (void)Raised();
    UsbAttachment serial;
    ASSERT_TRUE(AttachUsb(serial));
    // A serial attach over a network link first takes the network link down, which adds
    // NetDisconnect; a serial attach over a serial link has no adapter to take down and raises
    // only Rs232Detected.
    EXPECT_EQ(Raised(), (std::set<uint32_t> { kNotificationEventNetDisconnect, kNotificationEventRs232Detected }));
    ASSERT_TRUE(AttachUsb(serial));
    EXPECT_EQ(Raised(), (std::set<uint32_t> { kNotificationEventRs232Detected }));
    EXPECT_EQ(ActiveEntries().size(), 1u) << "the old driver entry went with the old link";
    EXPECT_TRUE(DetachUsb());
    // Detaching when nothing is attached still reports success and raises nothing.
    EXPECT_TRUE(DetachUsb()) << "nothing attached: nothing to do";
    EXPECT_TRUE(Raised().empty());
}

TEST_F(UsbLinkTest, AnOccupiedDriverEntryIsLeftToItsOwner)
{
    Registry registry;
    ASSERT_TRUE(registry.CreateKey(RegistryRoot::LocalMachine, L"Drivers\\Active\\01"));
    ASSERT_TRUE(AttachUsb(UsbAttachment {}));
    // The entry 01 already exists, so the attach takes the next name, 02, and the detach removes
    // only its own entry.
    EXPECT_EQ(ActiveEntries(), (std::vector<std::wstring> { L"01", L"02" }));
    ASSERT_TRUE(DetachUsb());
    EXPECT_EQ(ActiveEntries(), (std::vector<std::wstring> { L"01" }));
}

// Builds a kernel uevent message: every field, including the last one, ends with a NUL, so
// {"a","b"} gives "a\0b\0", four bytes.
std::string Uevent(std::initializer_list<std::string> fields)
{
    std::string message;
    for (const std::string& field : fields) {
        message += field;
        message.push_back('\0');
    }
    return message;
}

TEST(UsbUevent, GadgetTtysAndNetworkInterfacesAreTheLinkAndNothingElse)
{
    struct Case {
        std::string Message;
        bool Event;
        bool Attach;
        UsbFunction Function;
        const char* HostDevice;
    };
    const std::string gadgetNet = "/devices/platform/soc/udc/gadget.0/net/usb0";
    // Only gadget ttys and network interfaces under a gadget path with add or remove count as the
    // link; the device name may be bare or under /dev, and the remove of the network interface
    // carries no INTERFACE field.
    const Case cases[] = {
        { Uevent({ "add@/devices/virtual/tty/ttyGS0", "ACTION=add", "DEVPATH=/devices/virtual/tty/ttyGS0",
              "SUBSYSTEM=tty", "DEVNAME=ttyGS0" }),
            true, true, UsbFunction::Serial, "/dev/ttyGS0" },
        { Uevent({ "remove@/devices/virtual/tty/ttyGS1", "SUBSYSTEM=tty", "DEVNAME=/dev/ttyGS1" }), true, false,
            UsbFunction::Serial, "/dev/ttyGS1" },
        { Uevent({ "add@" + gadgetNet, "DEVPATH=" + gadgetNet, "SUBSYSTEM=net", "INTERFACE=usb0" }), true, true,
            UsbFunction::Network, "" },
        { Uevent({ "remove@" + gadgetNet, "DEVPATH=" + gadgetNet, "SUBSYSTEM=net" }), true, false,
            UsbFunction::Network, "" },
        // Not the link: a host-side USB serial adapter, an ordinary network
        // card, other actions, a device manager's rebroadcast, noise.
        { Uevent({ "add@/devices/x/ttyUSB0", "SUBSYSTEM=tty", "DEVNAME=ttyUSB0" }), false },
        { Uevent({ "add@/devices/x/ttyGS", "SUBSYSTEM=tty", "DEVNAME=ttyGS" }), false },
        { Uevent({ "add@/devices/pci0000:00/net/eth0", "DEVPATH=/devices/pci0000:00/net/eth0", "SUBSYSTEM=net" }),
            false },
        { Uevent({ "change@/devices/virtual/tty/ttyGS0", "SUBSYSTEM=tty", "DEVNAME=ttyGS0" }), false },
        { Uevent({ "libudev", "ACTION=add@x", "SUBSYSTEM=tty", "DEVNAME=ttyGS0" }), false },
        { "", false },
        { std::string("add@\0\0\0", 7), false },
    };
    for (const Case& c : cases) {
        // The trace shows the first field only, the action line, because it ends at the first NUL.
        SCOPED_TRACE(c.Message.substr(0, c.Message.find('\0')));
        const auto event = ParseUsbUevent(c.Message);
        ASSERT_EQ(event.has_value(), c.Event);
        if (!event)
            continue;
        EXPECT_EQ(event->Attach, c.Attach);
        EXPECT_EQ(event->Attachment.Function, c.Function);
        EXPECT_EQ(event->Attachment.HostDevice, c.HostDevice);
    }
}

TEST_F(UsbLinkTest, TheWatchAppliesTheKernelsEventsAsTheyCome)
{
    int pair[2];
    // SOCK_SEQPACKET keeps each send as a separate message, so every uevent reaches the watch
    // whole and on its own.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    auto watch = UsbEventWatch::StartOn(pair[0]);
    ASSERT_TRUE(watch);
    auto send = [&](const std::string& message) {
        ASSERT_EQ(::send(pair[1], message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
    };
    send(Uevent({ "add@/devices/x/ttyUSB0", "SUBSYSTEM=tty", "DEVNAME=ttyUSB0" })); // not the link
    send(Uevent({ "add@/devices/virtual/tty/ttyGS0", "SUBSYSTEM=tty", "DEVNAME=ttyGS0" }));
    // The attach is applied on the watch's side, so the test waits for its notification before
    // reading state; 20000 ms caps the wait if the message is never applied.
    ASSERT_EQ(m_events[kNotificationEventRs232Detected]->Wait(20000), WaitResult::Signaled);
    EXPECT_EQ(GetUsbLinkState().Attachment.HostDevice, "/dev/ttyGS0");
    // With no port given, the default COM9: is mapped to the gadget tty from the message.
    EXPECT_EQ(Text(kSerialPortTableKey, L"COM9:"), L"/dev/ttyGS0");

    const std::string path = "/devices/platform/udc/gadget.0/net/usb0";
    send(Uevent({ "add@" + path, "DEVPATH=" + path, "SUBSYSTEM=net" }));
    ASSERT_EQ(m_events[kNotificationEventNetConnect]->Wait(20000), WaitResult::Signaled);
    send(Uevent({ "remove@" + path, "DEVPATH=" + path, "SUBSYSTEM=net" }));
    ASSERT_EQ(m_events[kNotificationEventNetDisconnect]->Wait(20000), WaitResult::Signaled);
    // Removing the network interface leaves no link attached, even though the tty attach came
    // earlier.
    EXPECT_FALSE(GetUsbLinkState().Attached);
    watch.reset(); // stops while the far end is still open
    ::close(pair[1]);
}

} // namespace
