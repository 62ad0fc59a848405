// The dial-up interfaces and the detecting interfaces over them: the
// settings text, the link check against the terminal's adapters, hanging up
// left-over connections, and the phone-platform decision from the terminal
// profile.
#include "links/TInterfaceDetect.h"
#include "links/TInterfaceDirect.h"
#include "links/TInterfaceRas.h"

#include "platform/NetStack.h"
#include "platform/Ras.h"
#include "platform/Text.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace VekAgent;
using Kind = TRasConnection::Kind;

// Adapters as the test sets them.
class AdapterStack : public Platform::NetStack {
public:
    // Returns whatever the test put in Adapters, so each test controls which addresses the link
    // check sees.
    Platform::Result<std::vector<Platform::NetAdapter>> GetAdapters() override { return Adapters; }
    std::vector<Platform::NetAdapter> Adapters;
};

TEST(TRasConnection, FourteenEmptyFieldsKeepEveryDefault)
{
    // Thirteen semicolons give fourteen empty fields, and an empty field leaves its default in
    // place.
    const TRasConnection ras(Kind::Gprs, L"Entry", L";;;;;;;;;;;;;");
    EXPECT_TRUE(ras.IsIpAutomatic());
    EXPECT_TRUE(ras.IsDnsAutomatic());
    EXPECT_EQ(ras.GetConnectionTimeoutMs(), 120000);
    EXPECT_EQ(ras.GetOperator(), -1);
    EXPECT_EQ(ras.GetMinSignalConnect(), 25);
    EXPECT_EQ(ras.GetMinSignalSend(), 15);
    EXPECT_EQ(ras.GetIdleTimeoutSeconds(), 600);
    EXPECT_EQ(ras.GetEntryName(), L"Entry");
}

TEST(TRasConnection, FieldsAreReadByTheirOwnRules)
{
    struct Case {
        const wchar_t* Settings;
        int32_t Operator;
        bool IpAutomatic;
        int32_t TimeoutMs;
    };
    const Case cases[] = {
        { L";;;;;;;;;;A", 0, true, 120000 },
        { L";;;;;;;;;;C", -1, true, 120000 },
        { L";;;;;;;;;;26201", 26201, true, 120000 },
        { L";;;;;;;;;;26x01", 0, true, 120000 },
        { L";;;;y", -1, true, 120000 },
        { L";;;;Y", -1, true, 120000 },
        { L";;;;N", -1, false, 120000 },
        { L";;;;yes-but-lower", -1, true, 120000 },
        { L";;;;x", -1, false, 120000 },
        { L";;;;;;;;;45000", -1, true, 45000 },
        { L";;;;;;;;;45s", -1, true, 0 },
        { L";;;;;;;;;99999999999", -1, true, 0 },
    };
    // Field 11 is the operator: "A" gives 0, "C" gives -1, digits give their number, and "26x01"
    // gives 0. In field 5, 'y', 'Y' and "yes-but-lower" mean automatic IP, while 'N' and 'x' do
    // not. Field 10 is the time-out in ms, and "45s" or 99999999999, which is above the int32
    // maximum of 2147483647, gives 0.
    for (const Case& c : cases) {
        const TRasConnection ras(Kind::Ppp, L"E", c.Settings);
        EXPECT_EQ(ras.GetOperator(), c.Operator) << Platform::WideToUtf8(c.Settings);
        EXPECT_EQ(ras.IsIpAutomatic(), c.IpAutomatic) << Platform::WideToUtf8(c.Settings);
        EXPECT_EQ(ras.GetConnectionTimeoutMs(), c.TimeoutMs) << Platform::WideToUtf8(c.Settings);
    }
}

TEST(TRasConnection, DescribeWritesTheThirdTextOfItsKindAndLeavesTimeoutAndOperatorOut)
{
    const wchar_t* settings = L"user;pw;internet.apn;1234;N;10.1.2.3;N;8.8.8.8;8.8.4.4;30000;A;30;20;900";
    std::wstring text;
    // The fourteen fields become twelve: field 10 (30000) and field 11 (A) are dropped, and both
    // kinds produce the same text.
    ASSERT_TRUE(TRasConnection(Kind::Gprs, L"E", settings).Describe(text));
    EXPECT_EQ(text, L"user;pw;internet.apn;1234;N;10.1.2.3;N;8.8.8.8;8.8.4.4;30;20;900");
    ASSERT_TRUE(TRasConnection(Kind::Ppp, L"E", settings).Describe(text));
    EXPECT_EQ(text, L"user;pw;internet.apn;1234;N;10.1.2.3;N;8.8.8.8;8.8.4.4;30;20;900");
    // The third field is read as the access point only for Gprs; Ppp reports no access point from
    // it.
    const TRasConnection gprs(Kind::Gprs, L"E", settings);
    EXPECT_EQ(gprs.GetPhoneNumber(), L"");
    EXPECT_EQ(gprs.GetAccessPoint(), L"internet.apn");
    EXPECT_EQ(TRasConnection(Kind::Ppp, L"E", settings).GetAccessPoint(), L"");
}

TEST(TRasConnection, AValueLongerThanItsFieldIsRefusedNotCut)
{
    // A PIN of kPinChars characters does not fit its field, so it is left empty rather than
    // shortened.
    const std::wstring longPin(TRasConnection::kPinChars, L'9');
    const TRasConnection ras(
        Kind::Gprs, L"E", L"u;p;a;" + longPin + L";N;255.255.255.255;N;255.255.255.255;1.2.3.4.5.6.7.8.9");
    EXPECT_EQ(ras.GetPin(), L"");
    EXPECT_EQ(ras.GetIpAddress(), L"255.255.255.255"); // a whole dotted address fits
    EXPECT_EQ(ras.GetFirstDns(), L"255.255.255.255");
    // The second DNS text is longer than any dotted address, so it is refused whole.
    EXPECT_EQ(ras.GetSecondDns(), L"");
}

// Every test sees only m_stack's adapters, and each test starts and ends with no dial-up
// connections. TearDown unsets the stack because m_stack is destroyed with the fixture.
class RasInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::SetNetStack(&m_stack);
        Platform::GetRasService().HangUpAll();
    }
    void TearDown() override
    {
        Platform::GetRasService().HangUpAll();
        Platform::SetNetStack(nullptr);
    }

    size_t ActiveCount()
    {
        auto active = Platform::GetRasService().EnumConnections();
        // A failed enumeration counts as zero connections.
        return active ? active->size() : 0;
    }

    AdapterStack m_stack;
};

TEST_F(RasInterface, ALinkIsUpWhileAnAdapterCarriesItsAddress)
{
    Platform::RasService& ras = Platform::GetRasService();
    TInterfaceRasGPRS gprs(L"Gprs", L"Entry", L"");
    // A new interface has no connection handle, so it is not connected and Disconnect has nothing
    // to hang up.
    EXPECT_FALSE(gprs.IsConnected()); // no connection looked after
    EXPECT_FALSE(gprs.Disconnect());

    // The first address given to Dial becomes the connection's local address. The link counts as
    // up while some adapter lists that address, here as the second address of ppp0.
    gprs.SetConnectionHandle(ras.Dial(L"Entry", { "10.64.1.7", "10.64.0.1" }));
    m_stack.Adapters = { { "eth0", Platform::kAdapterTypeEthernet, { "192.168.1.2" }, "" },
        { "ppp0", Platform::kAdapterTypePpp, { "10.0.0.1", "10.64.1.7" }, "" } };
    EXPECT_TRUE(gprs.IsConnected());
    EXPECT_TRUE(gprs.Connect());
    wchar_t address[16] = {};
    ASSERT_TRUE(gprs.GetLocalAddress(address, 16));
    EXPECT_STREQ(address, L"10.64.1.7");
    EXPECT_FALSE(gprs.GetLocalAddress(address, 9)); // does not fit: nothing cut

    // The address left the adapters: the link check hangs the connection up.
    m_stack.Adapters.pop_back();
    EXPECT_FALSE(gprs.CheckLink());
    // The failed check resets the handle to 0 and the service no longer lists the connection, so
    // no local address is reported.
    EXPECT_EQ(gprs.GetConnectionHandle(), 0u);
    EXPECT_EQ(ActiveCount(), 0u);
    EXPECT_FALSE(gprs.GetLocalAddress(address, 16));
}

TEST_F(RasInterface, AFailedHangUpKeepsTheHandle)
{
    TInterfaceRasPPP ppp(L"Ppp", L"Entry", L"");
    // Hanging up a handle the service does not know fails, and the interface keeps the handle.
    ppp.SetConnectionHandle(4242); // not an active connection
    EXPECT_FALSE(ppp.Disconnect());
    EXPECT_EQ(ppp.GetConnectionHandle(), 4242u);
    ppp.SetConnectionHandle(0);
}

TEST_F(RasInterface, ConnectHangsUpOnlyTheNewestLeftOverOfItsNameAndFails)
{
    Platform::RasService& ras = Platform::GetRasService();
    // Two left-overs share the interface's name in different case, and a third has another name.
    // Connect hangs up only the newer "GPRS" one, keeps the older and the other connection in
    // their order, and still reports failure.
    const uint64_t older = ras.Dial(L"gprs", { "10.0.0.2", "" });
    (void)ras.Dial(L"GPRS", { "10.0.0.3", "" });
    const uint64_t other = ras.Dial(L"Other", { "10.0.0.4", "" });
    TInterfaceRasGPRS gprs(L"Gprs", L"Entry", L"");
    EXPECT_FALSE(gprs.Connect());
    auto active = ras.EnumConnections();
    ASSERT_TRUE(active);
    ASSERT_EQ(active->size(), 2u);
    EXPECT_EQ((*active)[0].Handle, older);
    EXPECT_EQ((*active)[1].Handle, other);
}

class DetectingInterface : public VekTest::TemporaryTerminalRoot {
protected:
    void UseTerminal(const std::string& platformType, const std::string& osVersion)
    {
        // Writes terminal.ini with the platform type and OS version; the file is rewritten before
        // each case's interfaces are built, so each case sees its own platform.
        MakeFile(
            "terminal.ini", "[Identity]\nPlatformType=" + platformType + "\nOsVersion=" + osVersion + "\n");
    }
};

TEST_F(DetectingInterface, PhonePlatformsHoldNothingAndOthersHoldADialUpInterface)
{
    struct Case {
        const char* PlatformType;
        const char* Version;
        bool Phone;
    };
    // In these cases, PocketPC in any case and SmartPhone count as phone platforms from version 5
    // on, while 4.20 and CEPC do not.
    for (const Case& c : { Case { "PocketPC", "5.1.1700", true }, Case { "SmartPhone", "6.0.0", true },
             Case { "pocketpc", "5.0.0", true }, Case { "PocketPC", "4.20.0", false },
             Case { "CEPC", "6.0.0", false } }) {
        UseTerminal(c.PlatformType, c.Version);
        TInterfaceGPRS gprs(L"G", L"Entry", L"user;pw;apn");
        TInterfacePPP ppp(L"P", L"Dial", L"");
        EXPECT_EQ(gprs.IsPhonePlatform(), c.Phone) << c.PlatformType << " " << c.Version;
        EXPECT_EQ(gprs.GetInner() == nullptr, c.Phone);
        EXPECT_EQ(ppp.GetInner() == nullptr, c.Phone);
        std::wstring status;
        if (c.Phone) {
            // Everything succeeds at once.
            EXPECT_TRUE(gprs.Connect());
            EXPECT_TRUE(gprs.IsConnected());
            EXPECT_EQ(gprs.GetEntryName(), L"");
            EXPECT_FALSE(gprs.GetRasStatus(status));
        } else {
            // Nothing dials: the link is not up.
            EXPECT_FALSE(gprs.Connect());
            EXPECT_FALSE(gprs.IsConnected());
            EXPECT_EQ(gprs.GetEntryName(), L"Entry");
            EXPECT_EQ(ppp.GetEntryName(), L"Dial");
            ASSERT_TRUE(gprs.GetRasStatus(status));
            // The first three fields are kept and the rest take their defaults. Time-out and
            // operator are left out as in Describe, giving twelve fields.
            EXPECT_EQ(status, L"user;pw;apn;;Y;;Y;;;25;15;600");
        }
    }
}

TEST_F(DetectingInterface, TheDefaultInterfaceIsAlwaysUpOnEveryPlatform)
{
    for (const char* type : { "PocketPC", "CEPC" }) {
        UseTerminal(type, "5.0.0");
        // On either platform the default interface wraps no dial-up interface and reports success
        // for every link call. It has no last result, so code keeps its 77.
        TInterfaceDefault interface(L"Default");
        EXPECT_EQ(interface.GetInner(), nullptr);
        EXPECT_TRUE(interface.Connect());
        EXPECT_TRUE(interface.IsConnected());
        EXPECT_TRUE(interface.CheckLink());
        EXPECT_TRUE(interface.Disconnect());
        uint32_t code = 77;
        EXPECT_FALSE(interface.GetLastResult(&code));
        EXPECT_EQ(code, 77u);
        EXPECT_EQ(interface.GetEntryName(), L"");
    }
}

TEST(TInterfaceDirect, KeepsItsDeviceNameAndIsAlwaysUp)
{
    // The device name is kept as given, the link is always up, and there is no idle timer.
    TInterfaceDirect direct(L"VekAgentUSB", L"VekAgentUSB");
    EXPECT_EQ(direct.GetDeviceName(), L"VekAgentUSB");
    EXPECT_TRUE(direct.Connect());
    EXPECT_TRUE(direct.IsConnected());
    EXPECT_TRUE(direct.CheckLink());
    EXPECT_TRUE(direct.Disconnect());
    EXPECT_FALSE(direct.HasIdleTimer());
}

} // namespace
