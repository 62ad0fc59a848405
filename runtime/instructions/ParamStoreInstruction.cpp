// PXS: INI files and registry values.
#include "instructions/ParamStoreInstruction.h"

#include "instructions/ParamIniFile.h"

#include "interpreter/TVekInterpreter.h"

#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "platform/Text.h"
#include "shell/RegistryValues.h"

namespace {

// Argument 2 is compared to this byte for byte, so "%reg" or " %REG" names a logical file instead
// of the registry.
constexpr char kRegistryStore[] = "%REG";

// Turns a nonzero registry result into the text stored in variable 95; any code other than the
// three named ones gets the generic text.
const char* RegistryMessage(int32_t result)
{
    switch (result) {
    case kRegistryBadKey: return "The key is incorrect";
    case kRegistryBadType: return "The type is incorrect";
    case kRegistryWriteFailed: return "The value is incorrect";
    default: return "Uknwown Error";
    }
}

} // namespace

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
    // Fail only records the failure (variable 99 "1", message in 95) and does not stop the loop,
    // so later groups still run and 95 ends with the last failure's message.
    m_variables->SetValue(99, "1");
    SetVarText(95, message);
}

void TVekFctParamsSystemParameter::Run(bool set)
{
    // Reset before any group runs, so a failure left by an earlier statement does not linger.
    SetSuccess();
    if (GetArgBytes(2) == kRegistryStore) {
        // A group runs only while its third argument exists: with m_count 10, groups at 3 and 7
        // run (i+2 is 5, then 9); with m_count 9 only the group at 3 runs, because 9 < 9 fails.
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
    // An empty name and a failed load give the same message, and no group runs.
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
    // Without a type letter, "123" is written as D and "12a" as S.
    char type = GetArgLetterOr(i + 3, '\0');
    if (type == '\0')
        type = IsInteger(data) ? 'D' : 'S';
    const int32_t result =
        WriteRegistryValue(keyPath, name, std::string_view(&type, 1), data, GetScriptCodePage());
    if (result != 0)
        Fail(RegistryMessage(result));
}

void TVekFctParamsSystemParameter::GetRegistryGroup(uint32_t i)
{
    const auto [keyPath, name] = RegistryNames(i);
    // The data variable is required; the type variable is optional, and without it only the data
    // is returned.
    const std::unique_ptr<TVekVariable> dataVariable = RequireAny(i + 2);
    const std::unique_ptr<TVekVariable> typeVariable = FindAny(i + 3);
    std::string type;
    std::string data;
    const int32_t result = ReadRegistryValue(keyPath, name, &type, &data, GetScriptCodePage());
    if (result != 0) {
        Fail(RegistryMessage(result));
        return;
    }
    // The variables are written only after a successful read, so a failed read leaves them as they
    // were.
    dataVariable->SetBytes(data);
    if (typeVariable)
        typeVariable->SetBytes(type);
}

// --- INI files -----------------------------------------------------------------------

void TVekFctParamsSystemParameter::CheckSectionAndKey(uint32_t i)
{
    for (const uint32_t argument : {i, i + 1}) {
        if (GetArgBytes(argument).empty()) {
            // Variable 99 is set here because the throw skips Fail; variable 95 keeps its earlier
            // text.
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
    // The header position found here is what FindKey and ListKeyLines search from.
    const std::optional<size_t> header = file.FindSection(GetArgBytes(i));
    if (!header) {
        // Variable 98 is zeroed only when the section is missing; a missing key leaves it as it
        // was.
        SetVarInt(98, 0);
        Fail("section not found");
        return;
    }
    const std::string_view key = GetArgBytes(i + 1);
    // CheckSectionAndKey has already refused an empty key, so front() has a character to read; any
    // key starting with '*' lists, not only "*" itself.
    if (key.front() == '*') {
        uint32_t count = 0;
        const std::string lines = file.ListKeyLines(*header, count);
        // In the listing case the receiving variable is optional, unlike the single-key case
        // below.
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
    // The variable is checked only after the key is found, so a missing key with no variable
    // reports a failure instead of throwing.
    if (!variable) {
        m_variables->SetValue(99, "1");
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i + 2));
    }
    variable->SetBytes(file.GetValue(*line, key));
}
