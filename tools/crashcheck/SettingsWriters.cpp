// Divisions: "registry"; "cfg".
#include "CrashWriters.h"

#include "foundation/IVekConfigurationValues.h"
#include "foundation/VekConfiguration.h"
#include "platform/Registry.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace CrashCheck {
namespace {

// Write n of a run is (seed % 100000) * kWrites + write; for example seed 3 and write 5 give n =
// 41, so runs with different seeds write different numbers.
constexpr int kWrites = 12;

// --- registry -------------------------------------------------------------------

constexpr wchar_t kRegistryKey[] = L"Software\\Crash";

// Write n's text: its number, then a run whose length and letter follow n.
std::wstring RegistryText(int n)
{
    // For n = 41 this gives "41:" followed by 4100 (41 % 50 * 100) copies of 'p' ('a' + 41 % 26);
    // for n = 50 the run is empty, so the texts range from a few characters up to about 4900.
    return std::to_wstring(n) + L":" + std::wstring(size_t(n % 50) * 100, wchar_t(L'a' + n % 26));
}

// Sets First and then Second to the same text. A kill between the two calls can leave values from
// two different writes, so the check tests each value on its own.
void SetRegistryOnce(int write, uint64_t seed)
{
    Platform::Registry registry;
    const int n = static_cast<int>(seed % 100000) * kWrites + write;
    Platform::RegistryValue value;
    value.Text = RegistryText(n);
    for (const wchar_t* name : { L"First", L"Second" }) {
        if (Platform::Status status
            = registry.SetValue(Platform::RegistryRoot::LocalMachine, kRegistryKey, name, value);
            !status) {
            throw std::runtime_error("SetValue: error " + std::to_string(status.GetCode()));
        }
    }
}

bool CheckRegistry(std::string& reason)
{
    // If no registry.dat exists under the Windows folder, nothing has been saved yet, and that
    // counts as whole.
    if (!std::filesystem::exists(Platform::GetTerminalRoot() / "Windows" / "registry.dat"))
        return true; // killed before the first save
    Platform::Registry registry;
    for (const wchar_t* name : { L"First", L"Second" }) {
        Platform::Result<Platform::RegistryValue> value
            = registry.GetValue(Platform::RegistryRoot::LocalMachine, kRegistryKey, name);
        if (!value) {
            // FileNotFound means this value has not been saved yet; any other error fails the
            // check.
            if (value.GetError() == Platform::Error::FileNotFound)
                continue; // killed before the first save of this value
            reason = "the registry answers error " + std::to_string(static_cast<uint32_t>(value.GetError()));
            return false;
        }
        // The number before the colon is read back and the whole text is built again from it. A
        // cut or mixed text then differs in the length or the letter of its run.
        const int n = std::stoi(value->Text);
        if (value->Text != RegistryText(n)) {
            reason = "value " + Platform::WideToUtf8(name) + " is not whole";
            return false;
        }
    }
    return true;
}

// --- cfg ------------------------------------------------------------------------

// The key of a variable's text in the loaded values.
std::string VariableKey(uint32_t number)
{
    // Number 23 gives "v23", the key that CheckConfiguration reads n from.
    std::string key = "v";
    key += std::to_string(number);
    return key;
}

// The values of write n: every field follows n.
class Values : public IVekConfigurationValues {
public:
    // The getters compute each field from n. The setters record what the loader hands in, into
    // m_loaded, under the keys that Expected uses.
    explicit Values(int n)
        : m_n(n)
    {
    }
    int32_t GetLanguage() const override { return m_n % 5; }
    void SetLanguage(int32_t language) override { m_loaded["language"] = std::to_string(language); }
    int32_t GetDateStyle() const override { return 3; }
    // Fields whose setters store nothing (date style and the separators) are left out of Expected,
    // so the check does not compare them.
    void SetDateStyle(int32_t) override { }
    char GetDecimalSeparator() const override { return '.'; }
    void SetDecimalSeparator(char) override { }
    int32_t GetClockDisplay() const override { return 1 + m_n % 2; }
    void SetClockDisplay(int32_t display) override { m_loaded["clock"] = std::to_string(display); }
    char GetFileSeparator() const override { return ','; }
    void SetFileSeparator(char) override { }
    std::string GetVariableText(uint32_t number) const override
    {
        // For n = 41 and number 23 this gives "41/23"; atoi later reads 41 back, because it stops
        // at the slash.
        return std::to_string(m_n) + "/" + std::to_string(number);
    }
    void SetVariableText(uint32_t number, std::string_view bytes) override
    {
        m_loaded[VariableKey(number)] = std::string(bytes);
    }
    std::wstring GetTerminalIdText() override { return L"T" + std::to_wstring(m_n); }
    void SetTerminalIdText(std::wstring_view text) override
    {
        m_loaded["id text"] = Platform::WideToUtf8(text);
    }
    int32_t GetTerminalId() const override { return m_n % 255; }
    void SetTerminalId(int32_t id) override { m_loaded["id"] = std::to_string(id); }
    int32_t GetSubNetworkId() const override { return m_n % 7; }
    void SetSubNetworkId(int32_t id) override { m_loaded["subnet"] = std::to_string(id); }
    std::wstring GetHostAddress() const override { return L"host" + std::to_wstring(m_n); }
    void SetHostAddress(std::wstring_view address) override
    {
        m_loaded["host"] = Platform::WideToUtf8(address);
    }

    // What a save of this write stores, as the loader hands it over.
    std::map<std::string, std::string> Expected()
    {
        // The expected text of each field the loader hands over. For n = 41: language "1" (41 %
        // 5), clock "2" (1 + 41 % 2), subnet "6" (41 % 7), id "41", host "host41".
        std::map<std::string, std::string> expected;
        expected["language"] = std::to_string(GetLanguage());
        expected["clock"] = std::to_string(GetClockDisplay());
        for (uint32_t number : { 13u, 14u, 23u, 24u })
            expected[VariableKey(number)] = GetVariableText(number);
        expected["id text"] = Platform::WideToUtf8(GetTerminalIdText());
        expected["id"] = std::to_string(GetTerminalId());
        expected["subnet"] = std::to_string(GetSubNetworkId());
        expected["host"] = Platform::WideToUtf8(GetHostAddress());
        return expected;
    }
    // Public, so CheckConfiguration can compare it directly with Expected.
    std::map<std::string, std::string> m_loaded;

private:
    int m_n;
};

void SaveConfigurationOnce(int write, uint64_t seed)
{
    Values values(static_cast<int>(seed % 100000) * kWrites + write);
    SaveConfiguration(values);
}

bool CheckConfiguration(std::string& reason)
{
    const std::filesystem::path file
        = Platform::GetTerminalRoot() / "Program Files" / "VEK" / "Runtime" / "VEK.cfg";
    if (!std::filesystem::exists(file))
        return true; // killed before the first save
    // A file of any size other than kConfigurationSize fails here, before it is loaded.
    if (std::filesystem::file_size(file) != kConfigurationSize) {
        reason = "VEK.cfg holds " + std::to_string(std::filesystem::file_size(file)) + " bytes";
        return false;
    }
    // Only the setters matter here: the n of 0 is never compared, because the expected values come
    // from the n read out of variable 23.
    Values loaded(0);
    if (!LoadConfiguration(loaded)) {
        reason = "VEK.cfg does not load";
        return false;
    }
    // Takes n from variable 23 and rebuilds every expected field from it; one field from another
    // write makes the two maps differ.
    const int n = std::atoi(loaded.m_loaded["v23"].c_str());
    if (loaded.m_loaded != Values(n).Expected()) {
        reason = "VEK.cfg mixes writes (variable 23 says write " + std::to_string(n) + ")";
        return false;
    }
    return true;
}

} // namespace

Writer RegistryWriter()
{
    Writer writer;
    writer.Kind = "registry";
    // The folder where the registry keeps registry.dat, the file CheckRegistry looks for.
    writer.Folder = [] { return Platform::GetTerminalRoot() / "Windows"; };
    // No starting files: both checks accept a file that does not exist yet.
    writer.Setup = [] {};
    writer.Write = &SetRegistryOnce;
    // rolledBack is never set, because the registry has no journal to roll back.
    writer.Check = [](std::string& reason, bool&) { return CheckRegistry(reason); };
    return writer;
}

Writer ConfigurationWriter()
{
    Writer writer;
    writer.Kind = "cfg";
    writer.Folder = [] { return Platform::GetTerminalRoot() / "Program Files" / "VEK" / "Runtime"; };
    writer.Setup = [] {};
    writer.Write = &SaveConfigurationOnce;
    writer.Check = [](std::string& reason, bool&) { return CheckConfiguration(reason); };
    writer.KillCalls = 30; // a save of VEK.cfg makes fewer calls than the other writes
    return writer;
}

} // namespace CrashCheck
