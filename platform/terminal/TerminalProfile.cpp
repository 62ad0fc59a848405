/*
 * Builds a TerminalProfile by layering three sources: built-in reference values, facts read from
 * the Linux host (/etc/machine-id, /sys power supplies and network adapters), and terminal.ini
 * parsed with SimpleIni after its inline comments are stripped. ReadProfile starts from
 * DefaultsWith and overrides only the keys the file contains, clamping numbers and cutting texts
 * and hex ids to fixed bounds. The public loaders differ in two ways: whether host facts are read,
 * and what a missing, oversize or non-INI file gives. Load and LoadWithoutHostFacts fall back to
 * defaults, while LoadFrom returns the error. GetFingerprint hashes the same bytes a load would
 * read.
 */
#include "platform/terminal/TerminalProfile.h"

#include "platform/TerminalRoot.h"
#include "platform/terminal/HostFileRead.h"

// Profiles are 8-bit text; SimpleIni needs no converter for them. Its
// template bodies are compiled here rather than taken from its shared
// library, which would bring the Unicode library into every program.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cctype>
#include <system_error>

namespace Platform {
namespace {

// Reads a small host file (a /sys or /etc fact); empty when absent. Plain
// system calls: a profile is loaded at every question a stand-in answers.
std::string ReadSmallFile(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // At most 256 bytes are read. A read interrupted by a signal (EINTR) is retried, and end of
    // file or any other error stops the loop while keeping what was already read.
    std::string text(256, '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t count = ::read(fd, text.data() + got, text.size() - got);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        got += static_cast<size_t>(count);
    }
    ::close(fd);
    text.resize(got);
    // Strips the trailing newline that /sys and /etc files end with, so callers can compare the
    // text directly with words such as "Battery" or "1".
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// The entries of a host folder in the order the folder gives them, without
// "." and ".."; empty when it cannot be read.
std::vector<std::string> FolderEntries(const char* folder)
{
    std::vector<std::string> names;
    DIR* directory = ::opendir(folder);
    if (directory == nullptr)
        return names;
    // readdir gives no defined order, so a caller that needs a stable order sorts the result
    // itself.
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(directory);
    return names;
}

// "00-A0-F8", "00:a0:f8" or "00A0F8" into bytes; empty on any odd character.
std::vector<uint8_t> ParseHex(std::string_view text)
{
    std::vector<uint8_t> bytes;
    // high holds the pending first nibble of a byte, or -1 when none is pending. Separators are
    // skipped anywhere, so "0-0" gives one zero byte.
    int high = -1;
    for (char c : text) {
        if (c == '-' || c == ':' || c == ' ')
            continue;
        int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : (c >= 'a' && c <= 'f')                           ? c - 'a' + 10
            : (c >= 'A' && c <= 'F')                           ? c - 'A' + 10
                                                               : -1;
        if (digit < 0)
            return {};
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    // A dangling nibble makes the whole value invalid: "ABC" gives no bytes rather than one.
    return high < 0 ? bytes : std::vector<uint8_t> {};
}

std::vector<uint8_t> HexOr(const CSimpleIniA& ini, const char* section, const char* key,
    std::vector<uint8_t> fallback, size_t maxBytes)
{
    // An absent key keeps the fallback, but a key that is present and fails ParseHex yields an
    // empty vector. A valid value longer than maxBytes keeps only its first maxBytes bytes.
    const char* value = ini.GetValue(section, key, nullptr);
    if (!value)
        return fallback;
    std::vector<uint8_t> bytes = ParseHex(value);
    if (bytes.size() > maxBytes)
        bytes.resize(maxBytes);
    return bytes;
}

int32_t IntOr(const CSimpleIniA& ini, const char* section, const char* key, int32_t fallback)
{
    return static_cast<int32_t>(ini.GetLongValue(section, key, fallback));
}

bool FlagOr(const CSimpleIniA& ini, const char* section, const char* key, bool fallback)
{
    return ini.GetBoolValue(section, key, fallback);
}

std::string TextOr(const CSimpleIniA& ini, const char* section, const char* key, std::string fallback)
{
    const char* value = ini.GetValue(section, key, nullptr);
    return value ? std::string(value) : fallback;
}

void ParseVersion(const std::string& text, TerminalProfile& profile)
{
    unsigned major = 0, minor = 0, build = 0;
    // The three parts start at zero and are all assigned once at least one matched, so "6" gives
    // 6.0.0.
    if (std::sscanf(text.c_str(), "%u.%u.%u", &major, &minor, &build) >= 1) {
        profile.OsMajor = major;
        profile.OsMinor = minor;
        profile.OsBuild = build;
    }
}

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    // Looping up to start == size processes the piece after a trailing comma, which is then
    // dropped as empty: "a, ,b," gives {"a","b"}.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(start, end - start);
        start = end + 1;
        // Only spaces are trimmed, not tabs. An all-space item has no non-space position, so
        // erasing up to npos empties it.
        item.erase(0, item.find_first_not_of(' '));
        while (!item.empty() && item.back() == ' ')
            item.pop_back();
        if (!item.empty())
            items.push_back(item);
    }
    return items;
}

// The profile's text without the comments that end value lines: a ';' after
// a space or a tab starts one ("Quality=20   ; 0..31"). A ';' straight after
// other text belongs to the value: the decoder code of Code 93 is ';'.
std::string WithoutInlineComments(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        const size_t first = line.find_first_not_of(" \t");
        const size_t equals = line.find('=');
        // Comment lines, section headers and lines without '=' pass through unchanged. Only the
        // value side after the first '=' is searched, so a key never loses text.
        const bool valueLine = first != std::string_view::npos && equals != std::string_view::npos
            && line[first] != ';' && line[first] != '#' && line[first] != '[';
        if (valueLine) {
            for (size_t i = equals + 1; i < line.size(); ++i) {
                // i starts past '=', so i - 1 is always in range. "EnabledDecoders=0;1" keeps its
                // ';', while "Quality=20 ; 0..31" becomes "Quality=20 ".
                if (line[i] == ';' && (line[i - 1] == ' ' || line[i - 1] == '\t')) {
                    line = line.substr(0, i);
                    break;
                }
            }
        }
        result.append(line);
        // Newlines go back between lines but none is added after the last, so the line structure
        // SimpleIni sees is unchanged.
        if (end < text.size())
            result.push_back('\n');
        start = end + 1;
    }
    return result;
}

// What an unconfigured terminal is: the reference terminal (an MC9090-G on
// PocketPC 5.1, a model the device libraries support, so a fresh terminal
// root runs as it is), with the Linux facts for its identity numbers, power
// and network.
void FillBuiltInDefaults(TerminalProfile& profile)
{
    profile.OemText = "Symbol MC9090-G";
    profile.PlatformType = "PocketPC";
    ParseVersion("5.1.1700", profile);

    // Every decoder of the scan service, the common ones enabled.
    profile.SupportedDecoders = "0123456789:;<=>?@ABCDEFHIJLMNVWacdefg";
    profile.EnabledDecoders = "012456789<";
    // Fields not set here keep the in-class defaults from the header.
    profile.HostRs232 = std::vector<uint8_t>(8, 0);
    profile.HostUsb = { 3, 0, 0, 0, 0, 0, 0, 0 };
    profile.HostRaw = { 0, 10, 5, 20, 0, 0, 0, 0 };
}

void FillHostDefaults(TerminalProfile& profile)
{
    // A missing, short or non-hex machine id is zero-padded to 16 bytes, and anything past 16
    // bytes is ignored. UnitId repeats the same first eight bytes that PresetId takes.
    std::vector<uint8_t> machine = ParseHex(ReadSmallFile("/etc/machine-id"));
    if (machine.size() < 16)
        machine.resize(16, 0);
    profile.PresetId.assign(machine.begin(), machine.begin() + 8);
    profile.PlatformId.assign(machine.begin() + 8, machine.begin() + 16);
    profile.UnitId.assign(machine.begin(), machine.begin() + 8);

    const std::string powerFolder = "/sys/class/power_supply/";
    // Every supply is visited, so with several batteries or mains supplies the last one in folder
    // order decides. A supply of any other type changes nothing.
    for (const std::string& supply : FolderEntries(powerFolder.c_str())) {
        std::string type = ReadSmallFile(powerFolder + supply + "/type");
        if (type == "Battery") {
            std::string capacity = ReadSmallFile(powerFolder + supply + "/capacity");
            if (!capacity.empty())
                profile.BatteryPercent = std::clamp(std::atoi(capacity.c_str()), 0, 100);
        } else if (type == "Mains") {
            profile.AcOnline = ReadSmallFile(powerFolder + supply + "/online") == "1";
        }
    }

    // The host's network adapters: the first (in the folder's order) with an
    // address gives the radio's, and each is described by its own name.
    const std::string netFolder = "/sys/class/net/";
    std::vector<std::string> adapters = FolderEntries(netFolder.c_str());
    // The loopback adapter is excluded from both the radio address search and the adapter list.
    adapters.erase(std::remove(adapters.begin(), adapters.end(), "lo"), adapters.end());
    for (const std::string& name : adapters) {
        std::vector<uint8_t> mac = ParseHex(ReadSmallFile(netFolder + name + "/address"));
        // An all-zero address does not count, so an adapter reporting 00:00:00:00:00:00 is passed
        // over.
        if (mac.size() == 6 && std::any_of(mac.begin(), mac.end(), [](uint8_t b) { return b != 0; })) {
            profile.WlanMac = mac;
            break;
        }
    }
    // This is the same address DefaultsWith(false) uses, so after the defaults WlanMac always
    // holds six bytes.
    if (profile.WlanMac.size() != 6)
        profile.WlanMac = { 0x00, 0xA0, 0xF8, 0x00, 0x00, 0x01 };

    // Sorting comes after the address search, so the radio address follows folder order while the
    // listed adapters are alphabetical. At most kMaxNetworkAdapters are kept.
    std::sort(adapters.begin(), adapters.end());
    for (const std::string& name : adapters) {
        if (profile.NetworkAdapters.size() < TerminalProfile::kMaxNetworkAdapters)
            profile.NetworkAdapters.emplace_back(name, name);
    }
}

// The defaults, with the host's facts or without them.
TerminalProfile DefaultsWith(bool hostFacts)
{
    TerminalProfile profile;
    FillBuiltInDefaults(profile);
    // Without host facts the identity ids stay empty, power keeps its class defaults and no
    // adapter is listed.
    if (hostFacts)
        FillHostDefaults(profile);
    else
        profile.WlanMac = { 0x00, 0xA0, 0xF8, 0x00, 0x00, 0x01 };
    return profile;
}

} // namespace

std::filesystem::path TerminalProfile::GetPath()
{
    return GetTerminalRoot() / "terminal.ini";
}

uint64_t TerminalProfile::GetFingerprint()
{
    // FNV-1a over the bytes a load would read (and one more, so that a file
    // growing past the limit counts as an edit too).
    const std::optional<std::string> text = ReadHostFile(GetPath(), kMaxProfileBytes + 1);
    // A missing file gives 0. A real hash of 0 is moved to 1 so that 0 keeps meaning no profile.
    if (!text)
        return 0;
    uint64_t hash = 14695981039346656037ull;
    for (const char c : *text)
        hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    return hash == 0 ? 1 : hash;
}

TerminalProfile TerminalProfile::Defaults()
{
    return DefaultsWith(true);
}

namespace {

// Declared ahead so the public loaders defined before it can call it.
Result<TerminalProfile> ReadProfile(const std::filesystem::path& file, bool hostFacts);

} // namespace

TerminalProfile TerminalProfile::Load()
{
    Result<TerminalProfile> loaded = ReadProfile(GetPath(), true);
    // Any failure (missing, oversize, not INI) gives the full defaults, including a fresh read of
    // the host facts.
    return loaded.Ok() ? std::move(loaded.Value()) : Defaults();
}

TerminalProfile TerminalProfile::LoadWithoutHostFacts()
{
    Result<TerminalProfile> loaded = ReadProfile(GetPath(), false);
    // The fallback also skips host facts, so this path never reads /sys or /etc/machine-id.
    return loaded.Ok() ? std::move(loaded.Value()) : DefaultsWith(false);
}

Result<TerminalProfile> TerminalProfile::LoadFrom(const std::filesystem::path& file)
{
    return ReadProfile(file, true);
}

namespace {

Result<TerminalProfile> ReadProfile(const std::filesystem::path& file, bool hostFacts)
{
    // Reading one byte past the limit is how an oversize file is told apart from one of exactly
    // kMaxProfileBytes.
    std::optional<std::string> read = ReadHostFile(file, TerminalProfile::kMaxProfileBytes + 1);
    if (!read)
        return Error::FileNotFound;
    if (read->size() > TerminalProfile::kMaxProfileBytes)
        return Error::InvalidData;

    const std::string text = WithoutInlineComments(*read);
    CSimpleIniA ini;
    ini.SetUnicode(false);
    // SimpleIni runs in 8-bit mode here, and a negative result from LoadData is treated as a file
    // that is not INI.
    if (ini.LoadData(text.data(), text.size()) < 0)
        return Error::InvalidData;

    // Each absent key keeps its default. A present value replaces it after clamping or cutting:
    // texts to 126, 40, 100 or 120 characters, and hex ids to 64, 20, 24 or 8 bytes.
    TerminalProfile profile = DefaultsWith(hostFacts);
    profile.OemText = TextOr(ini, "Identity", "Oem", profile.OemText).substr(0, 126);
    profile.PlatformType = TextOr(ini, "Identity", "PlatformType", profile.PlatformType).substr(0, 126);
    if (const char* version = ini.GetValue("Identity", "OsVersion", nullptr)) {
        // A given OsVersion resets all three parts first, so an unparseable text gives 0.0.0
        // rather than keeping the built-in version.
        profile.OsMajor = profile.OsMinor = profile.OsBuild = 0;
        ParseVersion(version, profile);
    }
    profile.PresetId = HexOr(ini, "Identity", "PresetId", profile.PresetId, 64);
    profile.PlatformId = HexOr(ini, "Identity", "PlatformId", profile.PlatformId, 64);
    profile.UniqueId = HexOr(ini, "Identity", "UniqueId", profile.UniqueId, 20);
    profile.UnitId = HexOr(ini, "Identity", "UnitId", profile.UnitId, 24);
    profile.Esn = TextOr(ini, "Identity", "Esn", profile.Esn).substr(0, 40);
    profile.MakerSerial = TextOr(ini, "Identity", "MakerSerial", profile.MakerSerial).substr(0, 100);
    profile.ModelNumber = IntOr(ini, "Identity", "ModelNumber", profile.ModelNumber);

    profile.BatteryPercent = std::clamp(IntOr(ini, "Power", "BatteryPercent", profile.BatteryPercent), 0, 100);
    profile.AcOnline = FlagOr(ini, "Power", "AcOnline", profile.AcOnline);

    profile.ScreenWidth = std::clamp(IntOr(ini, "Display", "Width", profile.ScreenWidth), 1, 4096);
    profile.ScreenHeight = std::clamp(IntOr(ini, "Display", "Height", profile.ScreenHeight), 1, 4096);
    profile.BacklightLevels = std::clamp(IntOr(ini, "Display", "BacklightLevels", profile.BacklightLevels), 0, 100);
    // Intensity is only kept non-negative; it is not checked against BacklightLevels.
    profile.BacklightIntensity = std::max(0, IntOr(ini, "Display", "BacklightIntensity", profile.BacklightIntensity));
    profile.SoftInputPanel = FlagOr(ini, "Display", "SoftInputPanel", profile.SoftInputPanel);

    profile.KeyboardState = IntOr(ini, "Keyboard", "State", profile.KeyboardState);
    // Any Mode other than the exact lowercase "alpha" gives numeric. The fallback text is rebuilt
    // from the current flag, so an absent key keeps it.
    profile.AlphaMode = TextOr(ini, "Keyboard", "Mode", profile.AlphaMode ? "alpha" : "numeric") == "alpha";

    profile.WlanPresent = FlagOr(ini, "Wlan", "Present", profile.WlanPresent);
    profile.WlanAssociated = FlagOr(ini, "Wlan", "Associated", profile.WlanAssociated);
    profile.WlanQuality = std::clamp(IntOr(ini, "Wlan", "Quality", profile.WlanQuality), 0, 0xFFFF);
    // An invalid or short Mac keeps the previous address. A longer one is cut to six bytes by
    // HexOr and then accepted.
    std::vector<uint8_t> mac = HexOr(ini, "Wlan", "Mac", profile.WlanMac, 6);
    if (mac.size() == 6)
        profile.WlanMac = mac;

    // A given Volumes key replaces the list entirely, so an empty value leaves no volumes.
    if (const char* volumes = ini.GetValue("Storage", "Volumes", nullptr))
        profile.Volumes = SplitList(volumes);

    if (const char* adapters = ini.GetValue("Network", "Adapters", nullptr)) {
        // A given Adapters key discards the host's adapters instead of adding to them.
        profile.NetworkAdapters.clear();
        for (const std::string& item : SplitList(adapters)) {
            if (profile.NetworkAdapters.size() == TerminalProfile::kMaxNetworkAdapters)
                break;
            // Only the first colon splits: "eth0:Wired,usb0" gives (eth0, Wired) and (usb0, usb0),
            // with names cut to 255 characters.
            size_t colon = item.find(':');
            std::string name = item.substr(0, colon).substr(0, 255);
            // An adapter without a description is described by its name,
            // within the description's own bound.
            std::string description = (colon == std::string::npos ? name : item.substr(colon + 1)).substr(0, 127);
            profile.NetworkAdapters.emplace_back(name, description);
        }
    }
    profile.PhoneSerial = TextOr(ini, "Phone", "Serial", profile.PhoneSerial).substr(0, 40);

    profile.SupportedDecoders = TextOr(ini, "Scanner", "SupportedDecoders", profile.SupportedDecoders).substr(0, 120);
    profile.EnabledDecoders = TextOr(ini, "Scanner", "EnabledDecoders", profile.EnabledDecoders).substr(0, 120);
    profile.ReaderType = IntOr(ini, "Scanner", "ReaderType", profile.ReaderType);
    profile.ScannerHostType = IntOr(ini, "Scanner", "HostType", profile.ScannerHostType);
    profile.HostRs232 = HexOr(ini, "Scanner", "HostRS232", profile.HostRs232, 8);
    profile.HostUsb = HexOr(ini, "Scanner", "HostUSB", profile.HostUsb, 8);
    profile.HostRaw = HexOr(ini, "Scanner", "HostRaw", profile.HostRaw, 8);
    profile.ConfigurationItem2 = IntOr(ini, "Rcm", "ConfigItem2", profile.ConfigurationItem2);
    return profile;
}

} // namespace

} // namespace Platform
