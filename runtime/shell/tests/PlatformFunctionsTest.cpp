/*
 * Exercises the shell's platform functions on a temporary terminal root. Registry values are
 * written and read back through one-letter type codes, and desktop-link switching is checked
 * through its registry flag, its notification event and the programs it ends. Battery, clock and
 * reboot go through the simulated terminal, and pairing, the Bluetooth address, bound libraries
 * and network adapters are checked through named events, the hardware library and a fake net
 * stack. Tests that change process-wide state (clock offset, reboot handler, net stack, platform
 * bindings) put it back before they return, so later tests start without it.
 */
#include "shell/DesktopSync.h"
#include "shell/HalLibrary.h"
#include "shell/PlatformFunctions.h"
#include "shell/RegistryValues.h"

#include "foundation/CVekTime.h"
#include "platform/Clock.h"
#include "platform/NamedObjects.h"
#include "platform/NetStack.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/UserNotifications.h"
#include "platform/Text.h"
#include "platform/terminal/SimulatorControl.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <optional>
#include <string>
#include <vector>

namespace {

using Platform::Registry;
using Platform::RegistryRoot;
using Platform::RegistryType;

// Adds nothing to the temporary terminal root, so each test gets that fixture's setup and teardown
// unchanged.
class PlatformFunctionsTest : public VekTest::TemporaryTerminalRoot {};

using namespace std::string_literals;

// --- Registry values ----------------------------------------------------------------

TEST_F(PlatformFunctionsTest, RegistryWritesAreRefusedByPathAndType)
{
    // One refused write: the path, the type letter, the data, and the error code
    // WriteRegistryValue must answer.
    struct Case {
        const wchar_t* Path;
        const char* Letter;
        std::string Data;
        int Expected;
    };
    // The first two cases fail on the path and the last three on the type: an unknown letter, an
    // empty one, and D data that does not parse as a number.
    const Case cases[] = {
        {L"HKEY_LOCAL_MACHINE", "S", "x", kRegistryBadKey},          // no backslash
        {L"HKEY_NOWHERE\\Software", "S", "x", kRegistryBadKey},      // unknown root
        {L"HKEY_LOCAL_MACHINE\\Software\\T", "X", "x", kRegistryBadType},
        {L"HKEY_LOCAL_MACHINE\\Software\\T", "", "x", kRegistryBadType},
        {L"HKEY_LOCAL_MACHINE\\Software\\T", "D", "seven", kRegistryBadType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Letter);
        EXPECT_EQ(WriteRegistryValue(c.Path, L"V", c.Letter, c.Data), c.Expected);
    }
    // Nothing was written by the refused calls.
    Registry registry;
    // Reading Software\\T through Registry directly, not through the path parsing under test,
    // covers the three cases whose path was well formed.
    EXPECT_FALSE(registry.GetValue(RegistryRoot::LocalMachine, L"Software\\T", L"V").Ok());
}

TEST_F(PlatformFunctionsTest, RegistryValuesReadBackAsTheyWereWritten)
{
    // One round trip: the type letter, the text written, and the text ReadRegistryValue must give
    // back.
    struct Case {
        const char* Letter;
        std::string Written;
        std::string Read;
    };
    // D with -1 reads back 4294967295, so a dword returns as its unsigned 32-bit value; B and M
    // use the s suffix so their embedded zero bytes count as data; E keeps %TEMP% unexpanded.
    const Case cases[] = {
        {"S", "Caf\xe9", "Caf\xe9"},
        {"S", "", ""},
        {"E", "%TEMP%\\x", "%TEMP%\\x"},
        {"D", "7", "7"},
        {"D", "-1", "4294967295"},
        {"B", "\x01\x00\xff"s, "\x01\x00\xff"s},
        // A multi-text keeps each item's terminator; the list's closing one
        // is left off, as for every text.
        {"M", "a\0bc"s, "a\0bc\0"s},
        {"M", "a\0bc\0"s, "a\0bc\0"s},
        {"M", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Letter) + " " + c.Written);
        ASSERT_EQ(WriteRegistryValue(L"HKEY_CURRENT_USER\\Software\\Vek\\Test", L"Value", c.Letter, c.Written),
            kRegistryDone);
        // Both outputs start as "?" so an output the read never fills fails the comparison instead
        // of matching by chance.
        std::string letter = "?";
        std::string data = "?";
        ASSERT_EQ(ReadRegistryValue(L"HKEY_CURRENT_USER\\Software\\Vek\\Test", L"Value", &letter, &data),
            kRegistryDone);
        EXPECT_EQ(letter, c.Letter);
        EXPECT_EQ(data, c.Read);
    }
}

TEST_F(PlatformFunctionsTest, AMultiTextIsStoredAsItsItems)
{
    // Written without a closing terminator; the stored MultiText still splits at the embedded zero
    // into two items.
    ASSERT_EQ(WriteRegistryValue(L"HKEY_LOCAL_MACHINE\\Comm\\Lines", L"Names", "M", "one\0two"s), kRegistryDone);
    Registry registry;
    auto value = registry.GetValue(RegistryRoot::LocalMachine, L"Comm\\Lines", L"Names");
    ASSERT_TRUE(value.Ok());
    EXPECT_EQ(value.Value().Type, RegistryType::MultiText);
    EXPECT_EQ(value.Value().Texts, (std::vector<std::wstring>{L"one", L"two"}));
}

TEST_F(PlatformFunctionsTest, RegistryReadsOfMissingValuesAndOptionalOutputs)
{
    // Outputs preset to "kept": a failed read must leave both untouched.
    std::string letter = "kept";
    std::string data = "kept";
    // A missing key or value answers kRegistryBadType, while a path with no backslash after the
    // root answers kRegistryBadKey.
    EXPECT_EQ(ReadRegistryValue(L"HKEY_LOCAL_MACHINE\\Software\\None", L"V", &letter, &data), kRegistryBadType);
    EXPECT_EQ(letter, "kept");
    EXPECT_EQ(data, "kept");
    EXPECT_EQ(ReadRegistryValue(L"HKEY_LOCAL_MACHINE", L"V", &letter, &data), kRegistryBadKey);

    ASSERT_EQ(WriteRegistryValue(L"HKEY_LOCAL_MACHINE\\Software\\T", L"N", "D", "7"), kRegistryDone);
    // Either output pointer may be null; the other is still filled.
    EXPECT_EQ(ReadRegistryValue(L"HKEY_LOCAL_MACHINE\\Software\\T", L"N", nullptr, &data), kRegistryDone);
    EXPECT_EQ(data, "7");
    EXPECT_EQ(ReadRegistryValue(L"HKEY_LOCAL_MACHINE\\Software\\T", L"N", &letter, nullptr), kRegistryDone);
    EXPECT_EQ(letter, "D");
}

TEST_F(PlatformFunctionsTest, EveryRootIsAPlaceOfItsOwn)
{
    const wchar_t* roots[] = {L"HKEY_LOCAL_MACHINE", L"HKEY_CURRENT_USER", L"HKEY_CLASSES_ROOT", L"HKEY_USERS"};
    // Every root gets the same subkey and value name with its own name as data, so two roots
    // sharing storage would read back the wrong name.
    for (const wchar_t* root : roots)
        ASSERT_EQ(WriteRegistryValue(std::wstring(root) + L"\\Same\\Key", L"Root", "S",
                      Platform::WideToAnsi(root)),
            kRegistryDone);
    for (const wchar_t* root : roots) {
        std::string data;
        ASSERT_EQ(ReadRegistryValue(std::wstring(root) + L"\\Same\\Key", L"Root", nullptr, &data), kRegistryDone);
        EXPECT_EQ(data, Platform::WideToAnsi(root));
    }
    // The roots survive the file: a second registry object reads it anew.
    Registry again;
    // Read by RegistryRoot::Users, which ties that enum value to the HKEY_USERS text used by the
    // write.
    auto users = again.GetValue(RegistryRoot::Users, L"Same\\Key", L"Root");
    ASSERT_TRUE(users.Ok());
    EXPECT_EQ(users.Value().Text, L"HKEY_USERS");
}

TEST_F(PlatformFunctionsTest, TextDataShorterThanItsTerminatorReadsEmpty)
{
    struct Case {
        std::wstring Stored;
        std::string Text;
    };
    // The stored wide text loses one trailing terminator: L"a\0b\0\0" holds five characters and
    // reads as "a\0b\0", keeping the inner terminators.
    const Case cases[] = {
        {L"", ""},            // 0 bytes
        {L"\0"s, ""},         // 2 bytes: the terminator alone
        {L"ab\0"s, "ab"},
        {L"a\0b\0\0"s, "a\0b\0"s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextOfRegistryData(c.Stored), c.Text);
}

TEST_F(PlatformFunctionsTest, DesktopAutoConnectAndCellularLineComeFromTheRegistry)
{
    // With nothing written, auto-connect reads false and no cellular line is found.
    EXPECT_FALSE(IsActiveSyncAutoConnect());
    EXPECT_FALSE(HasCellularLine().has_value());
    // A dword of 1 at AutoCnct under HKEY_CURRENT_USER\ControlPanel\Comm turns auto-connect on.
    ASSERT_EQ(WriteRegistryValue(L"HKEY_CURRENT_USER\\ControlPanel\\Comm", L"AutoCnct", "D", "1"), kRegistryDone);
    EXPECT_TRUE(IsActiveSyncAutoConnect());

    Registry registry;
    ASSERT_TRUE(registry.CreateKey(RegistryRoot::LocalMachine, L"Comm\\Serial").Ok());
    EXPECT_FALSE(HasCellularLine().has_value());
    ASSERT_TRUE(registry.CreateKey(RegistryRoot::LocalMachine, L"Comm\\Cellular Line 2").Ok());
    ASSERT_TRUE(registry.CreateKey(RegistryRoot::LocalMachine, L"Comm\\ZZ GPRS").Ok());
    EXPECT_EQ(HasCellularLine(), std::optional<std::string>("Cellular Line 2"));
}

TEST_F(PlatformFunctionsTest, SwitchingTheDesktopLinkOnRaisesTheSerialConnectionEvent)
{
    // A manual-reset event, created unset and registered for the RS232-detected notification,
    // stays set once raised, so the zero wait below sees it.
    auto event = Platform::NamedEvent::Create("DesktopLinkTest", Platform::ResetMode::Manual, false);
    ASSERT_TRUE(event.Ok());
    ASSERT_TRUE(Platform::SetUserNotification(
        Platform::kNotificationEventRs232Detected, L"\\\\.\\Notifications\\NamedEvents\\DesktopLinkTest")
                    .Ok());
    EXPECT_EQ(ControlActiveSync(true), 1);
    EXPECT_TRUE(IsActiveSyncAutoConnect());
    EXPECT_EQ(event.Value()->Wait(0), Platform::WaitResult::Signaled);
}

TEST_F(PlatformFunctionsTest, SwitchingTheDesktopLinkOffEndsItsPrograms)
{
    // A stand-in for the desktop link's client: a program of that name.
    const std::filesystem::path client = MakeFolder("host-programs") / "rapiclnt";
    // A copy of /bin/sleep under the client's name runs for 600 seconds unless something ends it
    // by that name.
    std::filesystem::copy_file("/bin/sleep", client);
    auto started = Platform::StartProcess(Platform::Utf8ToWide(client.string()), L"600", Platform::ProcessWait::None);
    ASSERT_TRUE(started.Ok());
    const uint32_t id = started.Value().ProcessId;
    // True while a process with the started id is listed; a failed listing is recorded as a test
    // failure and answers false.
    auto running = [id] {
        auto processes = Platform::ListProcesses();
        EXPECT_TRUE(processes.Ok());
        for (const auto& process : processes.Value())
            if (process.ProcessId == id)
                return true;
        return false;
    };
    // (Not checked as running first: the same test in another build on this
    // host ends every program of the name too.)
    ASSERT_EQ(ControlActiveSync(true), 1);
    // Switching off both clears the auto-connect flag and ends programs of the client's name.
    EXPECT_EQ(ControlActiveSync(false), 1);
    EXPECT_FALSE(IsActiveSyncAutoConnect());
    // Real time: the process is reaped in the background.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 5 ms for up to 30 s of real time; the check after the loop decides the result.
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(running());
}

// --- Power, clock, reboot ----------------------------------------------------------------

TEST_F(PlatformFunctionsTest, BatteryLevelAndPowerFollowTheSimulatedTerminal)
{
    auto simulator = Platform::SimulatorControl::ForCurrentTerminal();
    ASSERT_TRUE(simulator.Ok());
    struct Case {
        int32_t Percent;
        bool Ac;
        int Level;
    };
    // With AC online, 90% answers 3 but 100% answers 0, so the full battery on AC reports high.
    const Case cases[] = {
        {90, false, 0}, // high
        {20, false, 1}, // low
        {3, false, 2},  // critical
        {50, false, 3}, // neither
        {90, true, 3},  // charging
        {100, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Percent);
        // Battery percent and AC state are both set before each read.
        simulator.Value()->SetBatteryPercent(c.Percent);
        simulator.Value()->SetAcOnline(c.Ac);
        EXPECT_EQ(GetBatteryLevelCode(), c.Level);
        EXPECT_EQ(IsOnAcPower(), c.Ac);
    }
}

TEST_F(PlatformFunctionsTest, SettingTheClockMovesTheTerminalsTimeOnly)
{
    // Kept so the end of the test can restore it; subtracting it from terminal time gives host
    // time.
    const int64_t savedOffset = Platform::GetLocalTimeOffsetMs();
    const int64_t hostBefore = Platform::TerminalEpochMs() - savedOffset;
    ASSERT_TRUE(SetLocalClock(CVekTime(2031, 2, 3, 4, 5, 6)));
    const CVekTime now;
    EXPECT_EQ(now.GetYear(), 2031);
    EXPECT_EQ(now.GetMonth(), 2);
    EXPECT_EQ(now.GetDay(), 3);
    EXPECT_EQ(now.GetHour(), 4);
    // The host's clock went on as before: only the offset moved.
    const int64_t hostAfter = Platform::TerminalEpochMs() - Platform::GetLocalTimeOffsetMs();
    // Host time before and after may differ only by the test's running time, bounded here at a
    // minute.
    EXPECT_LT(std::llabs(hostAfter - hostBefore), 60'000);

    const int64_t offset = Platform::GetLocalTimeOffsetMs();
    CVekTime invalid(2031, 1, 1);
    // Month 13 makes the time invalid; SetLocalClock must refuse it and leave the offset as it
    // was.
    invalid.SetMonth(13);
    EXPECT_FALSE(SetLocalClock(invalid));
    EXPECT_EQ(Platform::GetLocalTimeOffsetMs(), offset);
    // Restores the offset so later tests see the terminal's time as before.
    Platform::SetLocalTimeOffsetMs(savedOffset);
}

TEST_F(PlatformFunctionsTest, ARebootGoesToTheProcesssHandlerNeverTheHost)
{
    // With no handler installed the request is refused.
    EXPECT_FALSE(RebootTerminal(false)); // nothing takes it
    std::vector<bool> requests;
    // The handler records each request's clean flag in call order.
    SetRebootHandler([&](bool clean) { requests.push_back(clean); });
    EXPECT_TRUE(RebootTerminal(true));
    EXPECT_TRUE(RebootTerminal(false));
    // Cleared so no later test reaches a handler that refers to this test's vector.
    SetRebootHandler(nullptr);
    EXPECT_EQ(requests, (std::vector<bool>{true, false}));
}

// --- Platform name, pairing, processes, adapters ----------------------------------------

TEST_F(PlatformFunctionsTest, ThePlatformNameOfTheRegistryComesFirst)
{
    // A name at HKEY_LOCAL_MACHINE\Platform\Name is what GetPlatformName answers.
    ASSERT_EQ(WriteRegistryValue(L"HKEY_LOCAL_MACHINE\\Platform", L"Name", "S", "Test Terminal"), kRegistryDone);
    EXPECT_EQ(GetPlatformName(), L"Test Terminal");
}

TEST_F(PlatformFunctionsTest, PairingIsReportedWhileAnotherHolderSetsTheEvent)
{
    EXPECT_EQ(WaitBtExpPairing(), "0");
    // Opening the event as a second holder succeeds after the first query.
    auto other = Platform::NamedEvent::Open("VekBTExpPair");
    ASSERT_TRUE(other.Ok());
    other.Value()->Set();
    EXPECT_EQ(WaitBtExpPairing(), "1");
    EXPECT_EQ(WaitBtExpPairing(), "1"); // not consumed
    other.Value()->Reset();
    EXPECT_EQ(WaitBtExpPairing(), "0");
    // Drops the platform bindings taken by these calls before the next test.
    ReleasePlatformBindings();
}

TEST_F(PlatformFunctionsTest, TheLocalBluetoothAddressNeedsTheScanServiceOn)
{
    // The radio's address comes from the Bluetooth stack's library, and only
    // while the scan service runs.
    MakeFile("terminal.ini", "[Wlan]\nMac=00-A0-F8-12-34-56\n");
    ASSERT_TRUE(BindHalLibrary()); // the scan service is the hardware abstraction library's
    const HalEntryTable& hal = GetHalEntries();
    ASSERT_TRUE(hal.VEKHAL_Initialize != nullptr && hal.VEKHAL_Uninitialize != nullptr);
    // The library must initialise (a nonzero answer) before its scan-service attribute is read.
    ASSERT_NE(hal.VEKHAL_Initialize(), 0);
    auto simulator = Platform::SimulatorControl::ForCurrentTerminal();
    ASSERT_TRUE(simulator.Ok());
    constexpr uint32_t kScanService = 676;
    auto service = simulator.Value()->GetAttribute(kScanService);
    ASSERT_TRUE(service.has_value());
    struct Case {
        uint8_t State;
        const char* Address;
    };
    const Case cases[] = {{0, "?"}, {1, "00:A0:F8:12:34:57"}, {2, "?"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.State));
        // The attribute becomes one byte holding the state; only state 1 yields an address, and
        // states 0 and 2 answer "?".
        service->Bytes.assign(1, static_cast<char>(c.State));
        ASSERT_TRUE(simulator.Value()->SetAttribute(kScanService, *service).Ok());
        EXPECT_EQ(GetLocalBluetoothAddress(), c.Address);
    }
    (void)hal.VEKHAL_Uninitialize();
    ReleasePlatformBindings();
}

TEST_F(PlatformFunctionsTest, TheSimulatedTerminalHasNoSoftInputPanel)
{
    // Its core library lacks SipGetInfo: no panel, and the record stays as
    // the caller left it.
    ASSERT_TRUE(BindCoreLibrary());
    // Only the first word is set (48), the rest zero; after the call that has no function to
    // reach, both stay as they were.
    uint32_t info[12] = {48};
    EXPECT_EQ(SipGetInfoBound(info), 0);
    EXPECT_EQ(info[0], 48u);
    EXPECT_EQ(info[1], 0u);
    ReleasePlatformBindings();
}

TEST_F(PlatformFunctionsTest, RunProcessAnswersOneForAStartedProgram)
{
    // 1 for a program that started, 0 for a path that does not exist.
    EXPECT_EQ(RunProcess(L"/bin/true", L"", true), 1);
    EXPECT_EQ(RunProcess(L"/no/such/program", L"", true), 0);
}

// A net stack with fixed adapters, installed process-wide by SetNetStack in place of the real one.
class AdapterStack : public Platform::NetStack {
public:
    Platform::Result<std::vector<Platform::NetAdapter>> GetAdapters() override
    {
        std::vector<Platform::NetAdapter> adapters(3);
        adapters[0].Name = "eth0";
        adapters[0].Addresses = {"0.0.0.0"};
        adapters[1].Name = "ppp0";
        adapters[1].Addresses = {"bad", "10.1.2.3"};
        adapters[2].Name = "wlan0";
        return adapters;
    }
};

TEST_F(PlatformFunctionsTest, TheFirstAdapterOfTheNameDecides)
{
    AdapterStack stack;
    Platform::SetNetStack(&stack);
    struct Case {
        const char* Text;
        bool Found;
    };
    const Case cases[] = {{"ppp", true}, {"eth", false}, {"wlan", false}, {"0", false}, {"none", false}};
    for (const Case& c : cases)
        EXPECT_EQ(FindAdapterIpAddress(c.Text), c.Found) << c.Text;
    // Removes the stack before it goes out of scope.
    Platform::SetNetStack(nullptr);
}

} // namespace
