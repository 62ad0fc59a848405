/*
 * Tests the HAL device library two ways: directly, on a GenericHal subclass of THal and on the
 * static THalSymbol text helpers, and through the exported VEKHAL_ functions of the loaded
 * VekHAL.so on a simulated MC9090 terminal. The Hal fixture creates m_terminal before m_library
 * because members are built in declaration order, so the library loads after the terminal exists.
 * Its constructor initializes the library and its destructor uninitializes it, so each TEST_F
 * starts on a freshly initialized HAL. Several tests then read the effect through the terminal's
 * simulator control: backlight intensity, keyboard state, LEDs, key events and beeps.
 */
#include "DeviceTestTerminal.h"

#include "hal/THalSymbol.h"

#include <cstring>

namespace {

// The generic behaviour alone, for what the terminal's class replaces.
class GenericHal : public THal {
public:
    // These overrides only return 0, so calls to the methods GenericHal does not override, such as
    // the beep volume, backlight and Beep calls below, run THal's own code.
    int GetKeyboardMode() override { return 0; }
    int SetKeyboardMode(int) override { return 0; }
    int RegisterKeyboardNotification(uintptr_t, uint32_t) override { return 0; }
    int UnregisterKeyboardNotification(uintptr_t) override { return 0; }
    int GetInternalModem(wchar_t*) override { return 0; }
};

class Hal : public ::testing::Test {
protected:
    Hal() : m_terminal(kMc9090Profile), m_library("VekHAL.so")
    {
        // Initialization must return 1; a failure is recorded as an expectation, so the test body
        // still runs.
        EXPECT_EQ(m_library.Get<int (*)()>("VEKHAL_Initialize")(), 1);
    }
    ~Hal() override { m_library.Get<int (*)()>("VEKHAL_Uninitialize")(); }

    // The buffer is filled with '#' first so any character the library leaves unwritten stays
    // visible, and size is passed independently of the real 260-character buffer so tests can
    // offer less room than the buffer has. A zero result becomes the text "(failed)", which the
    // tests compare against.
    std::wstring OemParameter(const wchar_t* name, int size = 260)
    {
        wchar_t buffer[260];
        std::wmemset(buffer, L'#', 260);
        int result = m_library.Get<int (*)(const wchar_t*, wchar_t*, int)>("VEKHAL_GetOEMParameter")(name, buffer, size);
        return result ? std::wstring(buffer) : L"(failed)";
    }
    // Returns the library's raw result; the tests below expect 1 for an accepted value and 0 for a
    // refused one.
    int SetOemParameter(const wchar_t* name, const wchar_t* value)
    {
        return m_library.Get<int (*)(const wchar_t*, const wchar_t*)>("VEKHAL_SetOEMParameter")(name, value);
    }

    DeviceTestTerminal m_terminal;
    LoadedLibrary m_library;
};

} // namespace

// Each case sets a percentage and reads it back; 150 comes back clamped to 100, and 1 and 0
// survive unchanged.
TEST(HalGeneric, BeepVolumeScalesToTheBeeperRange)
{
    GenericHal hal;
    struct Case {
        int Percent;
        int Read;
    } cases[] = { { 100, 100 }, { 50, 50 }, { 0, 0 }, { 150, 100 }, { 1, 1 }, { 99, 98 } }; // 99 stores 125, which reads back as 98
    for (const Case& c : cases) {
        hal.SetDefaultBeepVolume(c.Percent);
        EXPECT_EQ(hal.GetDefaultBeepVolume(), c.Read) << c.Percent;
    }
}

// SetBacklightBrightness refuses 6 with 0, and the generic Beep also returns 0 on this profile.
TEST(HalGeneric, BrightnessAboveFiveChangesNothing)
{
    DeviceTestTerminal terminal(kMc9090Profile);
    GenericHal hal;
    EXPECT_EQ(hal.SetBacklightBrightness(6), 0);
    EXPECT_EQ(hal.Beep(1000, 10, 1, 0), 0); // no software beeper on this terminal
}

// Host[0] is the same baud code that BaudText maps below, e.g. 10 gives 115200 and 7 gives 19200;
// the last case uses code 1, which has no baud text, so that field is empty, and its parity comes
// out as '?'.
TEST(HalSymbolTexts, Rs232TextsAndBaudCodes)
{
    struct Case {
        uint8_t Host[8];
        const wchar_t* Text;
    } cases[] = {
        { { 0, 0x00 }, L"RS232;9600;8;N;1" },
        { { 10, 0x18 }, L"RS232;115200;7;E;1" },
        { { 7, 0xA0 }, L"RS232;19200;8;O;2" },
        { { 4, 0x30 }, L"RS232;1200;8;M;1" },
        { { 3, 0x48 }, L"RS232;600;7;S;1" },
        { { 1, 0x70 }, L"RS232;;8;?;1" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(THalSymbol::Rs232Text(c.Host), c.Text);
    // Codes 0 and 3 to 10 name a rate; both 1 and 11, the value just past 10, give an empty string
    // rather than null.
    struct Baud {
        uint8_t Code;
        const wchar_t* Text;
    } bauds[] = { { 0, L"9600" }, { 3, L"600" }, { 4, L"1200" }, { 5, L"2400" }, { 6, L"4800" }, { 7, L"19200" },
        { 8, L"38400" }, { 9, L"57600" }, { 10, L"115200" }, { 1, L"" }, { 11, L"" } };
    for (const Baud& b : bauds)
        EXPECT_STREQ(THalSymbol::BaudText(b.Code), b.Text) << int(b.Code);
}

// Indices 0 to 18 are valid, with 1 to 8 mapping to empty strings; 19 and -1 lie outside the table
// and give null, so callers must tell null apart from an empty entry.
TEST(HalSymbolTexts, CountryTable)
{
    const wchar_t* expected[19] = { L"103P", L"", L"", L"", L"", L"", L"", L"", L"", L"189", L"129", L"445", L"173",
        L"142", L"153", L"166", L"194", L"501", L"275" };
    for (int i = 0; i < 19; ++i)
        EXPECT_STREQ(THalSymbol::CountryText(i), expected[i]) << i;
    EXPECT_EQ(THalSymbol::CountryText(19), nullptr);
    EXPECT_EQ(THalSymbol::CountryText(-1), nullptr);
}

TEST_F(Hal, ScanServiceHostInterfaces)
{
    EXPECT_EQ(OemParameter(L"SCANSVC_RS232"), L"RS232;9600;8;N;1");
    EXPECT_EQ(SetOemParameter(L"SCANSVC_RS232", L"CDC;57600"), 1);
    EXPECT_EQ(OemParameter(L"SCANSVC_RS232"), L"CDC;57600");
    // Setting HID_KEYB with 12 reads back as HID_KEYB;173, the text CountryText(12) gives; 19 lies
    // past the 19-entry table and is refused, and the BT key is not known at all.
    EXPECT_EQ(OemParameter(L"SCANSVC_USB"), L"CDC");
    EXPECT_EQ(SetOemParameter(L"SCANSVC_RS232", L"PC_WEDGE"), 0);
    EXPECT_EQ(SetOemParameter(L"SCANSVC_USB", L"HID_KEYB;12"), 1);
    EXPECT_EQ(SetOemParameter(L"SCANSVC_RS232", L"RS232"), 1);
    EXPECT_EQ(OemParameter(L"SCANSVC_USB"), L"HID_KEYB;173");
    EXPECT_EQ(SetOemParameter(L"SCANSVC_USB", L"HID_KEYB;19"), 0);
    EXPECT_EQ(OemParameter(L"SCANSVC_BT"), L"(failed)");
}

// The default RS232 text has 16 characters, so a size of 17 fits it with its terminator; the ESN
// "S1234567890" has 11, so it needs 12 and fails with 11.
TEST_F(Hal, OemParameterCopiesAreBoundedByTheCallersSize)
{
    EXPECT_EQ(OemParameter(L"SCANSVC_RS232", 17), L"RS232;9600;8;N;1");
    EXPECT_EQ(OemParameter(L"SCANSVC_RS232", 16), L"(failed)"); // one short for the zero
    wchar_t esn[260];
    auto getEsn = m_library.Get<int (*)(wchar_t*, int)>("VEKHAL_GetESN");
    EXPECT_EQ(getEsn(esn, 12), 1);
    EXPECT_STREQ(esn, L"S1234567890");
    EXPECT_EQ(getEsn(esn, 11), 0);
}

// ADCSERVICES_ keys select an attribute by number: 676 reads N, accepts E and then reads Y, and
// refuses other text; a number without an attribute, or a key with another prefix, fails.
TEST_F(Hal, AdcAttributesByNumber)
{
    EXPECT_EQ(OemParameter(L"ADCSERVICES_676"), L"N");
    EXPECT_EQ(SetOemParameter(L"ADCSERVICES_676", L"E"), 1);
    EXPECT_EQ(OemParameter(L"ADCSERVICES_676"), L"Y");
    EXPECT_EQ(SetOemParameter(L"ADCSERVICES_676", L"maybe"), 0);
    EXPECT_EQ(m_library.Get<int (*)()>("VEKHAL_GetStatusBluetoothScanSVC")(), 1);
    EXPECT_EQ(OemParameter(L"ADCSERVICES_383"), L"\x05");
    EXPECT_EQ(OemParameter(L"ADCSERVICES_9999"), L"(failed)");
    EXPECT_EQ(OemParameter(L"OTHER_1"), L"(failed)");
}

TEST_F(Hal, TerminalFactsAndDefaults)
{
    wchar_t buffer[260];
    EXPECT_EQ(m_library.Get<int (*)(wchar_t*)>("VEKHAL_GetInternalModem")(buffer), 1);
    EXPECT_STREQ(buffer, L"COM6:");
    EXPECT_EQ(m_library.Get<int (*)(wchar_t*)>("VEKHAL_GetWLANAdapterName")(buffer), 1);
    EXPECT_STREQ(buffer, L"UNKNOWN");
    EXPECT_EQ(m_library.Get<int (*)(uintptr_t)>("VEKHAL_CheckSupportedPlatform")(0), 1);
    EXPECT_EQ(m_library.Get<int (*)(int, int)>("VEKHAL_SetAudioInputGain")(101, 0), 0);
    // Gain 101 is refused; 60 set with second argument 2 reads back through GetAudioInputGain(1).
    EXPECT_EQ(m_library.Get<int (*)(int, int)>("VEKHAL_SetAudioInputGain")(60, 2), 1);
    EXPECT_EQ(m_library.Get<int (*)(int)>("VEKHAL_GetAudioInputGain")(1), 60);
    char version[19];
    m_library.Get<char* (*)(char*)>("GetDllVersion")(version);
    // Comparing 19 bytes checks the 18 visible characters and the terminator after them.
    EXPECT_EQ(std::string(version, 19), std::string("3.30.24-045 w5 SBL", 19));
}

// A terminal root without a profile is the reference terminal: the runtime
// starts on it rather than stopping at the platform check.
TEST(HalFreshRoot, AFreshTerminalRootIsASupportedTerminal)
{
    // An empty profile name; the assertion below confirms no terminal.ini was written, so
    // initialization runs on the bare root.
    DeviceTestTerminal terminal("");
    ASSERT_FALSE(std::filesystem::exists(terminal.Root() / "terminal.ini"));
    LoadedLibrary library("VekHAL.so");
    ASSERT_EQ(library.Get<int (*)()>("VEKHAL_Initialize")(), 1);
    EXPECT_EQ(library.Get<int (*)(uintptr_t)>("VEKHAL_CheckSupportedPlatform")(0), 1);
    library.Get<int (*)()>("VEKHAL_Uninitialize")();
}

TEST_F(Hal, BacklightKeyboardAndLightsReachTheSimulator)
{
    auto& control = m_terminal.Control();
    EXPECT_EQ(m_library.Get<int (*)(int)>("VEKHAL_SetBacklightBrightness")(3), 1);
    // Brightness 3 shows in the simulator as intensity 2, while GetBacklightBrightness returns the
    // 3 that was set.
    EXPECT_EQ(control.GetBacklightIntensity(), 2);
    EXPECT_EQ(m_library.Get<int (*)()>("VEKHAL_GetBacklightBrightness")(), 3);
    EXPECT_EQ(m_library.Get<int (*)(int)>("VEKHAL_SetBacklightBrightness")(0), 1);
    EXPECT_FALSE(control.IsBacklightOn());
    // An MC9090 switches to numeric through the key state 32.
    EXPECT_EQ(m_library.Get<int (*)(int)>("VEKHAL_SetKeyboardMode")(0), 1);
    EXPECT_EQ(control.GetKeyboardState(), 32);
    EXPECT_EQ(m_library.Get<int (*)()>("VEKHAL_GetKeyboardMode")(), 0);
    EXPECT_EQ(m_library.Get<int (*)(int)>("VEKHAL_SetKeyboardMode")(1), 1);
    EXPECT_EQ(m_library.Get<int (*)()>("VEKHAL_GetKeyboardMode")(), 1);
    // Sets LED 1 to mode 2 with 700 ms off; the 300 is not checked here.
    EXPECT_EQ(m_library.Get<int (*)(int, int, int, int)>("VEKHAL_Led")(1, 2, 300, 700), 1);
    EXPECT_EQ(control.GetLed(1).Mode, 2);
    EXPECT_EQ(control.GetLed(1).OffMs, 700);
    // Home becomes F10 on every model.
    HalMessage home { 0, 0x100, 36, 0, 0 };
    EXPECT_EQ(m_library.Get<int (*)(const HalMessage*)>("VEKHAL_TerminalPreTranslateMessage")(&home), 1);
    // Asserted so that back() below is never called on an empty list.
    ASSERT_FALSE(control.GetKeyEvents().empty());
    EXPECT_EQ(control.GetKeyEvents().back().VirtualKey, 121);
}

TEST_F(Hal, BeepsPlayOnTheBeeperUnlessMuted)
{
    auto& control = m_terminal.Control();
    // The count is compared with its value before the call, so beeps from earlier steps don't
    // matter.
    uint32_t before = control.GetBeepCount();
    ASSERT_EQ(m_library.Get<int (*)(int, int, int, uint8_t)>("VEKHAL_Beep")(2000, 0, 1, 0), 1);
    EXPECT_EQ(control.GetBeepCount(), before + 1);
    EXPECT_EQ(control.GetLastBeep().FrequencyHz, 2000);
    // Volume 0 is reported with a 0 result, and after it Beep returns 0 as well.
    EXPECT_EQ(m_library.Get<int (*)(int)>("VEKHAL_SetDefaultBeepVolume")(0), 0);
    EXPECT_EQ(m_library.Get<int (*)(int, int, int, uint8_t)>("VEKHAL_Beep")(2000, 0, 1, 0), 0); // muted
}
