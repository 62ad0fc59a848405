/*
 * Turns the bytes of agent.ini into an AgentIni. Load reads the file whole through the platform
 * file and hands the bytes to Parse. Parse picks the 8-bit decoding from the UTF-8 signature, then
 * reads BasePort, then one object per prefixed section, then the applications. Each prefixed
 * section goes to the reader for its kind, which fills the object's fields and joins its keys into
 * the semicolon-separated settings text. Reader wraps the parsed CSimpleIniA and turns each value
 * it hands out into a wide string with the chosen decoding.
 */
#include "core/AgentIni.h"

#include "links/TerminalLibrary.h"
#include "platform/File.h"
#include "platform/Text.h"

// The file's bytes are parsed as 8-bit text and converted per value;
// SimpleIni's template bodies are compiled here.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <climits>
#include <cwctype>
#include <list>

namespace VekAgent {

namespace {

// Compared with the first three bytes of the file; a file shorter than that never matches and is
// decoded as ANSI.
constexpr char kUtf8Signature[] = "\xEF\xBB\xBF";

struct Prefix {
    const char* Text;
    AgentIni::ObjectKind Kind;
};
// The four prefixes do not overlap, so at most one matches a section name.
constexpr Prefix kPrefixes[] = {
    { "Host.", AgentIni::ObjectKind::Host },
    { "Protocol.", AgentIni::ObjectKind::Protocol },
    { "Interface.", AgentIni::ObjectKind::Interface },
    { "Device.", AgentIni::ObjectKind::Device },
};

// A text shorter than the prefix never matches, and an empty prefix matches every text.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && Platform::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Reads one parsed file, converting its 8-bit texts to wide.
class Reader {
public:
    // Keeps a reference to the parsed file, so it must not outlive the CSimpleIniA it was built
    // on.
    Reader(const CSimpleIniA& ini, bool utf8)
        : m_ini(ini)
        , m_utf8(utf8)
    {
    }

    [[nodiscard]] std::wstring Wide(const char* text) const
    {
        if (!text)
            return {};
        // Uses the same decoding for every value of one file, fixed once in Parse.
        return m_utf8 ? Platform::Utf8ToWide(text) : Platform::AnsiToWide(text);
    }
    [[nodiscard]] std::string Narrow(std::wstring_view text) const
    {
        return m_utf8 ? Platform::WideToUtf8(text) : Platform::WideToAnsi(text);
    }

    // The value of a key, none when it is missing.
    [[nodiscard]] std::optional<std::wstring> Find(const char* section, const char* key) const
    {
        // Asks for a null default so that a missing key can be told from a key with an empty
        // value: "Version=" gives an empty text, which reads as 0, not the default 31.
        const char* value = m_ini.GetValue(section, key, nullptr);
        if (!value)
            return std::nullopt;
        return Wide(value);
    }
    // The value of a key, empty when it is missing.
    [[nodiscard]] std::wstring Get(const char* section, const char* key) const
    {
        return Find(section, key).value_or(std::wstring());
    }
    [[nodiscard]] int32_t Number(const char* section, const char* key) const
    {
        // A missing or empty key reads as 0.
        return AgentIni::ReadNumber(Get(section, key));
    }
    // Every value of a key in file order.
    [[nodiscard]] std::vector<std::wstring> All(const char* section, const char* key) const
    {
        CSimpleIniA::TNamesDepend values;
        m_ini.GetAllValues(section, key, values);
        // SimpleIni hands back multiple values in no set order, so sorting by load order restores
        // their order in the file; a missing key gives an empty list.
        values.sort(CSimpleIniA::Entry::LoadOrder());
        std::vector<std::wstring> result;
        for (const auto& value : values)
            result.push_back(Wide(value.pItem));
        return result;
    }

private:
    const CSimpleIniA& m_ini;
    bool m_utf8;
};

// An empty or unknown name gives 0, which Letter turns into an empty slot in the settings text.
wchar_t ParityLetter(std::wstring_view text)
{
    struct Name {
        const wchar_t* Text;
        wchar_t Letter;
    };
    for (const Name& name : { Name { L"None", L'N' }, Name { L"Even", L'E' }, Name { L"Odd", L'O' },
             Name { L"Mark", L'M' }, Name { L"Space", L'S' } })
        if (Platform::EqualsNoCase(text, name.Text))
            return name.Letter;
    return 0;
}

wchar_t FlowLetter(std::wstring_view text)
{
    if (Platform::EqualsNoCase(text, L"None"))
        return L'N';
    if (Platform::EqualsNoCase(text, L"Hardware"))
        return L'H';
    if (Platform::EqualsNoCase(text, L"Software"))
        return L'S';
    return 0;
}

std::wstring Letter(wchar_t letter)
{
    return letter ? std::wstring(1, letter) : std::wstring();
}

void ReadProtocol(const Reader& reader, const char* section, AgentIni::Object& object)
{
    // The default applies only when the key is missing; "Type=" leaves the type empty, which is
    // neither a Vek nor a custom type.
    object.Type = reader.Find(section, "Type").value_or(L"VekLink");
    const bool vekType = StartsWithNoCase(object.Type, L"Vek");
    // Types that do not start with "Vek" (case ignored) always get version 1, whatever their
    // Version key says.
    object.Version = 1;
    if (vekType) {
        const auto version = reader.Find(section, "Version");
        object.Version = version ? AgentIni::ReadNumber(*version) : 31;
    }
    if (vekType && object.Version == 31) {
        // The Vek 31 settings are "BlockSize;Retries;FrameTimeout;" plus a Y/N flag when Nackable
        // is given. With 512, 3, 1000 and Nackable=yes this gives "512;3;1000;Y". Other Vek
        // versions get no settings text.
        object.Settings = reader.Get(section, "BlockSize") + L';' + reader.Get(section, "Retries") + L';'
            + reader.Get(section, "FrameTimeout") + L';';
        if (const auto nackable = reader.Find(section, "Nackable")) {
            // Only the first character counts, so "yes", "Y" and "1" give Y. Any other value gives
            // N, and so does a key that is present but empty.
            const wchar_t first = nackable->empty() ? 0 : (*nackable)[0];
            object.Settings += first == L'Y' || first == L'y' || first == L'1' ? L'Y' : L'N';
        }
    } else if (Platform::EqualsNoCase(object.Type, L"Custom")
        || Platform::EqualsNoCase(object.Type, L"CustomTCP")) {
        // Both words carry the custom settings; the factory builds a custom
        // protocol for "CustomTCP".
        object.Settings = reader.Get(section, "Socket") + L';' + reader.Get(section, "SocketTimeout") + L';'
            + reader.Get(section, "OutboundFooter");
    }
}

void ReadInterface(const Reader& reader, const char* section, AgentIni::Object& object)
{
    // Device is read for every interface type; only GPRS and MODEM get a settings text, and other
    // types keep it empty.
    object.Type = reader.Get(section, "Type");
    object.Device = reader.Get(section, "Device");
    std::wstring& settings = object.Settings;
    if (Platform::EqualsNoCase(object.Type, L"GPRS")) {
        for (const char* key : { "Username", "Password", "AP", "Pin" })
            settings += reader.Get(section, key) + L';';
        const auto ip = reader.Find(section, "IP");
        // The IP slot pair: a missing key gives ";;", Auto gives "Y;;", and a fixed address gives
        // "N;address;".
        if (!ip)
            settings += L";;";
        else if (Platform::EqualsNoCase(*ip, L"Auto"))
            settings += L"Y;;";
        else
            settings += L"N;" + *ip + L';';
        const auto dns = reader.Find(section, "DNS");
        if (!dns)
            settings += L";;;";
        else if (Platform::EqualsNoCase(*dns, L"Auto"))
            settings += L"Y;;;";
        else
            settings += L"N;" + *dns + (dns->find(L';') == std::wstring::npos ? L";;" : L";");
        for (const char* key : { "ConnectionTimeout", "OperatorID", "MinSignalConnectLevel",
                 "MinSignalSendLevel", "IdleTimeout" })
            settings += reader.Get(section, key) + L';';
    } else if (Platform::EqualsNoCase(object.Type, L"MODEM")) {
        // Gives "DialNumber;ConnectionTimeout;IdleTimeout;", with each missing key left as an
        // empty slot.
        for (const char* key : { "DialNumber", "ConnectionTimeout", "IdleTimeout" })
            settings += reader.Get(section, key) + L';';
    }
}

void ReadDevice(const Reader& reader, const char* section, AgentIni::Object& object)
{
    object.Type = reader.Get(section, "Type");
    if (StartsWithNoCase(object.Type, L"COM")) {
        // Any type starting with "COM" (case ignored) gets "Baud;Bits;P;Stop;F", with no trailing
        // separator. For example, 9600, 8, Even, 1 and Hardware give "9600;8;E;1;H", and an
        // unknown parity gives "9600;8;;1;H".
        object.Settings = reader.Get(section, "Baudrate") + L';' + reader.Get(section, "DataBits") + L';'
            + Letter(ParityLetter(reader.Get(section, "Parity"))) + L';' + reader.Get(section, "StopBits")
            + L';' + Letter(FlowLetter(reader.Get(section, "FlowControl")));
    } else if (Platform::EqualsNoCase(object.Type, L"BTVCOMM")) {
        object.Settings = reader.Get(section, "Address") + L';' + reader.Get(section, "PINCode") + L';';
    }
}

void ReadHost(const Reader& reader, const char* section, AgentIni::Object& object)
{
    // A missing or non-numeric DeviceID or GroupID reads as 0.
    object.DeviceId = reader.Number(section, "DeviceID");
    object.GroupId = reader.Number(section, "GroupID");
    object.Protocol = reader.Get(section, "Protocol");
    object.Interface = reader.Get(section, "Interface");
    object.Address = reader.Get(section, "Address");
}

} // namespace

std::wstring AgentIni::GetPath()
{
    // Joined with a backslash, so the result is a terminal path rather than a host path.
    return std::wstring(kAgentProgramFolder) + L"\\agent.ini";
}

int32_t AgentIni::ReadNumber(std::wstring_view text)
{
    size_t at = 0;
    // Leading blanks are skipped, then an optional sign is taken, then digits up to the first
    // other character. So " -42abc" reads -42, and text with no digits, such as "+" or "", reads
    // 0.
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        value = value * 10 + (text[at] - L'0');
        // Holding the value at 2^31 keeps a long run of digits from overflowing 64 bits. It also
        // leaves "-2147483648" exactly representable, so it negates to INT32_MIN, while
        // "99999999999" ends as INT32_MAX.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1; // held: the value saturates below
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

std::optional<AgentIni> AgentIni::Load(std::wstring_view terminalPath)
{
    // Shared for read and write, so the file can be read while another handle has it open for
    // writing.
    auto opened = Platform::File::Open(std::wstring(terminalPath), Platform::FileAccess::Read,
        Platform::FileShare::Read | Platform::FileShare::Write, Platform::FileDisposition::OpenExisting);
    if (!opened)
        return std::nullopt;
    Platform::File& file = opened.Value();
    const auto length = file.GetLength();
    // A failed length query and a file over kMaxBytes both give none; the limit also keeps the
    // size within the 32-bit read count below.
    if (!length || length.Value() > kMaxBytes)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(length.Value()), '\0');
    const auto got = file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!got)
        return std::nullopt;
    // A single read is made, and only the bytes it returned are parsed.
    bytes.resize(got.Value());
    return Parse(bytes);
}

std::optional<AgentIni> AgentIni::Parse(std::string_view bytes)
{
    const bool utf8 = bytes.substr(0, 3) == kUtf8Signature;
    CSimpleIniA ini(false, true); // names without case, several values per key
    // Empty bytes skip the parser and give an AgentIni with no base port, objects or applications,
    // not none.
    if (!bytes.empty() && ini.LoadData(bytes.data(), bytes.size()) < 0)
        return std::nullopt;
    const Reader reader(ini, utf8);
    AgentIni result;

    // A BasePort key that is present but empty is stored as 0, which is different from leaving it
    // unset.
    if (const auto basePort = reader.Find("Settings", "BasePort"))
        result.m_basePort = ReadNumber(*basePort);

    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    // Objects therefore come out in the order of their section names, not in the order they appear
    // in the file.
    sections.sort(CSimpleIniA::Entry::KeyOrder()); // by name, case ignored
    for (const auto& entry : sections) {
        const std::wstring sectionName = reader.Wide(entry.pItem);
        for (const Prefix& prefix : kPrefixes) {
            // The prefixes are plain ASCII, so the ANSI conversion gives the same text under
            // either decoding.
            const std::wstring prefixText = Platform::AnsiToWide(prefix.Text);
            if (!StartsWithNoCase(sectionName, prefixText))
                continue;
            Object object;
            object.Kind = prefix.Kind;
            // The name keeps its own case. A section named only "Host." gives an object with an
            // empty name.
            object.Name = sectionName.substr(prefixText.size());
            switch (prefix.Kind) {
            case ObjectKind::Host:
                // The section is looked up by its original 8-bit name, not by the converted one.
                ReadHost(reader, entry.pItem, object);
                break;
            case ObjectKind::Protocol:
                ReadProtocol(reader, entry.pItem, object);
                break;
            case ObjectKind::Interface:
                ReadInterface(reader, entry.pItem, object);
                break;
            case ObjectKind::Device:
                ReadDevice(reader, entry.pItem, object);
                break;
            }
            result.m_objects.push_back(std::move(object));
            // Stops at the first matching prefix, so each section gives at most one object.
            break;
        }
    }

    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys("Application", keys);
    // Application keys are sorted by name. Each key may carry several values, and each value names
    // one application, in file order within that key.
    keys.sort(CSimpleIniA::Entry::KeyOrder());
    for (const auto& key : keys) {
        for (const std::wstring& name : reader.All("Application", key.pItem)) {
            Application application;
            application.Name = name;
            // The name is turned back into 8-bit text with the file's decoding to find its
            // section. When that section is missing, the application gets ids 0 and no hosts. A
            // name listed twice gives two applications.
            const std::string section = "Application." + reader.Narrow(name);
            application.DeviceId = reader.Number(section.c_str(), "DeviceID");
            application.GroupId = reader.Number(section.c_str(), "GroupID");
            application.Hosts = reader.All(section.c_str(), "Host");
            result.m_applications.push_back(std::move(application));
        }
    }
    return result;
}

} // namespace VekAgent
