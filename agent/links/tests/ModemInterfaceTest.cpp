// The dial-up modem interface against a test modem of our own: a
// pseudo-terminal whose far end reads AT commands and answers them as a
// script says, showing carrier on the line while it is "on line".
#include "links/TDeviceSerial.h"
#include "links/TInterfaceModem.h"

#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VekAgent;

// The modem: answers each command line (ended by CR) with the reply lines
// the script gives for the command's start, "OK" for any other AT command;
// "+++" (no CR) is answered "OK". A dial answered "CONNECT..." raises the
// carrier, "ATH0" drops it.
class TestModem {
public:
    explicit TestModem(std::unique_ptr<Platform::SerialPort> line)
        : m_line(std::move(line))
    {
        m_line->SetNearEndModemStatus(Platform::kModemDsr);
        m_thread = std::thread([this] { Serve(); });
    }
    ~TestModem()
    {
        m_line->Cancel();
        m_thread.join();
    }

    // Replies (lines joined by "|") for commands that begin with prefix.
    void Script(const std::string& prefix, const std::string& replies)
    {
        std::lock_guard lock(m_lock);
        m_script[prefix] = replies;
    }
    void SetCarrier(bool on)
    {
        m_line->SetNearEndModemStatus(Platform::kModemDsr | (on ? Platform::kModemCarrier : 0));
    }
    // Every command the modem heard, in order.
    std::vector<std::string> Heard()
    {
        std::lock_guard lock(m_lock);
        return m_heard;
    }

private:
    void Serve()
    {
        std::string pending;
        char buffer[256];
        for (;;) {
            auto readable = m_line->WaitReadable(-1);
            if (!readable.Ok())
                return; // cancelled
            auto got = m_line->ReadQueued(buffer, sizeof buffer);
            if (!got.Ok())
                return;
            pending.append(buffer, *got);
            for (;;) {
                if (pending.starts_with("+++")) {
                    pending.erase(0, 3);
                    Answer("+++");
                    continue;
                }
                const size_t end = pending.find('\r');
                if (end == std::string::npos)
                    break;
                const std::string command = pending.substr(0, end);
                pending.erase(0, pending.find_first_not_of("\r\n", end) == std::string::npos
                        ? pending.size()
                        : pending.find_first_not_of("\r\n", end));
                if (!command.empty())
                    Answer(command);
            }
        }
    }
    void Answer(const std::string& command)
    {
        std::string replies = "OK";
        {
            std::lock_guard lock(m_lock);
            m_heard.push_back(command);
            for (const auto& [prefix, scripted] : m_script)
                if (command.starts_with(prefix))
                    replies = scripted;
        }
        if (command.starts_with("ATDT") && replies.starts_with("CONNECT"))
            SetCarrier(true);
        if (command == "ATH0")
            SetCarrier(false);
        std::string text;
        for (size_t at = 0; at <= replies.size();) {
            const size_t bar = std::min(replies.find('|', at), replies.size());
            text += "\r\n" + replies.substr(at, bar - at) + "\r\n";
            at = bar + 1;
        }
        if (replies != "--")
            (void)m_line->Write(text.data(), text.size());
    }

    std::unique_ptr<Platform::SerialPort> m_line;
    std::mutex m_lock;
    std::map<std::string, std::string> m_script; // guarded by m_lock
    std::vector<std::string> m_heard; // guarded by m_lock
    std::thread m_thread;
};

class ModemTest : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        auto pair = Platform::SerialPort::OpenPseudoTerminal();
        ASSERT_TRUE(pair.Ok());
        Platform::Registry registry;
        Platform::RegistryValue path;
        path.Text = Platform::Utf8ToWide(pair.Value().SlavePath);
        ASSERT_TRUE(registry.SetValue(
            Platform::RegistryRoot::LocalMachine, Platform::kSerialPortTableKey, L"COM6:", path));
        m_modem = std::make_unique<TestModem>(std::move(pair.Value().Master));
        // Hardware flow: the modem's DSR tells that a modem is on the line.
        m_device = TDevice::Share(new TDeviceSerial(L"Modem", L"COM6", L"115200;8;N;1;H"));
    }
    void TearDown() override
    {
        m_interface.reset();
        m_device.reset();
        m_modem.reset();
        TemporaryTerminalRoot::TearDown();
    }

    TInterfaceModem& MakeModem(const std::wstring& settings = L"0123456;45000;300")
    {
        m_interface = std::make_unique<TInterfaceModem>(L"Dialup", L"Modem",
            [this](std::wstring_view name) { return name == L"Modem" ? m_device : nullptr; }, settings);
        return *m_interface;
    }
    uint32_t LastResult()
    {
        uint32_t code = 9999;
        EXPECT_TRUE(m_interface->GetLastResult(&code));
        return code;
    }

    std::unique_ptr<TestModem> m_modem;
    std::shared_ptr<TDevice> m_device;
    std::unique_ptr<TInterfaceModem> m_interface;
};

TEST(TInterfaceModem, ReadsItsSettingsText)
{
    struct Case {
        const wchar_t* Text;
        const wchar_t* Number;
        uint32_t ConnectMs;
        uint32_t IdleSeconds;
    };
    for (const Case& c : {
             Case { L"0123456;45000;300", L"0123456", 45000, 300 },
             Case { L"0123456;45s;300", L"0123456", 0, 300 },
             Case { L"0123456", L"0123456", 60000, 120 },
             Case { L"0123456;;;", L"0123456", 60000, 120 }, // as the configuration writes it
             Case { L"", L"", 60000, 120 },
         }) {
        TInterfaceModem modem(L"m", L"d", nullptr, c.Text);
        EXPECT_EQ(modem.GetDialNumber(), c.Number);
        EXPECT_EQ(modem.GetConnectTimeoutMs(), c.ConnectMs);
        EXPECT_EQ(modem.GetIdleSeconds(), c.IdleSeconds);
        EXPECT_EQ(modem.Describe(),
            std::wstring(c.Number) + L";" + std::to_wstring(c.ConnectMs) + L";" + std::to_wstring(c.IdleSeconds));
    }
}

// How reply lines end an exchange: the first line that matches the table
// decides; echoes and unknown lines are seen but do not end it.
TEST_F(ModemTest, TheFirstMatchingReplyLineDecidesTheExchange)
{
    struct Case {
        const char* Replies;
        bool Ok;
        uint32_t Result;
        size_t Lines;
    };
    m_modem->Script("ATDT", "NO CARRIER");
    TInterfaceModem& modem = MakeModem();
    ASSERT_FALSE(modem.Connect()); // the line stays open, the modem in command mode
    EXPECT_EQ(LastResult(), TInterfaceModem::kResultNoCarrier);
    for (const Case& c : {
             Case { "OK", true, 0, 1 },
             Case { "CONNECT 9600", true, 0, 1 },
             Case { "CONNECTED", true, 0, 1 },
             Case { "ATI|Vendor modem|OK", true, 0, 3 },
             Case { "5", false, 0, 1 },
             Case { "9", true, 0, 1 },
             Case { "BUSY", false, 108, 1 },
             Case { "NO DIAL TONE", false, 107, 1 },
             Case { "7", false, 108, 1 },
             Case { "ERROR|OK", false, 100, 2 },
         }) {
        SCOPED_TRACE(c.Replies);
        m_modem->Script("ATI", c.Replies);
        std::vector<std::string> lines;
        EXPECT_EQ(modem.Command("ATI", 5000, &lines), c.Ok);
        EXPECT_EQ(LastResult(), c.Result);
        // (a line that came with the matching one in the same read counts too)
        EXPECT_GE(lines.size(), c.Lines);
    }
    // A line in lower case matches nothing: the exchange times out.
    m_modem->Script("ATI", "connect 9600");
    EXPECT_FALSE(modem.Command("ATI", 300));
    EXPECT_EQ(LastResult(), TInterfaceModem::kResultNoReply);
}

TEST_F(ModemTest, ConnectInitialisesAndDialsAndTheCarrierKeepsTheLinkUp)
{
    m_modem->Script("ATDT", "CONNECT 9600");
    TInterfaceModem& modem = MakeModem();
    ASSERT_TRUE(modem.Connect());
    EXPECT_TRUE(modem.IsConnected());
    EXPECT_TRUE(modem.HasIdleTimer());
    EXPECT_EQ(m_modem->Heard(), (std::vector<std::string> { "ATZ0", "ATE0M0V1&C1", "ATDT0123456" }));
    EXPECT_TRUE(modem.Connect()) << "already connected: nothing is dialled";
    EXPECT_EQ(m_modem->Heard().size(), 3u);

    // Hanging up while on line: the line is closed and opened again, and the
    // modem escapes to command mode before it hangs up.
    EXPECT_TRUE(modem.Disconnect());
    EXPECT_FALSE(modem.IsConnected());
    const std::vector<std::string> heard = m_modem->Heard();
    ASSERT_EQ(heard.size(), 5u);
    EXPECT_EQ(heard[3], "+++");
    EXPECT_EQ(heard[4], "ATH0");
    EXPECT_FALSE(m_device->IsOpen());
    EXPECT_FALSE(modem.Disconnect()) << "not connected";
}

TEST_F(ModemTest, ALostCarrierEndsTheLink)
{
    m_modem->Script("ATDT", "CONNECT");
    TInterfaceModem& modem = MakeModem();
    ASSERT_TRUE(modem.Connect());
    m_modem->SetCarrier(false);
    EXPECT_FALSE(modem.IsConnected());
    EXPECT_FALSE(m_device->IsOpen());
    // Dialling again works from command mode (no escape first).
    ASSERT_TRUE(modem.Connect());
    EXPECT_EQ(m_modem->Heard()[3], "ATZ0");
}

TEST_F(ModemTest, AFailedDialLeavesItsResultAndTheLineOpen)
{
    struct Case {
        const char* Reply;
        uint32_t Result;
    };
    for (const Case& c : { Case { "BUSY", 108 }, Case { "NO CARRIER", 104 }, Case { "NO ANSWER", 106 },
             Case { "NO DIAL TONE", 107 }, Case { "ERROR", 100 } }) {
        SCOPED_TRACE(c.Reply);
        m_modem->Script("ATDT", c.Reply);
        TInterfaceModem& modem = MakeModem();
        EXPECT_FALSE(modem.Connect());
        EXPECT_EQ(LastResult(), c.Result);
        EXPECT_TRUE(m_device->IsOpen());
    }
}

TEST_F(ModemTest, ALineShowingCarrierAtConnectIsEscapedFirst)
{
    m_modem->SetCarrier(true);
    m_modem->Script("ATDT", "CONNECT");
    TInterfaceModem& modem = MakeModem();
    ASSERT_TRUE(modem.Connect());
    const std::vector<std::string> heard = m_modem->Heard();
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[0], "+++");
    EXPECT_EQ(heard[1], "ATZ0");
}

TEST_F(ModemTest, WithoutADeviceOrModemLinesThereIsNoLink)
{
    TInterfaceModem nowhere(L"Dialup", L"Elsewhere", [](std::wstring_view) { return nullptr; }, L"1");
    EXPECT_FALSE(nowhere.Connect());

    // A line whose far end tells no modem lines has no modem on it.
    auto pair = Platform::SerialPort::OpenPseudoTerminal();
    ASSERT_TRUE(pair.Ok());
    Platform::Registry registry;
    Platform::RegistryValue path;
    path.Text = Platform::Utf8ToWide(pair.Value().SlavePath);
    ASSERT_TRUE(
        registry.SetValue(Platform::RegistryRoot::LocalMachine, Platform::kSerialPortTableKey, L"COM8:", path));
    auto bare = TDevice::Share(new TDeviceSerial(L"Bare", L"COM8", nullptr));
    TInterfaceModem modem(L"Dialup", L"Bare", [&](std::wstring_view) { return bare; }, L"1");
    EXPECT_FALSE(modem.Connect());
    uint32_t code = 0;
    ASSERT_TRUE(modem.GetLastResult(&code));
    EXPECT_EQ(code, TInterfaceModem::kResultNoLineStatus);
}

} // namespace

namespace {

// The probe asks "AT" until the modem answers (up to 30 times, 500 ms apart).
TEST_F(ModemTest, TheProbeAsksUntilTheModemAnswers)
{
    m_modem->Script("ATDT", "BUSY");
    TInterfaceModem& modem = MakeModem();
    EXPECT_FALSE(modem.Probe()) << "nothing held before the first Connect";
    ASSERT_FALSE(modem.Connect()); // busy: the device stays held
    EXPECT_TRUE(modem.Probe());

    m_modem->Script("AT", "--"); // silent from now on
    std::thread wakeUp([this] {
        // Answers again once two probes went unanswered.
        for (;;) {
            const auto heard = m_modem->Heard();
            if (std::count(heard.begin(), heard.end(), "AT") >= 3)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_modem->Script("AT", "OK");
    });
    EXPECT_TRUE(modem.Probe());
    wakeUp.join();
    const auto heard = m_modem->Heard();
    EXPECT_GE(std::count(heard.begin(), heard.end(), "AT"), 3);
}

} // namespace
