/*
 * Runs the device instructions against the script's auxiliary devices, found by name in the
 * interpreter's device list. Each Execute first calls Device, which reports "Unknown device" and
 * returns null when the name is not found. CDC, CDF, CDI, CDO and CDP then open the device, and
 * CDD closes it. Failures go through Fail into 99 and 95, and success sets 99 "0". CDI, CDO and
 * CDP bracket their device work with Activity from the agent base, and CDI lends the device a
 * buffer with SetBuffer and DropBuffer for its read.
 */
#include "instructions/CommDeviceInstructions.h"

#include "comms/CVekAuxDevice.h"
#include "comms/IVekAuxDeviceList.h"
#include "interpreter/TVekInterpreter.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

constexpr const char* kOpenFailed = "Device Open failed";

// The runtime's communication time-out: 0, no limit (a script ends a wait
// with a hot key).
constexpr int32_t kCommunicationTimeoutMs = 0;

// Digits only, at most nine of them.
bool ReadPosition(std::string_view text, int64_t& value)
{
    // Nine digits at most keep the value below one thousand million, so the later 32-bit offset
    // cannot overflow. Example: "12" gives 12; "", "1a" and "1234567890" fail.
    if (text.empty() || text.size() > 9)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

CVekAuxDevice* TVekFctCommsDevice::Device()
{
    IVekAuxDeviceList* devices = Interpreter().GetAuxDevices();
    // A missing device list is treated like an unknown name.
    CVekAuxDevice* device = devices != nullptr ? devices->FindByName(GetArgWideString(1, L"Default")) : nullptr;
    if (device == nullptr)
        Fail("Unknown device");
    return device;
}

void TVekFctCommsDevice::Fail(const char* text)
{
    SetVarText(99, "1");
    SetVarText(95, text);
}

int32_t TVekFctCommsDevice::ReadTimeout()
{
    // With the constant at 0 this always returns -1, the no-limit value of the device reads.
    return kCommunicationTimeoutMs == 0 ? -1 : kCommunicationTimeoutMs;
}

int32_t TVekFctCommsDeviceConnectV4::Execute()
{
    if (CVekAuxDevice* device = Device()) {
        if (device->Open())
            SetVarText(99, "0");
        else
            Fail(kOpenFailed);
    }
    return 0;
}

int32_t TVekFctCommsDeviceDisconnectV4::Execute()
{
    if (CVekAuxDevice* device = Device()) {
        if (device->Close())
            SetVarText(99, "0");
        else
            Fail("Device Close failed");
    }
    return 0;
}

int32_t TVekFctCommsDeviceFlushV4::Execute()
{
    CVekAuxDevice* device = Device();
    if (device == nullptr)
        return 0;
    // Flush runs only after a successful Open, so a closed device is opened first.
    if (!device->Open())
        Fail(kOpenFailed);
    else if (!device->Flush())
        Fail("Device Flush failed");
    else
        SetVarText(99, "0");
    return 0;
}

std::string_view TVekFctCommsDeviceInputV4::Pattern(uint32_t i) const
{
    const std::string_view text = GetArgBytes(i);
    // A leading "?" means no pattern; the length check applies only to real patterns, so "?"
    // followed by 100 characters is accepted.
    if (text.empty() || text.front() == '?')
        return {};
    if (text.size() > kMaxPattern)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    return text;
}

int32_t TVekFctCommsDeviceInputV4::Execute()
{
    // All argument checks (destination, patterns, maximum) throw before the device lookup, so a
    // bad parameter stops the instruction before 99 is touched.
    std::unique_ptr<TVekVariable> target = GetArgDestination(2);
    const std::string start(Pattern(3));
    const std::string end(Pattern(4));
    // An empty argument 5 keeps 4096; a non-number, a negative value or one above 4096 throws
    // BadParam(5). Example: "100" reads at most 100 bytes.
    int32_t maximum = static_cast<int32_t>(kBufferSize);
    if (!GetArgBytes(5).empty() && (!TryParseInteger(GetArgBytes(5), maximum) || maximum < 0
            || maximum > static_cast<int32_t>(kBufferSize)))
        throw TXCeptInterpreterBadParam(5);
    // A negative trailing count is clamped to 0.
    const int32_t trailing = std::max(0, GetArgUIntOr(6, 0));
    CVekAuxDevice* device = Device();
    if (device == nullptr)
        return 0;

    Activity(true, 0);
    if (!device->Open()) {
        Fail(kOpenFailed);
        Activity(false, 1);
        return 0;
    }
    // The vector is lent to the device and DropBuffer is called before it goes out of scope.
    std::vector<uint8_t> buffer(kBufferSize);
    (void)device->SetBuffer(buffer);
    const int32_t timeout = ReadTimeout();
    // Each stage returns 1 to continue and the chain stops at the first other result: 0 runs the
    // keyboard time-out with 99 untouched, and anything else sets 99 "1" with no text in 95.
    int32_t step = device->MatchPattern(start, timeout);
    if (step == 1)
        step = device->FindPattern(end, static_cast<size_t>(maximum), timeout);
    if (step == 1)
        step = device->Skip(static_cast<size_t>(trailing), timeout);
    if (step == 1) {
        // The std::min keeps the stored bytes inside the buffer whatever count the device reports.
        target->SetBytes(std::string_view(reinterpret_cast<const char*>(buffer.data()),
            std::min(device->GetCount(), buffer.size())));
        SetVarText(99, "0");
    } else if (step == 0) {
        RunTimeout();
    } else {
        SetVarText(99, "1");
    }
    device->DropBuffer();
    Activity(false, 1);
    return 0;
}

int32_t TVekFctCommsDeviceOutputV4::Execute()
{
    CVekAuxDevice* device = Device();
    if (device == nullptr)
        return 0;
    size_t size = 0;
    // Example: fields "ab" and "c" give 5 bytes, each field's size plus one.
    for (uint32_t i = 2; i < GetCount(); ++i)
        size += GetArgBytes(i).size() + 1;
    std::vector<char> data(size);
    uint32_t length = 0;
    // A join that does not fit reports before any activity or open.
    if (!JoinArgs(data.data(), static_cast<uint32_t>(data.size()), 2, GetCount() - 1, length)) {
        Fail("Not enough buffer space");
        return 0;
    }
    Activity(true, 1);
    if (!device->Open())
        Fail(kOpenFailed);
    else if (!device->Write(std::span(reinterpret_cast<const uint8_t*>(data.data()), length)))
        Fail("Device Send failed");
    else
        SetVarText(99, "0");
    Activity(false, 1);
    return 0;
}

int32_t TVekFctCommsDevicePrintV4::Execute()
{
    CVekAuxDevice* device = Device();
    if (device == nullptr)
        return 0;
    if (!device->Open()) {
        Fail("Device open failed");
        return 0;
    }
    // "file;start;end": start and end 1-based; no end (or 0) to the end of
    // the file.
    const std::string_view spec = GetArgBytes(2);
    // Example: "log.txt;3;10" gives name "log.txt", start 3, end 10; "log.txt;5" gives start 5 and
    // no end; "log.txt" gives neither.
    const size_t first = spec.find(';');
    const std::string_view name = spec.substr(0, first);
    std::string_view startText, endText;
    if (first != std::string_view::npos) {
        const std::string_view rest = spec.substr(first + 1);
        const size_t second = rest.find(';');
        startText = rest.substr(0, second);
        if (second != std::string_view::npos)
            endText = rest.substr(second + 1);
    }
    int64_t start = 0, end = 0;
    if (!startText.empty() && (!ReadPosition(startText, start) || start < 1)) {
        Fail("Invalid data start");
        return 0;
    }
    // end must be at least start - 1; with no start, start stays 0 and any digits pass.
    if (!endText.empty() && (!ReadPosition(endText, end) || end < start - 1)) {
        Fail("Invalid data start");
        return 0;
    }
    const uint32_t offset = start > 0 ? static_cast<uint32_t>(start - 1) : 0;
    // Examples: start 3 and end 10 give offset 2 and length 7; no start and end 10 give offset 0
    // and length 9; no end, or end 0, gives length -1 for the rest of the file.
    const int64_t length = !endText.empty() && end != 0 ? end - std::max<int64_t>(start, 1) : -1;

    TVekInterpreter& interpreter = Interpreter();
    TLogicalFiles& files = interpreter.GetLogicalFiles();
    const std::wstring path = files.GetFullPath(AnsiToCString(name.data(), static_cast<uint32_t>(name.size())), true);
    CVekAuxDevice::PrintSwitches switches;
    // Each switch is on for "Y" and, through the last argument, when the argument is missing.
    switches.Variables = ArgIsLetter(3, 'Y', true);
    switches.HexEscapes = ArgIsLetter(4, 'Y', true);
    switches.KeepCarriageReturns = ArgIsLetter(5, 'Y', true);
    switches.KeepLineFeeds = ArgIsLetter(6, 'Y', true);
    // Gives the variable's text, or nullopt when there is no such variable or the lookup throws a
    // TException, so a bad name in the file does not throw out of the print.
    const CVekAuxDevice::VariableLookup lookup = [this](std::string_view variableName) -> std::optional<std::string> {
        try {
            std::unique_ptr<TVekVariable> variable = m_variables->GetVariableByName(variableName);
            if (variable)
                return variable->GetText();
        } catch (const TException&) {
        }
        return std::nullopt;
    };

    Activity(true, 0);
    if (!device->Open()) {
        Fail(kOpenFailed);
    } else {
        // The script's logical files are closed before the file is read for printing.
        files.CloseAll();
        // Only a positive result is success; zero or a negative result reports "Print File
        // failed".
        if (device->PrintFile(path, offset, length, switches, lookup, ReadTimeout()) > 0)
            SetVarText(99, "0");
        else
            Fail("Print File failed");
    }
    Activity(false, 1);
    return 0;
}
