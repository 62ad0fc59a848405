// PXS: INI files and registry values.
#include "instructions/ParamStoreInstruction.h"

#include "instructions/ParamIniFile.h"

#include "interpreter/TVekInterpreter.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "platform/Registry.h"
#include "platform/Text.h"

#include <cstdio>
#include <iterator>

namespace {

constexpr char kRegistryStore[] = "%REG";

const char* RegistryMessage(int32_t result)
{
    switch (result) {
    case 1: return "The key is incorrect";
    case 2: return "The type is incorrect";
    case 3: return "The value is incorrect";
    default: return "Uknwown Error";
    }
}

struct KeyPath {
    Platform::RegistryRoot Root = Platform::RegistryRoot::LocalMachine;
    std::wstring SubKey;
};

// The root and sub-key of "ROOT\sub\key"; false without a backslash or for an
// unknown root.
bool SplitKeyPath(std::wstring_view path, KeyPath& keyPath)
{
    static constexpr std::pair<std::string_view, Platform::RegistryRoot> kRoots[] = {
        {"HKEY_CURRENT_USER", Platform::RegistryRoot::CurrentUser},
        {"HKEY_CLASSES_ROOT", Platform::RegistryRoot::ClassesRoot},
        {"HKEY_LOCAL_MACHINE", Platform::RegistryRoot::LocalMachine},
        {"HKEY_USERS", Platform::RegistryRoot::Users},
    };
    const size_t backslash = path.find(L'\\');
    if (backslash == std::wstring_view::npos)
        return false;
    const std::string root = Platform::AnsiToUpper(Platform::WideToAnsi(path.substr(0, backslash)));
    for (const auto& [name, value] : kRoots) {
        if (root == name) {
            keyPath.Root = value;
            keyPath.SubKey = path.substr(backslash + 1);
            return true;
        }
    }
    return false;
}

} // namespace

// --- Registry ------------------------------------------------------------------------

int32_t TVekFctParamsSystemParameter::WriteRegistryValue(std::wstring_view keyPath, std::wstring_view name,
    char type, std::string_view data)
{
    KeyPath path;
    if (!SplitKeyPath(keyPath, path))
        return 1;
    Platform::Registry registry;
    if (!registry.CreateKey(path.Root, path.SubKey).Ok())
        return 1;
    const unsigned codePage = GetScriptCodePage();
    Platform::RegistryValue value;
    switch (type) {
    case 'S':
    case 'E':
        value.Type = type == 'S' ? Platform::RegistryType::Text : Platform::RegistryType::ExpandText;
        value.Text = Platform::AnsiToWide(data, codePage);
        break;
    case 'M':
        value.Type = Platform::RegistryType::MultiText;
        value.Texts = {Platform::AnsiToWide(data, codePage)};
        break;
    case 'D':
        value.Type = Platform::RegistryType::Number;
        try {
            value.Number = static_cast<uint32_t>(ParseInteger(data.data(), static_cast<uint32_t>(data.size())));
        } catch (const TException&) {
            value.Number = 0;
        }
        break;
    case 'B':
        value.Type = Platform::RegistryType::Binary;
        value.Bytes.assign(data.begin(), data.end());
        break;
    default: return 2;
    }
    return registry.SetValue(path.Root, path.SubKey, name, value).Ok() ? 0 : 3;
}

int32_t TVekFctParamsSystemParameter::ReadRegistryValue(std::wstring_view keyPath, std::wstring_view name,
    char& typeLetter, std::string& data)
{
    KeyPath path;
    if (!SplitKeyPath(keyPath, path))
        return 1;
    Platform::Registry registry;
    if (!registry.OpenKey(path.Root, path.SubKey).Ok())
        return 1;
    Platform::Result<Platform::RegistryValue> read = registry.GetValue(path.Root, path.SubKey, name);
    if (!read)
        return 3;
    const Platform::RegistryValue& value = read.Value();
    const unsigned codePage = GetScriptCodePage();
    switch (value.Type) {
    case Platform::RegistryType::Text:
    case Platform::RegistryType::ExpandText:
        typeLetter = value.Type == Platform::RegistryType::Text ? 'S' : 'E';
        data = Platform::WideToAnsi(value.Text, codePage);
        return 0;
    case Platform::RegistryType::MultiText:
        typeLetter = 'M';
        data = value.Texts.empty() ? std::string() : Platform::WideToAnsi(value.Texts.front(), codePage);
        return 0;
    case Platform::RegistryType::Number: {
        typeLetter = 'D';
        char text[16];
        std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value.Number));
        data = text;
        return 0;
    }
    case Platform::RegistryType::Binary:
        typeLetter = 'B';
        data.assign(value.Bytes.begin(), value.Bytes.end());
        return 0;
    }
    return 2;
}

// --- The statement -------------------------------------------------------------------

void TVekFctParamsSystemParameter::Set()
{
    Run(true);
}

void TVekFctParamsSystemParameter::Get()
{
    Run(false);
}

void TVekFctParamsSystemParameter::Fail(const char* message)
{
    m_variables->SetValue(99, "1");
    SetVarText(95, message);
}

void TVekFctParamsSystemParameter::Run(bool set)
{
    SetSuccess();
    if (GetArgBytes(2) == kRegistryStore) {
        for (uint32_t i = 3; i + 2 < m_count; i += 4) {
            if (set)
                SetRegistryGroup(i);
            else
                GetRegistryGroup(i);
        }
        return;
    }
    TVekInterpreter& interpreter = GetInterpreter();
    const std::wstring name = GetArgWide(2);
    TParamIniFile file;
    if (name.empty() || !file.Load(interpreter.GetLogicalFiles().GetFullPath(name, true)).Ok()) {
        Fail("The file does not exists");
        return;
    }
    for (uint32_t i = 3; i + 2 < m_count; i += 4) {
        if (set)
            SetIniGroup(file, i);
        else
            GetIniGroup(file, i);
    }
}

std::pair<std::wstring, std::wstring> TVekFctParamsSystemParameter::RegistryNames(uint32_t i) const
{
    std::pair<std::wstring, std::wstring> names{GetArgWide(i), GetArgWide(i + 1)};
    if (names.first.empty())
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    if (names.second.empty())
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i + 1));
    return names;
}

void TVekFctParamsSystemParameter::SetRegistryGroup(uint32_t i)
{
    const auto [keyPath, name] = RegistryNames(i);
    const std::string_view data = GetArgBytes(i + 2);
    char type = GetArgLetterOr(i + 3, '\0');
    if (type == '\0')
        type = IsInteger(data) ? 'D' : 'S';
    const int32_t result = WriteRegistryValue(keyPath, name, type, data);
    if (result != 0)
        Fail(RegistryMessage(result));
}

void TVekFctParamsSystemParameter::GetRegistryGroup(uint32_t i)
{
    const auto [keyPath, name] = RegistryNames(i);
    const std::unique_ptr<TVekVariable> dataVariable = RequireAny(i + 2);
    const std::unique_ptr<TVekVariable> typeVariable = FindAny(i + 3);
    char type = '\0';
    std::string data;
    const int32_t result = ReadRegistryValue(keyPath, name, type, data);
    if (result != 0) {
        Fail(RegistryMessage(result));
        return;
    }
    dataVariable->SetBytes(data);
    if (typeVariable)
        typeVariable->SetBytes(std::string_view(&type, 1));
}

// --- INI files -----------------------------------------------------------------------

void TVekFctParamsSystemParameter::CheckSectionAndKey(uint32_t i)
{
    for (const uint32_t argument : {i, i + 1}) {
        if (GetArgBytes(argument).empty()) {
            m_variables->SetValue(99, "1");
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(argument));
        }
    }
}

void TVekFctParamsSystemParameter::SetIniGroup(TParamIniFile& file, uint32_t i)
{
    CheckSectionAndKey(i);
    file.SetValue(GetArgBytes(i), GetArgBytes(i + 1), GetArgBytes(i + 2));
    // Written through at once, so nothing set so far is lost to a later
    // group's failure.
    if (!file.Save().Ok())
        Fail("Uknwown Error");
}

void TVekFctParamsSystemParameter::GetIniGroup(TParamIniFile& file, uint32_t i)
{
    CheckSectionAndKey(i);
    const std::optional<size_t> header = file.FindSection(GetArgBytes(i));
    if (!header) {
        SetVarInt(98, 0);
        Fail("section not found");
        return;
    }
    const std::string_view key = GetArgBytes(i + 1);
    if (key.front() == '*') {
        uint32_t count = 0;
        const std::string lines = file.ListKeyLines(*header, count);
        if (std::unique_ptr<TVekVariable> variable = FindAny(i + 2))
            variable->SetBytes(lines);
        SetVarInt(98, static_cast<int32_t>(count));
        return;
    }
    const std::optional<size_t> line = file.FindKey(*header, key);
    if (!line) {
        Fail("value name not found");
        return;
    }
    std::unique_ptr<TVekVariable> variable = FindAny(i + 2);
    if (!variable) {
        m_variables->SetValue(99, "1");
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i + 2));
    }
    variable->SetBytes(file.GetValue(*line, key));
}
