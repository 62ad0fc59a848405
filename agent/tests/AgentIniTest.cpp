// "agent.ini" read into the loader's calls: section order, the settings
// texts each object type builds, numbers, applications and their hosts.
#include "core/AgentIni.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

#include <string>

using namespace VekAgent;
using Kind = AgentIni::ObjectKind;

namespace {

// Reports a parse that yields no value as a test failure, then goes on with an empty AgentIni
// instead of calling value() on nothing, so later checks fail one by one rather than throwing.
AgentIni Parse(const std::string& text)
{
    auto ini = AgentIni::Parse(text);
    EXPECT_TRUE(ini.has_value());
    return ini.value_or(AgentIni());
}

// The only object of a file made of one section.
AgentIni::Object Only(const std::string& text)
{
    // A count other than one fails the check. An empty list gives a default Object so the caller
    // still reads fields. With more sections, the first object is returned.
    const AgentIni ini = Parse(text);
    EXPECT_EQ(ini.GetObjects().size(), 1u);
    return ini.GetObjects().empty() ? AgentIni::Object() : ini.GetObjects().front();
}

TEST(AgentIni, SettingsTextsAreBuiltFromEachTypesKeys)
{
    struct Case {
        const char* Text;
        const wchar_t* Settings;
    };
    const Case cases[] = {
        // Serial devices: five fields, the letters from their words.
        { "[Device.COM1]\nType=COM1\nBaudrate=9600\nDataBits=8\nParity=Even\nStopBits=1\n", L"9600;8;E;1;" },
        { "[Device.C]\nType=com2\nBaudrate=115200\nDataBits=7\nParity=space\nStopBits=2\nFlowControl="
          "HARDWARE\n",
            L"115200;7;S;2;H" },
        { "[Device.C]\nType=COM3\nParity=Sometimes\nFlowControl=software\n", L";;;;S" },
        { "[Device.BT]\nType=BTVCOMM\n", L";;" },
        { "[Device.BT]\nType=BTVCOMM\nAddress=00:11:22\nPINCode=0000\n", L"00:11:22;0000;" },
        { "[Device.U]\nType=USB\nBaudrate=9600\n", L"" },
        // Protocols of the host protocol: three fields, then the nackable letter.
        { "[Protocol.P]\nType=VekLink\nNackable=1\n", L";;;Y" },
        { "[Protocol.P]\nType=VekNetUDPLan\nBlockSize=1024\nRetries=5\nFrameTimeout=2500\nNackable=no\n",
            L"1024;5;2500;N" },
        { "[Protocol.P]\nBlockSize=256\n", L"256;;;" }, // the type defaults to VekLink
        { "[Protocol.P]\nType=VekLink\nVersion=30\nBlockSize=256\n", L"" },
        { "[Protocol.P]\nType=Custom\nSocket=9100\nSocketTimeout=500\nOutboundFooter=\\r\n",
            L"9100;500;\\r" },
        { "[Protocol.P]\nType=CustomTCP\nSocket=9100\n", L"9100;;" },
        // Interfaces.
        { "[Interface.M]\nType=MODEM\nDevice=COM1\nDialNumber=0123456\nIdleTimeout=300\n", L"0123456;;300;" },
        { "[Interface.G]\nType=GPRS\n", L";;;;;;;;;;;;;;" },
        { "[Interface.G]\nType=GPRS\nUsername=u\nPassword=p\nAP=apn\nPin=1234\nIP=Auto\nDNS=auto\n"
          "ConnectionTimeout=30000\nOperatorID=A\nMinSignalConnectLevel=20\nMinSignalSendLevel="
          "10\nIdleTimeout=60\n",
            L"u;p;apn;1234;Y;;Y;;;30000;A;20;10;60;" },
        { "[Interface.G]\nType=GPRS\nIP=10.1.2.3\nDNS=8.8.8.8\n", L";;;;N;10.1.2.3;N;8.8.8.8;;;;;;;" },
        { "[Interface.G]\nType=GPRS\nDNS=8.8.8.8;8.8.4.4\n", L";;;;;;N;8.8.8.8;8.8.4.4;;;;;;" },
        { "[Interface.D]\nType=DIRECT\nDevice=USB\nUsername=u\n", L"" },
    };
    // The section text goes out with each failure, so a failing case can be told apart from the
    // others.
    for (const Case& c : cases)
        EXPECT_EQ(Only(c.Text).Settings, c.Settings) << c.Text;
}

// The Version key counts only for the host protocol types, and the type is matched in any case
// (vekNetUDPW). A missing Version, or a section with no Type at all, reads 31. CustomTCP ignores
// Version=31 and reports 1.
TEST(AgentIni, ProtocolVersionsAreReadOnlyForTheHostProtocolTypes)
{
    struct Case {
        const char* Text;
        int32_t Version;
    };
    for (const Case& c : { Case { "[Protocol.P]\nType=VekLink\n", 31 },
             Case { "[Protocol.P]\nType=vekNetUDPW\nVersion=14\n", 14 },
             Case { "[Protocol.P]\nType=CustomTCP\nVersion=31\n", 1 }, Case { "[Protocol.P]\n", 31 } })
        EXPECT_EQ(Only(c.Text).Version, c.Version) << c.Text;
}

// Prefixes match in any case, and sections without an object prefix ([Settings], [Other]) make no
// object. Objects are ordered by section name regardless of case (DEVICE, Host, Interface,
// protocol), not by their place in the file. Each name keeps its own case after the dot.
TEST(AgentIni, ObjectsComeInSectionNameOrderWithTheirNamesAfterThePrefix)
{
    const AgentIni ini = Parse("[Settings]\nBasePort=6000\n"
                               "[protocol.Zeta]\nType=VekLink\n"
                               "[Host.Alpha]\nDeviceID=3\nGroupID=-2\nProtocol=Zeta\nAddress=10.0.0.5:6000\n"
                               "[Other]\nType=USB\n"
                               "[DEVICE.Usb]\nType=USB\n"
                               "[Interface.Beta]\nType=Default\n");
    // Six sections give four objects.
    ASSERT_EQ(ini.GetObjects().size(), 4u);
    const auto& objects = ini.GetObjects();
    EXPECT_EQ(objects[0].Kind, Kind::Device);
    EXPECT_EQ(objects[0].Name, L"Usb");
    EXPECT_EQ(objects[1].Kind, Kind::Host);
    EXPECT_EQ(objects[1].Name, L"Alpha");
    EXPECT_EQ(objects[1].DeviceId, 3);
    EXPECT_EQ(objects[1].GroupId, -2);
    EXPECT_EQ(objects[1].Protocol, L"Zeta");
    // A host with no Interface key reads an empty name.
    EXPECT_EQ(objects[1].Interface, L"");
    EXPECT_EQ(objects[1].Address, L"10.0.0.5:6000");
    EXPECT_EQ(objects[2].Kind, Kind::Interface);
    EXPECT_EQ(objects[3].Kind, Kind::Protocol);
    EXPECT_EQ(objects[3].Name, L"Zeta");
    EXPECT_EQ(ini.GetBasePort(), 6000);
}

// The [Application] keys are sorted (A, B, C), and each value names an Application.<value>
// section, found in any case. Repeated Host keys are all kept, in the order of the file.
TEST(AgentIni, ApplicationsComeInKeyOrderWithTheirHostsInFileOrder)
{
    const AgentIni ini = Parse("[Application]\nB=Scanner\nA=Runtime\nC=scanner\n"
                               "[Application.Scanner]\nDeviceID=7\nHost=Second\nHost=First\nHost=Third\n"
                               "[Application.Runtime]\nGroupID=2\n");
    const auto& applications = ini.GetApplications();
    ASSERT_EQ(applications.size(), 3u);
    EXPECT_EQ(applications[0].Name, L"Runtime");
    // A missing DeviceID reads 0.
    EXPECT_EQ(applications[0].DeviceId, 0);
    EXPECT_EQ(applications[0].GroupId, 2);
    EXPECT_TRUE(applications[0].Hosts.empty());
    EXPECT_EQ(applications[1].Name, L"Scanner");
    EXPECT_EQ(applications[1].DeviceId, 7);
    EXPECT_EQ(applications[1].Hosts, (std::vector<std::wstring> { L"Second", L"First", L"Third" }));
    // The same application named again: its section is read again.
    EXPECT_EQ(applications[2].Name, L"scanner");
    // "scanner" finds the Application.Scanner section and reads its three hosts again.
    EXPECT_EQ(applications[2].Hosts.size(), 3u);
}

TEST(AgentIni, LongValuesAreKeptWholeAndTextFollowsTheFilesEncoding)
{
    // A 300-character AP value has to come through whole, not cut to some buffer size, with the
    // other GPRS fields still in place.
    const std::string apn(300, 'a');
    EXPECT_EQ(Only("[Interface.G]\nType=GPRS\nAP=" + apn + "\n").Settings,
        L";;" + std::wstring(300, L'a') + L";;;;;;;;;;;;");
    // Windows-1252 by default, UTF-8 after the signature.
    EXPECT_EQ(Only("[Host.Caf\xE9]\n").Name, L"Caf\u00E9");
    // After the EF BB BF signature, the two-byte sequence is read as UTF-8 and gives the same name
    // as the single Windows-1252 byte above.
    EXPECT_EQ(Only("\xEF\xBB\xBF[Host.Caf\xC3\xA9]\n").Name, L"Caf\u00E9");
}

TEST(AgentIni, NumbersAreReadAsTheTerminalsLibraryReadsThem)
{
    struct Case {
        const wchar_t* Text;
        int32_t Value;
    };
    // Leading spaces are skipped and a sign is taken. Digits are read up to the first other
    // character ("  17x" gives 17). A text that does not start with a number, or an empty one,
    // gives 0. Values past the int32 range clamp to INT32_MAX or INT32_MIN.
    for (const Case& c :
        { Case { L"42", 42 }, Case { L"  17x", 17 }, Case { L"-7", -7 }, Case { L"+3", 3 }, Case { L"x5", 0 },
            Case { L"", 0 }, Case { L"99999999999", INT32_MAX }, Case { L"-99999999999", INT32_MIN } })
        EXPECT_EQ(AgentIni::ReadNumber(c.Text), c.Value) << Platform::WideToUtf8(c.Text);
}

} // namespace
