// Dialling from a script, end to end: `vek` headless on a terminal root of
// its own, the modem stand-in on a pseudo-terminal standing for the
// terminal's "COM1:", and a host of the test's own on TCP loopback that the
// modem carries the line to once it connects.
#include "app/tests/VekProcess.h"

#include "comms/tests/ClassicHost.h"

#include "app/ExitStatus.h"
#include "platform/Registry.h"
#include "platform/TerminalRoot.h"
#include "platform/terminal/ModemStandInSettings.h"
#include "tools/modem/ModemStandIn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using ClassicHost::Framing;
using Platform::ModemStandInSettings;

class DialUpProgram : public VekTest::VekProgramFixture {
protected:
    void SetUp() override
    {
        VekProgramFixture::SetUp();
        m_previousRoot = Platform::GetTerminalRoot();
        Platform::SetTerminalRoot(m_root);
        auto modem = ModemStandIn::Start(L"COM1:", L"VEK Hayes Modem");
        ASSERT_TRUE(modem.Ok());
        m_modem = std::move(*modem);
    }
    void TearDown() override
    {
        m_vek.reset();
        m_modem.reset();
        Platform::SetTerminalRoot(m_previousRoot);
        VekProgramFixture::TearDown();
    }
    void Set(const std::string& name, const std::string& value)
    {
        auto settings = ModemStandInSettings::Load(L"COM1:");
        ASSERT_TRUE(settings.Ok());
        ASSERT_TRUE(settings->Set(name, value).Ok()) << name;
        ASSERT_TRUE(settings->Save(L"COM1:").Ok());
    }
    static bool EntryExists()
    {
        Platform::Registry registry;
        return registry.OpenKey(Platform::RegistryRoot::CurrentUser, L"Comm\\RasBook\\VekRas").Ok();
    }
    std::string Results() const { return ReadFile("Program Files/VEK/Projects/Default/LG.dat"); }
    // The host answers the terminal at the address its frame came from.
    static void AnswerFrom(ClassicHost::StreamHost& host, const ClassicHost::Frame& frame, std::string_view data = {})
    {
        ClassicHost::LearnTerminal(host.GetAddresses(), frame);
        host.Answer("AK", data);
    }

    std::filesystem::path m_previousRoot;
    std::unique_ptr<ModemStandIn> m_modem;
};

// Every answer the dial recognises, in the modem's words, then a call that
// connects and carries a host exchange.
TEST_F(DialUpProgram, CmdReportsEveryResultTextAndTheConnectedLineCarriesAHostExchange)
{
    struct Case {
        const char* Number;
        const char* Answer; // the modem's setting
        const char* Result; // what the script reads: flag, then the answer from its start
    };
    const Case cases[] = {
        { "101", "error", "00001 ERROR" },
        { "102", "text:RING", "00000 RING" },
        { "103", "nocarrier", "00001 NO CARRIER" },
        { "104", "busy", "00001 BUSY" },
        { "105", "nodialtone", "00001 NO DIAL TONE" },
        { "106", "noanswer", "00001 NO ANSWER" },
        { "110", "text:0", "00000 0" },
        { "111", "text:1", "00000 1" },
        { "112", "text:2", "00000 2" },
        { "113", "text:3", "00001 3" },
        { "114", "text:4", "00001 4" },
        { "115", "text:5", "00000 5" },
        { "116", "text:6", "00001 6" },
        { "117", "text:7", "00001 7" },
        { "118", "text:8", "00001 8" },
        { "119", "text:88", "00000 88" },
    };
    ClassicHost::StreamHost host(Framing::V3);
    Set("host", "127.0.0.1:" + std::to_string(host.GetPort()));
    std::string script = "PGS|S|VEK_AGENT|N\r\nCMD|Default|AT\r\nFWR|LG|F|&99 &98\r\n";
    for (const Case& c : cases) {
        Set(std::string("number ") + c.Number, c.Answer);
        script += std::string("CMD|Default|ATDT") + c.Number + "\r\nFWR|LG|F|&99 &98\r\n";
    }
    script += "CMD|Default|ATDT100\r\nFWR|LG|F|&99 &98\r\n"
              "PCP|S|P|VekLink;31|\r\nPCH|S|L|1;99|P|Default||\r\n"
              "CNO|L|AB|over the line\r\nFWR|LG|F|sent &99 &97 &95\r\n";
    WriteSystemProgram(script);

    std::thread hostPart([&host] {
        ASSERT_TRUE(host.Accept()); // the modem connected the call
        auto frame = host.Read();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->Command, "AB");
        EXPECT_EQ(frame->Data, "over the line");
        AnswerFrom(host, *frame, "thanks");
    });
    VekTest::VekProcess& vek = StartVek();
    hostPart.join();
    EXPECT_EQ(vek.WaitForExit(), kExitEnded) << StderrText();

    std::string expected = "00000 OK\r\n\r\n";
    for (const Case& c : cases)
        expected += std::string(c.Result) + "\r\n\r\n";
    expected += "00000 CONNECT 9600\r\n\r\nsent 0 AK thanks\r\n";
    EXPECT_EQ(Results(), expected);
    const auto heard = ModemStandInSettings::ReadHeard(L"COM1:");
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), "AT");
    EXPECT_EQ(heard.back(), "ATDT100");
}

// CXC brings a dial-up connection up (its phone-book entry made), a host
// exchange runs over it, and CXD takes it down (the entry gone).
TEST_F(DialUpProgram, CxcBringsPppAndGprsUpForAnExchangeAndCxdTakesThemDown)
{
    struct Case {
        const char* Type;
        const char* Settings;
        const char* Dialled;
        const char* Checked; // CXK: a PPP connection always counts as up, GPRS only through its library
    };
    for (const Case& c : { Case { "PPP", "vek;secret;0123456", "ATDT0123456", "0" },
             Case { "GPRS", "vek;secret;internet.apn", "ATDT*99***1#", "1" } }) {
        SCOPED_TRACE(c.Type);
        std::error_code ignored;
        std::filesystem::remove(m_root / "Program Files/VEK/Projects/Default/LG.dat", ignored);
        ClassicHost::StreamHost host(Framing::V3);
        WriteSystemProgram(std::string("PGS|S|VEK_AGENT|N\r\n") + "PCX|S|DIAL|" + c.Type + "|Default|" + c.Settings
            + "\r\nCXC|DIAL\r\nFWR|LG|F|cxc &99\r\nCXK|DIAL\r\nFWR|LG|F|cxk &99\r\n"
              "PCP|S|P|VekNetTCP;31|\r\n"
              "PCH|S|L|1;99|P|DIAL|127.0.0.1:"
            + std::to_string(host.GetPort())
            + "|\r\nCNO|L|AB|over the air\r\nFWR|LG|F|sent &99 &97\r\n"
              "CND|L|2\r\nCXD\r\nFWR|LG|F|down\r\n");
        std::atomic<bool> entryWhileUp { false };
        std::thread hostPart([&] {
            ASSERT_TRUE(host.Accept());
            auto frame = host.Read();
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->Data, "over the air");
            entryWhileUp = EntryExists();
            AnswerFrom(host, *frame);
        });
        VekTest::VekProcess& vek = StartVek();
        hostPart.join();
        EXPECT_EQ(vek.WaitForExit(), kExitEnded) << StderrText();
        EXPECT_EQ(Results(), std::string("cxc 0\r\ncxk ") + c.Checked + "\r\nsent 0 AK\r\ndown\r\n");
        EXPECT_TRUE(entryWhileUp.load());
        EXPECT_FALSE(EntryExists());
        const auto heard = ModemStandInSettings::ReadHeard(L"COM1:");
        EXPECT_NE(std::find(heard.begin(), heard.end(), c.Dialled), heard.end());
        EXPECT_EQ(heard.back(), "ATH0");
    }
}

// A dial that the modem refuses leaves the script a failure and nothing
// behind.
TEST_F(DialUpProgram, CxcOfABusyNumberFails)
{
    Set("dial", "busy");
    WriteSystemProgram("PGS|S|VEK_AGENT|N\r\nPCX|S|DIAL|PPP|Default|;;555\r\nCXC|DIAL\r\nFWR|LG|F|cxc &99\r\n");
    VekTest::VekProcess& vek = StartVek();
    EXPECT_EQ(vek.WaitForExit(), kExitEnded) << StderrText();
    EXPECT_EQ(Results(), "cxc 1\r\n");
    EXPECT_FALSE(EntryExists());
}

} // namespace
