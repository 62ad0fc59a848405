// PGS: the tables of named system parameters.
//
// Divisions:
//   helpers          value forms, name matching, library calls by name
//   set table        SetOne, in the order names are compared
//   get table        GetOne, in the order names are compared
#include "instructions/ParamSystemInstruction.h"

#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekToken.h"

#include "foundation/CVekLogger.h"
#include "input/CVekDeviceWrappers.h"
#include "input/CVekRuntimeKeys.h"
#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "platform/NamedObjects.h"
#include "platform/Text.h"
#include "platform/ui/Display.h"
#include "shell/HalLibrary.h"
#include "shell/PlatformFunctions.h"
#include "shell/ShellLibraries.h"
#include "shell/TerminalInformation.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

// --- helpers -------------------------------------------------------------------------

bool NameIs(std::string_view name, std::string_view wanted)
{
    // Only the script's name is upper-cased, so every wanted name must be written in upper case;
    // "scan_btmac" matches "SCAN_BTMAC".
    return Platform::AnsiToUpper(std::string(name)) == wanted;
}

bool NameStarts(std::string_view name, std::string_view prefix)
{
    // The size test comes first, so substr always cuts a piece as long as the prefix before it is
    // compared.
    return name.size() >= prefix.size() && NameIs(name.substr(0, prefix.size()), prefix);
}

// The runtime's integer reading: blanks, a sign, digits; empty is 0;
// TException for anything else.
int32_t Number(std::string_view text)
{
    return ParseInteger(text.data(), static_cast<uint32_t>(text.size()));
}

// The result of the bind is discarded; every caller checks each HAL entry for nullptr before
// calling it, so an unbound library turns into soft failures or -1 readings.
const HalEntryTable& Hal()
{
    (void)BindHalLibrary();
    return GetHalEntries();
}

void SetSixDigits(TVekVariable& variable, int32_t value)
{
    variable.SetLong(value, 6);
}

// The libraries the script loaded (its initialisation instruction); none
// while it has loaded none or the runtime keeps no wrappers.
std::shared_ptr<CVekRFID> FindRfid()
{
    const CVekDeviceWrappers* wrappers = CVekDeviceWrappers::GetForProcess();
    return wrappers != nullptr ? wrappers->GetRfid() : nullptr;
}

std::shared_ptr<CVekWLan> FindWLan()
{
    const CVekDeviceWrappers* wrappers = CVekDeviceWrappers::GetForProcess();
    return wrappers != nullptr ? wrappers->GetWLan() : nullptr;
}

// The Bluetooth utility library is loaded for each use and freed after it.
constexpr char kBluetoothUtilityLibrary[] = "Bthutil.dll";
// Only polled by the CONNECTION_STATUS_BTDIRECT get.
constexpr char kBluetoothPairingEvent[] = "VekBTExpPair";

} // namespace

TStringDictionary& TVekFctParamsGeneralSystem::GetScanServiceSettings()
{
    // A function-local static: one dictionary for the whole process, shared by every instance, and
    // written only by SCANSVC/ADCSERVICES sets that the HAL accepted.
    static TStringDictionary settings;
    return settings;
}

void TVekFctParamsGeneralSystem::Set()
{
    SetSuccess();
    // Arguments come in name/value pairs from argument 2. With m_count 5, the pair (2,3) runs,
    // then i=4 has no value and throws TXCeptInterpreterBadParam(5); pairs already handled stay
    // applied.
    for (uint32_t i = 2; i < m_count; i += 2) {
        if (i + 1 >= m_count)
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i + 1));
        // A name that is a system variable is written with the value directly and never reaches
        // the table.
        if (std::unique_ptr<TVekVariable> system = FindAny(i); system && system->IsSystem()) {
            system->SetBytes(GetArgBytes(i + 1));
            continue;
        }
        bool done = false;
        // A BadParam from SetOne keeps its own index; any other TException, such as a number that
        // does not parse, becomes BadParam for the value argument.
        try {
            done = SetOne(i);
        } catch (const TXCeptInterpreterBadParam&) {
            throw;
        } catch (const TException&) {
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i + 1));
        }
        // A false result is a soft failure: SetError records it and the loop goes on to the next
        // pair.
        if (!done)
            SetError(nullptr);
    }
}

// --- set table -----------------------------------------------------------------------

bool TVekFctParamsGeneralSystem::SetOne(uint32_t i)
{
    const std::string_view name = GetArgBytes(i);
    const std::string_view value = GetArgBytes(i + 1);
    // Declared to return bool so that "return reject();" compiles in a bool function; it always
    // throws BadParam for the value argument.
    const auto reject = [i]() -> bool { throw TXCeptInterpreterBadParam(static_cast<int32_t>(i + 1)); };
    const HalEntryTable& hal = Hal();

    struct AudioRow {
        std::string_view Name;
        bool Input;
        int Kind;
    };
    // Kind is passed unchanged as the HAL call's second argument; Input rows go to the input-gain
    // entry, the others to the volume entry.
    static constexpr AudioRow kAudio[] = {
        {"MAX_AUDIO_VOLUME", false, 1},
        {"USER_AUDIO_VOLUME", false, 6},
        {"SPEAKER_VOLUME", false, 2},
        {"HEADPHONE_VOLUME", false, 4},
        {"MICROPHONE_GAIN", true, 1},
        {"LINE_GAIN", true, 0},
    };
    for (const AudioRow& row : kAudio) {
        if (!NameIs(name, row.Name))
            continue;
        // The cast keeps only the low 16 bits: 70000 becomes 4464, and 40000 becomes -25536.
        const int level = static_cast<int16_t>(Number(value));
        if (row.Input)
            return hal.VEKHAL_SetAudioInputGain != nullptr && hal.VEKHAL_SetAudioInputGain(level, row.Kind) != 0;
        return hal.VEKHAL_SetAudioVolume != nullptr && hal.VEKHAL_SetAudioVolume(level, row.Kind) != 0;
    }
    if (NameIs(name, "MICROPHONE_BOOST")) {
        if (value.empty())
            return reject();
        // Only a leading 'Y' or 'y' turns the boost on; any other non-empty text turns it off.
        // This entry counts as successful when it returns zero or more, not only when nonzero.
        const int on = value.front() == 'Y' || value.front() == 'y' ? 1 : 0;
        return hal.VEKHAL_EnableMicBoost != nullptr && hal.VEKHAL_EnableMicBoost(on) >= 0;
    }
    if (NameIs(name, "BEEP_VOLUME")) {
        // Always reports success, even without the entry, but a value that is not a number still
        // throws and becomes BadParam.
        const int level = Number(value);
        if (hal.VEKHAL_SetDefaultBeepVolume != nullptr)
            (void)hal.VEKHAL_SetDefaultBeepVolume(level);
        return true;
    }
    if (NameIs(name, "RFID_ENABLE")) {
        const std::string upper = Platform::AnsiToUpper(std::string(value));
        // Checked after upper-casing: "on" turns it on, "n" turns it off, and "yes" is rejected.
        const bool on = upper == "1" || upper == "ON" || upper == "Y";
        if (!on && upper != "0" && upper != "OFF" && upper != "N")
            return reject();
        const std::shared_ptr<CVekRFID> rfid = FindRfid();
        // No RFID library loaded is a soft failure, not a rejection.
        if (!rfid)
            return false;
        return (on ? rfid->Enable() : rfid->Disable()) != 0;
    }
    if (NameIs(name, "VEK_AGENT")) {
        const char first = value.empty() ? '\0' : value.front();
        // An empty value clears the flag; a first character of Y, E or 1, in any case, sets it.
        GetInterpreter().SetAgentFlag(first == 'Y' || first == 'y' || first == 'E' || first == 'e' || first == '1');
        return true;
    }
    if (NameIs(name, "DEVICE_BRIGHTNESS")) {
        const int level = Number(value);
        return hal.VEKHAL_SetBacklightBrightness != nullptr && hal.VEKHAL_SetBacklightBrightness(level) != 0;
    }
    if (NameIs(name, "SCAN_BTMAC")) {
        // Checked before the general SCAN_ prefix below, which would otherwise catch this name;
        // without a scanner this returns false rather than rejecting.
        const std::shared_ptr<CVekScanner> scanner = FindScanner();
        return scanner && scanner->SetBtScanAddress(Platform::AnsiToWide(value, GetScriptCodePage())) != 0;
    }
    // The full name and value are passed on as they stand; the dictionary remembers the pair only
    // after the HAL accepts it.
    if (NameStarts(name, "SCANSVC") || NameStarts(name, "ADCSERVICES")) {
        if (hal.VEKHAL_SetOEMParameter == nullptr)
            return false;
        const unsigned codePage = GetScriptCodePage();
        const std::wstring wideName = Platform::AnsiToWide(name, codePage);
        const std::wstring wideValue = Platform::AnsiToWide(value, codePage);
        if (hal.VEKHAL_SetOEMParameter(wideName.c_str(), wideValue.c_str()) == 0)
            return false;
        GetScanServiceSettings().Set(wideName, wideValue);
        return true;
    }
    struct TimeoutRow {
        std::string_view Name;
        // A pointer to a function-pointer member, so one loop can call whichever of the three HAL
        // setters its row names.
        int (*const HalEntryTable::*Entry)(int);
    };
    static constexpr TimeoutRow kTimeouts[] = {
        {"AC_BACKLIGHT_TIMEOUT", &HalEntryTable::VEKHAL_SetACBacklightTimeOut},
        {"BATTERY_BACKLIGHT_TIMEOUT", &HalEntryTable::VEKHAL_SetBatteryBacklightTimeOut},
        {"BATTERY_SUSPEND_TIMEOUT", &HalEntryTable::VEKHAL_SetBatterySuspendTimeout},
    };
    for (const TimeoutRow& row : kTimeouts) {
        if (!NameIs(name, row.Name))
            continue;
        const int timeout = Number(value);
        int (*const entry)(int) = hal.*row.Entry;
        return entry != nullptr && entry(timeout) != 0;
    }
    if (NameIs(name, "BT_RADIOMODE")) {
        if (value.empty())
            return false;
        int mode = -1;
        switch (value.front()) {
        case 'O':
        case 'o': mode = 0; break;
        case 'C':
        case 'c': mode = 1; break;
        case 'D':
        case 'd': mode = 2; break;
        default: break;
        }
        Platform::Result<Platform::Library> library = LoadShellLibrary(kBluetoothUtilityLibrary);
        // Failing to load the Bluetooth library is a soft failure; for BthSetMode a result of 0
        // means success, unlike the HAL entries.
        if (!library)
            return false;
        auto setMode = reinterpret_cast<int (*)(int)>(FindShellFunction(library.Value(), "BthSetMode"));
        return setMode != nullptr && setMode(mode) == 0;
    }
    if (NameIs(name, "VEK_LOG_LISTENER")) {
        const int32_t port = Number(value);
        if (CVekLogger* logger = GetInterpreter().GetHost().GetTraceLogger())
            (void)logger->SaveListenerSettings(static_cast<uint16_t>(port), true);
        return true;
    }
    if (NameIs(name, "DEFAULT_BTMAC")) {
        GetInterpreter().SetDefaultBluetoothAddress(Platform::AnsiToWide(value, GetScriptCodePage()));
        return true;
    }
    if (NameIs(name, "BLUETOOTH_SCANSVC")) {
        const int wanted = Number(value);
        if (hal.VEKHAL_GetStatusBluetoothScanSVC == nullptr || hal.VEKHAL_SetStatusBluetoothScanSVC == nullptr)
            return false;
        // When the service is already in the wanted state, this returns at once and skips the
        // wait.
        if (hal.VEKHAL_GetStatusBluetoothScanSVC() == wanted)
            return true;
        if (hal.VEKHAL_SetStatusBluetoothScanSVC(static_cast<uint8_t>(wanted)) == 0)
            return false;
        // The scan service takes its time to come up or go down.
        Platform::Sleep(10000);
        return true;
    }
    // The fallback for other SCAN_ names: the rest of the name is upper-cased and used as the
    // scanner parameter name, so "scan_timeout" asks for "TIMEOUT". With no scanner, an empty rest
    // or a refused value, the code falls through to the rejection.
    if (NameStarts(name, "SCAN_")) {
        const std::shared_ptr<CVekScanner> scanner = FindScanner();
        const std::string rest = Platform::AnsiToUpper(std::string(name.substr(5)));
        const unsigned codePage = GetScriptCodePage();
        const std::wstring wideValue = Platform::AnsiToWide(value, codePage);
        if (scanner && !rest.empty() && scanner->SetParameter(Platform::AnsiToWide(rest, codePage), wideValue) != 0)
            return true;
    }
    // An unknown name is BadParam for its value argument; the get side treats one as a soft
    // failure instead.
    return reject();
}

// --- get table -----------------------------------------------------------------------

void TVekFctParamsGeneralSystem::Get()
{
    SetSuccess();
    for (uint32_t i = 2; i < m_count; i += 2) {
        if (i + 1 >= m_count)
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i + 1));
        // A pair whose receiving variable is missing or cannot be written is skipped with no
        // error.
        std::unique_ptr<TVekVariable> receiver = FindWritable(i + 1);
        if (!receiver)
            continue;
        if (std::unique_ptr<TVekVariable> system = FindAny(i); system && system->IsSystem()) {
            receiver->SetBytes(system->GetText());
            continue;
        }
        bool done = false;
        // On the get side every TException, BadParam included, becomes a soft failure for this
        // pair only.
        try {
            done = GetOne(i, *receiver);
        } catch (const TException&) {
            done = false;
        }
        if (!done)
            SetError(nullptr);
    }
}

bool TVekFctParamsGeneralSystem::GetOne(uint32_t i, TVekVariable& variable)
{
    const std::string_view name = GetArgBytes(i);
    const HalEntryTable& hal = Hal();
    const unsigned codePage = GetScriptCodePage();
    // Converts a wide reading into the script's code page before storing it.
    const auto text = [&variable, codePage](const std::wstring& value) { variable.SetText(value, codePage); };

    struct LevelRow {
        std::string_view Name;
        int (*const HalEntryTable::*Entry)(int);
        int Argument;
    };
    // USER_AUDIO_VOLUME reads kind 2, as SPEAKER_VOLUME does (its set side
    // writes kind 6).
    static constexpr LevelRow kLevels[] = {
        {"MAX_AUDIO_VOLUME", &HalEntryTable::VEKHAL_GetAudioVolume, 1},
        {"USER_AUDIO_VOLUME", &HalEntryTable::VEKHAL_GetAudioVolume, 2},
        {"SPEAKER_VOLUME", &HalEntryTable::VEKHAL_GetAudioVolume, 2},
        {"HEADPHONE_VOLUME", &HalEntryTable::VEKHAL_GetAudioVolume, 4},
        {"MICROPHONE_GAIN", &HalEntryTable::VEKHAL_GetAudioInputGain, 1},
        {"LINE_GAIN", &HalEntryTable::VEKHAL_GetAudioInputGain, 0},
    };
    for (const LevelRow& row : kLevels) {
        if (NameIs(name, row.Name)) {
            int (*const entry)(int) = hal.*row.Entry;
            // A missing entry gives -1, but the pair still counts as successful.
            SetSixDigits(variable, entry != nullptr ? entry(row.Argument) : -1);
            return true;
        }
    }
    if (NameIs(name, "MICROPHONE_BOOST")) {
        // "Y" only when the entry exists and returns a positive value; a missing entry reads as
        // "N".
        variable.SetBytes(hal.VEKHAL_IsMicBoostEnabled != nullptr && hal.VEKHAL_IsMicBoostEnabled() > 0 ? "Y" : "N");
        return true;
    }
    if (NameIs(name, "BEEP_VOLUME")) {
        SetSixDigits(variable, hal.VEKHAL_GetDefaultBeepVolume != nullptr ? hal.VEKHAL_GetDefaultBeepVolume() : -1);
        return true;
    }
    if (NameIs(name, "RFID_ENABLE")) {
        const std::shared_ptr<CVekRFID> rfid = FindRfid();
        variable.SetBytes(rfid && rfid->IsEnabled() != 0 ? "1" : "0");
        return true;
    }
    struct TextRow {
        std::string_view Name;
        std::wstring (*Call)();
    };
    static constexpr TextRow kTexts[] = {
        {"SYS_OS_VER", &CallGetOSVersion},
        {"SYS_OS_TYPE", &CallGetOSType},
        {"SYS_OEM_PLATFORM", &CallGetOEMPlatform},
        {"SYS_VEK_PLATFORM", &CallGetVEKPlatform},
        {"SYS_MANUFACTURER", &CallGetManufacturer},
    };
    for (const TextRow& row : kTexts) {
        if (NameIs(name, row.Name)) {
            std::wstring value = row.Call();
            // A "?" from these calls is stored as an empty text.
            if (value == L"?")
                value.clear();
            text(value);
            return true;
        }
    }
    if (NameIs(name, "SYS_ESN")) {
        wchar_t buffer[64] = {};
        // A missing entry or a failed call empties the text; the last slot is then zeroed whatever
        // the HAL wrote, so at most 63 characters are kept.
        if (hal.VEKHAL_GetESN == nullptr || hal.VEKHAL_GetESN(buffer, 64) == 0)
            buffer[0] = L'\0';
        buffer[63] = L'\0';
        text(buffer);
        return true;
    }
    if (NameIs(name, "SYS_PID")) {
        variable.SetSigned(CallGetPlatformID());
        return true;
    }
    if (NameIs(name, "SYS_SCREEN_WIDTH") || NameIs(name, "SYS_SCREEN_HEIGHT")) {
        const Gfx::Size screen = Ui::Display::GetScreenSize();
        // The name is tested again here only to choose between width and height.
        variable.SetLong(NameIs(name, "SYS_SCREEN_WIDTH") ? screen.Width : screen.Height, 6);
        return true;
    }
    if (NameIs(name, "VEK_STACK_DEPTH")) {
        variable.SetUnsigned(GetInterpreter().GetCallStack().GetDepth(), 6);
        return true;
    }
    if (NameIs(name, "WIFI_RSSI") || NameIs(name, "WIFI_SIGNAL_STRENGTH")) {
        // The wrapper answers -1 when its library lacks the function.
        const std::shared_ptr<CVekWLan> wlan = FindWLan();
        // Without a WLan wrapper the reading is 0.
        variable.SetSigned(wlan ? wlan->GetSignalStrength() : 0);
        return true;
    }
    if (NameIs(name, "DEVICE_BRIGHTNESS")) {
        SetSixDigits(variable, hal.VEKHAL_GetBacklightBrightness != nullptr ? hal.VEKHAL_GetBacklightBrightness() : -1);
        return true;
    }
    if (NameIs(name, "CONNECTION_STATUS")) {
        const std::wstring status = GetConnectionStatusText();
        text(status);
        // The "?" text is stored even on failure, but the pair then counts as failed.
        return status != L"?";
    }
    if (NameIs(name, "SCAN_ISBTCONNECTED")) {
        const std::shared_ptr<CVekScanner> scanner = FindScanner();
        // "?" without a scanner library; otherwise "Y" or "N".
        variable.SetBytes(!scanner ? "?" : scanner->IsConnectedToBtScan() != 0 ? "Y" : "N");
        return true;
    }
    if (NameIs(name, "GSM_SIGNAL_STRENGTH") || NameIs(name, "GSM_RSSI")) {
        // Without the entry the variable is left unchanged and the pair still succeeds.
        if (hal.VEKHAL_GetPhoneSignal == nullptr)
            return true;
        int32_t strength = 0;
        int32_t rssi = 0;
        const bool wantStrength = NameIs(name, "GSM_SIGNAL_STRENGTH");
        // Only the wanted value gets an address, and the other argument is 0; the variable is
        // written only when the call returns nonzero, cut to 16 bits.
        const int read = hal.VEKHAL_GetPhoneSignal(wantStrength ? reinterpret_cast<uintptr_t>(&strength) : 0,
            wantStrength ? 0 : reinterpret_cast<uintptr_t>(&rssi));
        if (read != 0)
            variable.SetSigned(static_cast<int16_t>(wantStrength ? strength : rssi));
        return true;
    }
    if (NameIs(name, "SCAN_LAST_DATA") || NameIs(name, "SCAN_LAST_TYPE") || NameIs(name, "SCAN_LAST_AIM")) {
        // The last scan the main window read; unchanged without it (or,
        // for its type, without a scanner library).
        const CVekRuntimeKeys* keys = GetInterpreter().GetHost().GetRuntimeKeys();
        if (keys == nullptr)
            return true;
        if (NameIs(name, "SCAN_LAST_DATA")) {
            text(keys->GetScanText());
            return true;
        }
        const std::shared_ptr<CVekScanner> scanner = FindScanner();
        if (!scanner)
            return true;
        // Both buffers end in a zero the library cannot overwrite: an AIM
        // code is three characters without one.
        if (NameIs(name, "SCAN_LAST_TYPE")) {
            char buffer[64] = {};
            const int named = scanner->BarcodeTypeToText(keys->GetScanType(), buffer);
            buffer[63] = '\0';
            variable.SetBytes(named != 0 ? std::string_view(buffer) : std::string_view("??"));
        } else {
            char buffer[4] = {'?', '?', '\0', '\0'};
            (void)scanner->BarcodeTypeToAIMCode(keys->GetScanType(), buffer);
            buffer[3] = '\0';
            variable.SetBytes(buffer);
        }
        return true;
    }
    if (NameStarts(name, "SCANSVC") || NameStarts(name, "ADCSERVICES")) {
        wchar_t buffer[512] = {};
        const std::wstring wideName = Platform::AnsiToWide(name, codePage);
        // A missing entry or a failed read stores "?" and fails; on success the last of the 512
        // slots is zeroed before conversion.
        if (hal.VEKHAL_GetOEMParameter == nullptr || hal.VEKHAL_GetOEMParameter(wideName.c_str(), buffer, 512) == 0) {
            variable.SetBytes("?");
            return false;
        }
        buffer[511] = L'\0';
        text(buffer);
        return true;
    }
    struct TimeoutRow {
        std::string_view Name;
        int (*const HalEntryTable::*Entry)();
    };
    static constexpr TimeoutRow kTimeouts[] = {
        {"AC_BACKLIGHT_TIMEOUT", &HalEntryTable::VEKHAL_GetACBacklightTimeOut},
        {"BATTERY_BACKLIGHT_TIMEOUT", &HalEntryTable::VEKHAL_GetBatteryBacklightTimeOut},
        {"BATTERY_SUSPEND_TIMEOUT", &HalEntryTable::VEKHAL_GetBatterySuspendTimeout},
    };
    for (const TimeoutRow& row : kTimeouts) {
        if (NameIs(name, row.Name)) {
            int (*const entry)() = hal.*row.Entry;
            SetSixDigits(variable, entry != nullptr ? entry() : -1);
            return true;
        }
    }
    if (NameIs(name, "BT_RADIOMODE")) {
        Platform::Result<Platform::Library> library = LoadShellLibrary(kBluetoothUtilityLibrary);
        if (!library) {
            // Without the Bluetooth library the mode reads as "O".
            variable.SetBytes("O");
            return true;
        }
        auto getMode = reinterpret_cast<int (*)(int*)>(FindShellFunction(library.Value(), "BthGetMode"));
        int mode = -1;
        const char* letters = "OCD";
        // The mode indexes "OCD", so 1 gives "C"; a failed call, a missing function or a mode
        // outside 0..2 gives "U".
        variable.SetBytes(getMode != nullptr && getMode(&mode) == 0 && mode >= 0 && mode <= 2
                ? std::string_view(letters + mode, 1)
                : std::string_view("U"));
        return true;
    }
    if (NameIs(name, "VEK_LOG_LISTENER")) {
        CVekLogger* logger = GetInterpreter().GetHost().GetTraceLogger();
        // Without a logger this reads the logger's default port.
        variable.SetSigned(logger != nullptr ? logger->GetListenerPort() : CVekLogger::kDefaultListenerPort);
        return true;
    }
    // The size test skips a bare "SCAN_". The names SCAN_ISBTCONNECTED and SCAN_LAST_* have
    // already been handled above. Blanks around the rest are trimmed here, which the set side does
    // not do; without a scanner the later checks run and end at "?".
    if (name.size() > 5 && NameStarts(name, "SCAN_")) {
        if (const std::shared_ptr<CVekScanner> scanner = FindScanner()) {
            std::string rest(name.substr(5));
            while (!rest.empty() && rest.front() == ' ')
                rest.erase(0, 1);
            while (!rest.empty() && rest.back() == ' ')
                rest.pop_back();
            const std::wstring wideName = Platform::AnsiToWide(Platform::AnsiToUpper(rest), codePage);
            std::wstring value;
            if (scanner->GetParameter(wideName, value) != 0) {
                text(value);
                return true;
            }
            variable.SetBytes("?");
            return false;
        }
    }
    if (NameIs(name, "WLAN_ADAPTER_NAME")) {
        wchar_t buffer[256] = {};
        // A missing entry or a failed call stores "?" and fails; otherwise the last of the 256
        // slots is zeroed before conversion.
        if (hal.VEKHAL_GetWLANAdapterName == nullptr || hal.VEKHAL_GetWLANAdapterName(buffer) == 0) {
            variable.SetBytes("?");
            return false;
        }
        buffer[255] = L'\0';
        text(buffer);
        return true;
    }
    if (NameIs(name, "DEFAULT_BTMAC")) {
        text(GetInterpreter().GetDefaultBluetoothAddress());
        return true;
    }
    if (NameIs(name, "VEK_AGENT")) {
        TVekInterpreter& interpreter = GetInterpreter();
        // "Y" when an agent controller object exists or the interpreter reports having one.
        variable.SetBytes(interpreter.GetAgentCtrl() != nullptr || interpreter.HasAgentCtrl() ? "Y" : "N");
        return true;
    }
    if (NameIs(name, "CONNECTION_STATUS_BTDIRECT")) {
        auto event = Platform::NamedEvent::Create(kBluetoothPairingEvent, Platform::ResetMode::Manual, false);
        // Polled with a zero wait, so the get never blocks; "1" only when the event is signalled,
        // and a failed Create reads as "0".
        const bool set = event && event.Value()->Wait(0) == Platform::WaitResult::Signaled;
        variable.SetBytes(set ? "1" : "0");
        return true;
    }
    if (NameIs(name, "BLUETOOTH_SCANSVC")) {
        // A missing entry and a negative state both give "?" and a soft failure.
        const int state = hal.VEKHAL_GetStatusBluetoothScanSVC != nullptr ? hal.VEKHAL_GetStatusBluetoothScanSVC() : -1;
        if (state < 0) {
            variable.SetBytes("?");
            return false;
        }
        variable.SetSigned(state);
        return true;
    }
    if (NameIs(name, "BLUETOOTH_LOCAL_ADDRESS")) {
        const std::string address = GetLocalBluetoothAddress();
        variable.SetBytes(address);
        // The address text is stored even when it is "?", but the pair then fails.
        return address != "?";
    }
    // Any name not matched above stores "?" and fails softly, without throwing.
    variable.SetBytes("?");
    return false;
}
