// The agent's own dial-up entries against the modem stand-in on a
// pseudo-terminal: an entry made, dialled (connected, refused, silent until
// the time-out on the manual clock) and hung up; dialling locations and the
// Connection Manager's GPRS entries in the registry.
#include "links/RasEntrySetup.h"

#include "platform/Clock.h"
#include "platform/Ras.h"
#include "platform/Registry.h"
#include "platform/terminal/ModemStandInSettings.h"
#include "platform/tests/TemporaryTerminalRoot.h"
#include "tools/modem/ModemStandIn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace {

namespace Setup = VekAgent::RasEntrySetup;
using Platform::ModemStandInSettings;

// Each test runs in a fresh temporary terminal root, with a modem answering on COM6: under the
// name "Agent Modem". TearDown hangs up every dial-up connection and restores the real clock
// before it stops the modem, so no test hands a live connection or a manual clock to the next one.
class RasEntrySetup : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        auto modem = ModemStandIn::Start(L"COM6:", L"Agent Modem");
        // A fatal assertion in SetUp ends the test before its body runs if the modem cannot start.
        ASSERT_TRUE(modem.Ok());
        m_modem = std::move(*modem);
    }
    void TearDown() override
    {
        Platform::GetRasService().HangUpAll();
        Platform::UseRealClock();
        m_modem.reset();
        TemporaryTerminalRoot::TearDown();
    }
    // Changes one modem setting by loading, setting and saving the COM6: settings. The assertions
    // end only this helper when they fail, so the calling test carries on.
    void Set(const char* name, const char* value)
    {
        auto settings = ModemStandInSettings::Load(L"COM6:");
        ASSERT_TRUE(settings.Ok());
        ASSERT_TRUE(settings->Set(name, value).Ok());
        ASSERT_TRUE(settings->Save(L"COM6:").Ok());
    }
    // True when the modem's log of received lines contains exactly this command; the whole string
    // must match.
    static bool Heard(const std::string& command)
    {
        const auto heard = ModemStandInSettings::ReadHeard(L"COM6:");
        return std::find(heard.begin(), heard.end(), command) != heard.end();
    }
    // The baseline entry that the tests copy and then change one field of: a GPRS entry with a
    // fixed IP address and a 30-second connection limit. The port is written in lower case, so
    // looking up the modem on it must ignore case.
    static Setup::EntrySettings Gprs()
    {
        Setup::EntrySettings settings;
        settings.EntryName = L"AgentGprs";
        settings.Port = L"com6:";
        settings.AccessPoint = L"internet.example";
        settings.UserName = L"terminal";
        settings.Password = L"secret";
        settings.IpAutomatic = false;
        settings.IpAddress = "10.9.8.7";
        settings.ConnectionTimeoutSeconds = 30;
        return settings;
    }

    std::unique_ptr<ModemStandIn> m_modem;
};

TEST_F(RasEntrySetup, AGprsEntryIsMadeDialledThroughTheModemAndHungUp)
{
    std::wstring modem;
    // The port resolves to the name the modem was registered with when it started.
    ASSERT_TRUE(Setup::FindModemName(L"COM6:", modem));
    EXPECT_EQ(modem, L"Agent Modem");
    ASSERT_TRUE(Setup::CreateRasEntry(Gprs()));
    // A second create with the same entry name fails instead of overwriting the first entry.
    EXPECT_FALSE(Setup::CreateRasEntry(Gprs())); // the name is taken

    auto& ras = Platform::GetRasService();
    auto entry = ras.GetEntryProperties(L"AgentGprs");
    ASSERT_TRUE(entry.Ok());
    // With an access point and no phone number, the entry dials *99***1#, and the access point
    // goes into the init text as the +CGDCONT command checked below.
    EXPECT_EQ(entry->LocalPhoneNumber, L"*99***1#");
    EXPECT_EQ(entry->DeviceType, L"modem");
    EXPECT_EQ(entry->DeviceName, L"Agent Modem");
    // The specific-IP option is added to 0x208 because Gprs() turns IpAutomatic off.
    EXPECT_EQ(entry->Options, 0x208u | Platform::kRasOptionSpecificIpAddress);
    auto config = ras.GetEntryDeviceConfig(L"AgentGprs");
    ASSERT_TRUE(config.Ok());
    EXPECT_EQ(config->InitText, "+CGDCONT=1,\"IP\",\"internet.example\"");
    // The device time-out carries ConnectionTimeoutSeconds from Gprs() unchanged; 528 below is the
    // same value as 0x208.
    EXPECT_EQ(config->TimeoutSeconds, 30u);
    EXPECT_EQ(config->Options, 528u);
    auto params = ras.GetEntryDialParams(L"AgentGprs");
    ASSERT_TRUE(params.Ok());
    EXPECT_EQ(params->UserName, L"terminal");

    uint64_t handle = 0;
    // Starts non-zero so the check below shows that a successful dial writes 0.
    uint32_t error = 1;
    ASSERT_TRUE(Setup::DialRasEntry(L"AgentGprs", handle, 20000, &error));
    EXPECT_EQ(error, 0u);
    EXPECT_TRUE(Setup::IsRasConnected(handle));
    // The modem receives the init text with AT put in front, then ATDT followed by the GPRS
    // number.
    EXPECT_TRUE(Heard("AT+CGDCONT=1,\"IP\",\"internet.example\""));
    EXPECT_TRUE(Heard("ATDT*99***1#"));
    auto projection = ras.GetIpProjection(handle);
    ASSERT_TRUE(projection.Ok());
    EXPECT_EQ(projection->LocalAddress, "10.9.8.7");

    // Hanging up sends ATH0 to the modem and leaves the handle disconnected; the entry is deleted
    // afterwards, so its properties can no longer be read.
    EXPECT_TRUE(Setup::HangUpRasEntry(handle));
    EXPECT_FALSE(Setup::IsRasConnected(handle));
    EXPECT_TRUE(Heard("ATH0"));
    EXPECT_TRUE(Setup::DeleteRasEntry(L"AgentGprs"));
    EXPECT_FALSE(ras.GetEntryProperties(L"AgentGprs").Ok());
}

TEST_F(RasEntrySetup, AnEntryThatCannotBeMadeLeavesNothingBehind)
{
    struct Case {
        const char* What;
        Setup::EntrySettings Settings;
    };
    Setup::EntrySettings noModem = Gprs();
    noModem.Port = L"COM5:";
    Setup::EntrySettings quoted = Gprs();
    quoted.AccessPoint = L"apn\"\r\nATD555";
    Setup::EntrySettings initBreak = Gprs();
    initBreak.AccessPoint.clear();
    initBreak.PhoneNumber = L"5551234";
    initBreak.InitText = "&F\rATD555";
    Setup::EntrySettings badName = Gprs();
    badName.EntryName = L"a\\b";
    const Case cases[] = { { "no modem on the port", noModem }, { "a quote in the access point", quoted },
        { "CR in the init text", initBreak }, { "a backslash in the name", badName } };
    // Every case must fail and leave no entry behind. COM5: has no modem, and a backslash is
    // refused in the entry name. The quoted and CR cases carry a second AT command after the
    // break, which must not reach the entry.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.What);
        EXPECT_FALSE(Setup::CreateRasEntry(test.Settings));
        // Checks that no entry of that name exists after the failed create, not only that the
        // create returned false.
        EXPECT_FALSE(Platform::GetRasService().GetEntryProperties(test.Settings.EntryName).Ok());
    }
}

TEST_F(RasEntrySetup, ARefusedDialIsHungUpWithItsError)
{
    // A plain phone number and no access point, so the dial goes to 5551234 and the modem's answer
    // decides the result.
    Setup::EntrySettings settings = Gprs();
    settings.AccessPoint.clear();
    settings.PhoneNumber = L"5551234";
    ASSERT_TRUE(Setup::CreateRasEntry(settings));
    struct Case {
        const char* Answer;
        uint32_t Error;
    };
    // The modem's "dial" setting chooses its answer, and busy and nocarrier each map to their own
    // RAS error.
    for (const Case test : { Case { "busy", Platform::kRasErrorLineBusy }, Case { "nocarrier", Platform::kRasErrorNoCarrier } }) {
        SCOPED_TRACE(test.Answer);
        Set("dial", test.Answer);
        // Preset to 7 so the check shows that a refused dial resets the handle to 0; no connection
        // remains afterwards.
        uint64_t handle = 7;
        uint32_t error = 0;
        EXPECT_FALSE(Setup::DialRasEntry(L"AgentGprs", handle, 20000, &error));
        EXPECT_EQ(error, test.Error);
        EXPECT_EQ(handle, 0u);
        auto connections = Platform::GetRasService().EnumConnections();
        ASSERT_TRUE(connections.Ok());
        EXPECT_TRUE(connections->empty());
    }
    uint64_t handle = 0;
    uint32_t error = 0;
    // An unknown entry fails with the cannot-find error, even with a time-out of 0.
    EXPECT_FALSE(Setup::DialRasEntry(L"NoSuchEntry", handle, 0, &error));
    EXPECT_EQ(error, Platform::kRasErrorCannotFindEntry);
}

// The dial's limit runs on the process's clock: a silent modem is given up
// when the manual clock passes it, not after real seconds.
TEST_F(RasEntrySetup, ASilentModemIsGivenUpWhenTheClockPassesTheTimeOut)
{
    ASSERT_TRUE(Setup::CreateRasEntry(Gprs()));
    Set("dial", "silent");
    // From here on the process clock starts at 1000 and moves only when the test advances it.
    Platform::UseManualClock(1000);
    uint64_t handle = 9;
    uint32_t error = 0;
    // The dial runs on its own thread because it blocks until its 5000 ms limit passes on the
    // manual clock.
    auto dial = std::async(std::launch::async, [&] { return Setup::DialRasEntry(L"AgentGprs", handle, 5000, &error); });
    // Waits in real time until the modem has received the dial command, so the clock is advanced
    // only once the dial is under way.
    while (!Heard("ATDT*99***1#"))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Small steps: the wait's deadline is passed before the modem's own (a
    // second later) whenever the wait began.
    while (dial.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        Platform::AdvanceClock(100);
    // The dial gives up with the time-out error, resets the handle to 0 and leaves no connection.
    EXPECT_FALSE(dial.get());
    EXPECT_EQ(error, Platform::kRasErrorTimeout);
    EXPECT_EQ(handle, 0u);
    auto connections = Platform::GetRasService().EnumConnections();
    ASSERT_TRUE(connections.Ok());
    EXPECT_TRUE(connections->empty());
}

TEST_F(RasEntrySetup, LocationsAreAddedSelectedAndDeleted)
{
    // HighLocID is preset to 3 before any location is added.
    Platform::Registry registry;
    Platform::RegistryValue high;
    high.Type = Platform::RegistryType::Number;
    high.Number = 3;
    ASSERT_TRUE(registry.SetValue(Platform::RegistryRoot::CurrentUser, L"ControlPanel\\Dial", L"HighLocID", high).Ok());
    // The second argument makes the location current: Depot becomes current when it is added, and
    // Yard does not.
    ASSERT_TRUE(Setup::AddLocation(L"Depot", true));
    ASSERT_TRUE(Setup::AddLocation(L"Yard", false));
    std::wstring current;
    ASSERT_TRUE(Setup::CurrentLocation(current));
    EXPECT_EQ(current, L"Depot");
    ASSERT_TRUE(Setup::SelectLocation(L"Yard"));
    ASSERT_TRUE(Setup::CurrentLocation(current));
    EXPECT_EQ(current, L"Yard");
    // Selecting a location that was never added fails.
    EXPECT_FALSE(Setup::SelectLocation(L"Away"));
    ASSERT_TRUE(Setup::DeleteLocation(L"Yard")); // the last one, and current
    auto value = registry.GetValue(Platform::RegistryRoot::CurrentUser, L"ControlPanel\\Dial", L"HighLocID");
    ASSERT_TRUE(value.Ok());
    // After two adds and the deletion of the last location, HighLocID reads 4, one above its
    // preset 3.
    EXPECT_EQ(value->Number, 4u);
    ASSERT_TRUE(Setup::CurrentLocation(current)); // "CurrentLoc" fell back to 0, the terminal's own
    EXPECT_NE(current, L"Yard");
    // A location that has been deleted cannot be deleted again.
    EXPECT_FALSE(Setup::DeleteLocation(L"Yard"));
}

TEST_F(RasEntrySetup, GprsConnectionEntriesAreWrittenAndRemoved)
{
    Platform::Registry registry;
    // Each connection is a subkey, named after the connection, under kGprsConnectionsKey in the
    // local-machine registry.
    const std::wstring key = std::wstring(Setup::kGprsConnectionsKey) + L"\\Field";
    const auto get = [&](const wchar_t* name) { return registry.GetValue(Platform::RegistryRoot::LocalMachine, key, name); };
    // The arguments after the name are the entry type and the auth type. The auth type is written
    // only for entry type 2, as the second add shows.
    ASSERT_TRUE(Setup::AddGprsConnection(L"Field", 2, 1));
    EXPECT_EQ(get(L"EntryType")->Number, 2u);
    EXPECT_EQ(get(L"NDISGPRSAuthType")->Number, 1u);
    EXPECT_EQ(get(L"DestId")->Text, L"{ADB0B001-10B5-3F39-27C6-9742E785FCD4}");
    const std::wstring guid = get(L"ConnectionGUID")->Text;
    // A braced GUID text is 38 characters long: 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(guid.size(), 38u);
    EXPECT_EQ(guid.front(), L'{');
    ASSERT_TRUE(Setup::DeleteGprsConnection(L"Field"));
    // Delete removes the whole key, and a second delete fails.
    EXPECT_FALSE(registry.OpenKey(Platform::RegistryRoot::LocalMachine, key).Ok());
    EXPECT_FALSE(Setup::DeleteGprsConnection(L"Field"));

    ASSERT_TRUE(Setup::AddGprsConnection(L"Field", 1, 1));
    EXPECT_FALSE(get(L"NDISGPRSAuthType").Ok()); // only for type 2
    // Each add writes a fresh ConnectionGUID.
    EXPECT_NE(get(L"ConnectionGUID")->Text, guid); // a new one each time
    // An empty connection name is refused.
    EXPECT_FALSE(Setup::AddGprsConnection(L"", 1, 0));
}

} // namespace
