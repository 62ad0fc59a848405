// The dial-up connections against the modem stand-in on a pseudo-terminal:
// the phone-book entry and dialling location they make and remove, the AT
// exchange of the terminal's own GSM modem, the dial and its failures, and
// the trace of every telephony and dial-up call.
#include "comms/ModemServices.h"
#include "comms/TConnectionRas.h"

#include "foundation/TException.h"
#include "platform/Registry.h"
#include "platform/terminal/ModemStandInSettings.h"
#include "platform/tests/TemporaryTerminalRoot.h"
#include "tools/modem/ModemStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace {

using Platform::ModemStandInSettings;
using Platform::Registry;
using Platform::RegistryRoot;

constexpr wchar_t kPort[] = L"COM3:";

class DialUpConnection : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        auto modem = ModemStandIn::Start(kPort, L"Test Hayes Modem");
        ASSERT_TRUE(modem.Ok());
        m_modem = std::move(*modem);
        // m_traceLock guards both this append and the reads in Traced, so a sink called from
        // another thread cannot race the test's checks.
        ModemServices::SetTraceSink([this](std::string_view line) {
            std::lock_guard lock(m_traceLock);
            m_trace.emplace_back(line);
        });
    }
    void TearDown() override
    {
        ModemServices::SetTraceSink(nullptr);
        Platform::GetRasService().HangUpAll();
        m_modem.reset();
        TemporaryTerminalRoot::TearDown();
    }
    void Set(const char* name, const char* value)
    {
        auto settings = ModemStandInSettings::Load(kPort);
        ASSERT_TRUE(settings.Ok());
        ASSERT_TRUE(settings->Set(name, value).Ok());
        ASSERT_TRUE(settings->Save(kPort).Ok());
    }
    static std::vector<std::string> Heard() { return ModemStandInSettings::ReadHeard(kPort); }
    // Counts exact matches only, so "ATDT0123456" does not count a line such as "ATDT01234567".
    static size_t HeardCount(std::string_view command)
    {
        const auto heard = Heard();
        return static_cast<size_t>(std::count(heard.begin(), heard.end(), command));
    }
    // The phone-book entry counts as present when its key VekRas opens under the current user.
    static bool EntryExists()
    {
        Registry registry;
        return registry.OpenKey(RegistryRoot::CurrentUser, L"Comm\\RasBook\\VekRas").Ok();
    }
    // A value that cannot be read gives "(none)", so a missing value differs from every expected
    // text, including the empty number checked for the direct link.
    static std::wstring EntryText(const wchar_t* name)
    {
        Registry registry;
        auto value = registry.GetValue(RegistryRoot::CurrentUser, L"Comm\\RasBook\\VekRas", name);
        return value.Ok() ? value->Text : L"(none)";
    }
    // Gives "(none)" when no current location can be read, so a missing location never passes as
    // Work.
    static std::wstring CurrentLocation()
    {
        std::wstring name;
        return ModemServices::GetCurrentLocation(name) ? name : L"(none)";
    }
    // Matches substrings, so a check can name just a piece of a call, such as its last argument
    // ",FALSE)".
    bool Traced(std::string_view text)
    {
        std::lock_guard lock(m_traceLock);
        return std::any_of(m_trace.begin(), m_trace.end(),
            [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    std::unique_ptr<ModemStandIn> m_modem;
    std::mutex m_traceLock;
    std::vector<std::string> m_trace; // guarded by m_traceLock
};

// The parameter text ends up in the entry as User vek and LocalPhoneNumber 0123456. While the link
// is up the current location is VekLoc; it is Work before the dial and after the hang-up.
TEST_F(DialUpConnection, PppDialsTheNumberAndLeavesNothingBehindWhenItHangsUp)
{
    TConnectionPPP ppp(L"DIAL", kPort, false, 115200);
    ppp.ApplyParams("vek;secret;0123456");
    EXPECT_EQ(CurrentLocation(), L"Work");
    ppp.Connect();
    ASSERT_TRUE(ppp.IsConnected());
    // The dial goes out as ATDT followed by the number, exactly once.
    EXPECT_EQ(HeardCount("ATDT0123456"), 1u);
    // Up: the entry and the location exist, the location is current, and
    // the address the connection got is on an adapter.
    EXPECT_TRUE(EntryExists());
    EXPECT_EQ(EntryText(L"LocalPhoneNumber"), L"0123456");
    EXPECT_EQ(EntryText(L"DeviceType"), L"modem");
    EXPECT_EQ(EntryText(L"DeviceName"), L"Test Hayes Modem");
    EXPECT_EQ(EntryText(L"User"), L"vek");
    EXPECT_EQ(CurrentLocation(), L"VekLoc");
    ASSERT_TRUE(ppp.GetAddress().has_value());
    EXPECT_TRUE(ppp.GetAddress()->starts_with(L"10.64.64.")) << Platform::WideToUtf8(*ppp.GetAddress());
    EXPECT_TRUE(ppp.IsStillUp());

    // A second Connect of a link that is still up dials nothing.
    ppp.Connect();
    // Still one dial: the second Connect reuses the link that is still up.
    EXPECT_EQ(HeardCount("ATDT0123456"), 1u);

    // Disconnect sends ATH0 once, removes the entry and sets the location back to Work.
    ppp.Disconnect();
    EXPECT_FALSE(ppp.IsConnected());
    EXPECT_FALSE(EntryExists());
    EXPECT_EQ(CurrentLocation(), L"Work");
    EXPECT_EQ(HeardCount("ATH0"), 1u);

    // Every call went through the trace, in its own words.
    EXPECT_TRUE(Traced("CE_RasConnect@"));
    // Each piece must appear within some trace line, so parts of one call, such as its name and
    // its arguments, are checked separately.
    for (const char* call : { " > RasValidateEntryName (,VekRas)", " < RasValidateEntryName = 0",
             " > lineInitializeEx (", " > lineGetDevCaps (", " > lineDevSpecific (", " < lineShutdown = 0",
             " > RasSetEntryDialParams (,", ",FALSE)", " > RasDial (", "RASCONNSTATE.rasconnstate=8192",
             " > RasHangUp (", " < RasDeleteEntry = 0" })
        EXPECT_TRUE(Traced(call)) << call;
}

TEST_F(DialUpConnection, AFailedDialRestoresTheLocationAndRemovesTheEntry)
{
    struct Case {
        const char* Answer;
        uint32_t Error;
    };
    for (const Case& c : { Case { "busy", 676 }, Case { "nocarrier", 679 }, Case { "noanswer", 678 },
             Case { "nodialtone", 680 }, Case { "error", 651 } }) {
        SCOPED_TRACE(c.Answer);
        Set("dial", c.Answer);
        TConnectionPPP ppp(L"DIAL", kPort, false, 115200);
        // The first two fields are empty, so the number 555 is the third field.
        ppp.ApplyParams(";;555");
        try {
            ppp.Connect();
            ADD_FAILURE() << "connected";
        } catch (const TXCeptNetwork& e) {
            EXPECT_EQ(e.GetCode(), 4u);
            EXPECT_EQ(e.GetSystemError(), c.Error);
        }
        EXPECT_FALSE(ppp.IsConnected());
        EXPECT_FALSE(EntryExists());
        EXPECT_EQ(CurrentLocation(), L"Work");
    }
}

// In ";;555;;;;;;;1500" the tenth field, 1500, is the time-out in milliseconds. A modem that never
// answers makes Connect throw kind 4 with system error 635.
TEST_F(DialUpConnection, ADialWithoutAnAnswerEndsAtItsTimeOut)
{
    Set("dial", "silent");
    TConnectionPPP ppp(L"DIAL", kPort, false, 115200);
    ppp.ApplyParams(";;555;;;;;;;1500");
    EXPECT_EQ(ppp.GetTimeoutMs(), 1500u);
    try {
        ppp.Connect();
        ADD_FAILURE() << "connected";
    } catch (const TXCeptNetwork& e) {
        EXPECT_EQ(e.GetCode(), 4u);
        EXPECT_EQ(e.GetSystemError(), 635u);
    }
    EXPECT_FALSE(EntryExists());
    EXPECT_EQ(CurrentLocation(), L"Work");
    // No connection is left, so the timed-out dial was hung up rather than left pending.
    EXPECT_TRUE(Platform::GetRasService().EnumConnections()->empty()); // hung up
}

// The modem must hear AT, the PIN unlock, any operator choice, the registration query, the context
// with the APN and then the dial *99***1#, in that order. Field 11 selects the operator: "" and
// "C" send no AT+COPS, "A" sends AT+COPS=000, and a numeric code is sent inside
// AT+COPS=001,002,"...".
TEST_F(DialUpConnection, GprsOverTheInternalModemUnlocksTheSimRegistersAndDialsTheAccessPoint)
{
    struct Case {
        const char* Operator; // parameter 11
        const char* Command; // what the modem hears of it (none: nothing)
    };
    for (const Case& c : { Case { "", nullptr }, Case { "C", nullptr }, Case { "A", "AT+COPS=000" },
             Case { "26201", "AT+COPS=001,002,\"26201\"" } }) {
        SCOPED_TRACE(c.Operator);
        // A modem just switched on, its SIM locked again.
        m_modem.reset();
        std::error_code ignored;
        std::filesystem::remove(ModemStandInSettings::HeardFile(kPort), ignored);
        auto modem = ModemStandIn::Start(kPort, L"Test Hayes Modem");
        ASSERT_TRUE(modem.Ok());
        m_modem = std::move(*modem);
        Set("pin", "4711");
        TConnectionGPRS gprs(L"MOBILE", kPort, true, 115200);
        gprs.ApplyParams(std::string(";;internet.apn;4711;;;;;;;") + c.Operator);
        gprs.Connect();
        ASSERT_TRUE(gprs.IsConnected());
        const auto heard = Heard();
        // Gives the index of the first matching line, or heard.size() when none matches. A command
        // that was never heard therefore sorts last, which is why the dial is also checked on its
        // own.
        const auto at = [&](std::string_view command) {
            return std::find(heard.begin(), heard.end(), command) - heard.begin();
        };
        EXPECT_LT(at("AT"), at("AT+CPIN=\"4711\""));
        EXPECT_LT(at("AT+CPIN=\"4711\""), at("AT+CREG?"));
        EXPECT_LT(at("AT+CREG?"), at("AT+CGDCONT=1,\"IP\",\"internet.apn\""));
        EXPECT_LT(at("AT+CGDCONT=1,\"IP\",\"internet.apn\""), at("ATDT*99***1#"));
        EXPECT_EQ(at("ATDT*99***1#") < static_cast<long>(heard.size()), true);
        const bool operatorSent = std::any_of(
            heard.begin(), heard.end(), [](const std::string& line) { return line.starts_with("AT+COPS="); });
        EXPECT_EQ(operatorSent, c.Command != nullptr);
        if (c.Command != nullptr) {
            EXPECT_LT(at(c.Command), at("AT+CREG?"));
        }
        gprs.Disconnect();
        EXPECT_FALSE(EntryExists());
    }
}

// With an unlocked SIM, Connect succeeds and sends no PIN, even though field 4 gives one.
TEST_F(DialUpConnection, AnUnlockedSimIsNotSentThePinAndAnUnusablePinIsNeverSent)
{
    // Unlocked: no PIN goes out, even one that is given.
    TConnectionGPRS unlocked(L"MOBILE", kPort, true, 115200);
    unlocked.ApplyParams(";;apn;4711");
    unlocked.Connect();
    EXPECT_TRUE(unlocked.IsConnected());
    unlocked.Disconnect();

    // Locked, with a PIN that would carry more than digits to the modem.
    Set("pin", "4711");
    // The first PIN carries a quote, CR LF and another command, the second has letters, and the
    // third has only three digits. Each makes Connect throw before any of it reaches the modem.
    for (const char* pin : { "47\"\r\nATD1", "12ab", "123" }) {
        SCOPED_TRACE(pin);
        TConnectionGPRS locked(L"MOBILE", kPort, true, 115200);
        locked.ApplyParams(std::string(";;apn;") + pin);
        EXPECT_THROW(locked.Connect(), TXCeptNetwork);
        EXPECT_FALSE(locked.IsConnected());
    }
    // The log covers the unlocked connection too, so this also shows that no AT+CPIN= went out for
    // the unlocked SIM.
    const auto heard = Heard();
    EXPECT_FALSE(std::any_of(heard.begin(), heard.end(), [](const std::string& line) {
        return line.starts_with("AT+CPIN=") || line.starts_with("ATD1");
    }));
    // Nothing was dialled for the locked SIM: the location was never changed.
    EXPECT_EQ(CurrentLocation(), L"Work");
}

// With registration at 2 the modem is asked AT+CREG? ten times, then Connect throws kind 4 without
// dialling and the location stays Work.
TEST_F(DialUpConnection, ASearchingNetworkOrASilentModemFailsBeforeTheDial)
{
    Set("registration", "2");
    TConnectionGPRS gprs(L"MOBILE", kPort, true, 115200);
    gprs.ApplyParams(";;apn");
    try {
        gprs.Connect();
        ADD_FAILURE() << "connected";
    } catch (const TXCeptNetwork& e) {
        EXPECT_EQ(e.GetCode(), 4u);
    }
    EXPECT_EQ(HeardCount("AT+CREG?"), 10u);
    EXPECT_EQ(HeardCount("ATDT*99***1#"), 0u);
    EXPECT_EQ(CurrentLocation(), L"Work");

    // A modem port that is not there: kind 3.
    TConnectionGPRS missing(L"MOBILE", L"COM9:", true, 115200);
    try {
        missing.Connect();
        ADD_FAILURE() << "connected";
    } catch (const TXCeptNetwork& e) {
        EXPECT_EQ(e.GetCode(), 3u);
    }
}

TEST_F(DialUpConnection, ARequestedAddressGoesIntoTheEntryOnlyWhenTheServerDoesNotAssignOne)
{
    struct Case {
        const char* Params;
        bool Specific;
    };
    for (const Case& c : { Case { ";;555;;N;10.1.2.3", true }, Case { ";;555;;Y;10.1.2.3", false } }) {
        SCOPED_TRACE(c.Params);
        TConnectionPPP ppp(L"DIAL", kPort, false, 115200);
        ppp.ApplyParams(c.Params);
        ppp.Connect();
        Registry registry;
        auto options = registry.GetValue(RegistryRoot::CurrentUser, L"Comm\\RasBook\\VekRas", L"Options");
        ASSERT_TRUE(options.Ok());
        EXPECT_EQ((options->Number & Platform::kRasOptionSpecificIpAddress) != 0, c.Specific);
        ASSERT_TRUE(ppp.GetAddress().has_value());
        EXPECT_EQ(*ppp.GetAddress() == L"10.1.2.3", c.Specific);
        ppp.Disconnect();
    }
}

// With a rate of 0 and no parameters, the entry is of type direct with an empty number, and no ATD
// command reaches the modem.
TEST_F(DialUpConnection, AConnectionWithoutParametersIsADirectLink)
{
    TConnectionRas direct(L"CABLE", kPort, false, 0);
    direct.Connect();
    EXPECT_TRUE(direct.IsConnected());
    EXPECT_EQ(EntryText(L"DeviceType"), L"direct");
    EXPECT_EQ(EntryText(L"LocalPhoneNumber"), L"");
    const auto heard = Heard();
    EXPECT_FALSE(std::any_of(heard.begin(), heard.end(), [](const std::string& line) { return line.starts_with("ATD"); }));
    direct.Disconnect();
}

// Leaving the scope destroys a connection that is still up; that hangs it up, removes the entry
// and restores Work.
TEST_F(DialUpConnection, DestroyingAConnectedConnectionHangsItUp)
{
    {
        TConnectionPPP ppp(L"DIAL", kPort, false, 115200);
        ppp.ApplyParams(";;555");
        ppp.Connect();
        EXPECT_TRUE(EntryExists());
    }
    EXPECT_FALSE(EntryExists());
    EXPECT_EQ(CurrentLocation(), L"Work");
    EXPECT_TRUE(Platform::GetRasService().EnumConnections()->empty());
}

// Without an access point, the dial string is the phone number and the init text passes through
// unchanged. With one, the dial string becomes *99***1# and the init text becomes the context
// command for that APN, replacing X1.
TEST(ModemServicesPlan, TheAccessPointWinsOverThePhoneNumber)
{
    ModemServices::EntrySettings settings;
    settings.PhoneNumber = L"0123";
    settings.InitText = "X1";
    EXPECT_EQ(ModemServices::PlanDial(settings).DialString, L"0123");
    EXPECT_EQ(ModemServices::PlanDial(settings).InitText, "X1");
    settings.AccessPoint = L"web.apn";
    EXPECT_EQ(ModemServices::PlanDial(settings).DialString, L"*99***1#");
    EXPECT_EQ(ModemServices::PlanDial(settings).InitText, "+CGDCONT=1,\"IP\",\"web.apn\"");
}

class DialLocations : public VekTest::TemporaryTerminalRoot {
};

// Starting from HighLocID 7 and CurrentLoc 2, creating VekLoc stores it as value "7" with the
// texts VekLoc, G, G, G, makes 7 current and raises HighLocID to 8. Deleting it lowers HighLocID
// back to 7 and sets CurrentLoc to 0. A second delete fails, and so does switching to an unknown
// name.
TEST_F(DialLocations, CreatingAndDeletingALocationMovesTheIdentifiers)
{
    Registry registry;
    Platform::RegistryValue number;
    number.Type = Platform::RegistryType::Number;
    number.Number = 7;
    ASSERT_TRUE(registry.SetValue(RegistryRoot::CurrentUser, L"ControlPanel\\Dial", L"HighLocID", number).Ok());
    number.Number = 2;
    ASSERT_TRUE(registry.SetValue(RegistryRoot::CurrentUser, L"ControlPanel\\Dial", L"CurrentLoc", number).Ok());
    const auto numberOf = [&](const wchar_t* name) {
        auto value = registry.GetValue(RegistryRoot::CurrentUser, L"ControlPanel\\Dial", name);
        return value.Ok() ? static_cast<int64_t>(value->Number) : -1;
    };

    ASSERT_TRUE(ModemServices::CreateLocation(L"VekLoc"));
    auto created = registry.GetValue(RegistryRoot::CurrentUser, L"ControlPanel\\Dial\\Locations", L"7");
    ASSERT_TRUE(created.Ok());
    EXPECT_EQ(created->Texts, (std::vector<std::wstring> { L"VekLoc", L"G", L"G", L"G" }));
    EXPECT_EQ(numberOf(L"CurrentLoc"), 7);
    EXPECT_EQ(numberOf(L"HighLocID"), 8);
    std::wstring current;
    ASSERT_TRUE(ModemServices::GetCurrentLocation(current));
    EXPECT_EQ(current, L"VekLoc");

    ASSERT_TRUE(ModemServices::DeleteLocation(L"VekLoc"));
    EXPECT_EQ(numberOf(L"HighLocID"), 7);
    EXPECT_EQ(numberOf(L"CurrentLoc"), 0);
    EXPECT_FALSE(ModemServices::DeleteLocation(L"VekLoc"));
    EXPECT_FALSE(ModemServices::SetCurrentLocation(L"Nowhere"));
}

TEST_F(DialLocations, AnEntryThatStillExistsIsNotBuiltAgain)
{
    auto modem = ModemStandIn::Start(kPort, L"Test Hayes Modem");
    ASSERT_TRUE(modem.Ok());
    ModemServices::EntrySettings settings;
    settings.ModemName = kPort;
    settings.PhoneNumber = L"555";
    ASSERT_TRUE(ModemServices::CreateRasEntry(settings));
    EXPECT_FALSE(ModemServices::CreateRasEntry(settings));
    ModemServices::DeleteRasEntry();
    EXPECT_TRUE(ModemServices::CreateRasEntry(settings));
    ModemServices::DeleteRasEntry();
    // A port without a modem has no line to build an entry on.
    settings.ModemName = L"COM8:";
    EXPECT_FALSE(ModemServices::CreateRasEntry(settings));
}

} // namespace
