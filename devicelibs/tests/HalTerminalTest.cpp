// The hardware abstraction library on particular terminals: registry settings,
// headless lights and keys, the MC35's display and keypad, the USB cradle,
// trigger messages and the software beeper.
#include "DeviceTestTerminal.h"

#include "hal/SoftwareBeeper.h"
#include "hal/THalSymbol.h"

#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/NamedObjects.h"
#include "platform/Registry.h"
#include "platform/Timer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <cmath>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

using Platform::RegistryRoot;

// ASSERT in a void helper ends only the helper, and the failure still marks the test; the same
// holds for SetText.
void SetNumber(RegistryRoot root, const wchar_t* key, const wchar_t* name, uint32_t number)
{
    Platform::Registry registry;
    Platform::RegistryValue value;
    value.Type = Platform::RegistryType::Number;
    value.Number = number;
    ASSERT_TRUE(registry.SetValue(root, key, name, value).Ok());
}

void SetText(RegistryRoot root, const wchar_t* key, const wchar_t* name, const wchar_t* text)
{
    Platform::Registry registry;
    Platform::RegistryValue value;
    value.Type = Platform::RegistryType::Text;
    value.Text = text;
    ASSERT_TRUE(registry.SetValue(root, key, name, value).Ok());
}

// Gives nothing when the value is absent, which the tests compare against.
std::optional<uint32_t> GetNumber(RegistryRoot root, const wchar_t* key, const wchar_t* name)
{
    Platform::Registry registry;
    auto value = registry.GetValue(root, key, name);
    return value.Ok() ? std::optional<uint32_t>(value.Value().Number) : std::nullopt;
}

std::wstring WideAnswer(LoadedLibrary& library, const char* name)
{
    // The buffer is pre-filled with '#' so that no stale zero can pass as an empty answer; a
    // result of 0 becomes "(failed)".
    wchar_t buffer[260];
    std::wmemset(buffer, L'#', 260);
    return library.Get<int (*)(wchar_t*)>(name)(buffer) ? std::wstring(buffer) : L"(failed)";
}

// Timers fire in deadline order on one thread: once a fence due after the
// deadlines of interest has fired, they have all run.
void AdvanceThroughFence(uint32_t ms)
{
    // The event is manual-reset, so the wait returns even if the timer fired before waiting began.
    Platform::Event fenced(Platform::ResetMode::Manual);
    auto fence = Platform::Timer::Start(ms, Platform::Timer::Kind::OneShot, [&] { fenced.Set(); });
    ASSERT_TRUE(fence.Ok());
    Platform::AdvanceClock(ms);
    fenced.Wait(Platform::kInfinite);
}

class ManualClock {
public:
    // Starts the manual clock at 100000 ms and restores the real clock when the owner goes out of
    // scope.
    ManualClock() { Platform::UseManualClock(100000); }
    ~ManualClock() { Platform::UseRealClock(); }
};

// Lower-case "c" checks that the headless prefix test ignores case; CEDevice with 5.0.0 gives the
// OS name "CE50".
constexpr const char* kHeadlessProfile = "[Identity]\nOem=MOTOROLA WT4090c50\nPlatformType=CEDevice\nOsVersion=5.0.0\n";

} // namespace

// --- Registry ----------------------------------------------------------------------

TEST(HalRegistry, BacklightTimeOutsLiveInTheDisplayDriversKey)
{
    DeviceTestTerminal terminal(kMc9090Profile);
    LoadedLibrary hal("VekHAL.so");
    auto setBoth = hal.Get<int (*)(int)>("VEKHAL_SetBacklightTimeOut");
    auto setAc = hal.Get<int (*)(int)>("VEKHAL_SetACBacklightTimeOut");
    auto getAc = hal.Get<int (*)()>("VEKHAL_GetACBacklightTimeOut");
    auto getBattery = hal.Get<int (*)()>("VEKHAL_GetBatteryBacklightTimeOut");
    // The simulated display driver made the key: values are absent until set.
    EXPECT_EQ(getAc(), -1);
    EXPECT_EQ(setBoth(30), 1);
    EXPECT_EQ(setAc(60), 1);
    EXPECT_EQ(getAc(), 60);
    EXPECT_EQ(getBattery(), 30);
    EXPECT_EQ(GetNumber(RegistryRoot::CurrentUser, L"ControlPanel\\Backlight", L"ACTimeout"), 60u);

    Platform::Registry registry;
    // Deleted through a lower-case name; the later OpenKey shows that the key is gone under either
    // case.
    ASSERT_TRUE(registry.DeleteKey(RegistryRoot::CurrentUser, L"ControlPanel\\backlight").Ok());
    EXPECT_EQ(setBoth(30), 0); // the key is not invented
    EXPECT_EQ(getAc(), 0);
    EXPECT_EQ(getBattery(), 0);
    EXPECT_FALSE(registry.OpenKey(RegistryRoot::CurrentUser, L"ControlPanel\\backlight").Ok());
}

TEST(HalRegistry, RestoresTheAutoConnectValueFoundAtLoad)
{
    struct Case {
        std::optional<uint32_t> Initial;
        uint32_t Restored;
    } cases[] = { { 0u, 0 }, { 1u, 1 }, { 7u, 1 }, { std::nullopt, 1 } };
    for (const Case& c : cases) {
        DeviceTestTerminal terminal(kMc9090Profile);
        if (c.Initial)
            SetNumber(RegistryRoot::CurrentUser, L"ControlPanel\\Comm", L"AutoCnct", *c.Initial);
        LoadedLibrary hal("VekHAL.so");
        EXPECT_EQ(hal.Get<int (*)(int)>("VEKHAL_SetActiveSyncAutoConnect")(c.Restored ? 0 : 1), 1);
        EXPECT_EQ(hal.Get<int (*)()>("VEKHAL_RestoreActiveSyncAutoConnect")(), 1);
        EXPECT_EQ(GetNumber(RegistryRoot::CurrentUser, L"ControlPanel\\Comm", L"AutoCnct"), c.Restored);
    }
}

TEST(HalRegistry, InternalModemPortFromTheSerialDriverKeys)
{
    struct Case {
        const wchar_t* GsmPrefix; // null: no key
        uint32_t GsmIndex;
        const wchar_t* AsicPrefix;
        const wchar_t* Port;
    } cases[] = {
        { L"COM", 9, nullptr, L"COM9:" },
        { nullptr, 0, L"COM", L"COM7:" },
        { L"MODEM", 3, L"COM", L"COM7:" }, // a prefix beyond 8 bytes does not count
        { nullptr, 0, nullptr, L"COM6:" },
    };
    // The GSM key wins. Without it, the ASIC key's index 7 is used, and with neither the answer is
    // COM6. "MODEM" is 10 bytes wide, so the GSM key is passed over.
    for (const Case& c : cases) {
        DeviceTestTerminal terminal(kMc9090Profile);
        if (c.GsmPrefix) {
            SetText(RegistryRoot::LocalMachine, L"Drivers\\BuiltIn\\SerialGSM", L"Prefix", c.GsmPrefix);
            SetNumber(RegistryRoot::LocalMachine, L"Drivers\\BuiltIn\\SerialGSM", L"Index", c.GsmIndex);
        }
        if (c.AsicPrefix) {
            SetText(RegistryRoot::LocalMachine, L"Drivers\\BuiltIn\\SerialASIC", L"Prefix", c.AsicPrefix);
            SetNumber(RegistryRoot::LocalMachine, L"Drivers\\BuiltIn\\SerialASIC", L"Index", 7);
        }
        LoadedLibrary hal("VekHAL.so");
        EXPECT_EQ(WideAnswer(hal, "VEKHAL_GetInternalModem"), c.Port);
    }
}

TEST(HalRegistry, HeadlessWt4090IsNamedVow)
{
    // Headless 1 adds "VOW" to the model and 0 does not.
    for (uint32_t headless : { 0u, 1u }) {
        DeviceTestTerminal terminal(kHeadlessProfile);
        SetNumber(RegistryRoot::LocalMachine, L"Platform\\Modifier", L"Headless", headless);
        LoadedLibrary library("VekTerminal.so");
        EXPECT_EQ(WideAnswer(library, "GetVEKPlatform"), headless ? L"MOT_WT4090VOW_CE50" : L"MOT_WT4090_CE50");
    }
}

TEST(HalRegistry, RamAndStorageCardFoldersNameExistingFolders)
{
    DeviceTestTerminal terminal(kMc9090Profile);
    std::filesystem::create_directory(terminal.Root() / "RAM Disk");
    std::filesystem::create_directory(terminal.Root() / "SD Card");
    SetText(RegistryRoot::LocalMachine, L"System\\StorageManager\\Profiles\\RAMDisk", L"Folder", L"RAM Disk");
    // SDMMC names a folder that does not exist, so SDMemory is the one that answers.
    SetText(RegistryRoot::LocalMachine, L"System\\StorageManager\\Profiles\\SDMMC", L"Folder", L"Gone");
    SetText(RegistryRoot::LocalMachine, L"System\\StorageManager\\Profiles\\SDMemory", L"Folder", L"SD Card");
    LoadedLibrary library("VekTerminal.so");
    auto special = library.Get<int (*)(const wchar_t*, wchar_t*)>("GetSpecialPath");
    wchar_t buffer[260];
    EXPECT_EQ(special(L"RAM", buffer), 1);
    EXPECT_STREQ(buffer, L"\\RAM Disk");
    EXPECT_EQ(special(L"SD", buffer), 1);
    EXPECT_STREQ(buffer, L"SD Card");

    LoadedLibrary hal("VekHAL.so");
    EXPECT_EQ(WideAnswer(hal, "VEKHAL_GetRamDiskName"), L"RAM Disk");
    // Removing the folder makes the HAL's lookup fail, while the RAM path falls back to "\My
    // Documents".
    std::filesystem::remove(terminal.Root() / "RAM Disk");
    EXPECT_EQ(WideAnswer(hal, "VEKHAL_GetRamDiskName"), L"(failed)");
    EXPECT_EQ(special(L"RAM", buffer), 1);
    EXPECT_STREQ(buffer, L"\\My Documents");
}

// --- Headless terminal ---------------------------------------------------------------

class HeadlessHal : public ::testing::Test {
protected:
    // The registry values are set before the HAL is loaded and initialized, so Initialize sees
    // LEDWLAN 3.
    HeadlessHal() : m_terminal(kHeadlessProfile)
    {
        SetNumber(RegistryRoot::LocalMachine, L"Platform\\Modifier", L"Headless", 1);
        SetNumber(RegistryRoot::LocalMachine, L"Software\\Symbol\\NotifyApp", L"LEDWLAN", 3);
        m_hal = std::make_unique<LoadedLibrary>("VekHAL.so");
        EXPECT_EQ(m_hal->Get<int (*)()>("VEKHAL_Initialize")(), 1);
    }
    ~HeadlessHal() override
    {
        if (m_hal)
            m_hal->Get<int (*)()>("VEKHAL_Uninitialize")();
    }
    int Led(int light, int mode, int onMs, int offMs)
    {
        return m_hal->Get<int (*)(int, int, int, int)>("VEKHAL_Led")(light, mode, onMs, offMs);
    }
    int Key(uint32_t message, uintptr_t key, uint32_t timeMs, bool repeat = false)
    {
        // Bits 16 and up carry 0x1C and bit 30 marks an auto-repeat, as in a key message's
        // parameter word.
        HalMessage record { 0, message, key, static_cast<intptr_t>((0x1C << 16) | (repeat ? 1 << 30 : 0)), timeMs };
        return m_hal->Get<int (*)(const HalMessage*)>("VEKHAL_TerminalPreTranslateMessage")(&record);
    }

    // Declared first, the clock is set before the terminal and the HAL and is restored last, after
    // the destructor has uninitialized the HAL.
    ManualClock m_clock;
    DeviceTestTerminal m_terminal;
    std::unique_ptr<LoadedLibrary> m_hal;
};

TEST_F(HeadlessHal, ALightBlinksWithItsOnAndOffTimes)
{
    auto& control = m_terminal.Control();
    ASSERT_EQ(Led(2, 2, 300, 700), 1); // light 2: the display's power
    EXPECT_TRUE(control.IsDisplayPowerOn());
    ASSERT_EQ(Led(1, 2, 300, 700), 1);
    EXPECT_TRUE(control.IsKeyLightOn());
    // Each toggle re-arms from the moment it ran: the steps land just past
    // each switch, so the times add up as on the terminal.
    AdvanceThroughFence(290);
    EXPECT_TRUE(control.IsKeyLightOn());
    // The 20 ms steps are fence deadlines just past each switch, so the checks never land on a
    // switch time itself.
    AdvanceThroughFence(20); // 310: off since 300
    EXPECT_FALSE(control.IsKeyLightOn());
    EXPECT_FALSE(control.IsDisplayPowerOn());
    AdvanceThroughFence(690); // 1000: still off for 700 ms
    EXPECT_FALSE(control.IsKeyLightOn());
    AdvanceThroughFence(20); // 1020: on again
    EXPECT_TRUE(control.IsKeyLightOn());
    AdvanceThroughFence(280);
    EXPECT_TRUE(control.IsKeyLightOn());

    // Mode 0 switches the light off at once and cancels the pending toggles; 2000 ms later it is
    // still off.
    ASSERT_EQ(Led(1, 0, 0, 0), 1); // off stops the blinking
    EXPECT_FALSE(control.IsKeyLightOn());
    AdvanceThroughFence(2000);
    EXPECT_FALSE(control.IsKeyLightOn());
    // Named lights: "GREEN" is the key light; an unknown name does nothing.
    auto led2 = m_hal->Get<int (*)(const wchar_t*, int, int, int)>("VEKHAL_Led2");
    EXPECT_EQ(led2(L"GREEN", 1, 0, 0), 1);
    EXPECT_TRUE(control.IsKeyLightOn());
    EXPECT_EQ(led2(L"BLUE", 1, 0, 0), 0);
}

TEST_F(HeadlessHal, EnterHeldASecondOrMoreIsEscape)
{
    auto& control = m_terminal.Control();
    struct Case {
        uint32_t HeldMs;
        uint8_t Sent;
    } cases[] = { { 1200, 27 }, { 1000, 27 }, { 999, 13 }, { 300, 13 } };
    for (const Case& c : cases) {
        control.ClearKeyEvents();
        // 0x100 is key down and 0x101 key up; the press time is 5000 ms, and the hold is measured
        // to the key-up time.
        EXPECT_EQ(Key(0x100, 13, 5000), 1);
        EXPECT_EQ(Key(0x100, 13, 5000 + c.HeldMs / 2, true), 1); // auto-repeat keeps the first time
        EXPECT_EQ(Key(0x101, 13, 5000 + c.HeldMs), 1);
        auto keys = control.GetKeyEvents();
        ASSERT_EQ(keys.size(), 2u) << c.HeldMs;
        EXPECT_EQ(keys[0].VirtualKey, c.Sent);
        EXPECT_EQ(keys[0].Flags, 4u);
        EXPECT_EQ(keys[1].Flags, 6u);
    }
    control.ClearKeyEvents();
    // Keys other than Enter pass through without the hold timing, each key event giving one mapped
    // code.
    EXPECT_EQ(Key(0x100, 49, 0), 1);
    EXPECT_EQ(Key(0x101, 57, 0), 1);
    auto keys = control.GetKeyEvents();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].VirtualKey, 0xC1);
    EXPECT_EQ(keys[1].VirtualKey, 0xC2);
}

TEST_F(HeadlessHal, NotificationLightsComeBackAtUninitialize)
{
    // Changed after Initialize, the value goes back to the 3 found then once the HAL is
    // uninitialized.
    SetNumber(RegistryRoot::LocalMachine, L"Software\\Symbol\\NotifyApp", L"LEDWLAN", 0);
    EXPECT_EQ(m_hal->Get<int (*)(int)>("VEKHAL_SetBacklight")(0), 1); // headless: nothing to switch
    m_hal->Get<int (*)()>("VEKHAL_Uninitialize")();
    EXPECT_EQ(GetNumber(RegistryRoot::LocalMachine, L"Software\\Symbol\\NotifyApp", L"LEDWLAN"), 3u);
}

// --- MC35, USB cradle, trigger -----------------------------------------------------------

TEST(HalMc35, BacklightGoesThroughTheDisplayEscapesAndKeysThroughTheKeypad)
{
    DeviceTestTerminal terminal("[Identity]\nOem=Symbol MC35\nPlatformType=PocketPC\nOsVersion=5.1.0\n"
                                "[Display]\nBacklightIntensity=3\nBacklightLevels=5\n");
    auto& control = terminal.Control();
    LoadedLibrary hal("VekHAL.so");
    ASSERT_EQ(hal.Get<int (*)()>("VEKHAL_Initialize")(), 1);
    auto setBacklight = hal.Get<int (*)(int)>("VEKHAL_SetBacklight");
    EXPECT_EQ(setBacklight(0), 1);
    // Backlight 0 sends only the first setting and zeros; 1 sends the profile's intensity 3 and
    // level count 5.
    EXPECT_EQ(control.GetDisplaySettings(), (std::array<uint32_t, 3> { 12, 0, 0 }));
    EXPECT_FALSE(control.IsDisplayPowerOn());
    EXPECT_EQ(setBacklight(1), 1);
    EXPECT_EQ(control.GetDisplaySettings(), (std::array<uint32_t, 3> { 12, 3, 5 }));
    EXPECT_TRUE(control.IsDisplayPowerOn());

    auto setMode = hal.Get<int (*)(int)>("VEKHAL_SetKeyboardMode");
    auto getMode = hal.Get<int (*)()>("VEKHAL_GetKeyboardMode");
    EXPECT_EQ(setMode(0), 1);
    EXPECT_EQ(control.GetKeyMapMode(), 0x8020);
    EXPECT_EQ(getMode(), 0);
    EXPECT_EQ(setMode(1), 1);
    EXPECT_EQ(control.GetKeyMapMode(), 0);
    EXPECT_EQ(getMode(), 1);
    hal.Get<int (*)()>("VEKHAL_Uninitialize")();
}

TEST(HalConnections, AUsbNetworkAdapterIsTheCradle)
{
    struct Case {
        const char* Adapters;
        int MaskBit;
        int Status; // -1: nothing written
    } cases[] = {
        { "RNDISFN:Remote NDIS", 1, 5 },
        { "eth0:Ethernet,USB0:USB Cable Connection", 1, 5 },
        { "Serial_Class", 1, 5 },
        { "eth0:Ethernet", 0, -1 },
    };
    // The longest list the terminal gives (16 adapters and the radio's), the
    // cradle's adapter last or missing.
    std::string fifteen;
    // Fifteen Ethernet adapters plus one more make the sixteen of the longest list.
    for (int i = 0; i < 15; ++i)
        fifteen += "eth" + std::to_string(i) + ":Ethernet,";
    const std::string lastIsUsb = fifteen + "USB1:USB Port on COM2";
    const std::string noUsb = fifteen + "eth15:Ethernet";
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The c_str pointers stay valid because both strings live until the loop ends.
    all.push_back({ lastIsUsb.c_str(), 1, 5 });
    all.push_back({ noUsb.c_str(), 0, -1 });
    // A USB-type adapter sets bit 1 and status 5; without one, the bit is clear and the status
    // stays -1.
    for (const Case& c : all) {
        DeviceTestTerminal terminal(std::string(kMc9090Profile) + "[Network]\nAdapters=" + c.Adapters + "\n");
        LoadedLibrary hal("VekHAL.so");
        EXPECT_EQ(hal.Get<int (*)()>("VEKHAL_GetConnectionsMask")() & 1, c.MaskBit) << c.Adapters;
        int status = -1;
        hal.Get<int (*)(int*)>("VEKHAL_GetConnectionStatus")(&status);
        EXPECT_EQ(status, c.Status) << c.Adapters;
    }
}

// The IP helper library stays loaded between questions; each answer still
// comes from the adapters of the moment.
TEST(HalConnections, EachQuestionSeesTheAdaptersOfTheMoment)
{
    DeviceTestTerminal terminal(std::string(kMc9090Profile) + "[Network]\nAdapters=eth0:Ethernet\n");
    LoadedLibrary hal("VekHAL.so");
    const auto mask = hal.Get<int (*)()>("VEKHAL_GetConnectionsMask");
    const char* adapters[] = {"eth0:Ethernet", "RNDISFN:Remote NDIS", "eth0:Ethernet", "Serial_Class"};
    const int expected[] = {0, 1, 0, 1};
    for (size_t i = 0; i < std::size(adapters); ++i) {
        // The profile is rewritten before each question, with the library kept loaded, so the
        // answer must come from the current file.
        std::ofstream(terminal.Root() / "terminal.ini")
            << std::string(kMc9090Profile) + "[Network]\nAdapters=" + adapters[i] + "\n";
        EXPECT_EQ(mask() & 1, expected[i]) << i << " " << adapters[i];
    }
}

// The pairing event counts only when a program holds it and set it; asking
// leaves no event behind when nobody holds one.
TEST(HalConnections, ThePairingBitFollowsTheEventItsHolderSets)
{
    DeviceTestTerminal terminal(kMc9090Profile);
    LoadedLibrary hal("VekHAL.so");
    const auto mask = hal.Get<int (*)()>("VEKHAL_GetConnectionsMask");
    EXPECT_EQ(mask() & 0x80, 0);
    // Asking the mask must not create the event, so opening it by name still fails.
    EXPECT_EQ(Platform::NamedEvent::Open("VekBTExpPair").GetError(), Platform::Error::FileNotFound);

    auto holder = Platform::NamedEvent::Create("VekBTExpPair", Platform::ResetMode::Manual, false);
    ASSERT_TRUE(holder.Ok());
    EXPECT_EQ(mask() & 0x80, 0);
    holder.Value()->Set();
    EXPECT_EQ(mask() & 0x80, 0x80);
    EXPECT_EQ(mask() & 0x80, 0x80); // a manual-reset event stays set
    holder.Value()->Reset();
    EXPECT_EQ(mask() & 0x80, 0);
}

// The wake-up flags' change is told through "RcmOnEvent" to whoever holds it;
// nobody holding it, no event is made.
TEST(HalWakeUp, TheRcmEventIsSetOnlyForItsHolder)
{
    // One pass runs with an outside holder of the event and one without.
    for (const bool held : {false, true}) {
        DeviceTestTerminal terminal("[Identity]\nOem=Symbol MC50\nPlatformType=PocketPC\nOsVersion=4.21\n");
        std::unique_ptr<Platform::NamedEvent> holder;
        if (held) {
            auto created = Platform::NamedEvent::Create("RcmOnEvent", Platform::ResetMode::Auto, false);
            ASSERT_TRUE(created.Ok());
            holder = std::move(created.Value());
        }
        LoadedLibrary hal("VekHAL.so");
        ASSERT_EQ(hal.Get<int (*)()>("VEKHAL_Initialize")(), 1);
        if (held) {
            // Wait(0) does not block; Initialize must already have set the event by the time it
            // returns.
            EXPECT_EQ(holder->Wait(0), Platform::WaitResult::Signaled);
        } else {
            EXPECT_EQ(Platform::NamedEvent::Open("RcmOnEvent").GetError(), Platform::Error::FileNotFound);
        }
        hal.Get<int (*)()>("VEKHAL_Uninitialize")();
    }
}

TEST(HalTrigger, TheTriggerReachesTheRegisteredWindow)
{
    DeviceTestTerminal terminal(kMc9090Profile);
    LoadedLibrary hal("VekHAL.so");
    class Window : public Platform::MessageHandler {
    public:
        // The window only has to exist to receive posted messages; its handler ignores them.
        intptr_t HandleMessage(const Platform::Message&) override { return 0; }
    } handler;
    Platform::WindowHandle window = Platform::RegisterWindow(handler);
    auto registerKeys = hal.Get<int (*)(uintptr_t, uint32_t)>("VEKHAL_RegisterKeyboardNotification");
    ASSERT_EQ(registerKeys(static_cast<uintptr_t>(window), 0), 1);

    // An empty message on timeout lets the expectations fail instead of the test hanging.
    auto nextMessage = [] {
        Platform::Message message;
        // Posted by the stand-in's watcher thread; a bound, not a pause.
        if (Platform::WaitMessage(10000) != Platform::WaitResult::Signaled
            || !Platform::PeekMessage(message, Platform::PeekMode::Remove))
            return Platform::Message {};
        return message;
    };
    terminal.Control().SetTriggerPressed(true);
    Platform::Message pressed = nextMessage();
    EXPECT_EQ(pressed.Number, 0x0602u);
    EXPECT_EQ(pressed.WParam, 1u);
    terminal.Control().SetTriggerPressed(false);
    Platform::Message released = nextMessage();
    EXPECT_EQ(released.Number, 0x0602u);
    EXPECT_EQ(released.WParam, 0u);

    EXPECT_EQ(hal.Get<int (*)(uintptr_t)>("VEKHAL_UnregisterKeyboardNotification")(static_cast<uintptr_t>(window)), 1);
    // A second unregister of the same window fails, because it is no longer registered.
    EXPECT_EQ(hal.Get<int (*)(uintptr_t)>("VEKHAL_UnregisterKeyboardNotification")(static_cast<uintptr_t>(window)), 0);
    Platform::UnregisterWindow(window);
}

// --- Software beeper ---------------------------------------------------------------------

TEST(SoftwareBeeper, ToneSamplesFollowTheSineOfTheirFrequency)
{
    struct Case {
        int FrequencyHz, DurationMs, Amplitude;
    } cases[] = { { 1000, 10, 127 }, { 2205, 3, 63 }, { 440, 1, 0 }, { 11025, 2, 127 } };
    for (const Case& c : cases) {
        std::vector<uint8_t> samples = SoftwareBeeper::ToneSamples(c.FrequencyHz, c.DurationMs, c.Amplitude);
        // 22 samples per millisecond at 22050 Hz (22.05, truncated), so 10 ms makes 220 samples
        // and 0 or negative durations make none.
        ASSERT_EQ(samples.size(), static_cast<size_t>(c.DurationMs * 22));
        double phase = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            // The sine is scaled by the amplitude and raised to the midpoint 128, then truncated;
            // amplitude 0 gives every sample 128.
            EXPECT_EQ(samples[i], static_cast<int>(c.Amplitude * std::sin(phase) + 128)) << c.FrequencyHz << " " << i;
            // The phase advances 2π·f/22050 per sample, so 11025 Hz steps by about π.
            phase += c.FrequencyHz * 6.28318 / 22050;
            if (phase > 6.28318)
                phase -= 6.28318;
        }
    }
    EXPECT_TRUE(SoftwareBeeper::ToneSamples(1000, 0, 127).empty());
    EXPECT_TRUE(SoftwareBeeper::ToneSamples(1000, -5, 127).empty());
}

TEST(SoftwareBeeper, ASynchronousSequencePausesBetweenPlaysOnly)
{
    DeviceTestTerminal terminal("[Identity]\nOem=Symbol MC3090\nPlatformType=PocketPC\nOsVersion=5.1.0\n");
    // The null device and the first take clear audio left over from earlier tests, so only this
    // test's sound is counted.
    Platform::SetAudioDevice("null");
    (void)Platform::TakePlayedAudio();
    ManualClock clock;
    LoadedLibrary hal("VekHAL.so");
    ASSERT_EQ(hal.Get<int (*)()>("VEKHAL_Initialize")(), 1);
    hal.Get<int (*)(int)>("VEKHAL_SetDefaultBeepVolume")(50);

    int frequencies[] = { 1000, 2000 }, durations[] = { 10, 20 }, repeats[] = { 2, 2 };
    auto sequence = hal.Get<int (*)(const int*, const int*, const int*, int, uint8_t)>("VEKHAL_BeepSequence");
    std::atomic<int> result { -1 };
    // -1 marks "not returned yet"; the call blocks until the whole sequence has played.
    std::thread player([&] { result = sequence(frequencies, durations, repeats, 2, 0); });
    // Two tones twice: 60 ms of sound and three pauses of 100 ms. Before 360 ms
    // of the clock have passed the sequence cannot have ended.
    const uint64_t start = Platform::ClockNowMs();
    // Two tones twice is 2×(10+20) = 60 ms of sound plus three 100 ms pauses, which is 360 ms.
    // Each millisecond up to 359 must still see -1.
    while (Platform::ClockNowMs() - start < 359) {
        EXPECT_EQ(result.load(), -1) << Platform::ClockNowMs() - start;
        Platform::AdvanceClock(1);
        std::this_thread::yield();
    }
    // The 100000-step bound keeps a sequence that never finishes from spinning forever.
    for (int step = 0; step < 100000 && result.load() == -1; ++step) {
        Platform::AdvanceClock(1);
        std::this_thread::yield();
    }
    player.join();
    EXPECT_EQ(result.load(), 1);
    Platform::PlayedAudio played = Platform::TakePlayedAudio();
    EXPECT_EQ(played.Format.SamplesPerSec, 22050u);
    EXPECT_EQ(played.Format.BitsPerSample, 8u);
    // The pauses add no bytes: 2·10·22 + 2·20·22 = 440 + 880 = 1320.
    ASSERT_EQ(played.Bytes.size(), 2u * 10 * 22 + 2u * 20 * 22);
    // Volume 50 percent of 127 truncates 63.5 to 63.
    std::vector<uint8_t> first = SoftwareBeeper::ToneSamples(1000, 10, 63); // 50 percent of 127
    EXPECT_TRUE(std::equal(first.begin(), first.end(), played.Bytes.begin()));
    hal.Get<int (*)()>("VEKHAL_Uninitialize")();
}

TEST(SoftwareBeeper, NeverOnAnMc9090)
{
    // A profile with only the OEM text; this model must use its own beeper, so no software audio
    // is played.
    DeviceTestTerminal terminal("[Identity]\nOem=MOTOROLA MC9090-S\n");
    LoadedLibrary hal("VekHAL.so");
    ASSERT_EQ(hal.Get<int (*)()>("VEKHAL_Initialize")(), 1);
    (void)Platform::TakePlayedAudio();
    EXPECT_EQ(hal.Get<int (*)(int, int, int, uint8_t)>("VEKHAL_Beep")(1000, 10, 1, 0), 1); // the terminal's beeper
    EXPECT_TRUE(Platform::TakePlayedAudio().Bytes.empty());
    EXPECT_EQ(terminal.Control().GetLastBeep().FrequencyHz, 1000);
    hal.Get<int (*)()>("VEKHAL_Uninitialize")();
}
