// VekTerminal: what terminal this is. Plain exported functions, no objects;
// every vendor library is loaded when needed and freed before returning.
//
// Map: platform name and version (GetOSType ... GetLinkLiteHeader), serial
// sources and GetSN, GetESN, storage folders (GetSpecialPath), RapiDllMain.
//
// Callers hand wide buffers of 260 characters; nothing longer is ever
// written, and a text that would not fit fails the call instead.
#include "PlatformTable.h"
#include "SerialNumber.h"

#include "../common/CoreServices.h"
#include "../common/RegistryAccess.h"
#include "../common/VendorBinding.h"

#include "platform/Text.h"
#include "platform/terminal/SymbolApi.h"
#include "platform/terminal/TelephonyApi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <optional>
#include <vector>

// Gives each export C linkage and default visibility, so the library exposes it under its plain
// name. The tests fetch the exports that way with dlsym.
#define VEK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr size_t kCallerChars = 260; // what every caller hands
// Integer division makes this 127 / 2 = 63 characters, so ClearHead zeroes the first 63 characters
// of a caller's 260-character buffer.
constexpr size_t kClearedChars = 127 / sizeof(char16_t); // the cleared head of the buffer: 127 bytes of terminal text

using CoreServices::CopyToBuffer;

// Expects a non-null buffer; the exports that call it check for null first. It zeroes the head
// before a copy, so a shorter answer leaves no old characters right after its terminator.
void ClearHead(wchar_t* buffer)
{
    std::wmemset(buffer, 0, kClearedChars);
}

// Compares the whole text without regard to case, so "pocketpc" counts but "PocketPC 2003" does
// not.
bool IsHandheldType(const std::wstring& type)
{
    return Platform::EqualsNoCase(type, L"PocketPC") || Platform::EqualsNoCase(type, L"SmartPhone");
}

// Gives nothing only when the version cannot be read; every readable version becomes one of three
// forms.
std::optional<std::wstring> OsVersionName()
{
    std::optional<CoreOsVersion> version = CoreServices::GetOsVersion();
    if (!version)
        return std::nullopt;
    std::wstring type = CoreServices::GetPlatformType();
    // A major version of 0 always takes the plain "CE" form, whatever the platform type.
    bool mobile = version->Major != 0
        && (Platform::EqualsNoCase(type, L"PocketPC") || type == L"SmartPhone");
    wchar_t text[48];
    if (!mobile) {
        // The minor version is divided by 10, so 5.0 gives "CE50" and 4.21 gives "CE42".
        std::swprintf(text, 48, L"CE%u%u", version->Major, version->Minor / 10);
    } else if (version->Major >= 6) {
        std::swprintf(text, 48, L"%u.%u.%u", version->Major, version->Minor, version->Build);
    } else {
        // For mobile majors below 6: 5.1 gives WM5 and 5.2 gives WM6, 4.x gives WM3, and any other
        // major keeps its own number.
        unsigned name = version->Major == 5 ? (version->Minor > 1 ? 6 : 5) : version->Major == 4 ? 3 : version->Major;
        std::swprintf(text, 48, L"WM%u", name);
    }
    return std::wstring(text);
}

// Turns each byte into two upper-case hex digits, so {0x0A, 0xFF} becomes "0AFF" and 20 bytes make
// 40 characters; the three-character pair buffer holds both digits and the terminator.
std::wstring HexText(const uint8_t* bytes, size_t count)
{
    std::wstring text;
    wchar_t pair[3];
    for (size_t i = 0; i < count; ++i) {
        std::swprintf(pair, 3, L"%02X", bytes[i]);
        text += pair;
    }
    return text;
}

// Wide text stored as UTF-16LE in a record, up to its first zero or the end.
std::wstring RecordText(const uint8_t* bytes, size_t byteCount)
{
    // Counts whole 16-bit units until a zero unit or the end; an odd last byte is dropped, so 5
    // bytes give at most 2 characters.
    size_t units = 0;
    while (units * 2 + 1 < byteCount && (bytes[units * 2] || bytes[units * 2 + 1]))
        ++units;
    return Platform::Utf16LeToWide(bytes, units * 2);
}

// --- Serial sources: each answers the raw text or nothing ------------------------

struct DeviceIdRecord {
    // One buffer serves as both request and answer; Read's size must not exceed these 1024 bytes,
    // and the callers pass 256 or 1024.
    uint8_t Bytes[1024] = {};
    // The byte count asked for in the last Read; Part uses it as the bound for every offset taken
    // from the head.
    uint32_t Size = 0;
    // A copy of the record's head, made only after a successful read, so its offsets are the
    // driver's and not the request's.
    CoreDeviceId Head {};
    bool Read(uint32_t size)
    {
        // The size goes into the buffer's first field before the call, because the kernel reads
        // the request from the same bytes it answers into.
        Size = size;
        CoreDeviceId request { size, 0, 0, 0, 0 };
        std::memcpy(Bytes, &request, sizeof request);
        if (!CoreServices::KernelIoControl(kIoctlHalGetDeviceId, nullptr, 0, Bytes, size))
            return false;
        std::memcpy(&Head, Bytes, sizeof Head);
        return true;
    }
    // A part of the record, or nothing when it lies outside what was read.
    bool Part(uint32_t offset, uint32_t count) const { return offset <= Size && count <= Size - offset; }
};

// Answers only for a handheld platform type with major version 5 or higher, through
// GetDeviceUniqueID bound from the core library at call time.
std::optional<std::wstring> UniqueId(const std::wstring& type, const std::optional<CoreOsVersion>& version)
{
    if (!IsHandheldType(type) || !version || version->Major < 5)
        return std::nullopt;
    const Platform::Library& core = CoreServices::CoreLibrary();
    auto getId = BindVendor<CoreGetDeviceUniqueIdFunction>(core, "GetDeviceUniqueID");
    if (!getId)
        return std::nullopt;
    static const uint8_t kApplicationData[20] = { '-', '=', 0xB0, 'Q', 'Z', 'T', '-', 'H', 'a', 'r', 'v', 'e', 's',
        't', 'i', 'n', 'e', 0xB0, '=', '-' };
    uint8_t id[20] = {};
    uint32_t size = sizeof id;
    // A nonzero return is failure. The text always covers all 20 bytes, whatever size the call
    // writes back, so the answer is 40 hex digits.
    if (getId(kApplicationData, sizeof kApplicationData, 1, id, &size) != 0)
        return std::nullopt;
    return HexText(id, sizeof id);
}

// Builds a 16-byte GUID-shaped text from the preset id followed by the platform id. Parts that
// fall outside the 256 bytes read are skipped, and any unfilled bytes stay zero.
std::optional<std::wstring> DeviceIdentifier(const std::wstring& type, const std::optional<CoreOsVersion>& version)
{
    if (!IsHandheldType(type) || !version || version->Major == 0)
        return std::nullopt;
    DeviceIdRecord record;
    if (!record.Read(256))
        return std::nullopt;
    uint8_t guid[16] = {};
    size_t used = 0;
    // Copies a part only when it lies wholly inside the record. Copying stops once 16 bytes are
    // gathered, so a long preset id can crowd out the platform id.
    auto take = [&](uint32_t offset, uint32_t count) {
        if (!record.Part(offset, count))
            return;
        for (uint32_t i = 0; i < count && used < sizeof guid; ++i)
            guid[used++] = record.Bytes[offset + i];
    };
    take(record.Head.PresetIdOffset, record.Head.PresetIdBytes);
    take(record.Head.PlatformIdOffset, record.Head.PlatformIdBytes);
    uint32_t data1;
    uint16_t data2, data3;
    // The first three fields are read in host byte order; on a little-endian host, bytes 00 01 02
    // 03 ... 0F print as {03020100-0504-0706-0809-0A0B0C0D0E0F}.
    std::memcpy(&data1, guid, 4);
    std::memcpy(&data2, guid + 4, 2);
    std::memcpy(&data3, guid + 6, 2);
    wchar_t text[64];
    std::swprintf(text, 64, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3, guid[8],
        guid[9], guid[10], guid[11], guid[12], guid[13], guid[14], guid[15]);
    return std::wstring(text);
}

// The driver may fill all 12 bytes without a terminator, hence strnlen; the answer holds at most
// 12 characters.
std::optional<std::wstring> PlatformSerial12()
{
    uint16_t input = 2;
    char serial[12] = {};
    if (!CoreServices::KernelIoControl(kIoctlPlatformSerial, &input, sizeof input, serial, sizeof serial))
        return std::nullopt;
    return Platform::AnsiToWide(std::string_view(serial, strnlen(serial, sizeof serial)));
}

// Reads the full 1024-byte record and accepts the preset id only when its offset and length lie
// inside what was read.
std::optional<std::wstring> PresetIdText()
{
    DeviceIdRecord record;
    if (!record.Read(1024) || !record.Part(record.Head.PresetIdOffset, record.Head.PresetIdBytes))
        return std::nullopt;
    return RecordText(record.Bytes + record.Head.PresetIdOffset, record.Head.PresetIdBytes);
}

// Unlike PresetIdText, this ignores the recorded length. It reads from the offset to the end of
// the 256 bytes, at most 512, and stops at the first zero; an offset of 200 allows 56 bytes, or 28
// characters.
std::optional<std::wstring> PlatformIdText()
{
    DeviceIdRecord record;
    if (!record.Read(256) || record.Head.PlatformIdOffset == 0 || record.Head.PlatformIdBytes == 0
        || record.Head.PlatformIdOffset >= record.Size)
        return std::nullopt;
    return RecordText(record.Bytes + record.Head.PlatformIdOffset,
        std::min<size_t>(record.Size - record.Head.PlatformIdOffset, 512));
}

// The first library name is tried first; the second is loaded only when the first does not load.
Platform::Library LoadRcm()
{
    Platform::Library rcm = LoadVendorLibrary("RcmAPI32.dll");
    return rcm.IsLoaded() ? std::move(rcm) : LoadVendorLibrary("Rcm2API32.dll");
}

// The extended call is used only when it binds and the major version is above 4. If it fails,
// nothing is returned; the older call is not tried.
std::optional<std::wstring> UnitId(const std::optional<CoreOsVersion>& version)
{
    Platform::Library rcm = LoadRcm();
    auto getEx = BindVendor<RcmGetUniqueUnitIdExFunction>(rcm, "RCM_GetUniqueUnitIdEx");
    if (getEx && version && version->Major > 4) {
        RcmUnitIdEx record {};
        // The head names the record's full size. Both calls in this file that fill such a record
        // set the same 8 in the second field.
        record.Head = { sizeof record, 8 };
        if (getEx(&record) != 0 || record.Head.UsedSize < 8)
            return std::nullopt;
        // The answered size counts the 8-byte head, so UsedSize 24 gives 16 id bytes, which is 32
        // hex digits, capped at the size of the Id field.
        return HexText(record.Id, std::min<size_t>(record.Head.UsedSize - 8, sizeof record.Id));
    }
    auto get = BindVendor<RcmGetUniqueUnitIdFunction>(rcm, "RCM_GetUniqueUnitId");
    uint8_t id[8] = {};
    if (!get || get(id) != 0)
        return std::nullopt;
    return HexText(id, sizeof id);
}

typedef int32_t (*TextWithSizeFunction)(wchar_t* text, uint32_t size);
typedef int32_t (*AnsiTextFunction)(char* text, uint32_t size);

// A zero result is failure. The call is allowed 100 bytes of a 101-byte buffer, and the last byte
// is forced to zero so the text always ends.
std::optional<std::wstring> LxeIdentifier()
{
    Platform::Library lxe = LoadVendorLibrary("LXEapi.dll");
    auto getUuid = BindVendor<AnsiTextFunction>(lxe, "LXEInfoGetUUID");
    char text[101] = {};
    if (!getUuid || getUuid(text, 100) == 0)
        return std::nullopt;
    text[100] = 0;
    return Platform::AnsiToWide(text);
}

// Tries the newer query first and the older one only when it fails; either way the four bytes
// print in decimal without padding, so 1234567 gives "1234567".
std::optional<std::wstring> MakerSerialQuery()
{
    uint32_t serial = 0;
    if (!CoreServices::KernelIoControl(kIoctlMakerSerial, nullptr, 0, &serial, sizeof serial)
        && !CoreServices::KernelIoControl(kIoctlMakerSerialOld, nullptr, 0, &serial, sizeof serial))
        return std::nullopt;
    return std::to_wstring(serial); // the 4-byte answer in decimal
}

// successIsNonZero selects the library's convention: when true, a result of 0 fails; when false,
// only a negative result fails. The buffer has one character more than is offered, so the forced
// terminator always fits.
std::optional<std::wstring> WideTextFrom(const char* dllName, const char* function, bool successIsNonZero)
{
    Platform::Library library = LoadVendorLibrary(dllName);
    auto get = BindVendor<TextWithSizeFunction>(library, function);
    wchar_t text[257] = {};
    if (!get)
        return std::nullopt;
    int32_t result = get(text, 256);
    if (successIsNonZero ? result == 0 : result < 0)
        return std::nullopt;
    text[256] = 0;
    return std::wstring(text);
}

// The first library that loads decides. When it lacks the function or answers null, the second
// library is not tried; the text is cut at 259 characters.
std::optional<std::wstring> PsionIdentifier()
{
    typedef const wchar_t* (*MachineIdFunction)();
    for (const char* dll : { "PtxSdkCpp2008.dll", "PtxSdkCpp.dll" }) {
        Platform::Library library = LoadVendorLibrary(dll);
        if (!library.IsLoaded())
            continue;
        auto get = BindVendor<MachineIdFunction>(library, "PsionTeklogix::System::SystemInformation::MachineUniqueIdentifier");
        const wchar_t* id = get ? get() : nullptr;
        if (id)
            return std::wstring(id, wcsnlen(id, kCallerChars - 1));
        return std::nullopt;
    }
    return std::nullopt;
}

// Matches whole OEM texts only, without regard to case, so a longer model name with the same start
// does not match.
bool OemIsExactly(const std::wstring& oem, std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* name : names) {
        if (Platform::EqualsNoCase(oem, name))
            return true;
    }
    return false;
}

// Picks the serial sources by manufacturer code and tries them in a fixed order per code; an
// unknown code gives nothing, which GetSN answers with "?".
std::optional<std::wstring> RawSerial()
{
    std::wstring oem = CoreServices::GetOemText();
    std::wstring code = ManufacturerCode(oem);
    std::wstring type = CoreServices::GetPlatformType();
    std::optional<CoreOsVersion> version = CoreServices::GetOsVersion();
    uint32_t major = version ? version->Major : 0;
    // Sources are called lazily and in order, so later ones never run once one answers. The
    // lambdas capture locals by reference and are used only within this call.
    auto first = [](std::initializer_list<std::function<std::optional<std::wstring>()>> sources) {
        for (const auto& source : sources) {
            if (auto text = source())
                return text;
        }
        return std::optional<std::wstring>();
    };
    auto unique = [&] { return UniqueId(type, version); };
    auto device = [&] { return DeviceIdentifier(type, version); };
    auto unit = [&] { return UnitId(version); };

    if (code == L"IMC") {
        // For the listed models on a PocketPC with major 5 or higher, the device record is asked
        // before the unique id; the rest of the order is the same.
        bool deviceFirst = Platform::EqualsNoCase(type, L"PocketPC") && major >= 5
            && OemIsExactly(oem, { L"Intermec CN3", L"Intermec CN30", L"Intermec CV30", L"Intermec CK60", L"Intermec CK61" });
        return deviceFirst ? first({ device, unique, PlatformSerial12, PresetIdText })
                           : first({ unique, device, PlatformSerial12, PresetIdText });
    }
    if (code == L"MOT") {
        // Only these two exact OEM texts ask the unit id before the device record.
        return OemIsExactly(oem, { L"SYMBOL MC9000G", L"SYMBOL" }) ? first({ unique, unit, device })
                                                                     : first({ unique, device, unit });
    }
    if (code == L"LXE")
        return LxeIdentifier();
    if (code == L"HHP") {
        // On a PocketPC with major version 4, the device record comes before the maker's kernel
        // query; otherwise the query comes second.
        return Platform::EqualsNoCase(type, L"PocketPC") && major == 4 ? first({ unique, device, MakerSerialQuery })
                                                                        : first({ unique, MakerSerialQuery, device });
    }
    if (code == L"PSI")
        return first({ unique, PsionIdentifier });
    if (code == L"MTL")
        return WideTextFrom("SharpEx.dll", "GetDeviceSerial", true);
    if (code == L"DTL")
        return first({ PlatformIdText, [] { return WideTextFrom("dl_api.dll", "DLDEVICE_GetSerialNumber", true); } });
    return std::nullopt;
}

// A telephony record of at least its head: first of the given size, again
// with the needed size when the first answer says it was too small (bounded,
// so a driver's answer cannot make us allocate without end).
template <typename Record, typename Read>
std::vector<uint8_t> ReadLineRecord(uint32_t firstSize, Read read)
{
    // A bound on the second, resized request; a driver asking for more than 64 KiB gets no record.
    constexpr uint32_t kMaxRecordBytes = 64 * 1024;
    std::vector<uint8_t> bytes(firstSize);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Zeroing before each try also clears the sizes an earlier answer wrote. TotalSize must
        // then be set again, or the driver would see a record of size 0.
        std::fill(bytes.begin(), bytes.end(), 0);
        auto* record = reinterpret_cast<Record*>(bytes.data());
        record->TotalSize = static_cast<uint32_t>(bytes.size());
        if (read(record) != 0)
            return {};
        // The record is complete when the needed size fits. For example, 420 bytes offered and 600
        // needed means one retry with 600; still too small after that, the read gives up.
        if (record->NeededSize <= bytes.size())
            return bytes;
        if (record->NeededSize > kMaxRecordBytes)
            return {};
        bytes.resize(record->NeededSize);
    }
    return {};
}

// A text of a telephony record, when its size and offset lie inside the record.
std::wstring LineRecordText(const std::vector<uint8_t>& bytes, uint32_t size, uint32_t offset)
{
    // Written so that the subtraction cannot underflow: offset 400 and size 50 in a 420-byte
    // record fail because 50 > 20.
    if (size == 0 || offset > bytes.size() || size > bytes.size() - offset)
        return {};
    return RecordText(bytes.data() + offset, size);
}

// The cellular line's serial number through telephony: the first line named
// exactly "Cellular Line". Telephony is shut down again before returning.
std::optional<std::wstring> CellularSerial()
{
    // The cellular library stays loaded until return, which keeps lineGetGeneralInfo's pointer
    // valid for the whole search.
    const Platform::Library& core = CoreServices::CoreLibrary();
    Platform::Library cell = LoadVendorLibrary("cellcore.dll");
    auto initialize = BindVendor<LineInitializeExFunction>(core, "lineInitializeEx");
    auto negotiate = BindVendor<LineNegotiateFunction>(core, "lineNegotiateAPIVersion");
    auto getCaps = BindVendor<LineGetDevCapsFunction>(core, "lineGetDevCaps");
    auto open = BindVendor<LineOpenFunction>(core, "lineOpen");
    auto close = BindVendor<LineCloseFunction>(core, "lineClose");
    auto shutdown = BindVendor<LineShutdownFunction>(core, "lineShutdown");
    auto generalInfo = BindVendor<LineGetGeneralInfoFunction>(cell, "lineGetGeneralInfo");
    // Every function is needed, because a line once opened must be closed and telephony must be
    // shut down.
    if (!initialize || !negotiate || !getCaps || !open || !close || !shutdown || !generalInfo)
        return std::nullopt;
    uintptr_t lineApp = 0;
    // apiVersion is passed in and answered back; the devices count bounds the search.
    uint32_t devices = 0, apiVersion = kLineApiHigh;
    if (initialize(&lineApp, &devices, &apiVersion, kLineInitializeUseEvent) != 0)
        return std::nullopt;
    std::optional<std::wstring> serial;
    // At most 64 devices are asked, whatever count telephony reports, and the loop stops once a
    // serial is found.
    for (uint32_t device = 0; device < std::min<uint32_t>(devices, 64) && !serial; ++device) {
        uint32_t version = 0;
        if (negotiate(lineApp, device, kLineApiLow, kLineApiHigh, &version) != 0)
            continue;
        std::vector<uint8_t> caps = ReadLineRecord<LineDevCaps>(420,
            [&](LineDevCaps* record) { return getCaps(lineApp, device, version, record); });
        if (caps.empty())
            continue;
        const auto* head = reinterpret_cast<const LineDevCaps*>(caps.data());
        if (LineRecordText(caps, head->LineNameSize, head->LineNameOffset) != L"Cellular Line")
            continue;
        uintptr_t line = 0;
        // If the cellular line cannot be opened, the search ends; no later device is tried.
        if (open(lineApp, device, &line, version) != 0)
            break;
        std::vector<uint8_t> info = ReadLineRecord<LineGeneralInfo>(180,
            [&](LineGeneralInfo* record) { return generalInfo(line, record); });
        if (!info.empty()) {
            const auto* general = reinterpret_cast<const LineGeneralInfo*>(info.data());
            std::wstring text = LineRecordText(info, general->SerialNumberSize, general->SerialNumberOffset);
            if (!text.empty())
                serial = text;
        }
        close(line);
        break; // the first cellular line answers, or nothing does
    }
    // Runs on every path after a successful initialize, including a failed open.
    shutdown(lineApp);
    return serial;
}

// Only spaces are trimmed, and a text of one character is returned as it is, so " " stays " ",
// while "S1234567890   " becomes "S1234567890".
std::wstring TrimTrailingBlanks(std::wstring text)
{
    if (text.size() <= 1)
        return text;
    while (!text.empty() && text.back() == L' ')
        text.pop_back();
    return text;
}

// The flash folder: a mounted volume of the maker's usual names.
std::optional<std::wstring> FlashFolder()
{
    // Unknown codes skip the table and use the first mounted volume; a known code whose names are
    // all unmounted falls back the same way.
    std::wstring code = ManufacturerCode(CoreServices::GetOemText());
    struct Candidates {
        const wchar_t* Code;
        std::initializer_list<const wchar_t*> Names;
    };
    // Per code, the names are tried in order and the first mounted one wins, returned with a
    // leading backslash, such as "\Application".
    static const Candidates kCandidates[] = {
        { L"MOT", { L"On-Board IDE", L"Application" } },
        { L"HHP", { L"IPSM", L"NETWORK" } },
        { L"IMC", { L"CK_FFS", L"Flash File Store", L"DiskOnChip" } },
        { L"LXE", { L"System" } },
        { L"MTL", { L"Storage" } },
        { L"PSI", { L"Flash Disk" } },
        { L"CAS", { L"FlashDisk" } },
        { L"CPH", { L"DiskOnChip" } },
        { L"DTL", { L"Application", L"BACKUP", L"Platform", L"Network" } },
        { L"IND", { L"FFSDISK", L"Network" } },
        { L"PSC", { L"FlashFX Disk", L"DiskOnChip", L"Network" } },
    };
    // The platform's special flash folder is not offered by this terminal's
    // core library; the candidates below stand for it.
    for (const auto& entry : kCandidates) {
        if (code != entry.Code)
            continue;
        for (const wchar_t* name : entry.Names) {
            if (CoreServices::IsMountedVolume(name))
                return L"\\" + std::wstring(name);
        }
    }
    std::vector<std::wstring> volumes = CoreServices::ListMountedVolumes();
    if (volumes.empty())
        return std::nullopt;
    return L"\\" + volumes.front();
}

bool FolderValueNamesFolder(const std::wstring& key, std::wstring& folder)
{
    // Reads the Folder value of up to 256 characters under the given key.
    std::optional<std::wstring> value = RegistryAccess::ReadText(RegistryAccess::Root::LocalMachine, key, L"Folder", 256);
    if (!value || value->empty())
        return false;
    // The value counts only when "\" plus the value exists, so a stale name such as "Gone" is
    // rejected. The out-parameter is written only on success.
    if (CoreServices::GetFileAttributes(L"\\" + *value) == kInvalidFileAttributes)
        return false;
    folder = *value;
    return true;
}

} // namespace

// --- Exports ------------------------------------------------------------------------

VEK_EXPORT int Init()
{
    // Always reports success and sets up nothing; every other export works without it.
    return 1;
}

VEK_EXPORT int GetOSType(wchar_t* buffer)
{
    if (!buffer)
        return 0;
    ClearHead(buffer);
    // Any platform type is copied as it stands, whatever its case.
    return CopyToBuffer(CoreServices::GetPlatformType(), buffer, kCallerChars) ? 1 : 0;
}

VEK_EXPORT int GetOEMPlatform(wchar_t* buffer)
{
    if (!buffer)
        return 0;
    ClearHead(buffer);
    return CopyToBuffer(CoreServices::GetOemText(), buffer, kCallerChars) ? 1 : 0;
}

// Fails when the OS version cannot be read; otherwise gives the CE, WM or dotted form of
// OsVersionName.
VEK_EXPORT int GetOSVersion(wchar_t* buffer)
{
    std::optional<std::wstring> name = OsVersionName();
    return name && CopyToBuffer(*name, buffer, kCallerChars) ? 1 : 0;
}

VEK_EXPORT int GetManufacturer(wchar_t* buffer)
{
    return CopyToBuffer(ManufacturerCode(CoreServices::GetOemText()), buffer, kCallerChars) ? 1 : 0;
}

// Unknown OEM texts are answered with the OEM text itself. Known ones become code, model and OS
// name joined by underscores, such as "MOT_WT4090_CE50".
VEK_EXPORT int GetVEKPlatform(wchar_t* buffer)
{
    if (!buffer)
        return 0;
    std::wstring oem = CoreServices::GetOemText();
    const PlatformRecord* record = LookUpPlatform(oem);
    if (!record) {
        ClearHead(buffer);
        return CopyToBuffer(oem, buffer, kCallerChars) ? 1 : 0;
    }
    std::wstring suffix;
    std::wstring_view model = record->Model;
    std::wstring upper = Platform::ToUpper(oem);
    // Upper-casing the OEM text first makes the prefix test ignore case. The suffix needs a WT
    // model, one of the two prefixes, and a Headless value of exactly 1; 0 or an absent value
    // leaves it off.
    if (model.substr(0, 2) == L"WT"
        && (upper.rfind(L"SYMBOL WT4090C50", 0) == 0 || upper.rfind(L"MOTOROLA WT4090C50", 0) == 0)
        && RegistryAccess::ReadNumber(RegistryAccess::Root::LocalMachine, L"Platform\\Modifier", L"Headless") == 1u)
        suffix = L"VOW";
    // An unreadable OS version leaves the name ending in "_".
    std::wstring name = std::wstring(record->Code) + L"_" + record->Model + suffix + L"_" + OsVersionName().value_or(L"");
    return CopyToBuffer(name, buffer, kCallerChars) ? 1 : 0;
}

// Answers -1 for an unknown OEM or an empty number; otherwise wcstol reads the record's leading
// decimal digits.
VEK_EXPORT int GetPlatformID()
{
    const PlatformRecord* record = LookUpPlatform(CoreServices::GetOemText());
    if (!record || !*record->Number)
        return -1;
    return std::wcstol(record->Number, nullptr, 10);
}

VEK_EXPORT int GetLinkLiteHeader(char* buffer)
{
    const PlatformRecord* record = LookUpPlatform(CoreServices::GetOemText());
    if (!buffer || !record || !*record->Header)
        return 0;
    // Keeps at most 4 bytes of the header, so the caller's buffer needs 5, and the export returns
    // the length, 1 to 4.
    std::string header = Platform::WideToAnsi(record->Header).substr(0, 4); // 5 bytes with the zero
    std::memcpy(buffer, header.c_str(), header.size() + 1);
    return static_cast<int>(header.size());
}

// Every raw text that is found becomes an 18-digit serial; with no source, "?" is still written
// but the call reports failure.
VEK_EXPORT int GetSN(wchar_t* buffer)
{
    if (!buffer)
        return 0;
    std::optional<std::wstring> raw = RawSerial();
    if (!raw) {
        (void)CopyToBuffer(L"?", buffer, kCallerChars);
        return 0;
    }
    return CopyToBuffer(SerialFromRawText(*raw), buffer, kCallerChars) ? 1 : 0;
}

VEK_EXPORT int GetESN(wchar_t* buffer)
{
    if (!buffer)
        return 0;
    std::wstring code = ManufacturerCode(CoreServices::GetOemText());
    std::optional<std::wstring> esn;
    if (code == L"MOT") {
        Platform::Library rcm = LoadRcm();
        auto getEsn = BindVendor<RcmGetEsnFunction>(rcm, "RCM_GetESN");
        RcmEsn record {};
        record.Head = { sizeof record, 8 };
        // The whole Text field is read up to its first zero, then trailing blanks are trimmed.
        if (getEsn && getEsn(&record) == 0)
            esn = TrimTrailingBlanks(RecordText(record.Text, sizeof record.Text));
    } else if (code == L"DTL") {
        // An empty platform id counts as missing, so the library's serial call is tried next; an
        // empty final answer also fails.
        esn = PlatformIdText();
        if (!esn || esn->empty())
            esn = WideTextFrom("dl_api.dll", "DLDEVICE_GetSerialNumber", true);
        if (esn && esn->empty())
            esn.reset();
    } else if (code == L"IMC") {
        esn = WideTextFrom("itc50.dll", "ITCGetSerialNumber", false);
    } else {
        // Codes without their own branch ask the cellular line's serial through telephony.
        esn = CellularSerial();
    }
    return esn && CopyToBuffer(*esn, buffer, kCallerChars) ? 1 : 0;
}

VEK_EXPORT int GetSpecialPath(const wchar_t* kind, wchar_t* buffer)
{
    if (!kind || !buffer)
        return 0;
    // The kind is read up to 260 characters and matched without regard to case.
    std::wstring_view which(kind, wcsnlen(kind, kCallerChars));
    if (Platform::EqualsNoCase(which, L"FLASH")) {
        std::optional<std::wstring> folder = FlashFolder();
        return folder && CopyToBuffer(*folder, buffer, kCallerChars) ? 1 : 0;
    }
    if (Platform::EqualsNoCase(which, L"RAM")) {
        std::wstring folder;
        // An existing folder named in the RAM profile gives "\" plus its name; otherwise "\My
        // Documents" is used.
        std::wstring path = FolderValueNamesFolder(L"System\\StorageManager\\Profiles\\RAMDisk", folder)
            ? L"\\" + folder
            : L"\\My Documents";
        return CopyToBuffer(path, buffer, kCallerChars) ? 1 : 0;
    }
    if (Platform::EqualsNoCase(which, L"SD")) {
        std::wstring folder;
        // The keys are tried in this order and the first whose folder exists wins. This answer has
        // no leading backslash, unlike RAM and FLASH.
        for (const wchar_t* key : { L"System\\StorageManager\\Profiles\\SDMMC", L"System\\StorageManager\\Profiles\\SDMemory",
                 L"System\\StorageManager\\Profiles\\MMC" }) {
            if (FolderValueNamesFolder(key, folder))
                break;
        }
        return CopyToBuffer(folder, buffer, kCallerChars) ? 1 : 0;
    }
    // An unknown kind fails and leaves the buffer untouched.
    return 0;
}

// The desktop link's remote call: input and output are UTF-16LE texts; the
// output block is the caller's to free (free()).
VEK_EXPORT int RapiDllMain(uint32_t inputSize, const uint8_t* input, uint32_t* outputSize, uint8_t** output, void* stream)
{
    (void)stream;
    // Here 1 is failure and 0 success. Requests larger than 4096 bytes are refused before any
    // conversion.
    if (!input || inputSize == 0 || inputSize > 4096 || !outputSize || !output)
        return 1;
    // An odd last byte is dropped, and trailing zero characters are trimmed next, so a terminated
    // request still matches the name.
    std::wstring request = Platform::Utf16LeToWide(input, inputSize & ~1u);
    while (!request.empty() && request.back() == 0)
        request.pop_back();
    if (!Platform::EqualsNoCase(request, L"GetVEKPlatform"))
        return 1;
    wchar_t name[kCallerChars] = {};
    GetVEKPlatform(name);
    std::string bytes = Platform::WideToUtf16Le(name);
    // Two zero bytes end the UTF-16 text, and the size reported includes them: "MOT_WT4090_CE50"
    // takes 30 + 2 = 32 bytes.
    bytes.append(2, '\0');
    auto* block = static_cast<uint8_t*>(std::malloc(bytes.size()));
    if (!block)
        return 1;
    std::memcpy(block, bytes.data(), bytes.size());
    *output = block;
    *outputSize = static_cast<uint32_t>(bytes.size());
    return 0;
}
