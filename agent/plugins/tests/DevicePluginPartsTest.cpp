// The device plug-ins' parts: the settings they read, the contract seen
// through the agent's own loader (the libraries of the program folder), the
// ADC plug-in's cable device following the cable's network, and the
// Bluetooth device's guard timer on the manual clock against a stack that
// hangs (the stand-in's BTPSimHangInit).
#include "adc/TDeviceUSB.h"
#include "adc/TOrvane.h"
#include "bluetooth/TBriskoExp.h"
#include "core/PluginExports.h"
#include "core/PluginLoading.h"
#include "links/TDeviceTCPFrame.h"

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Library.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "platform/TerminalRoot.h"
#include "platform/Timer.h"
#include "platform/UsbLink.h"
#include "platform/terminal/SimulatedPeer.h"
#include "platform/terminal/SimulatorControl.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

using namespace VekAgent;

struct DestroyDevice {
    void operator()(TDevice* device) const { device->Destroy(); }
};
using DevicePtr = std::unique_ptr<TDevice, DestroyDevice>;

TEST(DevicePluginSettings, TheCradleReadsItsBaudRate)
{
    struct Case {
        const wchar_t* Settings;
        uint8_t Code;
        int32_t Described;
    };
    for (const Case& c : { Case { L"9600;8;N;1;N", 0, 9600 }, Case { L"9600", 0, 9600 }, Case { L"600", 3, 600 },
             Case { L"57600;x", 9, 57600 }, Case { L"115200", 10, 115200 }, Case { L"9601", 10, 115200 },
             Case { L"96a0", 10, 115200 }, Case { L"", 10, 115200 }, Case { L";9600", 10, 115200 },
             Case { L"99999999999999999999", 10, 115200 } }) {
        const uint8_t code = TOrvane::ParseBaudCode(c.Settings);
        EXPECT_EQ(code, c.Code) << Platform::WideToUtf8(c.Settings);
        EXPECT_EQ(TOrvane::BaudOfCode(code), c.Described);
    }
    EXPECT_EQ(TOrvane::BaudOfCode(1), 0); // no rate of its own
}

TEST(DevicePluginSettings, TheBluetoothDeviceReadsItsPeerAndPin)
{
    struct Case {
        const wchar_t* Settings;
        const wchar_t* Address; // empty: cannot open
        const wchar_t* Pin;
    };
    for (const Case& c : {
             Case { L"00:11:22:33:44:55;1234;", L"001122334455", L"1234" },
             Case { L"001122334455;;", L"001122334455", L"8253" },
             Case { L"00-11-22-33-44-5a", L"00112233445a", L"8253" },
             Case { L"00.11.22.33.44.55;12345678901234567890", L"001122334455", L"1234567890123456" },
             Case { L"00112233445;1234", L"", L"1234" },
             Case { L"0011223344556", L"", L"8253" },
             Case { L"00:11:22:33:44:5G", L"", L"8253" },
             Case { L"00:11:22:33:44:55:", L"", L"8253" },
             Case { L"", L"", L"8253" },
         }) {
        EXPECT_EQ(TBriskoExp::ParseAddress(c.Settings), c.Address) << Platform::WideToUtf8(c.Settings);
        EXPECT_EQ(TBriskoExp::ParsePin(c.Settings), c.Pin) << Platform::WideToUtf8(c.Settings);
    }
    EXPECT_EQ(TBriskoExp::PortNameOf(7), L"COM7:");
    EXPECT_EQ(TBriskoExp::PortNameOf(9), L"COM9:");
    EXPECT_EQ(TBriskoExp::PortNameOf(12), L"\\$device\\COM12");
}

class DevicePluginParts : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::filesystem::temp_directory_path()
            / ("vek-device-parts-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_root / "Program Files" / "VEK");
        Platform::SetTerminalRoot(m_root);
    }
    void TearDown() override
    {
        for (void* handle : m_handles)
            UnloadPlugin(handle);
        Platform::UseRealClock();
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    // The plug-in of a library of the program folder, through the agent's
    // loader.
    TDevicePlugin* Load(const char* library, std::wstring_view className = kDevicePluginClass)
    {
        void* handle = InstantiatePlugin(Platform::GetProgramFolder() / library, className);
        if (!handle)
            return nullptr;
        m_handles.push_back(handle);
        return TDevicePlugin::FromHandle(handle);
    }

    std::filesystem::path m_root;
    std::vector<void*> m_handles;
};

// Each library answers only its class name (case ignored) and makes only its
// own types; it describes only its own devices and writes nothing for
// others.
TEST_F(DevicePluginParts, EachLibraryMakesAndDescribesItsOwnDevices)
{
    EXPECT_EQ(Load("Orvane.so", kHostPluginClass), nullptr);
    EXPECT_EQ(Load("Brisko.so", kHostPluginClass), nullptr);
    TDevicePlugin* adc = Load("Orvane.so", L"tdeviceplugin");
    TDevicePlugin* bluetooth = Load("Brisko.so");
    ASSERT_TRUE(adc && bluetooth);
    EXPECT_FALSE(adc->Compare(bluetooth));
    EXPECT_FALSE(bluetooth->Compare(adc));

    struct Case {
        TDevicePlugin* Plugin;
        const wchar_t* Type;
        const wchar_t* Settings;
        const wchar_t* Described; // null: no device made
        const wchar_t* DescribedSettings;
    };
    for (const Case& c : {
             Case { adc, L"com3", L"9600;8", L"COM", L"9600" },
             Case { adc, L"COM1", L"", L"COM", L"115200" },
             Case { adc, L"Com", L"600", L"COM", L"600" },
             Case { adc, L"CO", L"", nullptr, nullptr },
             Case { adc, L"ADC", L"", L"ADC", L"" },
             Case { adc, L"adc", L"tcp", L"ADC", L"" },
             Case { adc, L"usb", L"", L"ADC", L"" },
             Case { adc, L"USB", L"anything", L"ADC", L"" },
             Case { adc, L"USB", L"tcp", nullptr, nullptr }, // the agent's own network-only USB device
             Case { adc, L"Usb", L"TCP", nullptr, nullptr },
             Case { adc, L"USB2", L"", nullptr, nullptr },
             Case { adc, L"ADCX", L"", nullptr, nullptr },
             Case { adc, L"BTVCOMM", L"", nullptr, nullptr },
             Case { adc, L"", L"", nullptr, nullptr },
             Case { bluetooth, L"btvcomm", L"00:11:22:33:44:55;1234", L"BTVCOMM", L"001122334455" },
             Case { bluetooth, L"BTVCOMM", L"bad", L"BTVCOMM", L"" },
             Case { bluetooth, L"COM4", L"", nullptr, nullptr },
             Case { bluetooth, L"USB", L"", nullptr, nullptr },
         }) {
        SCOPED_TRACE(Platform::WideToUtf8(c.Type));
        DevicePtr device(c.Plugin->CreateDevice(L"Dev", c.Type, c.Settings));
        if (!c.Described) {
            EXPECT_EQ(device, nullptr);
            continue;
        }
        ASSERT_NE(device, nullptr);
        EXPECT_FALSE(device->IsOpen());
        std::wstring type = L"untouched";
        std::wstring settings = L"untouched";
        TDevicePlugin* other = c.Plugin == adc ? bluetooth : adc;
        EXPECT_FALSE(other->DescribeDevice(device.get(), &type, &settings));
        EXPECT_EQ(type, L"untouched");
        EXPECT_EQ(settings, L"untouched");
        ASSERT_TRUE(c.Plugin->DescribeDevice(device.get(), &type, &settings));
        EXPECT_EQ(type, c.Described);
        EXPECT_EQ(settings, c.DescribedSettings);
        ASSERT_TRUE(c.Plugin->DescribeDevice(device.get(), nullptr, &settings)); // the type not asked for
    }
}

// The cradle's receive hands on bytes up to the fourth after an ETX (an
// ETX right after an ETX starts the four again), waiting for more of the
// frame when it has not come whole; what follows waits for the next call.
// Sends reach the host side whole; Close gives the service its mode back.
TEST_F(DevicePluginParts, TheCradleHandsOnOneFrameEndAtATime)
{
    auto control = Platform::SimulatorControl::ForCurrentTerminal();
    ASSERT_TRUE(control.Ok());
    const auto mode = control.Value()->GetAttribute(383);
    ASSERT_TRUE(mode);
    auto listener = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
    ASSERT_TRUE(listener->Bind("127.0.0.1", 0).Ok());
    ASSERT_TRUE(listener->Listen(1).Ok());
    ASSERT_TRUE(Platform::SimulatedPeer::SetFarEnd("adc", "127.0.0.1:" + std::to_string(listener->GetLocalPort())).Ok());

    TDevicePlugin* adc = Load("Orvane.so");
    ASSERT_NE(adc, nullptr);
    DevicePtr device(adc->CreateDevice(L"Cradle", L"COM1", L"9600"));
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->Open(nullptr));
    EXPECT_EQ(control.Value()->GetAttribute(383)->Bytes, "\x12");
    auto accepted = listener->Accept();
    ASSERT_TRUE(accepted.Ok());
    auto host = std::move(accepted.Value());

    const std::string first = std::string("\x02" "ab\x03\x03" "WXYZ", 9);
    const std::string second = std::string("\x02" "cd\x03" "PQRS", 8);
    ASSERT_TRUE(host->SendAll(first.data(), 5).Ok()); // the frame comes in two parts
    uint8_t buffer[64];
    std::thread rest([&] { // often after the receive has begun
        const std::string tail = first.substr(5) + second + "\x02" "e";
        EXPECT_TRUE(host->SendAll(tail.data(), tail.size()).Ok());
    });
    const int32_t got = device->Receive(buffer, sizeof buffer, nullptr);
    rest.join();
    ASSERT_EQ(got, static_cast<int32_t>(first.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), first.size()), first);
    ASSERT_EQ(device->Receive(buffer, sizeof buffer, nullptr), static_cast<int32_t>(second.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), second.size()), second);
    ASSERT_EQ(device->Receive(buffer, 1, nullptr), 1); // a full buffer ends a receive too
    EXPECT_EQ(buffer[0], 0x02);

    EXPECT_EQ(device->Send(nullptr, reinterpret_cast<const uint8_t*>("hello"), 5), 5);
    char echoed[5] = {};
    ASSERT_TRUE(host->ReceiveExact(echoed, sizeof echoed, 10000).Ok());
    EXPECT_EQ(std::string(echoed, 5), "hello");

    device->Close();
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(device->Receive(buffer, sizeof buffer, nullptr), -1);
    EXPECT_EQ(device->Send(nullptr, buffer, 1), -1);
    EXPECT_EQ(control.Value()->GetAttribute(383)->Bytes, mode->Bytes);
}

// A listening TCP socket of the test's on loopback; its port as text.
std::unique_ptr<Platform::Socket> ListenOnLoopback(std::string& port)
{
    auto listener = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
    EXPECT_TRUE(listener->Bind("127.0.0.1", 0).Ok());
    EXPECT_TRUE(listener->Listen(1).Ok());
    port = std::to_string(listener->GetLocalPort());
    return listener;
}

// The connection that the device under test makes to a listener; null when
// none comes within a deadline a loaded machine does not reach.
std::unique_ptr<Platform::Socket> AcceptFrom(Platform::Socket& listener)
{
    auto readable = listener.PollReadable(60000);
    if (!readable.Ok() || !readable.Value())
        return nullptr;
    auto accepted = listener.Accept();
    return accepted.Ok() ? std::move(accepted.Value()) : nullptr;
}

// Waits, bounded, for what another thread of the device does.
template <typename Condition>
bool WaitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

const uint8_t* BytesOf(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

// The cable device runs over the scanning service's raw channel until the
// cable's network to the desktop comes up (the desktop link of the USB
// cable), then as records over TCP to "ppp_peer"; pulling the cable brings
// the raw channel back, opened with the first Open's port text. One cable
// device of the library is open at a time.
TEST_F(DevicePluginParts, TheCableDeviceFollowsTheCableNetwork)
{
    std::string cradlePort;
    auto cradle = ListenOnLoopback(cradlePort);
    ASSERT_TRUE(Platform::SimulatedPeer::SetFarEnd("adc", "127.0.0.1:" + cradlePort).Ok());
    auto* usb = new Orvane::TDeviceUSB(L"Cable");
    DevicePtr cable(usb);
    DevicePtr second(new Orvane::TDeviceUSB(L"Second"));
    EXPECT_FALSE(cable->IsSame(*second));
    // The same device: its name in any case, in the same mode.
    const Orvane::TDeviceUSB upper(L"CABLE");
    EXPECT_TRUE(cable->IsSame(upper));
    EXPECT_TRUE(Orvane::TDeviceUSB(L"").IsSame(Orvane::TDeviceUSB(L"")));
    EXPECT_FALSE(cable->IsSame(TOrvane(L"Cable", L"")));

    // The port text: a local port the TCP device binds.
    std::string localPort;
    (void)ListenOnLoopback(localPort);
    const std::wstring portText = Platform::Utf8ToWide(localPort);
    ASSERT_TRUE(cable->Open(portText.c_str()));
    EXPECT_TRUE(cable->IsOpen());
    EXPECT_EQ(usb->GetMode(), Orvane::TDeviceUSB::kModeAdc);
    EXPECT_NE(dynamic_cast<TOrvane*>(usb->GetInnerDevice().get()), nullptr);
    EXPECT_FALSE(cable->IsSame(upper)) << "devices in different modes are the same";
    EXPECT_FALSE(second->Open(L"0")) << "a second cable device of the library opened";
    EXPECT_FALSE(second->IsOpen());
    EXPECT_TRUE(cable->Conflicts(*second, nullptr));

    // The raw channel has one peer: the targets hold nothing.
    auto listenerTarget = cable->CreateTarget(nullptr, nullptr);
    auto target = cable->CreateTarget(L"5002", nullptr);
    EXPECT_EQ(target->Format(), L"");
    EXPECT_EQ(cable->Send(target.get(), BytesOf("\x02" "up\x03"), 4), 4);
    auto host = AcceptFrom(*cradle);
    ASSERT_NE(host, nullptr);
    char got[16] = {};
    ASSERT_TRUE(host->ReceiveExact(got, 4, 10000).Ok());
    EXPECT_EQ(std::string(got, 4), "\x02" "up\x03");
    ASSERT_TRUE(host->SendAll("\x02" "ok\x03" "ABCDxyz", 11).Ok());
    uint8_t buffer[64];
    ASSERT_EQ(cable->Receive(buffer, sizeof buffer, listenerTarget.get()), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "\x02" "ok\x03" "ABCD");

    // The cable's network comes up: records over TCP to the desktop.
    std::string desktopPort;
    auto desktop = ListenOnLoopback(desktopPort);
    Platform::UsbAttachment attachment;
    attachment.DesktopLink = true;
    ASSERT_TRUE(Platform::AttachUsb(attachment).Ok());
    ASSERT_TRUE(WaitUntil([&] { return usb->GetMode() == Orvane::TDeviceUSB::kModeNetwork; }));
    EXPECT_NE(dynamic_cast<TDeviceTCPFrame*>(usb->GetInnerDevice().get()), nullptr);
    EXPECT_EQ(cable->CreateTarget(L"5001", nullptr)->Format(), L"127.0.0.1:5001");
    const std::wstring desktopAddress = Platform::Utf8ToWide(desktopPort);
    auto toDesktop = cable->CreateTarget(desktopAddress.c_str(), nullptr);
    EXPECT_EQ(cable->Send(toDesktop.get(), BytesOf("hello"), 5), 5);
    auto peer = AcceptFrom(*desktop);
    ASSERT_NE(peer, nullptr);
    char record[9] = {};
    ASSERT_TRUE(peer->ReceiveExact(record, sizeof record, 10000).Ok());
    uint32_t word = 0;
    std::memcpy(&word, record, 4);
    EXPECT_EQ(word, TDeviceTCPFrame::kRecordFlag | 5u);
    EXPECT_EQ(std::string(record + 4, 5), "hello");
    word = TDeviceTCPFrame::kRecordFlag | 3u;
    ASSERT_TRUE(peer->SendAll(&word, 4).Ok());
    ASSERT_TRUE(peer->SendAll("abc", 3).Ok());
    // The listener's target was made for the raw channel: it is made afresh
    // for the desktop, and the connected stream is read.
    ASSERT_EQ(cable->Receive(buffer, sizeof buffer, listenerTarget.get()), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");

    // The cable is pulled: the raw channel again, to the cradle's host.
    ASSERT_TRUE(Platform::DetachUsb().Ok());
    ASSERT_TRUE(WaitUntil([&] { return usb->GetMode() == Orvane::TDeviceUSB::kModeAdc; }));
    auto inner = usb->GetInnerDevice();
    ASSERT_NE(dynamic_cast<TOrvane*>(inner.get()), nullptr);
    EXPECT_TRUE(inner->IsOpen());
    EXPECT_EQ(cable->Send(toDesktop.get(), BytesOf("back"), 4), 4);
    auto again = AcceptFrom(*cradle);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->ReceiveExact(got, 4, 10000).Ok());
    EXPECT_EQ(std::string(got, 4), "back");

    // Put back at once: the local port is still held by the connection the
    // pull closed (for a minute); the desktop is reached all the same.
    ASSERT_TRUE(Platform::AttachUsb(attachment).Ok());
    ASSERT_TRUE(WaitUntil([&] { return usb->GetMode() == Orvane::TDeviceUSB::kModeNetwork; }));
    EXPECT_TRUE(usb->GetInnerDevice()->IsOpen());
    EXPECT_EQ(cable->Send(toDesktop.get(), BytesOf("again"), 5), 5);
    auto back = AcceptFrom(*desktop);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->ReceiveExact(record, sizeof record, 10000).Ok());
    EXPECT_EQ(std::string(record + 4, 5), "again");

    EXPECT_TRUE(cable->Close());
    EXPECT_FALSE(cable->IsOpen());
    EXPECT_EQ(usb->GetInnerDevice(), nullptr);
    EXPECT_FALSE(inner->IsOpen());
    EXPECT_EQ(cable->Receive(buffer, sizeof buffer, listenerTarget.get()), -1);
    EXPECT_EQ(cable->Send(target.get(), buffer, 1), -1);
    EXPECT_FALSE(cable->Conflicts(*second, nullptr));
    ASSERT_TRUE(second->Open(L"0")) << "the library's one cable device was not let go";
    EXPECT_TRUE(second->Close());
}

// Close ends a receive that waits in the inner device (here the raw channel
// with no host on it), and the receive answers -1 so the listener ends.
TEST_F(DevicePluginParts, ClosingTheCableDeviceEndsAWaitingReceive)
{
    ASSERT_TRUE(Platform::SimulatedPeer::SetFarEnd("adc", "").Ok());
    DevicePtr cable(new Orvane::TDeviceUSB(L"Cable"));
    ASSERT_TRUE(cable->Open(L"0"));
    std::atomic<int32_t> received { 1 };
    std::thread listener([&] {
        uint8_t buffer[16];
        int32_t got = 0;
        while (got == 0)
            got = cable->Receive(buffer, sizeof buffer, nullptr);
        received = got;
    });
    EXPECT_TRUE(cable->Close());
    listener.join();
    EXPECT_EQ(received.load(), -1);
}

// On the USB cable without its network (the service reports the cable), a
// send on the raw channel first waits for the cable's network, on the one
// clock: 20 s of it pass, the send goes to the raw channel (not ready: 0),
// and no later send of the device waits. Opened again, a send waits once
// more, and the network coming up sends it to the desktop.
TEST_F(DevicePluginParts, ASendOnTheCableWaitsOnceForItsNetwork)
{
    ASSERT_TRUE(Platform::SimulatedPeer::SetFarEnd("adc", "").Ok());
    ASSERT_TRUE(Platform::AttachUsb(Platform::UsbAttachment {}).Ok()); // the serial function alone
    std::string desktopPort;
    auto desktop = ListenOnLoopback(desktopPort);
    const std::wstring desktopAddress = Platform::Utf8ToWide(desktopPort);
    Platform::UseManualClock(1000);
    auto* usb = new Orvane::TDeviceUSB(L"Cable");
    DevicePtr cable(usb);
    ASSERT_TRUE(cable->Open(L"0"));
    ASSERT_EQ(usb->GetMode(), Orvane::TDeviceUSB::kModeAdc);
    const auto* adc = dynamic_cast<TOrvane*>(usb->GetInnerDevice().get());
    ASSERT_NE(adc, nullptr);
    ASSERT_EQ(adc->GetConnectionStatus(), Orvane::TDeviceUSB::kCableStatus);
    auto target = cable->CreateTarget(desktopAddress.c_str(), nullptr);

    // A send on a thread of its own; whether it ended within a real-time
    // deadline that a loaded machine does not reach (a send still waiting
    // then is let go by Close).
    constexpr int32_t kWaiting = -2;
    std::atomic<int32_t> sent { kWaiting };
    std::thread sender;
    auto startSend = [&](const char* text) {
        sent = kWaiting;
        sender = std::thread([&, text] { sent = cable->Send(target.get(), BytesOf(text), std::strlen(text)); });
    };
    auto ended = [&] {
        const bool done = WaitUntil([&] { return sent.load() != kWaiting; });
        if (!done)
            cable->Close();
        sender.join();
        return done;
    };

    startSend("one");
    uint64_t advanced = 0;
    (void)WaitUntil([&] {
        if (sent.load() != kWaiting)
            return true;
        Platform::AdvanceClock(1000); // the clock moves only here
        advanced += 1000;
        return false;
    });
    ASSERT_TRUE(ended());
    EXPECT_EQ(sent.load(), 0) << "the raw channel carried bytes on the cable";
    EXPECT_GE(advanced, Orvane::TDeviceUSB::kCableWaitMs);
    startSend("two");
    ASSERT_TRUE(ended()) << "a send waited again after a wait that timed out";
    EXPECT_EQ(sent.load(), 0);

    ASSERT_TRUE(cable->Close());
    ASSERT_TRUE(cable->Open(L"0"));
    target = cable->CreateTarget(desktopAddress.c_str(), nullptr);
    startSend("three");
    Platform::UsbAttachment desktopLink;
    desktopLink.DesktopLink = true;
    ASSERT_TRUE(Platform::AttachUsb(desktopLink).Ok());
    ASSERT_TRUE(ended());
    EXPECT_EQ(sent.load(), 5);
    EXPECT_EQ(usb->GetMode(), Orvane::TDeviceUSB::kModeNetwork);
    auto peer = AcceptFrom(*desktop);
    ASSERT_NE(peer, nullptr);
    char record[9] = {};
    ASSERT_TRUE(peer->ReceiveExact(record, sizeof record, 10000).Ok());
    EXPECT_EQ(std::string(record + 4, 5), "three");
    EXPECT_TRUE(cable->Close());
}

// A Bluetooth device without a valid address cannot open, and its close
// reports as much.
TEST_F(DevicePluginParts, ABluetoothDeviceWithoutAnAddressStaysClosed)
{
    TDevicePlugin* bluetooth = Load("Brisko.so");
    ASSERT_NE(bluetooth, nullptr);
    DevicePtr device(bluetooth->CreateDevice(L"Radio", L"BTVCOMM", L"00:11:22:33:44;1234"));
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->Open(nullptr));
    EXPECT_FALSE(device->IsOpen());
    EXPECT_FALSE(device->Close());
    uint8_t byte = 0;
    EXPECT_EQ(device->Receive(&byte, 1, nullptr), -1);
    EXPECT_EQ(device->Send(nullptr, &byte, 1), -1);
}

// Open arms a guard of 30 s on the one clock: a stack that hangs in its
// initialisation is given up when the guard fires (not a millisecond
// before), and Open fails. A stack that answers leaves Open done and the
// guard killed: the clock moving far past it leaves the stack up.
TEST_F(DevicePluginParts, TheBluetoothGuardLetsAHangingStackGoOnTheManualClock)
{
    auto control = Platform::SimulatorControl::ForCurrentTerminal();
    ASSERT_TRUE(control.Ok());
    // The radio already belongs to the stack: no hand-over wait.
    ASSERT_TRUE(control.Value()->SetAttribute(676, { 'F', std::string(1, '\x01') }).Ok());
    auto stack = Platform::Library::Load(L"CustomerDLL.dll");
    ASSERT_TRUE(stack.Ok());
    auto hangFound = stack.Value().GetFunction("BTPSimHangInit");
    auto askFound = stack.Value().GetFunction("BTPSetAuthenticationCallback");
    ASSERT_TRUE(hangFound.Ok() && askFound.Ok());
    auto hang = reinterpret_cast<int32_t (*)(int32_t)>(hangFound.Value());
    auto stackAnswers = [&] {
        return reinterpret_cast<BtpSetAuthenticationCallbackFunction>(askFound.Value())(nullptr, nullptr) == 1;
    };

    Platform::UseManualClock(1000);
    TDevicePlugin* bluetooth = Load("Brisko.so");
    ASSERT_NE(bluetooth, nullptr);
    DevicePtr device(bluetooth->CreateDevice(L"Radio", L"BTVCOMM", L"001122334455;;"));
    ASSERT_NE(device, nullptr);

    // A timer of the test's, started at the same reading of the clock, fires
    // after every earlier timer of the process: the guard's, if due.
    auto after = [](uint32_t ms) {
        auto event = std::make_shared<Platform::Event>(Platform::ResetMode::Manual, false);
        auto timer = Platform::Timer::Start(ms, Platform::Timer::Kind::OneShot, [event] { event->Set(); });
        EXPECT_TRUE(timer.Ok());
        return std::make_pair(event, std::move(timer.Value()));
    };

    hang(1);
    std::atomic<int> opened { -1 };
    std::thread opener([&] { opened = device->Open(nullptr) ? 1 : 0; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (hang(-1) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(hang(-1), 1) << "Open never reached the stack";
    {
        auto [early, timer] = after(TBriskoExp::kGuardMs - 1);
        Platform::AdvanceClock(TBriskoExp::kGuardMs - 1);
        ASSERT_EQ(early->Wait(Platform::kInfinite), Platform::WaitResult::Signaled);
        EXPECT_EQ(opened.load(), -1);
        EXPECT_EQ(hang(-1), 1);
    }
    Platform::AdvanceClock(1);
    opener.join();
    EXPECT_EQ(opened.load(), 0);
    EXPECT_FALSE(device->IsOpen());
    EXPECT_FALSE(stackAnswers());

    hang(0);
    ASSERT_TRUE(device->Open(nullptr));
    {
        auto [late, timer] = after(2 * TBriskoExp::kGuardMs);
        Platform::AdvanceClock(2 * TBriskoExp::kGuardMs);
        ASSERT_EQ(late->Wait(Platform::kInfinite), Platform::WaitResult::Signaled);
    }
    EXPECT_TRUE(device->IsOpen());
    EXPECT_TRUE(stackAnswers()) << "the guard closed the stack after Open";
    Platform::UseRealClock(); // Close waits a moment for the link to settle
    EXPECT_TRUE(device->Close());
    EXPECT_FALSE(stackAnswers());
}

} // namespace
