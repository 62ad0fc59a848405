#include "hostfiles/TQuarlinPaths.h"

#include "links/TerminalLibrary.h"
#include "platform/File.h"
#include "platform/TerminalPath.h"
#include "platform/Text.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <array>
#include <string>

namespace VekAgent {

namespace {

// Expansion rounds before a table whose values lead back to themselves is
// given up on.
constexpr int kMaxExpansionRounds = 32;
// "agent.ini" is read whole, up to this size.
constexpr uint32_t kMaxIniBytes = 4u << 20;
constexpr char kUtf8Signature[] = "\xEF\xBB\xBF";

// The built-in aliases after the special folders, in the order they are made.
constexpr std::pair<const char*, const char*> kBuiltInAliases[] = {
    { "RNT", "<VEK>\\Runtime\\" },
    { "AGENT", "<VEK>\\Agent\\" },
    { "LOG", "<VEK>\\Log\\" },
    { "DATA", "<VEK>\\Data\\" },
    { "PRJ", "<VEK>\\Projects\\" },
    { "SYS", "<VEK>\\System\\" },
    { "VOICE", "<VEK>\\Voice\\" },
    { "ASR", "<VOICE>\\Models\\" },
    { "TTS", "<VOICE>\\Speech\\" },
    { "OPERATORS", "<VOICE>\\Operators\\" },
    { "DEFAULT", "<PRJ>\\Default\\" },
};

std::string WithBackslash(std::string text)
{
    if (text.empty() || text.back() != '\\')
        text.push_back('\\');
    return text;
}

// A special folder of the terminal as 8-bit text, or empty.
std::string SpecialFolder(const wchar_t* name)
{
    std::array<wchar_t, TQuarlinPaths::kMaxPath> path {};
    if (!TerminalGetSpecialPath(name, path.data(), path.size()) || path[0] == 0)
        return {};
    return Platform::WideToAnsi(path.data());
}

// The bytes of "agent.ini" as 8-bit text (UTF-8 after a signature is
// converted); empty when it cannot be read.
std::string ReadAgentIni()
{
    const std::wstring name = std::wstring(kAgentProgramFolder) + L"\\agent.ini";
    auto file = Platform::File::Open(name, Platform::FileAccess::Read,
        Platform::FileShare::Read | Platform::FileShare::Write, Platform::FileDisposition::OpenExisting);
    if (!file)
        return {};
    auto length = file->GetLength();
    if (!length || *length > kMaxIniBytes)
        return {};
    std::string bytes(static_cast<size_t>(*length), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        auto read = file->Read(bytes.data() + done, static_cast<uint32_t>(bytes.size() - done));
        if (!read || *read == 0)
            break;
        done += *read;
    }
    bytes.resize(done);
    if (bytes.rfind(kUtf8Signature, 0) == 0)
        return Platform::WideToAnsi(Platform::Utf8ToWide(std::string_view(bytes).substr(3)));
    return bytes;
}

bool IsControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

bool IsAcceptableHostPath(std::string_view text)
{
    if (text.size() >= TQuarlinPaths::kMaxPath)
        return false;
    size_t start = 0;
    for (size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && (IsControl(text[at]) || text[at] == '/'))
            return false;
        if (at == text.size() || text[at] == '\\') {
            if (text.substr(start, at - start) == "..")
                return false;
            start = at + 1;
        }
    }
    return true;
}

TQuarlinPaths TQuarlinPaths::Load()
{
    TQuarlinPaths paths;
    if (std::string vek = SpecialFolder(L"VEK"); !vek.empty())
        paths.SetAlias("VEK", WithBackslash(vek));
    for (const char* name : { "FLASH", "SD" }) {
        const std::string folder = SpecialFolder(Platform::AnsiToWide(name).c_str());
        if (!folder.empty())
            paths.SetAlias(name, folder);
    }
    const std::string ram = SpecialFolder(L"RAM");
    paths.SetAlias("RAM", ram.empty() ? std::string("\\VEK") : ram);
    for (const auto& [name, value] : kBuiltInAliases)
        paths.SetAlias(name, value);

    std::string backup = ".\\Backup\\";
    const std::string bytes = ReadAgentIni();
    CSimpleIniA ini(false, false, false);
    if (!bytes.empty() && ini.LoadData(bytes.data(), bytes.size()) >= 0) {
        CSimpleIniA::TNamesDepend keys;
        ini.GetAllKeys("Alias", keys);
        keys.sort(CSimpleIniA::Entry::LoadOrder());
        for (const auto& key : keys) {
            const char* value = ini.GetValue("Alias", key.pItem, nullptr);
            if (value)
                paths.SetAlias(key.pItem, value);
        }
        if (const char* configured = ini.GetValue("Settings", "BackupPath", nullptr);
            configured && *configured)
            backup = configured;
    }
    paths.SetBackupFolder(backup);
    return paths;
}

void TQuarlinPaths::SetAlias(std::string_view name, std::string_view value)
{
    for (auto& [storedName, storedValue] : m_aliases) {
        if (Platform::AnsiEqualsNoCase(storedName, name)) {
            storedValue = value;
            return;
        }
    }
    m_aliases.emplace_back(name, value);
}

const std::string* TQuarlinPaths::FindAlias(std::string_view name) const
{
    for (const auto& [storedName, storedValue] : m_aliases)
        if (Platform::AnsiEqualsNoCase(storedName, name))
            return &storedValue;
    return nullptr;
}

void TQuarlinPaths::SetBackupFolder(std::string_view folder)
{
    std::string expanded = WithBackslash(std::string(folder));
    if (!Expand(expanded))
        expanded = WithBackslash(std::string(folder));
    m_backupFolder = expanded;
}

// Each round applies one rule to the front of the path; the rules that
// replace the front start over, the others end the expansion:
//   "\..."               absolute: stays.
//   "<NAME>..." (>3)     bracketed aliases replaced while they are known.
//   "X:..." "X;..."      a one-letter alias (third character not "\") when
//                        the letter is an alias.
//   anything else whose third character is not "\" (or shorter than 3):
//                        relative: behind the "DEFAULT" folder (a leading "."
//                        then a leading "\" dropped), or behind the agent's
//                        folder when "DEFAULT" is not defined.
bool TQuarlinPaths::Expand(std::string& path) const
{
    for (int round = 0; round < kMaxExpansionRounds; ++round) {
        if (path.size() >= kMaxPath)
            return false;
        if (!path.empty() && path[0] == '\\')
            return true;
        if (path.size() > 3 && path[0] == '<') {
            for (int alias = 0; !path.empty() && path[0] == '<'; ++alias) {
                if (alias >= kMaxExpansionRounds)
                    return false; // values that lead back to themselves
                const size_t close = path.find('>');
                if (close == std::string::npos)
                    break;
                const std::string* value = FindAlias(std::string_view(path).substr(1, close - 1));
                if (!value)
                    break;
                size_t rest = close + 1;
                if (rest < path.size() && path[rest] == '\\')
                    ++rest; // the value ends in one
                path = WithBackslash(*value) + path.substr(rest);
                if (path.size() >= kMaxPath)
                    return false;
            }
            return path.size() < kMaxPath;
        }
        if (path.size() > 2 && (path[1] == ':' || path[1] == ';') && path[2] != '\\') {
            if (const std::string* value = FindAlias(std::string_view(path).substr(0, 1))) {
                path = WithBackslash(*value) + path.substr(2);
                continue;
            }
        }
        if (path.size() < 3 || path[2] != '\\') {
            std::string_view rest(path);
            if (!rest.empty() && rest[0] == '.')
                rest.remove_prefix(1);
            if (!rest.empty() && rest[0] == '\\')
                rest.remove_prefix(1);
            const std::string* folder = FindAlias("DEFAULT");
            std::string front
                = folder ? WithBackslash(*folder) : Platform::WideToAnsi(kAgentProgramFolder) + '\\';
            path = front + std::string(rest);
            continue;
        }
        return true;
    }
    return false;
}

Platform::Result<std::wstring> TQuarlinPaths::Resolve(std::string_view hostPath, TKind kind) const
{
    if (hostPath.size() >= kMaxPath)
        return Platform::Error::FilenameTooLong;
    if (!IsAcceptableHostPath(hostPath))
        return Platform::Error::InvalidName;
    std::string expanded(hostPath);
    if (!Expand(expanded))
        return Platform::Error::FilenameTooLong;
    if (!IsAcceptableHostPath(expanded))
        return Platform::Error::InvalidName;
    const std::wstring terminalPath = Platform::AnsiToWide(expanded);
    if (kind == TKind::Entry) {
        auto resolved = Platform::ResolveHostPath(terminalPath);
        if (!resolved)
            return resolved.GetError();
        return terminalPath;
    }
    // A pattern: its folder must lie inside; the mask names entries of it.
    const Platform::TerminalPathParts parts = Platform::SplitTerminalPath(terminalPath);
    if (parts.Name.empty())
        return Platform::Error::InvalidName;
    auto folder = Platform::ResolveHostPath(parts.Folder.empty() ? std::wstring(L"\\") : parts.Folder);
    if (!folder)
        return folder.GetError();
    if (parts.Name.find_first_of(L"*?") == std::wstring::npos) {
        auto entry = Platform::ResolveHostPath(terminalPath);
        if (!entry)
            return entry.GetError();
    }
    return terminalPath;
}

} // namespace VekAgent
