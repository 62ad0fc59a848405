// The dynamic variable classes and their maker. Divisions: the base; the
// terminal (keyboard, scanner, power, memory, connection, identity); the
// clock; the settings; the running program; the maker.
#include "interpreter/TVekDynamicVariables.h"

#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekSourceCode.h"

#include "foundation/CVekTime.h"
#include "foundation/DateTimeSettings.h"
#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "foundation/VekConfiguration.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"
#include "screen/TVekDisplayContext.h"
#include "shell/CVekScanner.h"
#include "shell/HalLibrary.h"
#include "shell/ShellSettings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

// --- The base -------------------------------------------------------------------

TVekInterpreter* Interpreter()
{
    // The running interpreter or null; the readers and writers below that use it test for null and
    // fall back to a default.
    return TVekInterpreter::GetRunning();
}

// A changed setting goes into "VEK.cfg" at once.
void Save()
{
    // Nothing is saved when no interpreter is running.
    if (TVekInterpreter* interpreter = Interpreter())
        SaveConfiguration(*interpreter);
}

// A computed value: refreshed from its source at every read; a write goes to
// the source (or nowhere).
class TVekDynVar : public TVekVariable {
public:
    using TVekVariable::TVekVariable;

    void Set(const void* bytes, uint32_t length) override
    {
        // A null bytes pointer is written as an empty value whatever length says.
        Write(std::string_view(static_cast<const char*>(bytes), bytes == nullptr ? 0 : length));
    }
    const uint8_t* GetData() override
    {
        // Cleared first, so a reader that assigns nothing yields an empty value rather than the
        // previous one; the answered pointer lasts only until the next read of this object.
        m_value.clear();
        Read(m_value);
        m_read = true;
        return reinterpret_cast<const uint8_t*>(m_value.data());
    }
    uint32_t GetLength() override
    {
        // After the first read, the length is that of the last value read, with no new read, so a
        // GetData then GetLength pair sees one value.
        if (!m_read) {
            // Length without a preceding read: the value's current length.
            (void)GetData();
        }
        return static_cast<uint32_t>(m_value.size());
    }

protected:
    virtual void Read(std::string& value) = 0;
    virtual void Write(std::string_view) {}

    std::string m_value;
    bool m_read = false;
};

// A variable read through a function and written through another; each class
// below names one number's pair.
template <void (*ReadFn)(std::string&), void (*WriteFn)(std::string_view)>
class TVekDynVarOf : public TVekDynVar {
public:
    using TVekDynVar::TVekDynVar;

protected:
    void Read(std::string& value) override { ReadFn(value); }
    void Write(std::string_view bytes) override
    {
        if (WriteFn != nullptr)
            WriteFn(bytes);
    }
};

// The writer of read-only numbers: a write is accepted and dropped without an error.
void NoWrite(std::string_view) {}

const HalEntryTable* Hal()
{
    // Null when the hardware library cannot be bound; the callers below also test the single entry
    // they call.
    return BindHalLibrary() ? &GetHalEntries() : nullptr;
}

// --- The terminal --------------------------------------------------------------------

void ReadKeyboardState(std::string& value)
{
    const HalEntryTable* hal = Hal();
    // Without the library or the entry, the state reads "A", as mode 1 does; any other mode reads
    // "N".
    value = hal == nullptr || hal->VEKHAL_GetKeyboardMode == nullptr || hal->VEKHAL_GetKeyboardMode() == 1 ? "A" : "N";
}

void WriteKeyboardState(std::string_view bytes)
{
    // Only the first byte counts: "alpha" sets mode 1. An empty value or any other letter throws
    // before the library is touched.
    const char c = bytes.empty() ? 0 : bytes[0];
    int mode;
    if (c == 'A' || c == 'a')
        mode = 1;
    else if (c == 'N' || c == 'n')
        mode = 0;
    else
        throw TException();
    const HalEntryTable* hal = Hal();
    if (hal != nullptr && hal->VEKHAL_SetKeyboardMode != nullptr)
        hal->VEKHAL_SetKeyboardMode(mode);
}

// The scanner settings go to the scanner library the script loaded; without
// one (or without the export) they read their defaults and writes are
// dropped. Each use holds the wrapper, so a library the script replaces on
// the user-interface thread meanwhile stays loaded until the call returns.
void ReadScanDecodeTime(std::string& value)
{
    const std::shared_ptr<CVekScanner> scanner = CVekScanner::GetForProcess();
    // Without a scanner the time reads "0".
    value = std::to_string(scanner != nullptr ? scanner->GetDecodeBeepTime() : 0);
}

// Digits only (none: 0); a text with any other byte leaves the time alone.
// A value beyond the int range is the largest one.
void WriteScanDecodeTime(std::string_view bytes)
{
    int64_t timeMs = 0;
    for (const char c : bytes) {
        if (c < '0' || c > '9')
            return;
        // The value is clamped at every step, so the multiplication stays inside int64:
        // "99999999999" ends at INT32_MAX.
        timeMs = std::min<int64_t>(timeMs * 10 + (c - '0'), INT32_MAX);
    }
    if (const std::shared_ptr<CVekScanner> scanner = CVekScanner::GetForProcess())
        (void)scanner->SetDecodeBeepTime(static_cast<int>(timeMs));
}

// A text of Width flags: the library's laid over Width 'N' bytes.
template <std::optional<std::string> (CVekScanner::*Get)(), size_t Width>
void ReadScannerFlags(std::string& value)
{
    // Example with Width 44 and the library answer "YYN": the value is "YYN" followed by 41 'N'. A
    // longer answer is cut to 44 bytes, and no answer leaves 44 'N'.
    value.assign(Width, 'N');
    const std::shared_ptr<CVekScanner> scanner = CVekScanner::GetForProcess();
    if (const std::optional<std::string> flags = scanner != nullptr ? (scanner.get()->*Get)() : std::nullopt)
        value.replace(0, std::min(flags->size(), Width), *flags, 0, Width);
}

void ReadBarCodeExtScannerParam(std::string& value)
{
    const std::shared_ptr<CVekScanner> scanner = CVekScanner::GetForProcess();
    // Empty both without a scanner and when the scanner gives no parameter.
    value = scanner != nullptr ? scanner->GetDecoderParam().value_or(std::string()) : std::string();
}

template <int (CVekScanner::*Set)(std::string_view)>
void WriteScannerText(std::string_view bytes)
{
    // The setter's result is dropped, so the script's write never fails here; without a scanner
    // the write does nothing.
    if (const std::shared_ptr<CVekScanner> scanner = CVekScanner::GetForProcess())
        (void)(scanner.get()->*Set)(bytes);
}

// The terminal's power as its platform reports it (on Linux the simulated
// terminal: profile and veksim).
void ReadBatteryPercentage(std::string& value)
{
    const std::optional<Platform::PowerStatus> power = Platform::GetPowerStatus();
    // On mains, or with no report, the battery reads "100"; a percentage above 100 reads "?".
    if (!power || power->AcOnline)
        value = "100";
    else if (power->BatteryPercent > 100)
        value = "?";
    else
        value = std::to_string(power->BatteryPercent);
}

void ReadPowerSource(std::string& value)
{
    const std::optional<Platform::PowerStatus> power = Platform::GetPowerStatus();
    // Mains or no report reads "1"; battery power alone reads "0".
    value = !power || power->AcOnline ? "1" : "0";
}

// 0 high, 1 low, 2 critical, 3 any other state (charging among them); 0
// when the platform cannot tell.
void ReadBatteryStatus(std::string& value)
{
    const std::optional<Platform::PowerStatus> power = Platform::GetPowerStatus();
    // No report is taken as flag 1, so it reads "0". For example, flag 4 reads "2" and flag 8
    // reads "3".
    const uint8_t flag = power ? power->BatteryFlag : 1;
    value = flag == 1 ? "0" : flag == 2 ? "1" : flag == 4 ? "2" : "3";
}

void ReadPowerStandby(std::string& value)
{
    const HalEntryTable* hal = Hal();
    // "-1" when the library or its entry is missing; otherwise the library's timeout as a decimal
    // number.
    value = hal == nullptr || hal->VEKHAL_GetBatterySuspendTimeout == nullptr
        ? "-1"
        : std::to_string(hal->VEKHAL_GetBatterySuspendTimeout());
}

void WritePowerStandby(std::string_view bytes)
{
    // The text is parsed in every case; without the library or its entry the parsed value is
    // dropped.
    const int32_t seconds = ParseInteger(bytes);
    const HalEntryTable* hal = Hal();
    if (hal != nullptr && hal->VEKHAL_SetBatterySuspendTimeout != nullptr)
        hal->VEKHAL_SetBatterySuspendTimeout(seconds);
}

void ReadConnectionStatus(std::string& value)
{
    const HalEntryTable* hal = Hal();
    int status = 0;
    // A missing library or entry, or a call answering 0, reads empty instead of a status.
    if (hal == nullptr || hal->VEKHAL_GetConnectionStatus == nullptr || hal->VEKHAL_GetConnectionStatus(&status) == 0) {
        value.clear();
        return;
    }
    value = std::to_string(status); // every digit: a status of 10 or more is no failure
}

void ReadFreeDiskSpace(std::string& value)
{
    Platform::Result<uint64_t> free = Platform::GetFreeDiskBytes(Platform::GetTerminalRoot());
    // The free bytes of the terminal root in whole kilobytes with a "KB" suffix, "0KB" when the
    // query fails; 5,000,000 bytes reads "4882KB".
    const auto kilobytes = static_cast<uint32_t>(free ? *free / 1024 : 0);
    value = std::to_string(kilobytes) + "KB";
}

void ReadFreeHeapSpace(std::string& value)
{
    // Available memory in bytes as plain digits, with no unit suffix, unlike the free disk space.
    value = std::to_string(Platform::GetAvailableMemoryBytes());
}

void ReadSerialNumber(std::string& value)
{
    std::wstring serial;
    ReadHalText(serial);
    // An empty or "?" serial reads as 18 '?' bytes; otherwise at most its first 24 wide characters
    // are converted.
    if (serial.empty() || serial == L"?")
        value.assign(18, '?');
    else
        value = Platform::WideToAnsi(std::wstring_view(serial).substr(0, 24));
}

// --- The clock ----------------------------------------------------------------------

template <int32_t (CVekTime::*Field)() const, const char* Format>
void ReadClockField(std::string& value)
{
    char text[16];
    // Read fresh from the current time: "%02d" makes hour 7 "07", and "%04d" makes year 25 "0025".
    std::snprintf(text, sizeof text, Format, (CVekTime().*Field)());
    value = text;
}

constexpr char kTwoDigits[] = "%02d";
constexpr char kFourDigits[] = "%04d";

void ReadJulianDay(std::string& value)
{
    const CVekTime now;
    char text[16];
    // Day of the year in three digits: 1 March of a leap year gives 61, read as "061".
    std::snprintf(text, sizeof text, "%03d", JulianDayOfYear(now.GetYear(), now.GetMonth(), now.GetDay()));
    value = text;
}

void ReadTimeStamp(std::string& value)
{
    value = CVekTime().Format("%Y%M%D%H%N%S");
}

void ReadDate(std::string& value)
{
    // Month/day/year when the date settings put the month first, day/month/year otherwise.
    value = CVekTime().Format(DateTimeSettings::GetMonthFirst() ? "%M%/%D%/%Y" : "%D%/%M%/%Y");
}

void ReadTime(std::string& value)
{
    const TVekInterpreter* interpreter = Interpreter();
    // Clock display 2 selects the "%G" hour form; any other setting, or no interpreter, uses "%H".
    const bool twelve = interpreter != nullptr && interpreter->GetClockDisplay() == 2;
    value = CVekTime().Format(twelve ? "%G%:%N%:%S" : "%H%:%N%:%S");
}

// Sets the terminal clock; TException for a text that is no valid time.
CVekTime Recognised(std::string_view bytes)
{
    // The text is parsed by CVekTime; one it marks invalid throws before the clock is touched.
    CVekTime time(bytes);
    if (!time.IsValid())
        throw TException();
    return time;
}

void SetClock(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second, int32_t ms)
{
    Platform::LocalTime local;
    local.Year = year;
    local.Month = month;
    local.Day = day;
    local.Hour = hour;
    local.Minute = minute;
    local.Second = second;
    local.Milliseconds = ms;
    // A clock the platform refuses to set throws, so the script sees the write fail.
    if (!Platform::SetLocalTime(local))
        throw TException();
}

void WriteTimeStamp(std::string_view bytes)
{
    const CVekTime t = Recognised(bytes);
    // Every field, milliseconds included, comes from the written text.
    SetClock(t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond(), t.GetMilliseconds());
}

void WriteDate(std::string_view bytes)
{
    const CVekTime t = Recognised(bytes);
    // Only the date comes from the text; hour, minute, second and milliseconds are read from the
    // clock just before it is set.
    const CVekTime now;
    SetClock(t.GetYear(), t.GetMonth(), t.GetDay(), now.GetHour(), now.GetMinute(), now.GetSecond(),
        now.GetMilliseconds());
}

void WriteTime(std::string_view bytes)
{
    const CVekTime t = Recognised(bytes);
    // The mirror of WriteDate: today's date with the written time of day.
    const CVekTime now;
    SetClock(now.GetYear(), now.GetMonth(), now.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond(),
        t.GetMilliseconds());
}

void ReadDayOfWeek(std::string& value)
{
    const CVekTime now;
    // One digit from GetDayOfWeek, or "9" when the current time is not valid.
    value = now.IsValid() ? std::string(1, static_cast<char>('0' + now.GetDayOfWeek())) : "9";
}

void ReadAmPm(std::string& value) { value = CVekTime().Format("%P"); }
void ReadDayName(std::string& value) { value = CVekTime().Format("%A"); }
void ReadWeekNumber(std::string& value) { value = CVekTime().Format("%W"); }

// --- The settings ---------------------------------------------------------------------

void ReadCodePage(std::string& value)
{
    const TVekInterpreter* interpreter = Interpreter();
    // One digit, '0' plus the language; '3' without an interpreter.
    value.assign(1, static_cast<char>('0' + (interpreter != nullptr ? interpreter->GetLanguage() : 3)));
}

void WriteCodePage(std::string_view bytes)
{
    // Only the first byte is judged, and it must be 0 to 4: "2xyz" sets language 2, and "5" or an
    // empty value throws.
    if (bytes.empty() || bytes[0] < '0' || bytes[0] > '4')
        throw TException();
    const int32_t language = bytes[0] - '0';
    if (TVekInterpreter* interpreter = Interpreter())
        interpreter->SetLanguage(language);
    // The date settings get the language even without an interpreter; Save then writes the
    // configuration only when one is running.
    DateTimeSettings::SetLanguage(language);
    Save();
}

void ReadDateSeparator(std::string& value) { value.assign(1, DateTimeSettings::GetDateSeparator()); }

void WriteDateSeparator(std::string_view bytes)
{
    const char c = bytes.empty() ? 0 : bytes[0];
    // Chosen by the first byte: '2' gives a dash, '3' a colon, '4' a zero byte, and anything else,
    // empty included, a slash. This write never throws.
    DateTimeSettings::SetDateSeparator(c == '2' ? '-' : c == '3' ? ':' : c == '4' ? '\0' : '/');
    Save();
}

void ReadDecimalSeparator(std::string& value)
{
    const TVekInterpreter* interpreter = Interpreter();
    value.assign(1, interpreter != nullptr ? interpreter->GetDecimalSeparator() : '.');
}

void WriteDecimalSeparator(std::string_view bytes)
{
    // Exactly one byte, or TException; an empty value is refused too.
    if (bytes.size() != 1)
        throw TException();
    if (TVekInterpreter* interpreter = Interpreter())
        interpreter->SetDecimalSeparator(bytes[0]);
    Save();
}

void ReadFileSeparator(std::string& value)
{
    const TVekInterpreter* interpreter = Interpreter();
    value.assign(1, interpreter != nullptr ? interpreter->GetFileSeparator() : '|');
}

void WriteFileSeparator(std::string_view bytes)
{
    // An empty write is ignored without an error; a longer one uses only its first byte.
    if (bytes.empty())
        return;
    if (TVekInterpreter* interpreter = Interpreter())
        interpreter->SetFileSeparator(bytes[0]);
    Save();
}

void ReadHostAddress(std::string& value)
{
    const TVekInterpreter* interpreter = Interpreter();
    // The interpreter's host address is converted to bytes and cut to 63 of them.
    value = interpreter != nullptr ? Platform::WideToAnsi(interpreter->GetHostAddress()).substr(0, 63) : std::string();
}

void WriteHostAddress(std::string_view bytes)
{
    if (TVekInterpreter* interpreter = Interpreter())
        interpreter->SetHostAddress(Platform::AnsiToWide(bytes, GetScriptCodePage()));
}

// The terminal's first IPv4 address by its host name; empty when there is
// none, so that a terminal without a network reads an empty value.
void ReadTermIpAddress(std::string& value)
{
    value = Platform::GetTerminalIpv4Address();
}

// An identifier of 0-254 in at most 3 bytes; TException otherwise.
int32_t ReadIdentifier(std::string_view bytes)
{
    // The length is checked before the parsing: "1000" fails on its length, and "255" on the
    // range.
    if (bytes.size() > 3)
        throw TException();
    const int32_t value = ParseInteger(bytes);
    if (value < 0 || value > 254)
        throw TException();
    return value;
}

// The identifiers live in the agent while the runtime runs with it (both are
// set there together; a 0 leaves the other as it is), otherwise in the
// communication settings. An agent that does not answer reads as the
// communication settings.
int32_t AgentIdentifier(TVekInterpreter& interpreter, bool terminal, int32_t fallback)
{
    int32_t terminalId = 0;
    int32_t subNetId = 0;
    IVekCommunicationManager* agent = interpreter.GetAgentCtrl();
    // No agent, or any answer other than kOk, gives the fallback the caller read from the
    // communication settings.
    if (agent == nullptr || agent->GetTerminalIdentifiers(&terminalId, &subNetId) != IVekCommunicationManager::kOk)
        return fallback;
    return terminal ? terminalId : subNetId;
}

void ReadTerminalId(std::string& value)
{
    TVekInterpreter* interpreter = Interpreter();
    char text[16];
    // Three digits, zero-padded: id 7 reads "007", and "000" is read without an interpreter.
    std::snprintf(text, sizeof text, "%03d",
        interpreter != nullptr ? AgentIdentifier(*interpreter, true, static_cast<int32_t>(interpreter->GetTerminalId()))
                               : 0);
    value = text;
}

void WriteTerminalId(std::string_view bytes)
{
    const int32_t id = ReadIdentifier(bytes);
    if (TVekInterpreter* interpreter = Interpreter()) {
        if (IVekCommunicationManager* agent = interpreter->GetAgentCtrl()) {
            (void)agent->SetTerminalIdentifiers(id, 0);
            return;
        }
        // Without an agent the id goes to the interpreter and is saved; without an interpreter the
        // checked id is dropped.
        interpreter->SetTerminalId(id);
        Save();
    }
}

void ReadSubNetId(std::string& value)
{
    TVekInterpreter* interpreter = Interpreter();
    char text[16];
    std::snprintf(text, sizeof text, "%03d",
        interpreter != nullptr
            ? AgentIdentifier(*interpreter, false, static_cast<int32_t>(interpreter->GetSubNetworkId()))
            : 0);
    value = text;
}

void WriteSubNetId(std::string_view bytes)
{
    const int32_t id = ReadIdentifier(bytes);
    if (TVekInterpreter* interpreter = Interpreter()) {
        if (IVekCommunicationManager* agent = interpreter->GetAgentCtrl()) {
            (void)agent->SetTerminalIdentifiers(0, id);
            return;
        }
        interpreter->SetSubNetworkId(id);
        Save();
    }
}

// --- The running program ------------------------------------------------------------------

void ReadProgramNumber(std::string& value)
{
    TVekInterpreter* interpreter = Interpreter();
    const TVekSourceCode* program = interpreter != nullptr ? interpreter->GetCurrentProgram() : nullptr;
    // The current program's name as bytes; empty when no program is current.
    value = program != nullptr ? Platform::WideToAnsi(program->GetName()) : std::string();
}

void ReadScreenNumber(std::string& value)
{
    TVekInterpreter* interpreter = Interpreter();
    const uintptr_t screen = interpreter != nullptr ? interpreter->GetDisplayContext().GetFormNumber() : 0;
    if (screen == 0) {
        value = "??";
        return;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%02ld", static_cast<long>(screen));
    value = text;
}

void ReadLineNumber(std::string& value)
{
    // References are read while the line is tokenized, before the program
    // moves on: its next line is the line that runs.
    TVekInterpreter* interpreter = Interpreter();
    const TVekSourceCode* program = interpreter != nullptr ? interpreter->GetCurrentProgram() : nullptr;
    char text[16];
    std::snprintf(text, sizeof text, "%04ld", static_cast<long>(program != nullptr ? program->GetNextLine() : 0));
    value = text;
}

// The application's own version text once it set one, else the runtime's.
void ReadVersion(std::string& value)
{
    // A version the application has set wins; the host's text, cut to kMaxApplicationVersionChars,
    // is used only when none is set.
    if (std::optional<std::string> version = GetApplicationVersion()) {
        value = std::move(*version);
        return;
    }
    TVekInterpreter* interpreter = Interpreter();
    value = interpreter != nullptr
        ? Platform::WideToAnsi(interpreter->GetHost().GetVersionText()).substr(0, kMaxApplicationVersionChars)
        : std::string();
}

void WriteVersion(std::string_view bytes)
{
    // After this, reads answer the stored text instead of the host's version.
    SetApplicationVersion(bytes);
}

void ReadBuzzerFrequency(std::string& value)
{
    value = std::to_string(GetBuzzerFrequency());
}

void WriteBuzzerFrequency(std::string_view bytes)
{
    // Parsed as an integer and handed on without a range check.
    SetBuzzerFrequency(ParseInteger(bytes));
}

} // namespace

// --- The classes -------------------------------------------------------------------------

using TVekDynVarKeyboardState = TVekDynVarOf<ReadKeyboardState, WriteKeyboardState>;
using TVekDynVarCodePage = TVekDynVarOf<ReadCodePage, WriteCodePage>;
using TVekDynVarScanDecodeTime = TVekDynVarOf<ReadScanDecodeTime, WriteScanDecodeTime>;
using TVekDynVarBatteryPercentage = TVekDynVarOf<ReadBatteryPercentage, NoWrite>;
using TVekDynVarBarCode = TVekDynVarOf<ReadScannerFlags<&CVekScanner::GetEnabledDecoders, 44>,
    WriteScannerText<&CVekScanner::SetEnabledDecoders>>;
using TVekDynVarBarCodeChkSum = TVekDynVarOf<ReadScannerFlags<&CVekScanner::GetCodeCheckMask, 32>,
    WriteScannerText<&CVekScanner::SetCodeCheckMask>>;
using TVekDynVarBarCodeExtScannerParam = TVekDynVarOf<ReadBarCodeExtScannerParam,
    WriteScannerText<&CVekScanner::SetDecoderParam>>;
using TVekDynVarVekNetHostAddress = TVekDynVarOf<ReadHostAddress, WriteHostAddress>;
using TVekDynVarTermIPAddr = TVekDynVarOf<ReadTermIpAddress, NoWrite>;
using TVekDynVarPowerStandby = TVekDynVarOf<ReadPowerStandby, WritePowerStandby>;
using TVekDynVarFreeDiskSpace = TVekDynVarOf<ReadFreeDiskSpace, NoWrite>;
using TVekDynVarPowerSource = TVekDynVarOf<ReadPowerSource, NoWrite>;
using TVekDynVarConnectionStatus = TVekDynVarOf<ReadConnectionStatus, NoWrite>;
using TVekDynVarBatteryStatus = TVekDynVarOf<ReadBatteryStatus, NoWrite>;
using TVekDynVarFreeHeapSpace = TVekDynVarOf<ReadFreeHeapSpace, NoWrite>;
using TVekDynVarHour = TVekDynVarOf<ReadClockField<&CVekTime::GetHour, kTwoDigits>, NoWrite>;
using TVekDynVarMinutes = TVekDynVarOf<ReadClockField<&CVekTime::GetMinute, kTwoDigits>, NoWrite>;
using TVekDynVarSeconds = TVekDynVarOf<ReadClockField<&CVekTime::GetSecond, kTwoDigits>, NoWrite>;
using TVekDynVarDay = TVekDynVarOf<ReadClockField<&CVekTime::GetDay, kTwoDigits>, NoWrite>;
using TVekDynVarMonth = TVekDynVarOf<ReadClockField<&CVekTime::GetMonth, kTwoDigits>, NoWrite>;
using TVekDynVarYear = TVekDynVarOf<ReadClockField<&CVekTime::GetYear, kFourDigits>, NoWrite>;
using TVekDynVarJulianDay = TVekDynVarOf<ReadJulianDay, NoWrite>;
using TVekDynVarDateSeparator = TVekDynVarOf<ReadDateSeparator, WriteDateSeparator>;
using TVekDynVarDecimalSeparator = TVekDynVarOf<ReadDecimalSeparator, WriteDecimalSeparator>;
using TVekDynVarFileSeparator = TVekDynVarOf<ReadFileSeparator, WriteFileSeparator>;
using TVekDynVarSubNetID = TVekDynVarOf<ReadSubNetId, WriteSubNetId>;
using TVekDynVarTerminalID = TVekDynVarOf<ReadTerminalId, WriteTerminalId>;
using TVekDynVarTimeStamp = TVekDynVarOf<ReadTimeStamp, WriteTimeStamp>;
using TVekDynVarDate = TVekDynVarOf<ReadDate, WriteDate>;
using TVekDynVarTime = TVekDynVarOf<ReadTime, WriteTime>;
using TVekDynVarDayOfWeek = TVekDynVarOf<ReadDayOfWeek, NoWrite>;
using TVekDynVarAMPM = TVekDynVarOf<ReadAmPm, NoWrite>;
using TVekDynVarDayName = TVekDynVarOf<ReadDayName, NoWrite>;
using TVekDynVarWeekNumber = TVekDynVarOf<ReadWeekNumber, NoWrite>;
using TVekDynVarSerialNumber = TVekDynVarOf<ReadSerialNumber, NoWrite>;
using TVekDynVarProgramNumber = TVekDynVarOf<ReadProgramNumber, NoWrite>;
using TVekDynVarScreenNumber = TVekDynVarOf<ReadScreenNumber, NoWrite>;
using TVekDynVarLineNumber = TVekDynVarOf<ReadLineNumber, NoWrite>;
using TVekDynVarVersion = TVekDynVarOf<ReadVersion, WriteVersion>;
using TVekDynVarBuzzerFrequency = TVekDynVarOf<ReadBuzzerFrequency, WriteBuzzerFrequency>;

// --- The maker ----------------------------------------------------------------------------

int32_t JulianDayOfYear(int32_t year, int32_t month, int32_t day)
{
    // Days before the month by integer arithmetic, counted as if February had 30 days; for months
    // after February 2 is subtracted, and 1 added in a leap year. For 15 April 2023:
    // (611*4-598)/20 = 92, +15 = 107, -2 = 105.
    int32_t n = (611 * month - 598) / 20 + day;
    if (month > 2) {
        bool leap = year % 4 == 0;
        // Every fourth year is leap up to 1582; after it, a century year is leap only when
        // divisible by 400, so 1900 is not, while 2000 and 1500 are.
        if (year > 1582 && year % 100 == 0)
            leap = year % 400 == 0;
        n += leap ? 1 : 0;
        n -= 2;
    }
    // From 5 October 1582 the ten days dropped by the calendar change are taken off the count.
    if (year == 1582 && (month > 10 || (month == 10 && day >= 5)))
        n -= 10;
    return n;
}

TVekDynamicVariables& TVekDynamicVariables::Get()
{
    // One maker for the whole process, built on first use; the language makes that first
    // construction thread-safe.
    static TVekDynamicVariables maker;
    return maker;
}

std::unique_ptr<TVekVariable> TVekDynamicVariables::CreateDynamicVariable(uint32_t number)
{
    // A new object for each request, keeping its number; numbers not listed, such as 3 or 4, get
    // null.
    switch (number) {
    case 1: return std::make_unique<TVekDynVarKeyboardState>(number);
    case 2: return std::make_unique<TVekDynVarCodePage>(number);
    case 5: return std::make_unique<TVekDynVarScanDecodeTime>(number);
    case 16: return std::make_unique<TVekDynVarBatteryPercentage>(number);
    case 20: return std::make_unique<TVekDynVarBarCode>(number);
    case 21: return std::make_unique<TVekDynVarBarCodeChkSum>(number);
    case 22: return std::make_unique<TVekDynVarBarCodeExtScannerParam>(number);
    case 27: return std::make_unique<TVekDynVarVekNetHostAddress>(number);
    case 28: return std::make_unique<TVekDynVarTermIPAddr>(number);
    case 30: return std::make_unique<TVekDynVarPowerStandby>(number);
    case 32: return std::make_unique<TVekDynVarFreeDiskSpace>(number);
    case 33: return std::make_unique<TVekDynVarPowerSource>(number);
    case 34: return std::make_unique<TVekDynVarConnectionStatus>(number);
    case 35: return std::make_unique<TVekDynVarBatteryStatus>(number);
    case 36: return std::make_unique<TVekDynVarFreeHeapSpace>(number);
    case 40: return std::make_unique<TVekDynVarHour>(number);
    case 41: return std::make_unique<TVekDynVarMinutes>(number);
    case 42: return std::make_unique<TVekDynVarSeconds>(number);
    case 43: return std::make_unique<TVekDynVarDay>(number);
    case 44: return std::make_unique<TVekDynVarMonth>(number);
    case 45: return std::make_unique<TVekDynVarYear>(number);
    case 46: return std::make_unique<TVekDynVarJulianDay>(number);
    case 53: return std::make_unique<TVekDynVarDateSeparator>(number);
    case 55: return std::make_unique<TVekDynVarDecimalSeparator>(number);
    case 59: return std::make_unique<TVekDynVarFileSeparator>(number);
    case 61: return std::make_unique<TVekDynVarSubNetID>(number);
    case 64: return std::make_unique<TVekDynVarBuzzerFrequency>(number);
    case 71: return std::make_unique<TVekDynVarTerminalID>(number);
    case 72: return std::make_unique<TVekDynVarTimeStamp>(number);
    case 73: return std::make_unique<TVekDynVarDate>(number);
    case 74: return std::make_unique<TVekDynVarTime>(number);
    case 75: return std::make_unique<TVekDynVarDayOfWeek>(number);
    case 76: return std::make_unique<TVekDynVarAMPM>(number);
    case 77: return std::make_unique<TVekDynVarDayName>(number);
    case 78: return std::make_unique<TVekDynVarWeekNumber>(number);
    case 81: return std::make_unique<TVekDynVarSerialNumber>(number);
    case 82: return std::make_unique<TVekDynVarProgramNumber>(number);
    case 83: return std::make_unique<TVekDynVarScreenNumber>(number);
    case 84: return std::make_unique<TVekDynVarLineNumber>(number);
    case 85: return std::make_unique<TVekDynVarVersion>(number);
    default: return nullptr;
    }
}
