// The device plug-ins end to end: the real vekagent loads "Orvane.so" and
// "Brisko.so" from its plug-in folder, makes their devices from
// "agent.ini" and reads them back over RPC; vekhost stands on the far side
// of the simulated terminal's links (the scanning service's raw channel,
// the Bluetooth stack's virtual port), set with veksim, or as the desktop
// at the far end of the USB cable's network, and speaks the host protocol
// with the agent's application "Scanner". No host plug-in is loaded, so the
// agent refuses the host's requests with "RJ".
#include "rpc/TVekAgentClient.h"

#include "agent/tests/AgentProcess.h"
#include "agent/tests/FreePorts.h"
#include "tools/vekhost/HostProgram.h"

#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/terminal/SimulatorControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using VekAgent::TVekAgentClient;

constexpr int kHostGroup = 2;
constexpr int kAppGroup = 4;
std::span<const uint8_t> Bytes(const std::string& text)
{
    return { reinterpret_cast<const uint8_t*>(text.data()), text.size() };
}

class DevicePluginLink : public VekTest::AgentProcess {
protected:
    DevicePluginLink()
        : AgentProcess("vekagent-devices-")
    {
    }

    void SetUp() override
    {
        AgentProcess::SetUp();
        std::filesystem::create_directories(m_root / "Program Files" / "VEK" / "Agent");
        m_base = VekTest::FreeUdpPortBase(kAppGroup + 1);
        auto control = Platform::SimulatorControl::ForCurrentTerminal();
        ASSERT_TRUE(control.Ok());
        m_control = control.Value();
    }

    // "agent.ini": the devices (the cable device "Dock" of the type
    // given), a direct interface on the one named, the office host behind
    // it and the scanner application.
    void WriteAgentIni(const std::string& interfaceDevice, const std::string& dockType = "ADC")
    {
        std::ofstream(m_root / "Program Files" / "VEK" / "Agent" / "agent.ini")
            << "[Settings]\nBasePort=" << m_base
            << "\n[Device.Cradle]\nType=com1\nBaudrate=9600\n"
               "[Device.Dock]\nType="
            << dockType
            << "\n"
               "[Device.Radio]\nType=BTVCOMM\nAddress=00:11:22:33:44:55\nPINCode=1234\n"
               "[Interface.Cable]\nType=DIRECT\nDevice="
            << interfaceDevice
            << "\n[Protocol.Line]\nType=VekLink\nFrameTimeout=1000\n"
               "[Host.Office]\nDeviceID=1\nGroupID="
            << kHostGroup
            << "\nProtocol=Line\nInterface=Cable\n"
               "[Application]\nA=Scanner\n[Application.Scanner]\nDeviceID=3\nGroupID="
            << kAppGroup << "\nHost=Office\n";
    }

    static std::filesystem::path ProgramFolder() { return std::filesystem::path(AgentProgram()).parent_path(); }

    // The agent with the device plug-ins, started from a folder of the
    // program and its libraries without the scanning service's stand-in.
    void StartWithoutTheService()
    {
        const std::filesystem::path bin = m_root / "bin";
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(AgentProgram(), bin / "vekagent");
        for (const auto& entry : std::filesystem::directory_iterator(ProgramFolder())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("lib", 0) == 0 && entry.path().extension() == ".so")
                std::filesystem::copy_file(entry.path(), bin / name);
        }
        ASSERT_FALSE(std::filesystem::exists(bin / "adcsvcapi.so"));
        AddDevicePlugins();
        const std::string programs = ProgramFolder().string();
        ::setenv("VEK_TEST_PROGRAM_DIR", bin.c_str(), 1); // the agent started from bin
        Start();
        ::setenv("VEK_TEST_PROGRAM_DIR", programs.c_str(), 1);
    }

    void AddDevicePlugins()
    {
        for (const char* name : { "Orvane.so", "Brisko.so" })
            std::filesystem::copy_file(ProgramFolder() / name, m_plugins / name);
    }

    void Start()
    {
        StartAgent();
        m_client = std::make_unique<TVekAgentClient>(L"Scanner");
        ConnectWhenReady(*m_client);
    }
    TVekAgentClient& Scanner() { return *m_client; }

    // veksim on the test's terminal; its exit status.
    int Veksim(const std::string& arguments)
    {
        const std::string command = (ProgramFolder() / "veksim").string() + " --root '" + m_root.string() + "' "
            + arguments + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // vekhost as the office host, listening for the far end of a link of
    // the simulated terminal, which is pointed at it.
    std::unique_ptr<VekHost::HostProgram> Host(const std::string& link, const std::string& arguments)
    {
        auto host = std::make_unique<VekHost::HostProgram>((ProgramFolder() / "vekhost").string(),
            "--link tcp-bytes-listen:0 --ids 1," + std::to_string(kHostGroup) + ",3," + std::to_string(kAppGroup) + " "
                + arguments);
        const std::string port = host->Ready();
        EXPECT_FALSE(port.empty()) << "vekhost did not start";
        EXPECT_EQ(Veksim("link " + link + " 127.0.0.1:" + port), 0);
        return host;
    }

    static std::vector<std::string> AnswersOf(VekHost::HostProgram& host)
    {
        std::vector<std::string> answers;
        for (const std::string& line : host.Rest())
            if (line.rfind("answer ", 0) == 0)
                answers.push_back(line.substr(7));
        return answers;
    }

    // The scanner's command reaches the host through the link, once the link
    // has followed the host. The host stays for a second command, posted, so that
    // its answer to the first is not lost with a line that goes at once.
    void SendThrough(const std::string& link, const std::string& text)
    {
        auto host = Host(link, "--serve 2");
        int32_t status = -1;
        // A device that is not ready fails a send at once: asked again until
        // it is, bounded by a deadline that a loaded machine does not reach.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool sent = Scanner().Send(L"Office", { 'D', 'T' }, Bytes(text), &status);
        while (!sent && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            sent = Scanner().Send(L"Office", { 'D', 'T' }, Bytes(text), &status);
        }
        EXPECT_TRUE(sent) << "status " << status;
        EXPECT_TRUE(Scanner().Post(L"Office", { 'D', 'T' }, Bytes("done"), &status));
        const std::vector<std::string> lines = host->Rest();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(0, 10), "request DT");
        EXPECT_EQ(lines[0].substr(lines[0].size() - 3), " " + std::to_string(text.size()));
        EXPECT_EQ(host->Close(), 0);
    }

    // The scanner greets the desktop at the far end of the USB cable's
    // network (a record over TCP to "ppp_peer": the terminal connects by
    // sending), once the cable device has followed the cable; then the
    // desktop's requests come back refused.
    void ExchangeWithDesktop(const std::string& requests, size_t count)
    {
        VekHost::HostProgram desktop((ProgramFolder() / "vekhost").string(),
            "--link tcp-listen:" + std::to_string(m_base + kHostGroup) + " --ids 1," + std::to_string(kHostGroup)
                + ",3," + std::to_string(kAppGroup) + " --idle-ms 60000 --await-hello --requests " + requests);
        ASSERT_FALSE(desktop.Ready().empty()) << "vekhost did not start";
        int32_t status = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool sent = Scanner().Send(L"Office", { 'H', 'I' }, Bytes("hello"), &status);
        while (!sent && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            sent = Scanner().Send(L"Office", { 'H', 'I' }, Bytes("hello"), &status);
        }
        EXPECT_TRUE(sent) << "status " << status;
        EXPECT_EQ(AnswersOf(desktop), std::vector<std::string>(count, "RJ"));
        EXPECT_EQ(desktop.Close(), 0);
    }

    void ExpectDevice(const wchar_t* name, const std::wstring& type, const std::wstring& settings)
    {
        std::wstring gotType;
        std::wstring gotSettings;
        ASSERT_TRUE(Scanner().GetDeviceParams(name, &gotType, &gotSettings)) << Platform::WideToUtf8(name);
        EXPECT_EQ(gotType, type);
        EXPECT_EQ(gotSettings, settings);
    }

    uint16_t m_base = 0;
    std::shared_ptr<Platform::SimulatorControl> m_control;
    std::unique_ptr<TVekAgentClient> m_client;
};

// Both plug-ins made their devices; the cradle's raw channel carries the
// host's requests and the scanner's commands, and the link comes back after
// the host side went. The service's raw mode (attribute 383) is given back
// when the agent ends.
TEST_F(DevicePluginLink, TheCradleCarriesFramesAndFollowsTheHostSideBack)
{
    const auto mode = m_control->GetAttribute(383);
    ASSERT_TRUE(mode);
    WriteAgentIni("Cradle");
    AddDevicePlugins();
    Start();
    ExpectDevice(L"Cradle", L"COM", L"9600");
    ExpectDevice(L"Radio", L"BTVCOMM", L"001122334455");

    {
        auto host = Host("adc", "--requests AB:one,CD:two");
        EXPECT_EQ(AnswersOf(*host), (std::vector<std::string> { "RJ", "RJ" }));
        EXPECT_EQ(host->Close(), 0);
    }
    EXPECT_EQ(m_control->GetHostAttributes("RAW")->substr(0, 4), std::string("\x00\x00\x05\x14", 4));
    EXPECT_EQ(m_control->GetAttribute(383)->Bytes, "\x12");

    // The first host went with its connection: the next one is found.
    SendThrough("adc", "over the cradle");
    {
        auto host = Host("adc", "--requests EF:three");
        EXPECT_EQ(AnswersOf(*host), (std::vector<std::string> { "RJ" }));
        EXPECT_EQ(host->Close(), 0);
    }

    ::kill(m_agent, SIGTERM);
    WaitForAgentEnd();
    EXPECT_EQ(m_control->GetAttribute(383)->Bytes, mode->Bytes);
}

// The Bluetooth device pairs with the peer in range and works as a serial
// device on the stack's port; when the peer ends the link the next receive
// connects again.
TEST_F(DevicePluginLink, TheBluetoothPortCarriesFramesAndConnectsAgainAfterALoss)
{
    // The radio already belongs to the stack: no hand-over wait.
    ASSERT_TRUE(m_control->SetAttribute(676, { 'F', std::string(1, '\x01') }).Ok());
    ASSERT_EQ(Veksim("bluetooth on"), 0);
    ASSERT_EQ(Veksim("bluetooth peer 00:11:22:33:44:55"), 0);
    WriteAgentIni("Radio");
    AddDevicePlugins();
    {
        auto host = Host("bluetooth", "--requests AB:one");
        Start();
        ExpectDevice(L"Radio", L"BTVCOMM", L"001122334455");
        EXPECT_EQ(AnswersOf(*host), (std::vector<std::string> { "RJ" }));
        EXPECT_EQ(host->Close(), 0);
    }
    Platform::Registry registry;
    auto encrypt = registry.GetValue(Platform::RegistryRoot::LocalMachine,
        L"SOFTWARE\\Stonestreet One\\BTExplorer\\Device Settings", L"EncryptAllOutgoingConnections");
    ASSERT_TRUE(encrypt.Ok());
    EXPECT_EQ(encrypt->Number, 0u);

    SendThrough("bluetooth", "over the air");
    {
        auto host = Host("bluetooth", "--requests CD:two,EF:three");
        EXPECT_EQ(AnswersOf(*host), (std::vector<std::string> { "RJ", "RJ" }));
        EXPECT_EQ(host->Close(), 0);
    }
}

// The cable device ("ADC") runs over the scanning service's raw channel while
// the cable has no network: the cradle's host and the scanner exchange
// frames. Plugging the cable's network in (the desktop link) moves the device
// to records over TCP to the desktop; pulling the cable brings the raw
// channel back, and putting it back in the desktop again.
TEST_F(DevicePluginLink, TheCableDeviceFollowsTheCableOutAndBackIn)
{
    WriteAgentIni("Dock");
    AddDevicePlugins();
    Start();
    ExpectDevice(L"Dock", L"ADC", L"");

    {
        auto host = Host("adc", "--requests AB:one,CD:two");
        EXPECT_EQ(AnswersOf(*host), (std::vector<std::string> { "RJ", "RJ" }));
        EXPECT_EQ(host->Close(), 0);
    }
    SendThrough("adc", "over the raw channel");

    ASSERT_EQ(Veksim("usb attach desktop"), 0);
    ExchangeWithDesktop("EF:three,GH:four", 2);

    // Pulled: the raw channel carries the frames again.
    ASSERT_EQ(Veksim("usb detach"), 0);
    SendThrough("adc", "cable pulled");
    {
        auto host = Host("adc", "--requests IJ:five");
        EXPECT_EQ(AnswersOf(*host), (std::vector<std::string> { "RJ" }));
        EXPECT_EQ(host->Close(), 0);
    }

    // Put back: the desktop again.
    ASSERT_EQ(Veksim("usb attach desktop"), 0);
    ExchangeWithDesktop("KL:six", 1);
    ExpectDevice(L"Dock", L"ADC", L"");
}

// With the plug-in, the type "USB" is its cable device too, the agent's own
// "VekAgentUSB" included, read back as "ADC"; but "USB" with the settings
// "TCP" is declined and left to the agent's own network-only USB device,
// which the agent does not read back. On the cable before its network is up
// (the service tells the cable), the scanner's send waits for the network and
// then reaches the desktop.
TEST_F(DevicePluginLink, TheTypeUsbIsTheCableDeviceUnlessItIsTcpOnly)
{
    ASSERT_EQ(Veksim("usb attach serial"), 0);
    WriteAgentIni("Dock", "usb");
    AddDevicePlugins();
    Start();
    ExpectDevice(L"Dock", L"ADC", L"");
    ExpectDevice(L"VekAgentUSB", L"ADC", L"");
    {
        VekHost::HostProgram desktop((ProgramFolder() / "vekhost").string(),
            "--link tcp-listen:" + std::to_string(m_base + kHostGroup) + " --ids 1," + std::to_string(kHostGroup)
                + ",3," + std::to_string(kAppGroup) + " --idle-ms 60000 --await-hello --requests AB:one");
        ASSERT_FALSE(desktop.Ready().empty()) << "vekhost did not start";
        int32_t status = -1;
        bool sent = false;
        std::thread hello([&] { sent = Scanner().Send(L"Office", { 'H', 'I' }, Bytes("hello"), &status); });
        EXPECT_EQ(Veksim("usb attach desktop"), 0);
        hello.join();
        EXPECT_TRUE(sent) << "status " << status;
        EXPECT_EQ(AnswersOf(desktop), (std::vector<std::string> { "RJ" }));
        EXPECT_EQ(desktop.Close(), 0);
    }

    ASSERT_TRUE(Scanner().SetDeviceParams(L"Plain", L"usb", L"tcp"));
    std::wstring type;
    std::wstring settings;
    EXPECT_FALSE(Scanner().GetDeviceParams(L"Plain", &type, &settings)) << "the plug-in took \"USB\" \"TCP\"";
    ASSERT_TRUE(Scanner().SetDeviceParams(L"Spare", L"Usb", L""));
    ExpectDevice(L"Spare", L"ADC", L"");
}

// An agent whose folder holds no scanning service: the plug-in still makes
// the cradle device, which reads back as before, but it cannot open, and
// nothing goes out on it.
TEST_F(DevicePluginLink, TheCradleDeclinesWithoutTheService)
{
    WriteAgentIni("Cradle");
    StartWithoutTheService();
    ExpectDevice(L"Cradle", L"COM", L"9600");
    int32_t status = -1;
    EXPECT_FALSE(Scanner().Send(L"Office", { 'D', 'T' }, Bytes("nowhere"), &status));
}

// Without the scanning service the cable device cannot open its raw channel
// (nothing goes out while the cable has no network), but it follows the
// cable all the same: with the cable's network up the desktop is reached.
TEST_F(DevicePluginLink, TheCableDeviceReachesTheDesktopWithoutTheService)
{
    WriteAgentIni("Dock");
    StartWithoutTheService();
    ExpectDevice(L"Dock", L"ADC", L"");
    int32_t status = -1;
    EXPECT_FALSE(Scanner().Send(L"Office", { 'D', 'T' }, Bytes("nowhere"), &status));
    ASSERT_EQ(Veksim("usb attach desktop"), 0);
    ExchangeWithDesktop("AB:one", 1);
}

} // namespace
