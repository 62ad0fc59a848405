// Divisions: ZCE; ZVR; ZAS; ZRZ.
#include "instructions/ReservedInstructions.h"

#include "comms/IVekCommThread.h"
#include "input/CVekDeviceWrappers.h"
#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekInterpreter.h"
#include "shell/DesktopSync.h"
#include "shell/HalLibrary.h"
#include "shell/ModuleResources.h"
#include "shell/ShellLibraries.h"

#include "foundation/FileUtilities.h"
#include "foundation/MainWindow.h"
#include "foundation/RuntimeFolders.h"
#include "foundation/TException.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "foundation/TVekVariable.h"
#include "platform/Registry.h"

#include <memory>

namespace {

// The answer for a component or version that cannot be found.
constexpr wchar_t kNotAvailable[] = L"n/a";

unsigned CodePage()
{
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    // Without a running interpreter, text is converted with code page 1252.
    return interpreter != nullptr ? interpreter->GetCodePage() : 1252u;
}

// "GetDllVersion" of a library loaded for the question and freed again.
std::wstring LibraryVersion(const char* dllName)
{
    using WideVersionFunction = wchar_t* (*)(wchar_t* buffer);
    auto library = LoadShellLibrary(dllName);
    // A library that will not load and one without GetDllVersion both answer "n/a".
    if (!library.Ok())
        return kNotAvailable;
    auto getVersion = reinterpret_cast<WideVersionFunction>(FindShellFunction(library.Value(), "GetDllVersion"));
    if (getVersion == nullptr)
        return kNotAvailable;
    wchar_t buffer[64] = {};
    (void)getVersion(buffer);
    // Terminates whatever the library wrote within the 64 characters.
    buffer[63] = L'\0';
    return buffer;
}

} // namespace

// --- ZCE -------------------------------------------------------------------------------------

TVekFctReservedInitializeCE::TVekFctReservedInitializeCE(TVekTokenList& tokens, TVekVariableTable& variables)
    : TVekFunction(tokens, variables)
{
    // Libraries that make windows or hooks belong to the user-interface
    // thread, and loading there keeps a wrapper from being replaced under a
    // scan that thread is handling.
    SetRunsOnUserInterfaceThread(true);
}

int32_t TVekFctReservedInitializeCE::Execute()
{
    // The statement starts out successful; only a branch that reports 0 marks it failed.
    SetSuccess();
    const std::wstring keyword = GetArgWideString(1, L"");
    CVekDeviceWrappers* devices = CVekDeviceWrappers::GetForProcess();
    const std::wstring fileName = GetArgWideString(2, L"");
    // An unknown keyword leaves loaded at 1 and does nothing, so it succeeds; a known keyword
    // without device wrappers fails.
    int loaded = 1;
    if (keyword == L"SCAN")
        loaded = devices != nullptr ? devices->InitScanner(fileName) : 0;
    else if (keyword == L"WLAN")
        loaded = devices != nullptr ? devices->InitWLan(fileName) : 0;
    else if (keyword == L"GPRS")
        loaded = devices != nullptr ? devices->InitGprs(fileName) : 0;
    else if (keyword == L"RFID")
        loaded = devices != nullptr ? devices->InitRfid(fileName) : 0;
    else if (keyword == L"BT")
        loaded = InitBluetooth(devices, fileName);
    else if (keyword == L"VOICE")
        loaded = InitVoice(devices, fileName);
    if (loaded == 0)
        SetError(nullptr);
    return 0;
}

// "BT": a file name loads the library; a single letter (none: "?") reads
// ("G", "R") or sets ("S", "W") the library's default remote address.
int TVekFctReservedInitializeCE::InitBluetooth(CVekDeviceWrappers* devices, const std::wstring& argument)
{
    // More than one character is a library file name, loaded with the interpreter's default remote
    // address; an empty or one-letter argument is a mode.
    if (argument.size() > 1) {
        TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
        const std::wstring defaultAddress = interpreter != nullptr ? interpreter->GetDefaultBluetoothAddress()
                                                                   : std::wstring();
        return devices != nullptr ? devices->InitBluetooth(argument, defaultAddress) : 0;
    }
    const wchar_t mode = argument.empty() ? L'?' : argument[0];
    std::shared_ptr<CVekBluetooth> bluetooth = devices != nullptr ? devices->GetBluetooth() : nullptr;
    // Reading fails when no library is loaded or it gives no address; a missing variable at
    // argument 3 still succeeds.
    if (mode == L'G' || mode == L'R') {
        std::wstring address;
        if (bluetooth == nullptr || bluetooth->ReadDefaultAddress(address) == 0)
            return 0;
        if (const std::unique_ptr<TVekVariable> variable = GetArgVariable(3, false))
            variable->SetText(address, CodePage());
        return 1;
    }
    if (mode == L'S' || mode == L'W') {
        // The address is cut to 127 characters before the library sees it.
        const std::wstring address = GetArgWideString(3, L"").substr(0, kMaxAddressChars);
        return bluetooth != nullptr && bluetooth->SetDefaultBtAddress(address.c_str()) != 0 ? 1 : 0;
    }
    // Any other letter, or an empty argument read as "?", does nothing and succeeds.
    return 1;
}

int TVekFctReservedInitializeCE::InitVoice(CVekDeviceWrappers* devices, const std::wstring& fileName)
{
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    IRuntimeLogger* logger = interpreter != nullptr ? interpreter->GetHost().GetLogger() : nullptr;
    // The engine gets the host's logger when an interpreter runs, and a null logger otherwise.
    if (devices == nullptr || devices->InitVoice(fileName, logger) == 0)
        return 0;
    const std::shared_ptr<CVekVoice> voice = devices->GetVoice();
    constexpr int kSelfInitialisingEngine = 0x4E55414E;
    // Only an engine that reports this type is initialised here; any other engine, or a library
    // without the type entry, counts as loaded as it is.
    if (voice == nullptr || voice->GetEntries().GetEngineType == nullptr
        || voice->GetEntries().GetEngineType() != kSelfInitialisingEngine)
        return 1;

    // A folder argument is a logical path; without one the runtime's own.
    const auto folder = [&](uint32_t argument, const std::wstring& otherwise) {
        // An empty argument takes the default, and without an interpreter a given folder is used
        // unresolved.
        const std::wstring given = GetArgWideString(argument, L"");
        if (given.empty() || interpreter == nullptr)
            return given.empty() ? otherwise : given;
        return interpreter->GetLogicalFiles().GetAliases().GetFullPath(given, false);
    };
    const std::wstring runtimeFolder = GetBaseFolder() + L"Runtime\\";
    const std::wstring voices = folder(3, runtimeFolder + L"Voice\\");
    const std::wstring models = folder(4, runtimeFolder + L"Voice\\models");
    const std::wstring working = folder(5, L"\\My Documents\\Vek.log\\"); // the runtime's log folder
    (void)CreateDirectoryPath(working);
    // A library without the initialise entry is reported as kVoiceMissingFunction.
    const int result = voice->GetEntries().InitializeN != nullptr
        ? voice->GetEntries().InitializeN(static_cast<VoiceValue>(GetMainWindowHandle()),
              reinterpret_cast<VoiceValue>(working.c_str()), reinterpret_cast<VoiceValue>(models.c_str()), 0,
              reinterpret_cast<VoiceValue>(voices.c_str()))
        : kVoiceMissingFunction;
    // A failed initialisation puts the engine's text in 98 and marks failure here; returning 1
    // keeps Execute from marking it a second time.
    if (result != 0) {
        SetVarString(98, voice->GetErrorMessage(result));
        SetError(nullptr);
    }
    return 1;
}

// --- ZVR -------------------------------------------------------------------------------------

std::wstring TVekFctReservedGetVersion::GetComponentVersion(std::wstring_view key)
{
    // Keys are compared exactly, so "exe" answers "n/a".
    if (key == L"EXE") {
        TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
        return interpreter != nullptr ? interpreter->GetHost().GetVersionText() : kNotAvailable;
    }
    if (key == L"HAL")
        return GetHalVersion();
    // The device keys are answered by the process's wrappers, which hold the loaded libraries.
    if (key == L"SCAN" || key == L"WLAN" || key == L"RFID" || key == L"GPRS" || key == L"BT" || key == L"VOICE_DLL"
        || key == L"VOICE_ENGINE") {
        CVekDeviceWrappers* devices = CVekDeviceWrappers::GetForProcess();
        return devices != nullptr ? devices->GetVersionText(key) : kNotAvailable;
    }
    if (key == L"SCRIPT")
        return LibraryVersion("VekCEScript.dll");
    if (key == L"RES")
        return GetResourceLibraryVersion();
    return kNotAvailable;
}

int32_t TVekFctReservedGetVersion::Execute()
{
    // Pairs key|variable run from argument 1, and a trailing key without a variable is skipped.
    for (uint32_t i = 1; i + 1 < m_count; i += 2) {
        const std::unique_ptr<TVekVariable> variable = GetArgVariable(i + 1, true);
        // An argument that is not a variable throws with its own index, after the earlier pairs
        // have been set.
        if (variable == nullptr)
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i + 1));
        variable->SetText(GetComponentVersion(GetArgWideString(i, L"")), CodePage());
    }
    return 0;
}

// --- ZAS -------------------------------------------------------------------------------------

void TVekFctReservedActiveSync::CheckParams()
{
    // Exactly three counted arguments, whichever the mode.
    if (m_count != 3)
        throw TXCeptInterpreterBadParamsNumber();
}

int32_t TVekFctReservedActiveSync::Execute()
{
    // A missing mode acts as "W", and only its first letter is read.
    const std::wstring mode = GetArgWideString(1, L"W");
    Platform::Registry registry;
    if (mode[0] == L'R') {
        auto value = registry.GetValue(Platform::RegistryRoot::CurrentUser, kKey, kValue);
        // Automatic only when the value is a number equal to 1; a missing value, another type or
        // another number reads "N".
        const bool automatic = value.Ok() && value.Value().Type == Platform::RegistryType::Number
            && value.Value().Number == 1;
        if (const std::unique_ptr<TVekVariable> variable = GetArgVariable(2, false))
            variable->SetBytes(automatic ? "Y" : "N");
        return 0;
    }
    if (mode[0] != L'W')
        throw TXCeptInterpreterBadParam(1);
    const std::string_view flag = GetArgBytes(2);
    // The flag must be one character, and any single character other than "Y" switches automatic
    // connection off.
    if (flag.size() != 1)
        throw TXCeptInterpreterBadParam(2);
    const bool automatic = flag == "Y";
    // The desktop link takes the cradle's line: the classic road lets its
    // link go (device and dial-up connection) before the switch.
    if (automatic) {
        TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
        // The link is closed only when switching on and the interpreter has a communication
        // thread.
        if (IVekCommThread* comm = interpreter != nullptr ? interpreter->GetCommThread() : nullptr)
            comm->CloseLink(1);
    }
    (void)ControlActiveSync(automatic);
    return 0;
}

// --- ZRZ -------------------------------------------------------------------------------------

int32_t TVekFctReservedReset::Execute()
{
    // Without a running interpreter there is nothing to reset.
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    if (interpreter == nullptr)
        return 0;
    // The running program is among those unloaded: it is read again and goes
    // on at its next line (freeing it under the statement that runs from it
    // would leave the fetch of the next line on freed memory).
    if (!interpreter->ReloadCurrentProgram())
        interpreter->ReloadProgram(false);
    // Open logical files are closed first, then their table is emptied.
    interpreter->GetLogicalFiles().CloseAll();
    interpreter->GetLogicalFiles().DeleteEntries();
    return 0;
}
