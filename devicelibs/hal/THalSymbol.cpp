// Map: binding and model flags; backlight; keyboard; ESN and modem port;
// connections; beeps; audio input; lights (headless blinking) and keys;
// scan-service host interfaces and ADC attributes (OEM parameters); WLAN
// adapter.
#include "THalSymbol.h"

#include "../common/CoreServices.h"
#include "../common/RegistryAccess.h"

#include "platform/Clock.h"
#include "platform/NamedObjects.h"
#include "platform/Process.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"
#include "platform/terminal/CoreApi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

using RegistryAccess::Root;

// Binds every ADC entry point by name once, when Initialize first makes this object. An export
// missing from the library leaves its member null, and Call then answers kAdcMissingFunction
// instead of calling through it.
struct THalSymbol::Adc {
    Platform::Library Module = LoadVendorLibrary("adcsvcapi.dll");
    AdcOpenFunction Open = BindVendor<AdcOpenFunction>(Module, "ADCAPI_Open");
    AdcCloseFunction Close = BindVendor<AdcCloseFunction>(Module, "ADCAPI_Close");
    AdcValueFunction DataConnectionType = BindVendor<AdcValueFunction>(Module, "ADCAPI_GetDataConnectionType");
    AdcValueFunction UsbType = BindVendor<AdcValueFunction>(Module, "ADCAPI_GetUSBConnectionType");
    AdcValueFunction Rs232Type = BindVendor<AdcValueFunction>(Module, "ADCAPI_GetRS232ConnectionType");
    AdcValueFunction BluetoothType = BindVendor<AdcValueFunction>(Module, "ADCAPI_GetBlueToothConnectionType");
    AdcValueFunction BluetoothStatus = BindVendor<AdcValueFunction>(Module, "ADCAPI_GetBlueToothConnectionStatus");
    AdcValueFunction ConnectionStatus = BindVendor<AdcValueFunction>(Module, "ADCAPI_GetConnectionStatus");
    AdcAttributeGetFunction AttributeGet = BindVendor<AdcAttributeGetFunction>(Module, "ADCAPI_AttributeGet");
    AdcAttributeSetFunction AttributeSet = BindVendor<AdcAttributeSetFunction>(Module, "ADCAPI_AttributeSet");
    AdcAttributeSetFunction AttributeStore = BindVendor<AdcAttributeSetFunction>(Module, "ADCAPI_AttributeStore");
    AdcHostGetFunction GetHost = BindVendor<AdcHostGetFunction>(Module, "ADCAPI_AttributeGetHost");
    AdcHostSetFunction StoreHost = BindVendor<AdcHostSetFunction>(Module, "ADCAPI_AttributeStoreHost");
    AdcHostDefaultsFunction Defaults = BindVendor<AdcHostDefaultsFunction>(Module, "ADCAPI_AttributeDefaults");
};

namespace {

// Buffer length, in wide characters, assumed for the exports whose callers pass no size
// (GetInternalModem, GetWLANAdapterName).
constexpr size_t kCallerChars = 260;
// ADC attribute holding the scan service's one-byte host type; both scan-service mode functions
// read it first and may rewrite it.
constexpr uint32_t kHostTypeAttribute = 383;
// ADC attribute that SetStatusBluetoothScanSVC stores and GetStatusBluetoothScanSVC reads, one
// byte each way.
constexpr uint32_t kBluetoothScanAttribute = 676;

// Every ADC call goes through here, so an unbound export becomes an error code the callers already
// test for (they compare with 0).
template <typename Function, typename... Args>
int32_t Call(Function function, Args... args)
{
    return function ? function(args...) : kAdcMissingFunction;
}

// An empty prefix always matches; a text shorter than the prefix never does.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && Platform::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Indexed by byte 0 of the XUA host record. Slot 0 is null: GetScanServiceMode rejects 0 and
// values above 13, and SetScanServiceMode only tries 1 to 13.
constexpr const wchar_t* kUsbModes[] = { nullptr, L"IBM_HAND", L"IBM_TABLE", L"HID_KEYB", L"SUPA", L"COM_EMUL",
    L"IBM_HAND2", L"IBM_TABLE2", L"OPOS_HAND", L"SNAPI_IMG", L"SNAPI", L"CDC", L"RESERVED1", L"ACTIVESYNC" };

// Indexed by byte 1 of the XUA record when the USB mode is HID_KEYB (3). Valid indices are 0 to
// 18, and several entries are empty strings.
constexpr const wchar_t* kCountries[19] = { L"103P", L"", L"", L"", L"", L"", L"", L"", L"", L"189", L"129", L"445",
    L"173", L"142", L"153", L"166", L"194", L"501", L"275" };

struct Baud {
    uint8_t Code;
    const wchar_t* Text;
};
// Codes are not contiguous, so both directions use a linear search. BaudText turns a code into
// text, and SetScanServiceMode turns text back into a code.
constexpr Baud kBauds[] = { { 0, L"9600" }, { 3, L"600" }, { 4, L"1200" }, { 5, L"2400" }, { 6, L"4800" },
    { 7, L"19200" }, { 8, L"38400" }, { 9, L"57600" }, { 10, L"115200" } };

// The MC35 scans through its scan wedge: start it when it does not run.
void KeepScanWedgeRunning()
{
    // If the process list cannot be read, the program is started anyway. A running copy is
    // recognised with or without its .exe suffix, in any case.
    auto processes = Platform::ListProcesses();
    if (processes.Ok()) {
        for (const auto& process : processes.Value()) {
            if (Platform::EqualsNoCase(process.ExecutableName, L"ScanWedge.exe")
                || Platform::EqualsNoCase(process.ExecutableName, L"ScanWedge"))
                return;
        }
    }
    // Started without waiting, and any failure is ignored, so construction never depends on the
    // wedge.
    auto program = Platform::ToHostPath(L"\\Program Files\\ScanWedge\\ScanWedge.exe");
    if (program.Ok())
        (void)Platform::StartProcess(Platform::Utf8ToWide(program.Value().string()), L"", Platform::ProcessWait::None);
}

// The wake-up flags that SetWakeUpFlags writes live here under the current user.
constexpr const wchar_t* kRcmKey = L"ControlPanel\\Devices\\rcm1:";
// Holds the LEDWLAN and LEDBATT values that a headless terminal saves at Initialize and writes
// back at Uninitialize.
constexpr const wchar_t* kNotifyKey = L"Software\\Symbol\\NotifyApp";
// Its DisableHotKey value is set to 1 by Initialize on MT20 terminals and reset to 0 by
// Uninitialize.
constexpr const wchar_t* kNavigatorKey = L"SOFTWARE\\Symbol\\MT2000\\Navigator";

} // namespace

// --- Construction and model flags ----------------------------------------------------

THalSymbol::THalSymbol()
    : m_keyboard(LoadVendorLibrary("keybddr.dll"))
    , m_rcm(LoadVendorLibrary("RcmAPI32.dll"))
    , m_audio(LoadVendorLibrary("AudioAPI32.dll"))
    , m_audioEx(LoadVendorLibrary("audexapi.dll"))
    , m_sensor(LoadVendorLibrary("ISTAPI32.dll"))
{
    // MC35 is matched anywhere in the OEM text, unlike the prefix tests in Initialize.
    std::wstring oem = CoreServices::GetOemText();
    if (oem.find(L"MC35") != std::wstring::npos) {
        KeepScanWedgeRunning();
        uint32_t settings[3] = {};
        // Words 1 and 2 of the display settings are kept so SetBacklight can restore them when it
        // turns an MC35 backlight back on. If this read fails they keep their initial values.
        if (DisplayEscape(kEscapeGetDisplaySettings, nullptr, 0, settings, sizeof settings)) {
            m_displayWords[0] = settings[1];
            m_displayWords[1] = settings[2];
        }
        m_keypad = LoadVendorLibrary("Keypad_US.dll");
        m_mc35 = true;
    }
    // Falls back to the second RCM library when the first is absent; every RCM call later binds
    // against whichever one loaded.
    if (!m_rcm.IsLoaded())
        m_rcm = LoadVendorLibrary("Rcm2API32.dll");
    // Opened here and closed in the destructor, so the audio-input functions can work before
    // Initialize.
    if (auto open = BindVendor<AudioExOpenFunction>(m_audioEx, "AUDIOEX_Open"))
        open();
    auto istOpen = BindVendor<IstOpenFunction>(m_sensor, "IST_Open");
    auto istGet = BindVendor<IstGetConfigFunction>(m_sensor, "IST_GetSystemConfig");
    auto istSet = BindVendor<IstSetConfigFunction>(m_sensor, "IST_SetSystemConfig");
    // All four sensor exports must bind, so that Uninitialize can later close the handle opened
    // here. Only a successful open stores the handle.
    if (istOpen && istGet && istSet && BindVendor<IstCloseFunction>(m_sensor, "IST_Close")) {
        uintptr_t sensor = 0;
        uint32_t config = 0;
        if (istOpen(L"IST1:", &sensor) == 0) {
            m_sensorHandle = sensor;
            // Read-modify-write of the sensor configuration: only bit 0x2 is cleared and the other
            // bits are kept.
            if (istGet(sensor, &config) == 0)
                istSet(sensor, config & ~0x2u);
        }
    }
}

// The display library is loaded at the first call that needs it: a run
// that never sets the backlight or a light does without it.
const Platform::Library& THalSymbol::Display()
{
    // call_once makes the lazy load hold when several runtime threads reach the first display call
    // together.
    std::call_once(m_displayOnce, [this] { m_display = LoadVendorLibrary("DispAPI32.dll"); });
    return m_display;
}

THalSymbol::~THalSymbol()
{
    // Blinkers stop first so no timer callback runs into a destroyed object; the beep thread is
    // joined next.
    for (int light = 1; light <= 3; ++light)
        StopBlinker(light);
    StopBeepThread();
    if (auto close = BindVendor<AudioExCloseFunction>(m_audioEx, "AUDIOEX_Close"))
        close();
}

// Writes 128 to both wake-up values when on and 0 when off, then sets RcmOnEvent only if some
// process already created it.
void THalSymbol::SetWakeUpFlags(bool on)
{
    (void)RegistryAccess::WriteNumber(Root::CurrentUser, kRcmKey, L"TimeoutWakeupFlag", on ? 128 : 0);
    (void)RegistryAccess::WriteNumber(Root::CurrentUser, kRcmKey, L"PowerKeyWakeupFlag", on ? 128 : 0);
    SignalExistingEvent("RcmOnEvent");
}

// Sets the per-model flags that the keyboard, backlight, light and key functions test. It opens
// the ADC handle and readies asynchronous beeps. Most steps are undone by Uninitialize.
int THalSymbol::Initialize()
{
    std::wstring oem = CoreServices::GetOemText();
    // Case-insensitive prefix test over a list; true at the first prefix that matches.
    auto begins = [&](std::initializer_list<const wchar_t*> prefixes) {
        for (const wchar_t* prefix : prefixes) {
            if (StartsWithNoCase(oem, prefix))
                return true;
        }
        return false;
    };
    // On the MC1000 the current intensity is saved and the backlight is driven to its top level,
    // levels - 1. With 4 levels, for example, it is set to 3.
    if (oem.rfind(L"SYMBOL MC1000", 0) == 0) { // case-sensitive, as the terminal names itself
        auto getLevels = BindVendor<DisplayGetValueFunction>(Display(), "DISPLAY_GetBacklightIntensityLevels");
        auto getIntensity = BindVendor<DisplayGetValueFunction>(Display(), "DISPLAY_GetBacklightIntensity");
        auto setIntensity = BindVendor<DisplaySetValueFunction>(Display(), "DISPLAY_SetBacklightIntensity");
        uint32_t levels = 0, intensity = 0;
        if (getLevels && getIntensity && setIntensity && getLevels(&levels) == 0 && getIntensity(&intensity) == 0
            && levels > 0) {
            // A saved value of 0 or more tells Uninitialize to put this intensity back.
            m_savedIntensity = static_cast<int>(intensity);
            setIntensity(levels - 1);
        }
    }
    if (begins({ L"SYMBOL MC50", L"MOTOROLA MC50" })) {
        m_keyStateKeyboard = true;
        // Clears both wake-up flags for this run; Uninitialize sets them again.
        SetWakeUpFlags(false);
    }
    if (begins({ L"MOTOROLA MC30", L"MOTOROLA MC31", L"SYMBOL MC30", L"SYMBOL MC31" }))
        m_mc30Keys = true;
    if (begins({ L"Motorola MT20" })) {
        // MT20 keyboard-mode bits: SetKeyboardMode sends 16 for alpha and 1 + 0x8000 = 0x8001
        // otherwise, and GetKeyboardMode tests bit 16.
        m_alphaBit = 16;
        m_numericBit = 1;
        m_functionKeyAlpha = true;
        (void)RegistryAccess::WriteNumber(Root::LocalMachine, kNavigatorKey, L"DisableHotKey", 1);
    }
    // The adapter library is loaded once even if Initialize runs again.
    if (begins({ L"SYMBOL MC70" }) && !m_lanUsb.IsLoaded())
        m_lanUsb = LoadVendorLibrary("lanusb.dll");
    if (begins({ L"SYMBOL MC9090", L"MOTOROLA MC9090" })) {
        m_functionKeyAlpha = true;
        m_mc9090Numeric = true;
    }
    if (begins({ L"SYMBOL WT4090c50", L"MOTOROLA WT4090c50" }))
        m_headless = RegistryAccess::ReadNumber(Root::LocalMachine, L"Platform\\Modifier", L"Headless") == 1u;
    if (begins({ L"MOTOROLA ES400", L"MOTOROLA MC65" }))
        m_keyStateKeyboard = true;
    if (m_headless) {
        // The lights are the application's while it runs; the notification
        // settings come back at Uninitialize.
        m_savedLedWlan = RegistryAccess::ReadNumber(Root::LocalMachine, kNotifyKey, L"LEDWLAN");
        // Saved as optionals, so Uninitialize writes back only the values that existed.
        m_savedLedBattery = RegistryAccess::ReadNumber(Root::LocalMachine, kNotifyKey, L"LEDBATT");
    }

    // The ADC object survives Uninitialize and is reused by a later Initialize; only the handle is
    // reopened.
    if (!m_adc)
        m_adc = std::make_unique<Adc>();
    AdcHandle handle = m_adc->Open ? m_adc->Open(1, "VekHal") : 0;
    // 0 from Open, or no Open export, becomes the -1 sentinel that every ADC user checks before
    // calling.
    m_adcHandle = handle != 0 ? handle : static_cast<AdcHandle>(-1);

    {
        // The thread of asynchronous beeps starts at the first one.
        std::lock_guard guard(m_beepLock);
        // The quit flag and event are cleared only when no beep thread exists, so a thread still
        // running is not left waiting on a cleared quit.
        if (!m_beepThread.joinable()) {
            m_beepQuit = false;
            m_beepQuitEvent.Reset();
        }
        // Allows BeepSequence to queue asynchronous sequences again after a StopBeepThread.
        m_beepReady = true;
    }
    uint32_t levels = 0;
    auto getLevels = BindVendor<AudioGetValueFunction>(m_audio, "AUDIO_GetBeeperVolumeLevels");
    // 0 levels means no hardware beeper volume; the volume functions then treat the beep as silent
    // or unchangeable.
    m_volumeLevels = getLevels && getLevels(&levels) == 0 ? levels : 0;
    uint32_t configuration = 0;
    auto getConfiguration = BindVendor<RcmGetConfigurationFunction>(m_rcm, "RCM_GetConfigurationData");
    // The keyboard is also treated as key-state driven when RCM configuration item 2 matches one
    // of these values.
    if (getConfiguration && getConfiguration(2, &configuration) == 0
        && (configuration == 52 || configuration == 514 || configuration == 1360 || configuration == 1793))
        m_keyStateKeyboard = true;
    // The base class starts the software beeper, and its result is what Initialize returns.
    return THal::Initialize();
}

// Undoes Initialize in order: intensity, wake-up flags, hot key, ADC handle, beep thread, sensor,
// blinkers, LED settings, then the base class. It returns 1 whatever the steps report.
int THalSymbol::Uninitialize()
{
    std::wstring oem = CoreServices::GetOemText();
    // Only when Initialize saved an intensity; resetting to -1 makes a second Uninitialize skip
    // this.
    if (m_savedIntensity >= 0) {
        if (auto setIntensity = BindVendor<DisplaySetValueFunction>(Display(), "DISPLAY_SetBacklightIntensity"))
            setIntensity(static_cast<uint32_t>(m_savedIntensity));
        m_savedIntensity = -1;
    }
    // Case-sensitive prefix, so only an OEM text starting exactly with SYMBOL MC50 gets its
    // wake-up flags turned back on here.
    if (oem.rfind(L"SYMBOL MC50", 0) == 0)
        SetWakeUpFlags(true);
    if (StartsWithNoCase(oem, L"Motorola MT20"))
        (void)RegistryAccess::WriteNumber(Root::LocalMachine, kNavigatorKey, L"DisableHotKey", 0);
    if (m_adc && m_adcHandle != static_cast<AdcHandle>(-1)) {
        Call(m_adc->Close, m_adcHandle);
        m_adcHandle = static_cast<AdcHandle>(-1);
    }
    // Sets m_beepReady false, so asynchronous beeps return 0 until the next Initialize.
    StopBeepThread();
    if (m_sensorHandle != static_cast<uintptr_t>(-1)) {
        if (auto close = BindVendor<IstCloseFunction>(m_sensor, "IST_Close"))
            close(m_sensorHandle);
        m_sensorHandle = static_cast<uintptr_t>(-1);
    }
    // Stops any blinking before the saved notification LED settings are written back.
    for (int light = 1; light <= 3; ++light)
        StopBlinker(light);
    if (m_headless) {
        if (m_savedLedWlan)
            (void)RegistryAccess::WriteNumber(Root::LocalMachine, kNotifyKey, L"LEDWLAN", *m_savedLedWlan);
        if (m_savedLedBattery)
            (void)RegistryAccess::WriteNumber(Root::LocalMachine, kNotifyKey, L"LEDBATT", *m_savedLedBattery);
    }
    THal::Uninitialize();
    return 1;
}

// --- Backlight -------------------------------------------------------------------------

bool THalSymbol::DisplayEscape(int32_t escape, const void* in, int32_t inSize, void* out, int32_t outSize)
{
    // Draws on the whole-screen device context from the core library. It returns false when an
    // export is missing, no context is obtained, or the escape answers 0 or less.
    const Platform::Library& core = CoreServices::CoreLibrary();
    auto getDc = BindVendor<CoreGetDcFunction>(core, "GetDC");
    auto releaseDc = BindVendor<CoreReleaseDcFunction>(core, "ReleaseDC");
    auto extEscape = BindVendor<CoreExtEscapeFunction>(core, "ExtEscape");
    if (!getDc || !releaseDc || !extEscape)
        return false;
    uintptr_t dc = getDc(0);
    if (!dc)
        return false;
    bool done = extEscape(dc, escape, inSize, in, outSize, out) > 0;
    // Released after the escape whatever it returned.
    releaseDc(0, dc);
    return done;
}

bool THalSymbol::SetDisplayPower(bool on)
{
    // The current power state is read first and then overwritten whole: size, then 1, then 1 for
    // on or 4 for off.
    CoreVideoPower power {};
    (void)DisplayEscape(kEscapeGetPowerState, nullptr, 0, &power, sizeof power);
    power = { sizeof power, 1, on ? 1u : 4u };
    return DisplayEscape(kEscapeSetPowerState, &power, sizeof power, nullptr, 0);
}

// Returns 1 for success, 0 for failure. A headless terminal reports success without touching
// anything.
int THalSymbol::SetBacklight(int on)
{
    if (m_headless)
        return 1;
    if (m_mc35) {
        // Auto-reset and initially unset; it is set only after the new settings are written. If it
        // cannot be created, the backlight change still succeeds.
        auto changed = Platform::NamedEvent::Create("BrightnessChangeNotify", Platform::ResetMode::Auto, false);
        uint32_t settings[3] = {};
        if (!DisplayEscape(kEscapeGetDisplaySettings, nullptr, 0, settings, sizeof settings))
            return 0;
        // Restores the words saved at construction when switching on, and zeroes them when
        // switching off.
        settings[1] = on ? m_displayWords[0] : 0;
        settings[2] = on ? m_displayWords[1] : 0;
        if (!DisplayEscape(kEscapeSetDisplaySettings, settings, sizeof settings, nullptr, 0))
            return 0;
        (void)SetDisplayPower(on != 0);
        if (changed.Ok())
            changed.Value()->Set();
        return 1;
    }
    auto setState = BindVendor<DisplaySetStateFunction>(Display(), "DISPLAY_SetBacklightState");
    return setState && setState(on ? 1 : 0) == 0 ? 1 : 0;
}

int THalSymbol::GetBacklightBrightness()
{
    // Maps the driver's intensity onto 1 to 5. With 5 levels, or when the level count reads as 0,
    // it is intensity + 1 (intensity 4 gives 5).
    auto getLevels = BindVendor<DisplayGetValueFunction>(Display(), "DISPLAY_GetBacklightIntensityLevels");
    auto getIntensity = BindVendor<DisplayGetValueFunction>(Display(), "DISPLAY_GetBacklightIntensity");
    if (!getLevels || !getIntensity)
        return 0;
    // 5 is kept as the level count when getLevels writes nothing.
    uint32_t levels = 5, intensity = 0;
    getLevels(&levels);
    getIntensity(&intensity);
    if (levels == 0 || levels == 5)
        return static_cast<int>(intensity) + 1;
    // Scales other level counts: intensity 4 of 10 gives 4 / 10 * 5 = 2, plus 1, so 3.
    return static_cast<int>(std::lround(static_cast<double>(intensity) / levels * 5)) + 1;
}

// Level 0 switches the backlight off and reports 1 whatever SetBacklight answered. Levels 1 to 5
// set an intensity; anything else fails.
int THalSymbol::SetBacklightBrightness(int level)
{
    if (level == 0) {
        SetBacklight(0);
        return 1;
    }
    if (level < 0 || level > 5)
        return 0;
    auto getLevels = BindVendor<DisplayGetValueFunction>(Display(), "DISPLAY_GetBacklightIntensityLevels");
    auto setIntensity = BindVendor<DisplaySetValueFunction>(Display(), "DISPLAY_SetBacklightIntensity");
    if (!setIntensity)
        return 0;
    uint32_t levels = 5;
    if (getLevels)
        getLevels(&levels);
    // Scales level to the driver's range. With 5 levels, level 3 gives 2. With 10 levels, level 3
    // gives (2.5 * 0.2 * 10) = 5.
    uint32_t intensity = levels == 0 || levels == 5 ? static_cast<uint32_t>(level - 1)
                                                    : static_cast<uint32_t>((level - 1 + 0.5) * 0.2 * levels);
    return setIntensity(intensity) == 0 ? 1 : 0;
}

// --- Keyboard ---------------------------------------------------------------------------

int THalSymbol::GetKeyboardMode()
{
    // Returns 1 for alpha and 0 otherwise; the MC35 and key-state paths also report 1 when the
    // keypad or keyboard cannot be asked.
    if (m_mc35) {
        auto control = BindVendor<KeypadControlFunction>(m_keypad, "SWControl");
        auto getMode = BindVendor<KeypadGetModeFunction>(m_keypad, "GetKeyMapMode");
        if (!control || !getMode)
            return 1;
        // The keypad is read between SWControl(1) and SWControl(0).
        control(1);
        uint32_t mode = getMode();
        control(0);
        // 0 only when both 0x20 and 0x8000 are set, the same bits SetKeyboardMode writes as 0x8020
        // for mode 0.
        return (mode & 0x20) && (mode & 0x8000) ? 0 : 1;
    }
    if (m_keyStateKeyboard || m_functionKeyAlpha) {
        auto read = BindVendor<KeyReadStateFunction>(m_keyboard, "ReadKeyState");
        uint32_t state = 0, second = 0;
        // Alpha unless ReadKeyState answers 1 with m_alphaBit clear.
        return read && read(&state, &second) == 1 && !(state & m_alphaBit) ? 0 : 1;
    }
    auto getAlpha = BindVendor<KeyGetAlphaFunction>(m_keyboard, "GetAlphaMode");
    return getAlpha && getAlpha() != 0 ? 1 : 0;
}

// Mode nonzero asks for alpha. The first matching model case decides: MC35 keypad, then key-state
// keyboards, the MC9090 numeric case, function-key alpha, and finally SetAlphaMode.
int THalSymbol::SetKeyboardMode(int mode)
{
    auto setState = BindVendor<KeySetStateFunction>(m_keyboard, "SetKeyState");
    // Alpha sends m_alphaBit; otherwise m_numericBit + 0x8000, which is 0x8001 on an MT20.
    auto stateFor = [&](int alpha) { return alpha ? m_alphaBit : static_cast<uint32_t>(m_numericBit) + 0x8000; };
    if (m_mc35) {
        auto control = BindVendor<KeypadControlFunction>(m_keypad, "SWControl");
        auto putMode = BindVendor<KeypadPutModeFunction>(m_keypad, "PutKeyMapMode");
        if (!control || !putMode)
            return 0;
        control(1);
        // Mode 0 writes 0x8020, which GetKeyboardMode reads back as 0; any other mode writes 0.
        int32_t put = putMode(mode ? 0 : 0x8020);
        control(0);
        return put == 1 ? 1 : 0;
    }
    if (m_keyStateKeyboard)
        return setState && setState(stateFor(mode), 0, 1) == 1 ? 1 : 0;
    if (mode == 0 && m_mc9090Numeric)
        return setState ? setState(32, 0, 1) : 0;
    if (m_functionKeyAlpha)
        return setState ? setState(stateFor(mode), 0, 1) : 0;
    auto setAlpha = BindVendor<KeySetAlphaFunction>(m_keyboard, "SetAlphaMode");
    return setAlpha && setAlpha(mode ? 1 : 0) == 1 ? 1 : 0;
}

int THalSymbol::RegisterKeyboardNotification(uintptr_t window, uint32_t argument)
{
    auto registerKeys = BindVendor<KeyNotifyFunction>(m_keyboard, "RegisterKeyboardNotification");
    auto registerTrigger = BindVendor<RcmRegisterTriggerFunction>(m_rcm, "RCM_RegisterTriggerMessage");
    // The trigger is registered only after the keyboard registration answers 1. Its handle goes
    // into m_triggerHandle, which UnregisterKeyboardNotification deregisters.
    return registerKeys && registerKeys(window, argument) == 1 && registerTrigger
            && registerTrigger(0xFFFF, 0, window, 0x0602, &m_triggerHandle) == 0
        ? 1
        : 0;
}

int THalSymbol::UnregisterKeyboardNotification(uintptr_t window)
{
    auto unregisterKeys = BindVendor<KeyUnnotifyFunction>(m_keyboard, "UnregisterKeyboardNotification");
    auto deregister = BindVendor<RcmDeregisterTriggerFunction>(m_rcm, "RCM_DeregisterTrigger");
    // Both steps run in order and must both succeed for 1.
    return unregisterKeys && unregisterKeys(window) == 1 && deregister && deregister(m_triggerHandle) == 0 ? 1 : 0;
}

int THalSymbol::RegisterKeyStateNotification(uintptr_t window, uint32_t argument)
{
    const Platform::Library& core = CoreServices::CoreLibrary();
    if (auto release = BindVendor<CoreUnregisterHotKeyFunction>(core, "UnregisterFunc1"))
        release(0x1000, 36); // the platform's hold on the Home key
    auto registerState = BindVendor<KeyNotifyFunction>(m_keyboard, "RegisterKeyStateNotification");
    return registerState && registerState(window, argument) == 1 ? 1 : 0;
}

int THalSymbol::UnregisterKeyStateNotification(uintptr_t window)
{
    auto unregisterState = BindVendor<KeyUnnotifyFunction>(m_keyboard, "UnregisterKeyStateNotification");
    return unregisterState && unregisterState(window) == 1 ? 1 : 0;
}

int THalSymbol::ReadKeyState(uint32_t* state, uint32_t* second)
{
    auto read = BindVendor<KeyReadStateFunction>(m_keyboard, "ReadKeyState");
    // A null state fails without calling the driver; second is passed on as given.
    return read && state && read(state, second) == 1 ? 1 : 0;
}

int THalSymbol::SetKeyState(uint32_t state, uint32_t mask, uint32_t flag)
{
    auto set = BindVendor<KeySetStateFunction>(m_keyboard, "SetKeyState");
    return set && set(state, mask, flag) == 1 ? 1 : 0;
}

// --- ESN and modem --------------------------------------------------------------------------

int THalSymbol::GetESN(wchar_t* buffer, int size)
{
    auto getEsn = BindVendor<RcmGetEsnFunction>(m_rcm, "RCM_GetESN");
    // The record header carries its own size; the ESN text is read in two-byte units up to the
    // first zero pair or the end of Text.
    RcmEsn record {};
    record.Head = { sizeof record, 8 };
    if (!getEsn || !buffer || size <= 0 || getEsn(&record) != 0)
        return 0;
    size_t units = 0;
    while (units * 2 + 1 < sizeof record.Text && (record.Text[units * 2] || record.Text[units * 2 + 1]))
        ++units;
    // Decoded as UTF-16LE, then trailing spaces are trimmed. For example, "A1B2  " becomes "A1B2".
    std::wstring esn = Platform::Utf16LeToWide(record.Text, units * 2);
    while (!esn.empty() && esn.back() == L' ')
        esn.pop_back();
    // Bounded by the caller's size: an ESN that does not fit fails cleanly.
    return CoreServices::CopyToBuffer(esn, buffer, static_cast<size_t>(size)) ? 1 : 0;
}

int THalSymbol::GetInternalModem(wchar_t* buffer)
{
    // The first key with both a Prefix (up to 8 characters) and an Index wins: Prefix "COM" with
    // Index 4 gives "COM4:".
    for (const wchar_t* key : { L"Drivers\\BuiltIn\\SerialGSM", L"Drivers\\BuiltIn\\SerialASIC" }) {
        std::optional<std::wstring> prefix = RegistryAccess::ReadText(Root::LocalMachine, key, L"Prefix", 8);
        std::optional<uint32_t> index = RegistryAccess::ReadNumber(Root::LocalMachine, key, L"Index");
        if (prefix && index)
            return CoreServices::CopyToBuffer(*prefix + std::to_wstring(*index) + L":", buffer, kCallerChars) ? 1 : 0;
    }
    // Used when neither driver key is complete.
    return CoreServices::CopyToBuffer(L"COM6:", buffer, kCallerChars) ? 1 : 0;
}

// --- Connections -------------------------------------------------------------------------------

int THalSymbol::GetConnectionsMask()
{
    // Bit 0x80 marks pairing, 0x01 USB, 0x02 RS232 and 0x04 Bluetooth. Bits are read from the
    // pairing event, the ADC data-connection type and the USB network adapters, and OR-ed
    // together.
    int mask = 0;
    // Only an event some program holds can be set: opening it answers as
    // creating it would (a fresh event is unset), without making and
    // removing its file at every status repaint when nobody holds it.
    auto pairing = Platform::NamedEvent::Open("VekBTExpPair");
    if (pairing.Ok() && pairing.Value()->Wait(0) == Platform::WaitResult::Signaled)
        mask |= 0x80;
    if (m_adc && m_adcHandle != static_cast<AdcHandle>(-1)) {
        uint32_t type = 0, value = 0;
        // Only the reported connection type is checked, and its own query must also succeed before
        // its bit is set.
        if (Call(m_adc->DataConnectionType, m_adcHandle, &type) == 0) {
            if (type == 1 && Call(m_adc->UsbType, m_adcHandle, &value) == 0)
                mask |= 0x01;
            else if (type == 2 && Call(m_adc->Rs232Type, m_adcHandle, &value) == 0)
                mask |= 0x02;
            else if (type == 3 && Call(m_adc->BluetoothType, m_adcHandle, &value) == 0
                && Call(m_adc->BluetoothStatus, m_adcHandle, &value) == 0 && value == 0)
                mask |= 0x04;
        }
    }
    // A USB network adapter also sets the USB bit, with or without an ADC handle.
    if (HasUsbNetworkAdapter())
        mask |= 0x01;
    return mask;
}

// Looks for an adapter whose description starts with "USB Cable" or "USB Port on COM", or whose
// name is "Serial_Class" or "RNDISFN". The IP helper library and its export are bound once per
// object.
bool THalSymbol::HasUsbNetworkAdapter()
{
    std::call_once(m_ipHelperOnce, [this] {
        m_ipHelper = LoadVendorLibrary("iphlpapi.dll");
        m_getAdapters = BindVendor<CoreGetAdaptersInfoFunction>(m_ipHelper, "GetAdaptersInfo");
    });
    const CoreGetAdaptersInfoFunction getAdapters = m_getAdapters;
    if (!getAdapters)
        return false;
    // Room for the adapters a terminal usually has at the first call, so the
    // list is made once; a longer one (at most 64) is asked for again.
    constexpr size_t kFirstRoom = 18;
    std::vector<CoreAdapterInfo> list(kFirstRoom);
    uint32_t size = static_cast<uint32_t>(list.size() * sizeof(CoreAdapterInfo));
    uint32_t answer = getAdapters(list.data(), &size);
    // On overflow the list is regrown to the size asked for plus one entry; an answer of 0 or
    // above 64 entries gives up. For example, 20 entries' worth becomes 21 entries.
    if (answer == kErrorBufferOverflow) {
        if (size == 0 || size > 64 * sizeof(CoreAdapterInfo))
            return false;
        list.assign(size / sizeof(CoreAdapterInfo) + 1, CoreAdapterInfo {});
        size = static_cast<uint32_t>(list.size() * sizeof(CoreAdapterInfo));
        answer = getAdapters(list.data(), &size);
    }
    if (answer != 0)
        return false;
    const CoreAdapterInfo* end = list.data() + list.size();
    // Walks the adapters' Next links, but only while each link points inside the list just filled.
    for (const CoreAdapterInfo* adapter = list.data(); adapter; adapter = adapter->Next) {
        if (adapter < list.data() || adapter >= end)
            return false; // a link outside the block: take nothing from it
        // Names and descriptions are bounded by their fixed arrays, so an unterminated one still
        // gives a finite view.
        std::string_view name(adapter->Name, strnlen(adapter->Name, sizeof adapter->Name));
        std::string_view description(adapter->Description, strnlen(adapter->Description, sizeof adapter->Description));
        if (description.rfind("USB Cable", 0) == 0 || description.rfind("USB Port on COM", 0) == 0
            || name == "Serial_Class" || name == "RNDISFN")
            return true;
    }
    return false;
}

// A USB network adapter answers 5 at once. Otherwise ADC Bluetooth status 0 gives 1, whatever the
// service value. Service 0 gives 3, 1 gives 2, 2 to 4 give 4, and 5 gives 0. Any other service
// value leaves *status as it was but still returns 1.
int THalSymbol::GetConnectionStatus(int* status)
{
    if (status && HasUsbNetworkAdapter()) {
        *status = 5;
        return 1;
    }
    if (!status || !m_adc || m_adcHandle == static_cast<AdcHandle>(-1))
        return 0;
    uint32_t service = 0, bluetooth = 0;
    if (Call(m_adc->ConnectionStatus, m_adcHandle, &service) != 0
        || Call(m_adc->BluetoothStatus, m_adcHandle, &bluetooth) != 0)
        return 0;
    if (bluetooth == 0)
        *status = 1;
    else if (service == 0)
        *status = 3;
    else if (service == 1)
        *status = 2;
    else if (service >= 2 && service <= 4)
        *status = 4;
    else if (service == 5)
        *status = 0;
    return 1;
}

// --- Beeps ------------------------------------------------------------------------------------------

int THalSymbol::SetDefaultBeepVolume(int percent)
{
    // With the software beeper on, the base class keeps the volume. Otherwise 0 mutes, and the
    // hardware volume is left alone.
    if (m_softwareBeeper)
        return THal::SetDefaultBeepVolume(percent);
    if (percent == 0) {
        m_muted = true;
        return 0;
    }
    if (m_volumeLevels != 0) {
        if (auto setVolume = BindVendor<AudioSetValueFunction>(m_audio, "AUDIO_SetBeeperVolume")) {
            int bounded = std::min(percent, 100);
            // Maps 1 to 100 onto the driver's levels. With 8 levels, 50 gives 8 * 49 / 100 = 3 and
            // 100 gives 7, the top level. Percents of 1 or less give 0.
            setVolume(static_cast<uint32_t>(std::max(0, static_cast<int>(m_volumeLevels) * (bounded - 1) / 100)));
        }
        // Unmuting needs known volume levels; without them a mute set earlier stays.
        m_muted = false;
    }
    return 0;
}

int THalSymbol::GetDefaultBeepVolume()
{
    if (m_softwareBeeper)
        return THal::GetDefaultBeepVolume();
    if (m_muted || m_volumeLevels == 0)
        return 0;
    uint32_t volume = 0;
    auto getVolume = BindVendor<AudioGetValueFunction>(m_audio, "AUDIO_GetBeeperVolume");
    if (!getVolume || getVolume(&volume) != 0)
        volume = 0;
    // Converts back to percent: level 3 of 8 gives (300 + 100) / 8 = 50.
    return static_cast<int>((volume * 100 + 100) / m_volumeLevels);
}

// Plays on the caller's thread or the beep thread. Each repeat after the very first is preceded by
// a 100 ms pause, and each tone is followed by a wait of its duration. So A twice then B once
// plays A, 100 ms, A, 100 ms, B.
void THalSymbol::PlayTones(const std::vector<Tone>& tones, bool stopOnRequest)
{
    auto play = BindVendor<AudioPlayBeeperFunction>(m_audio, "AUDIO_PlayBeeper");
    // A pause or a tone lasts its time on the clock unless the sequence is
    // stopped (an asynchronous one) or the beeper shuts down meanwhile: true
    // when it was cut short.
    Platform::Event& cut = stopOnRequest ? m_beepStopEvent : m_beepQuitEvent;
    const auto lasts = [&cut](uint32_t ms) { return cut.Wait(ms) == Platform::WaitResult::Timeout; };
    bool first = true;
    for (const Tone& tone : tones) {
        for (int repeat = 0; repeat < tone.Repeats; ++repeat) {
            if (stopOnRequest) {
                std::lock_guard guard(m_beepLock);
                // Checked under the lock before every repeat, so a stop request between two tones
                // ends the sequence.
                if (m_beepStop)
                    return;
            }
            if (!first && !lasts(100))
                return;
            first = false;
            AudioBeeperInfo info {};
            // Negative durations and frequencies become 0 rather than huge unsigned values.
            info.DurationMs = static_cast<uint32_t>(std::max(tone.DurationMs, 0));
            info.FrequencyHz = static_cast<uint32_t>(std::max(tone.FrequencyHz, 0));
            play(&info);
            if (!lasts(info.DurationMs))
                return;
        }
    }
}

int THalSymbol::BeepSequence(const int* frequencies, const int* durations, const int* repeats, int count,
    uint8_t asynchronous)
{
    if (m_softwareBeeper)
        return THal::BeepSequence(frequencies, durations, repeats, count, asynchronous);
    // The three arrays must each hold count entries; only the first 64 are read, and repeats are
    // clamped to 0 to 100.
    if (m_muted || !frequencies || !durations || !repeats || count <= 0)
        return 0;
    if (!BindVendor<AudioPlayBeeperFunction>(m_audio, "AUDIO_PlayBeeper"))
        return 0;
    std::vector<Tone> tones;
    for (int i = 0; i < std::min(count, 64); ++i)
        tones.push_back({ frequencies[i], durations[i], std::clamp(repeats[i], 0, 100) });
    if (asynchronous) {
        std::lock_guard guard(m_beepLock);
        if (!m_beepReady)
            return 0;
        // The beep thread is started by the first asynchronous call after Initialize, not by
        // Initialize itself.
        if (!m_beepThread.joinable())
            m_beepThread = std::thread([this] { BeepThread(); });
        m_beepQueue.push_back(std::move(tones));
        m_beepWake.notify_one();
        return 1;
    }
    {
        std::lock_guard guard(m_beepLock);
        // A synchronous beep first stops any asynchronous one, then plays on the caller's thread
        // until it ends.
        m_beepStop = true; // ends an asynchronous sequence
        m_beepStopEvent.Set();
    }
    PlayTones(tones, false);
    return 1;
}

// Waits for queued sequences and plays only the newest: each older one is popped and dropped while
// another waits behind it. It returns once StopBeepThread sets the quit flag.
void THalSymbol::BeepThread()
{
    for (;;) {
        std::vector<Tone> tones;
        {
            std::unique_lock lock(m_beepLock);
            m_beepWake.wait(lock, [&] { return m_beepQuit || !m_beepQueue.empty(); });
            if (m_beepQuit)
                return;
            tones = std::move(m_beepQueue.front());
            m_beepQueue.pop_front();
            if (!m_beepQueue.empty())
                continue; // a newer sequence is waiting: drop this one
            // Cleared only now, just before playing, so a stop that came while the thread was idle
            // does not cut the next sequence.
            m_beepStop = false;
            m_beepStopEvent.Reset();
        }
        PlayTones(tones, true);
    }
}

// Sets both events so a tone or pause in progress ends at once. The join happens outside the lock,
// because the thread takes the same lock to leave.
void THalSymbol::StopBeepThread()
{
    {
        std::lock_guard guard(m_beepLock);
        m_beepReady = false;
        m_beepStop = true;
        m_beepQuit = true;
        m_beepStopEvent.Set();
        m_beepQuitEvent.Set();
        m_beepQueue.clear();
        m_beepWake.notify_all();
    }
    if (m_beepThread.joinable())
        m_beepThread.join();
}

// --- Audio input ------------------------------------------------------------------------------------

bool THalSymbol::ReadGain(AudioExGain& gain)
{
    // Each read starts from a zeroed record with its size header, so no fields are left over from
    // an earlier call.
    gain = {};
    gain.Head = { sizeof gain, 8 };
    auto get = BindVendor<AudioExGainFunction>(m_audioEx, "AUDIOEX_GetGain");
    return get && get(&gain) == 0;
}

int THalSymbol::SetAudioInputGain(int percent, int which)
{
    AudioExGain gain;
    auto set = BindVendor<AudioExGainFunction>(m_audioEx, "AUDIOEX_SetGain");
    if (percent < 0 || percent > 100 || which < 0 || which > 2 || !set || !ReadGain(gain))
        return 0;
    // Scales 0 to 100 onto 0 to 15: 50 gives lround(7.5) = 8. which 0 sets Gain1, 1 sets Gain2, 2
    // sets both, and the other fields keep the values just read.
    uint8_t value = static_cast<uint8_t>(std::lround(percent * 15 / 100.0));
    if (which == 0 || which == 2)
        gain.Gain1 = value;
    if (which == 1 || which == 2)
        gain.Gain2 = value;
    return set(&gain) == 0 ? 1 : 0;
}

int THalSymbol::GetAudioInputGain(int which)
{
    AudioExGain gain;
    if ((which != 0 && which != 1) || !ReadGain(gain))
        return -1;
    // Scales back: gain 8 gives lround(53.3) = 53. Only which 0 or 1 can be read.
    return static_cast<int>(std::lround((which == 0 ? gain.Gain1 : gain.Gain2) * 100 / 15.0));
}

int THalSymbol::EnableMicBoost(int on)
{
    AudioExGain gain;
    if (!ReadGain(gain))
        return -1;
    // Changes only Boost; the gains are written back as read.
    gain.Boost = on ? 1 : 0;
    auto set = BindVendor<AudioExGainFunction>(m_audioEx, "AUDIOEX_SetGain");
    return set && set(&gain) == 0 ? 1 : 0;
}

int THalSymbol::IsMicBoostEnabled()
{
    AudioExGain gain;
    if (!ReadGain(gain))
        return -1;
    return gain.Boost == 1 ? 1 : 0;
}

// --- Lights and keys -------------------------------------------------------------------------------

int THalSymbol::SwitchLight(int light, bool on)
{
    // Light 1 is the key light, 2 the display power, and anything else the backlight state.
    // Returns 1 on success.
    if (light == 1) {
        auto keyLight = BindVendor<DisplaySetStateFunction>(Display(), "DISPLAY_SetKeyLiteInfo");
        return keyLight && keyLight(on ? 1 : 0) == 0 ? 1 : 0;
    }
    if (light == 2)
        return SetDisplayPower(on) ? 1 : 0;
    auto backlight = BindVendor<DisplaySetStateFunction>(Display(), "DISPLAY_SetBacklightState");
    return backlight && backlight(on ? 1 : 0) == 0 ? 1 : 0;
}

void THalSymbol::StopBlinker(int light)
{
    std::unique_ptr<Platform::Timer> current, retired;
    {
        std::lock_guard guard(m_blinkLock);
        Blinker& blinker = m_blinkers[static_cast<size_t>(light - 1)];
        // Bumping the generation makes a toggle already waiting for the lock return without
        // touching the light.
        ++blinker.Generation;
        current = std::move(blinker.Current);
        retired = std::move(blinker.Retired);
    }
    // Destroyed outside the lock: cancelling waits for a running toggle,
    // which itself takes the lock.
}

// Caller holds m_blinkLock.
void THalSymbol::ArmBlinker(int light, uint64_t generation)
{
    // The new timer waits OnMs while the light is on and OffMs while it is off. Current moves to
    // Retired, so the timer that called Toggle is not destroyed from inside its own callback.
    Blinker& blinker = m_blinkers[static_cast<size_t>(light - 1)];
    uint32_t delayMs = static_cast<uint32_t>(blinker.On ? blinker.OnMs : blinker.OffMs);
    auto timer = Platform::Timer::Start(delayMs, Platform::Timer::Kind::OneShot,
        [this, light, generation] { Toggle(light, generation); });
    blinker.Retired = std::move(blinker.Current);
    blinker.Current = timer.Ok() ? std::move(timer.Value()) : nullptr;
}

// On the timer thread: switch the light over and wait the time of its new state.
void THalSymbol::Toggle(int light, uint64_t generation)
{
    // Declared before the lock guard so the finished timer is destroyed after the lock is
    // released.
    std::unique_ptr<Platform::Timer> finished;
    std::lock_guard guard(m_blinkLock);
    Blinker& blinker = m_blinkers[static_cast<size_t>(light - 1)];
    if (blinker.Generation != generation)
        return; // stopped meanwhile
    blinker.On = !blinker.On;
    SwitchLight(light, blinker.On);
    // The timer of the previous toggle has long fired: it may go now, but not
    // the one running this callback, which ArmBlinker keeps as Retired.
    finished = std::move(blinker.Retired);
    ArmBlinker(light, generation);
}

int THalSymbol::Led(int number, int mode, int onMs, int offMs)
{
    // Lights 1 to 3 are driven here only on headless terminals; other cases go to the base class.
    if (!m_headless || number < 1 || number > 3)
        return THal::Led(number, mode, onMs, offMs);
    StopBlinker(number);
    // Mode 0 is off and any other mode is on. Mode 2 with both times above 0 then blinks, starting
    // lit and first waiting OnMs.
    int done = SwitchLight(number, mode != 0);
    if (mode == 2 && onMs > 0 && offMs > 0) {
        std::lock_guard guard(m_blinkLock);
        Blinker& blinker = m_blinkers[static_cast<size_t>(number - 1)];
        blinker.OnMs = onMs;
        blinker.OffMs = offMs;
        blinker.On = true;
        ArmBlinker(number, blinker.Generation);
    }
    return done;
}

int THalSymbol::Led2(const wchar_t* name, int mode, int onMs, int offMs)
{
    if (!m_headless || !name)
        return 0;
    std::wstring_view which(name, wcsnlen(name, 32));
    // L1 or YELLOW is light 3, L2 or GREEN is light 1, and L3 or LIGHTGREEN is light 2, compared
    // case-sensitively over at most 32 characters.
    int light = which == L"L1" || which == L"YELLOW" ? 3
        : which == L"L2" || which == L"GREEN"        ? 1
        : which == L"L3" || which == L"LIGHTGREEN"   ? 2
                                                     : 0;
    return light ? Led(light, mode, onMs, offMs) : 0;
}

void THalSymbol::SendKey(uint8_t virtualKey, bool down)
{
    const Platform::Library& core = CoreServices::CoreLibrary();
    if (auto keyEvent = BindVendor<CoreKeyEventFunction>(core, "keybd_event"))
        keyEvent(virtualKey, 0, down ? 4 : 6, 0);
}

// Returns 1 when the key message is consumed and replaced by a synthesized key, 0 to let it
// through. Only numbers 0x100 (down) and 0x101 (up) are looked at.
int THalSymbol::TerminalPreTranslateMessage(const HalMessage* message)
{
    if (!message || (message->Number != 0x100 && message->Number != 0x101))
        return 0;
    bool down = message->Number == 0x100;
    uintptr_t key = message->WParam;
    // Headless remapping applies only when bits 16 to 23 of LParam are nonzero.
    if (m_headless && ((message->LParam >> 16) & 0xFF) != 0) {
        if (key == 13) {
            // Bit 30 marks an auto-repeat, so a held key keeps the time of its first press.
            if (down && !(message->LParam & (1 << 30)))
                m_enterDownMs = message->TimeMs;
            if (!down) {
                // Held at least 1000 ms gives 27, otherwise 13. For example, a press at 5000 and
                // release at 6200 sends 27. Both press and release go out on release.
                uint8_t sent = message->TimeMs - m_enterDownMs >= 1000 ? 27 : 13;
                SendKey(sent, true);
                SendKey(sent, false);
            }
            return 1;
        }
        if (key == 49 || key == 57) {
            SendKey(key == 49 ? 0xC1 : 0xC2, down);
            return 1;
        }
    }
    if (m_mc30Keys && (key == 125 || key == 126)) {
        SendKey(key == 125 ? 0xC1 : 0xC2, down);
        return 1;
    }
    // Key 36 becomes 121 on every model, pressed and released as the original.
    if (key == 36) {
        SendKey(121, down);
        return 1;
    }
    return 0;
}

// --- OEM parameters: scan-service host interfaces and ADC attributes ---------------------------------

const wchar_t* THalSymbol::BaudText(uint8_t code)
{
    for (const Baud& baud : kBauds) {
        if (baud.Code == code)
            return baud.Text;
    }
    // An unknown code gives an empty text, not null, so callers can append it directly.
    return L"";
}

const wchar_t* THalSymbol::CountryText(int index)
{
    // Returns null outside 0 to 18.
    return index >= 0 && index < 19 ? kCountries[index] : nullptr;
}

// Byte 0 is the baud code. In byte 1, 0x08 gives 7 data bits (otherwise 8), bits 4 to 6 index the
// parity letters (5 to 7 give "?"), and 0x80 gives 2 stop bits. For example, {9, 0x10} gives
// "RS232;57600;8;E;1".
std::wstring THalSymbol::Rs232Text(const uint8_t (&host)[8])
{
    static const wchar_t* const kParity[] = { L"N", L"E", L"O", L"M", L"S" };
    uint8_t format = host[1];
    unsigned parity = (format >> 4) & 0x7;
    std::wstring text = L"RS232;" + std::wstring(BaudText(host[0]));
    text += (format & 0x08) ? L";7" : L";8";
    text += L";" + std::wstring(parity < 5 ? kParity[parity] : L"?");
    text += (format & 0x80) ? L";2" : L";1";
    return text;
}

bool THalSymbol::ReadHost(const char* host, uint8_t (&bytes)[8])
{
    uint32_t length = 0;
    int32_t result = Call(m_adc->GetHost, m_adcHandle, host, bytes, 8u, &length);
    // A missing host record or one of the wrong length resets that host to its defaults and reads
    // again, so a read can change stored settings.
    if (result == kAdcNoHostAttributes || (result == 0 && length != 8)) {
        Call(m_adc->Defaults, m_adcHandle, host);
        result = Call(m_adc->GetHost, m_adcHandle, host, bytes, 8u, &length);
    }
    return result == 0 && length == 8;
}

// Callers must have checked m_adc and the handle. Returns null for an unknown kind, an unreadable
// record or an unlisted host type.
std::optional<std::wstring> THalSymbol::GetScanServiceMode(std::wstring_view kind)
{
    uint8_t hostType = 0;
    char type = 0;
    uint32_t length = 0;
    if (Call(m_adc->AttributeGet, m_adcHandle, kHostTypeAttribute, &type, &hostType, 1u, &length) != 0)
        return std::nullopt;
    if (Platform::EqualsNoCase(kind, L"SCANSVC_USB")) {
        // Host type 18 is reported as CDC without reading the XUA record.
        if (hostType == 18)
            return std::wstring(L"CDC");
        uint8_t usb[8];
        if (!ReadHost("XUA", usb) || usb[0] == 0 || usb[0] > 13)
            return std::nullopt;
        std::wstring text = kUsbModes[usb[0]];
        // HID_KEYB adds its country entry: {3, 9} gives "HID_KEYB;189".
        if (usb[0] == 3 && usb[1] <= 18)
            text += L";" + std::wstring(kCountries[usb[1]]);
        return text;
    }
    if (Platform::EqualsNoCase(kind, L"SCANSVC_RS232")) {
        if (hostType == 3)
            return std::wstring(L"IBM_RS485");
        if (hostType == 4)
            return std::wstring(L"PC_WEDGE");
        if (hostType == 5) {
            uint8_t rs232[8];
            if (!ReadHost("MHA", rs232))
                return std::nullopt;
            return Rs232Text(rs232);
        }
        if (hostType == 18) {
            uint8_t raw[8];
            if (!ReadHost("RAW", raw))
                return std::nullopt;
            // The CDC baud is byte 1 of the RAW record; an unknown code leaves "CDC;".
            return L"CDC;" + std::wstring(BaudText(raw[1]));
        }
    }
    return std::nullopt;
}

// value has the form MODE or MODE;DETAIL. The host type attribute is written only when the chosen
// mode changes it, and only after the host record was stored.
int THalSymbol::SetScanServiceMode(std::wstring_view kind, std::wstring_view value)
{
    uint8_t hostType = 0, newType = 0;
    char type = 0;
    uint32_t length = 0;
    if (Call(m_adc->AttributeGet, m_adcHandle, kHostTypeAttribute, &type, &hostType, 1u, &length) != 0)
        return 0;
    newType = hostType;
    size_t separator = value.find(L';');
    std::wstring_view mode = value.substr(0, separator);
    std::wstring_view detail = separator == std::wstring_view::npos ? std::wstring_view() : value.substr(separator + 1);
    bool done = false;
    if (Platform::EqualsNoCase(kind, L"SCANSVC_USB")) {
        for (uint8_t number = 1; number <= 13 && !done; ++number) {
            // Mode names are compared case-sensitively.
            if (mode != kUsbModes[number])
                continue;
            uint8_t usb[8];
            if (!ReadHost("XUA", usb))
                return 0;
            usb[0] = number;
            if (number == 3 && !detail.empty()) {
                // The country is a decimal index 0 to 18: "HID_KEYB;9" stores {3, 9}. A
                // non-numeric detail parses as 0.
                int country = std::wcstol(std::wstring(detail).c_str(), nullptr, 10);
                if (country < 0 || country > 18)
                    return 0;
                usb[1] = static_cast<uint8_t>(country);
            }
            // CDC (11) switches the host type to 18 and needs a readable RAW record, which may be
            // reset to defaults.
            if (number == 11) {
                newType = 18;
                uint8_t raw[8];
                if (!ReadHost("RAW", raw))
                    return 0;
            }
            done = Call(m_adc->StoreHost, m_adcHandle, "XUA", usb, 8u) == 0;
            if (!done)
                return 0;
        }
    } else if (Platform::EqualsNoCase(kind, L"SCANSVC_RS232")) {
        if (mode == L"RS232") {
            uint8_t rs232[8];
            // RS232 stores the MHA record as read, defaults included if they had to be loaded, and
            // selects host type 5. Any detail is ignored.
            if (!ReadHost("MHA", rs232) || Call(m_adc->StoreHost, m_adcHandle, "MHA", rs232, 8u) != 0)
                return 0;
            newType = 5;
            done = true;
        } else if (mode == L"CDC") {
            uint8_t raw[8];
            if (!ReadHost("RAW", raw))
                return 0;
            bool known = false;
            for (const Baud& baud : kBauds) {
                // CDC needs a baud from kBauds: "CDC;57600" stores code 9 in RAW byte 1.
                if (detail == baud.Text) {
                    raw[1] = baud.Code;
                    known = true;
                }
            }
            if (!known || Call(m_adc->StoreHost, m_adcHandle, "RAW", raw, 8u) != 0)
                return 0;
            newType = 18;
            done = true;
        }
    }
    if (!done)
        return 0;
    if (newType != hostType && Call(m_adc->AttributeSet, m_adcHandle, kHostTypeAttribute, &newType, 1u) != 0)
        return 0;
    return 1;
}

// Names starting SCANSVC go to SetScanServiceMode. Names starting ADCSERVICES carry a decimal
// attribute id after the first underscore. The name is read up to 64 characters and the value up
// to 256.
int THalSymbol::SetOEMParameter(const wchar_t* name, const wchar_t* value)
{
    if (!name || !value || !m_adc || m_adcHandle == static_cast<AdcHandle>(-1))
        return 0;
    std::wstring_view which(name, wcsnlen(name, 64));
    std::wstring_view text(value, wcsnlen(value, 256));
    if (StartsWithNoCase(which, L"SCANSVC"))
        return SetScanServiceMode(which, text);
    if (!StartsWithNoCase(which, L"ADCSERVICES"))
        return 0;
    size_t underscore = which.find(L'_');
    if (underscore == std::wstring_view::npos)
        return 0;
    uint32_t id = static_cast<uint32_t>(std::wcstoul(std::wstring(which.substr(underscore + 1)).c_str(), nullptr, 10));
    char type = 0;
    uint8_t current[64];
    uint32_t length = 0;
    // The attribute is read first only to learn its type letter, which decides how the text is
    // encoded.
    if (Call(m_adc->AttributeGet, m_adcHandle, id, &type, current, 64u, &length) != 0)
        return 0;
    std::wstring number(text);
    uint8_t bytes[4] = {};
    uint32_t size = 0;
    switch (type) {
    case 'B':
    case 'C':
        if (text.empty())
            return 0;
        // Only the low byte of the first character is kept.
        bytes[0] = static_cast<uint8_t>(text[0]);
        size = 1;
        break;
    case 'D':
    case 'L': {
        uint32_t value32 = type == 'D' ? static_cast<uint32_t>(std::wcstoul(number.c_str(), nullptr, 10))
                                       : static_cast<uint32_t>(std::wcstol(number.c_str(), nullptr, 10));
        // Copied in host byte order: "300" for a D attribute gives 2C 01 00 00 on a little-endian
        // host.
        std::memcpy(bytes, &value32, 4);
        size = 4;
        break;
    }
    case 'I':
    case 'W': {
        uint16_t value16 = static_cast<uint16_t>(std::wcstol(number.c_str(), nullptr, 10));
        std::memcpy(bytes, &value16, 2);
        size = 2;
        break;
    }
    case 'F':
        // Accepts 0, D or N for off and 1, E or Y for on; anything else fails.
        if (text == L"0" || text == L"D" || text == L"N")
            bytes[0] = 0;
        else if (text == L"1" || text == L"E" || text == L"Y")
            bytes[0] = 1;
        else
            return 0;
        size = 1;
        break;
    default:
        return 0;
    }
    return Call(m_adc->AttributeSet, m_adcHandle, id, bytes, size) == 0 ? 1 : 0;
}

int THalSymbol::GetOEMParameter(const wchar_t* name, wchar_t* buffer, int size)
{
    if (!name || !buffer || size <= 0 || !m_adc || m_adcHandle == static_cast<AdcHandle>(-1))
        return 0;
    std::wstring_view which(name, wcsnlen(name, 64));
    std::optional<std::wstring> text;
    if (StartsWithNoCase(which, L"SCANSVC")) {
        text = GetScanServiceMode(which);
    } else if (StartsWithNoCase(which, L"ADCSERVICES")) {
        size_t underscore = which.find(L'_');
        if (underscore == std::wstring_view::npos)
            return 0;
        uint32_t id = static_cast<uint32_t>(std::wcstoul(std::wstring(which.substr(underscore + 1)).c_str(), nullptr, 10));
        char type = 0;
        uint8_t bytes[64] = {};
        uint32_t length = 0;
        if (Call(m_adc->AttributeGet, m_adcHandle, id, &type, bytes, 64u, &length) != 0)
            return 0;
        wchar_t formatted[32] = {};
        uint32_t value32 = 0;
        uint16_t value16 = 0;
        // Both widths come from the same leading bytes; the type decides which one is printed.
        std::memcpy(&value32, bytes, 4);
        std::memcpy(&value16, bytes, 2);
        switch (type) {
        case 'B':
        case 'C':
            std::swprintf(formatted, 32, L"%c", static_cast<wchar_t>(bytes[0]));
            break;
        case 'D':
            std::swprintf(formatted, 32, L"%lu", static_cast<unsigned long>(value32));
            break;
        case 'L':
            std::swprintf(formatted, 32, L"%ld", static_cast<long>(static_cast<int32_t>(value32)));
            break;
        case 'I':
            std::swprintf(formatted, 32, L"%hd", static_cast<short>(value16));
            break;
        case 'W':
            std::swprintf(formatted, 32, L"%hu", static_cast<unsigned short>(value16));
            break;
        case 'F':
            std::swprintf(formatted, 32, L"%ls", bytes[0] ? L"Y" : L"N");
            break;
        default:
            return 0;
        }
        text = formatted;
    }
    // Bounded by the caller's size: a text that does not fit fails cleanly.
    return text && CoreServices::CopyToBuffer(*text, buffer, static_cast<size_t>(size)) ? 1 : 0;
}

int THalSymbol::GetWLANAdapterName(wchar_t* buffer)
{
    // FUSION when FusionPublicAPI.dll exists, otherwise SBL when MUDLL.dll exists, otherwise
    // UNKNOWN.
    const wchar_t* name = CoreServices::GetFileAttributes(L"\\Windows\\FusionPublicAPI.dll") != kInvalidFileAttributes
        ? L"FUSION"
        : CoreServices::GetFileAttributes(L"\\Windows\\MUDLL.dll") != kInvalidFileAttributes ? L"SBL"
                                                                                             : L"UNKNOWN";
    return CoreServices::CopyToBuffer(name, buffer, kCallerChars) ? 1 : 0;
}

int THalSymbol::SetStatusBluetoothScanSVC(uint8_t state)
{
    if (!m_adc || m_adcHandle == static_cast<AdcHandle>(-1))
        return 0;
    // Uses AttributeStore, not the AttributeSet that the OEM parameters use.
    return Call(m_adc->AttributeStore, m_adcHandle, kBluetoothScanAttribute, &state, 1u) == 0 ? 1 : 0;
}

int THalSymbol::GetStatusBluetoothScanSVC()
{
    if (!m_adc || m_adcHandle == static_cast<AdcHandle>(-1))
        return -1;
    uint8_t state = 0;
    char type = 0;
    uint32_t length = 0;
    // Returns the stored byte (0 to 255), or -1 on any failure.
    return Call(m_adc->AttributeGet, m_adcHandle, kBluetoothScanAttribute, &type, &state, 1u, &length) == 0 ? state : -1;
}
