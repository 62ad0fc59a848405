/*
 * Builds and parses the fixed 640-byte settings record and moves it between disk and an
 * IVekConfigurationValues object. EncodeConfiguration fills a zeroed record from the values and
 * the date and time settings, using offset and width descriptors. DecodeConfiguration checks magic
 * and version before it writes any value back, and replaces ranged numbers that are out of range
 * with their defaults. Saving encodes the record and hands it whole to a replace-file write,
 * optionally skipped when the file already matches. Loading reads exactly the record size and only
 * then decodes.
 */
#include "foundation/VekConfiguration.h"

#include "foundation/DateTimeSettings.h"
#include "foundation/IVekConfigurationValues.h"
#include "foundation/RuntimeFolders.h"
#include "foundation/TException.h"
#include "foundation/TFile.h"
#include "platform/File.h"
#include "platform/ReplaceFile.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// All eight bytes are copied on encode, so the stored zero comes from the array's last element.
constexpr char kMagic[8] = {'V', 'E', 'K', 'C', 'O', 'N', 'F', '\0'};
constexpr size_t kMagicCompared = 7; // the zero byte after the magic is not checked

// Byte offset and width of one slot in the record; every field below ends by offset 638.
struct Field {
    uint32_t Offset;
    uint32_t Width;
};

constexpr Field kVersion{8, 4};
constexpr Field kLanguage{12, 4};
constexpr Field kDateSeparator{16, 1};
constexpr Field kDateStyle{20, 4};
constexpr Field kDecimalSeparator{24, 1};
constexpr Field kClockDisplay{28, 4};
constexpr Field kTimeSeparator{32, 1};
constexpr Field kFileSeparator{33, 1};
constexpr Field kTerminalId{36, 4};
constexpr Field kSubNetworkId{40, 4};
constexpr Field kVariable23{44, 256};
constexpr Field kHostAddress{300, 64};
constexpr Field kVariable24{364, 64};
constexpr Field kVariable13{428, 64};
constexpr Field kVariable14{492, 128};
constexpr Field kTerminalIdText{620, kTerminalIdTextWidth};

struct VariableField {
    uint32_t Number;
    Field Where;
};

// Pairs each variable number with its slot; encode and decode walk this same table, so a new
// variable needs one entry here and a slot in the layout.
constexpr VariableField kVariables[] = {
    {23, kVariable23}, {24, kVariable24}, {13, kVariable13}, {14, kVariable14}};

// Little-endian on any host: 9 at kVersion becomes bytes 09 00 00 00 at offsets 8 to 11. Only the
// offset is used, since every caller passes a 4-byte field.
void PutU32(ConfigurationRecord& record, Field field, uint32_t value)
{
    for (uint32_t i = 0; i < 4; ++i)
        record[field.Offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Inverse of PutU32, assembling the low byte first.
uint32_t GetU32(const ConfigurationRecord& record, Field field)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(record[field.Offset + i]) << (8 * i);
    return value;
}

// Reinterprets the bits, so a stored 0xFFFFFFFF reads as -1 and then fails any InRange check.
int32_t GetI32(const ConfigurationRecord& record, Field field)
{
    return static_cast<int32_t>(GetU32(record, field));
}

// The text cut to the field less its terminator; the rest of the field stays
// zero.
void PutText(ConfigurationRecord& record, Field field, std::string_view text)
{
    // Copies at most Width - 1 bytes and relies on the zeroed record for the terminator: a 70-byte
    // host address keeps 63 bytes and offset 363 stays zero.
    size_t length = std::min<size_t>(text.size(), field.Width - 1);
    std::memcpy(record.data() + field.Offset, text.data(), length);
}

// The text cut to the whole field, zero-padded: a text of the field's full
// width has no terminator.
void PutFullText(ConfigurationRecord& record, Field field, std::string_view text)
{
    // An 18-character terminal text fills its field with no zero byte; GetText then stops at the
    // field end.
    size_t length = std::min<size_t>(text.size(), field.Width);
    std::memcpy(record.data() + field.Offset, text.data(), length);
}

// A stored number outside its range takes the default.
int32_t InRange(int32_t value, int32_t lowest, int32_t highest, int32_t fallback)
{
    // Bounds are inclusive: language 4 is kept, while 5 becomes kDefaultLanguage.
    return value >= lowest && value <= highest ? value : fallback;
}

// The text up to its terminator, never past the field.
std::string_view GetText(const ConfigurationRecord& record, Field field)
{
    const char* start = reinterpret_cast<const char*>(record.data() + field.Offset);
    // Searches only Width bytes, so an unterminated field yields exactly Width characters; the
    // view points into record and lives only as long as it does.
    const void* end = std::memchr(start, 0, field.Width);
    size_t length = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - start)
                                   : field.Width;
    return std::string_view(start, length);
}

[[noreturn]] void ThrowFileError(Platform::Error error)
{
    throw TXCeptFile::FromPlatformError(error);
}

} // namespace

ConfigurationRecord EncodeConfiguration(IVekConfigurationValues& values)
{
    // Zero-initialised so reserved bytes and the unused tail of every text field are zero, which
    // PutText relies on for its terminator.
    ConfigurationRecord record{};
    std::memcpy(record.data(), kMagic, sizeof kMagic);
    PutU32(record, kVersion, kConfigurationVersion);
    PutU32(record, kLanguage, static_cast<uint32_t>(values.GetLanguage()));
    // Date and time separators come from DateTimeSettings, not from values; decoding writes them
    // back there.
    record[kDateSeparator.Offset] = static_cast<uint8_t>(DateTimeSettings::GetDateSeparator());
    PutU32(record, kDateStyle, static_cast<uint32_t>(values.GetDateStyle()));
    record[kDecimalSeparator.Offset] = static_cast<uint8_t>(values.GetDecimalSeparator());
    PutU32(record, kClockDisplay, static_cast<uint32_t>(values.GetClockDisplay()));
    record[kTimeSeparator.Offset] = static_cast<uint8_t>(DateTimeSettings::GetTimeSeparator());
    record[kFileSeparator.Offset] = static_cast<uint8_t>(values.GetFileSeparator());

    PutU32(record, kTerminalId, static_cast<uint32_t>(values.GetTerminalId()));
    PutU32(record, kSubNetworkId, static_cast<uint32_t>(values.GetSubNetworkId()));
    // Host address and terminal text are wide and pass through the ANSI conversion; the variable
    // texts are stored as given.
    PutText(record, kHostAddress, Platform::WideToAnsi(values.GetHostAddress()));

    for (const VariableField& variable : kVariables)
        PutText(record, variable.Where, values.GetVariableText(variable.Number));

    PutFullText(record, kTerminalIdText, Platform::WideToAnsi(values.GetTerminalIdText()));
    return record;
}

bool DecodeConfiguration(const ConfigurationRecord& record, IVekConfigurationValues& values)
{
    // The whole header is checked before values or DateTimeSettings are touched, so a rejected
    // record changes nothing.
    if (std::memcmp(record.data(), kMagic, kMagicCompared) != 0
        || GetU32(record, kVersion) != kConfigurationVersion)
        return false;

    // The checked language goes to both values and DateTimeSettings.
    const int32_t language = InRange(GetI32(record, kLanguage), 0, 4, kDefaultLanguage);
    values.SetLanguage(language);
    DateTimeSettings::SetLanguage(language);
    // Separator bytes are taken back unchecked, zero included.
    DateTimeSettings::SetDateSeparator(static_cast<char>(record[kDateSeparator.Offset]));
    DateTimeSettings::SetTimeSeparator(static_cast<char>(record[kTimeSeparator.Offset]));

    // Style 4 is month first; anything else falls back to day first.
    int32_t dateStyle = GetI32(record, kDateStyle) == 4 ? 4 : 3;
    DateTimeSettings::SetDateStyle(dateStyle);
    values.SetDateStyle(dateStyle);

    values.SetDecimalSeparator(static_cast<char>(record[kDecimalSeparator.Offset]));
    values.SetClockDisplay(InRange(GetI32(record, kClockDisplay), 1, 2, kDefaultClockDisplay));
    values.SetFileSeparator(static_cast<char>(record[kFileSeparator.Offset]));

    // Identifiers outside 0 to 254 load as their defaults; a stored 255 becomes
    // kDefaultTerminalId.
    values.SetTerminalId(InRange(GetI32(record, kTerminalId), 0, 254, kDefaultTerminalId));
    values.SetSubNetworkId(InRange(GetI32(record, kSubNetworkId), 0, 254, kDefaultSubNetworkId));
    values.SetHostAddress(Platform::AnsiToWide(GetText(record, kHostAddress)));

    for (const VariableField& variable : kVariables)
        values.SetVariableText(variable.Number, GetText(record, variable.Where));

    values.SetTerminalIdText(Platform::AnsiToWide(GetText(record, kTerminalIdText)));
    return true;
}

std::wstring GetConfigurationPath()
{
    return GetBaseFolder() + L"Runtime\\" + kConfigurationFileName;
}

namespace {

void WriteConfiguration(const ConfigurationRecord& record)
{
    // Writes exactly kConfigurationSize bytes; a failed status becomes a TXCeptFile carrying the
    // platform error.
    std::wstring target = GetConfigurationPath();
    Platform::ReplaceOptions options;
    options.Guard = Platform::ReplaceGuard::DeleteAccess;
    const Platform::Status status = Platform::ReplaceTerminalFile(target,
        std::string_view(reinterpret_cast<const char*>(record.data()), kConfigurationSize), options);
    if (!status)
        ThrowFileError(status.GetError());
}

// True when "VEK.cfg" is exactly the record: its 640 bytes and no more.
bool FileHoldsRecord(const ConfigurationRecord& record)
{
    // One byte larger than the record, so a longer file reads 641 bytes and fails the size test
    // instead of matching on its first 640.
    std::array<uint8_t, kConfigurationSize + 1> stored{};
    // Any TFile failure, such as a missing file, counts as different, so the caller goes on to
    // write.
    try {
        TFile file(GetConfigurationPath(), 0);
        if (file.Read(stored.data(), static_cast<uint32_t>(stored.size())) != kConfigurationSize)
            return false;
    } catch (const TException&) {
        return false;
    }
    return std::equal(record.begin(), record.end(), stored.begin());
}

} // namespace

void SaveConfiguration(IVekConfigurationValues& values)
{
    WriteConfiguration(EncodeConfiguration(values));
}

bool SaveChangedConfiguration(IVekConfigurationValues& values)
{
    // Encoded once and used for both the comparison and the write, so the bytes written are the
    // ones compared.
    const ConfigurationRecord record = EncodeConfiguration(values);
    if (FileHoldsRecord(record))
        return false;
    WriteConfiguration(record);
    return true;
}

bool LoadConfiguration(IVekConfigurationValues& values)
{
    // A read error or a short file returns false before decoding, so every setting keeps its
    // current value.
    ConfigurationRecord record{};
    try {
        TFile file(GetConfigurationPath(), 0);
        if (file.Read(record.data(), kConfigurationSize) != kConfigurationSize)
            return false;
    } catch (const TException&) {
        return false;
    }
    // Decoding can still reject a wrong magic or version.
    return DecodeConfiguration(record, values);
}
