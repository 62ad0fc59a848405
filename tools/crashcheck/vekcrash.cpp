// vekcrash: the writer that crash-check.sh kills.
//
//   vekcrash setup <kind> <root>        the starting files
//   vekcrash run <kind> <root> <seed>   12 writes; with a seed other than 0
//                                       it kills itself (SIGKILL) at a
//                                       file-system call picked from the
//                                       seed, partway through a write when
//                                       that call is a write
//   vekcrash check <kind> <root>        exit 1, with the reason, when the
//                                       file is torn, short or inconsistent
//   vekcrash leftovers <kind> <root>    exit 1 when temporaries of ended
//                                       writers are still there
//
// Kinds: "sort" (a data file shuffled and sorted, in memory and in the file),
// "registry" (a value set again and again), "cfg" (VEK.cfg saved again and
// again). Every value written says which write it came from, so a check can
// tell a whole file of any write from a torn one.
#include "foundation/IVekConfigurationValues.h"
#include "foundation/OpenDataFile.h"
#include "foundation/RuntimeFolders.h"
#include "foundation/TException.h"
#include "foundation/TFileDescription.h"
#include "foundation/TVekSortedDatabase.h"
#include "foundation/VekConfiguration.h"
#include "platform/FileCalls.h"
#include "platform/Registry.h"
#include "platform/ReplaceFile.h"
#include "platform/TerminalPath.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWrites = 12;
constexpr uint32_t kMaxKillCall = 60;
constexpr uint32_t kRecords = 5000;
constexpr uint32_t kRecordLength = 10; // "KKKKK|VV\r\n"

// --- The kill -------------------------------------------------------------------

std::mt19937_64 g_random;
uint32_t g_killAt = 0; // the file-system call that kills; 0: none
uint32_t g_calls = 0;

[[noreturn]] void Die()
{
    ::raise(SIGKILL);
    std::abort();
}

// Counts the call; true when it is the one that kills.
bool KillsNow()
{
    return g_killAt != 0 && ++g_calls == g_killAt;
}

// Before or after the call, as the seed says.
void MaybeDie(bool after)
{
    if (after == (g_random() % 2 == 0))
        Die();
}

int64_t KillingWrite(int fd, const void* buffer, size_t count)
{
    if (KillsNow()) {
        const size_t part = count == 0 ? 0 : static_cast<size_t>(g_random() % count);
        if (part != 0) {
            const ssize_t written = ::write(fd, buffer, part); // as far as it gets
            static_cast<void>(written);
        }
        Die();
    }
    return ::write(fd, buffer, count);
}

int KillingFsync(int fd)
{
    if (!KillsNow())
        return ::fsync(fd);
    MaybeDie(false);
    static_cast<void>(::fsync(fd));
    Die();
}

int KillingRename(const char* from, const char* to, unsigned flags)
{
    if (!KillsNow())
        return Platform::GetSystemFileCalls().Rename(from, to, flags);
    MaybeDie(false);
    static_cast<void>(Platform::GetSystemFileCalls().Rename(from, to, flags));
    Die();
}

int KillingUnlink(const char* path)
{
    if (!KillsNow())
        return ::unlink(path);
    MaybeDie(false);
    static_cast<void>(::unlink(path));
    Die();
}

// --- sort -----------------------------------------------------------------------

std::string Record(uint32_t key)
{
    char record[kRecordLength + 1];
    std::snprintf(record, sizeof record, "%05u|%02u\r\n", key, 10 + key % 90);
    return std::string(record, kRecordLength);
}

std::string Shuffled(uint64_t seed)
{
    std::vector<uint32_t> keys(kRecords);
    for (uint32_t key = 0; key < kRecords; ++key)
        keys[key] = key;
    std::mt19937_64 random(seed);
    std::shuffle(keys.begin(), keys.end(), random);
    std::string content;
    for (uint32_t key : keys)
        content += Record(key);
    return content;
}

void SortOnce(int write)
{
    TFileDescription description(L"d", '|', "\r\n");
    description.SetFullPath(L"\\d.dat");
    description.SetFixedLayout(true);
    static_cast<void>(description.SetFieldCount(2));
    static_cast<void>(description.SetFieldWidth(0, 5));
    static_cast<void>(description.SetFieldWidth(1, 2));
    description.SetKeyFieldCount(1);
    std::unique_ptr<TVekDatabase> file = OpenDataFile(description);
    auto& sorted = dynamic_cast<TVekSortedDatabase&>(*file);
    if (write % 2 == 0)
        sorted.Sort();
    else
        sorted.SortInFile();
}

bool CheckSort(std::string& reason)
{
    std::ifstream in(Platform::GetTerminalRoot() / "d.dat", std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (content.size() != size_t(kRecords) * kRecordLength) {
        reason = "d.dat holds " + std::to_string(content.size()) + " bytes";
        return false;
    }
    std::vector<bool> seen(kRecords, false);
    for (size_t at = 0; at < content.size(); at += kRecordLength) {
        const std::string record = content.substr(at, kRecordLength);
        const uint32_t key = static_cast<uint32_t>(std::strtoul(record.c_str(), nullptr, 10));
        if (key >= kRecords || Record(key) != record || seen[key]) {
            reason = "record " + std::to_string(at / kRecordLength) + " is \"" + record.substr(0, 8) + "\"";
            return false;
        }
        seen[key] = true;
    }
    return true;
}

// --- registry -------------------------------------------------------------------

constexpr wchar_t kRegistryKey[] = L"Software\\Crash";

// Write n's text: its number, then a run whose length and letter follow n.
std::wstring RegistryText(int n)
{
    return std::to_wstring(n) + L":" + std::wstring(size_t(n % 50) * 100, wchar_t(L'a' + n % 26));
}

void SetRegistryOnce(int write, uint64_t seed)
{
    Platform::Registry registry;
    const int n = static_cast<int>(seed % 100000) * kWrites + write;
    Platform::RegistryValue value;
    value.Text = RegistryText(n);
    for (const wchar_t* name : {L"First", L"Second"}) {
        if (Platform::Status status = registry.SetValue(Platform::RegistryRoot::LocalMachine, kRegistryKey,
                name, value);
            !status) {
            std::fprintf(stderr, "SetValue: error %u\n", status.GetCode());
            std::exit(2);
        }
    }
}

bool CheckRegistry(std::string& reason)
{
    if (!std::filesystem::exists(Platform::GetTerminalRoot() / "Windows" / "registry.dat"))
        return true; // killed before the first save
    Platform::Registry registry;
    for (const wchar_t* name : {L"First", L"Second"}) {
        Platform::Result<Platform::RegistryValue> value =
            registry.GetValue(Platform::RegistryRoot::LocalMachine, kRegistryKey, name);
        if (!value) {
            if (value.GetError() == Platform::Error::FileNotFound)
                continue; // killed before the first save of this value
            reason = "the registry answers error " + std::to_string(static_cast<uint32_t>(value.GetError()));
            return false;
        }
        const int n = std::stoi(value->Text);
        if (value->Text != RegistryText(n)) {
            reason = "value " + Platform::WideToUtf8(name) + " is not whole";
            return false;
        }
    }
    return true;
}

// --- cfg ------------------------------------------------------------------------

// The values of write n: every field follows n.
class Values : public IVekConfigurationValues {
public:
    explicit Values(int n) : m_n(n) {}
    int32_t GetLanguage() const override { return m_n % 5; }
    void SetLanguage(int32_t language) override { m_loaded["language"] = std::to_string(language); }
    int32_t GetDateStyle() const override { return 3; }
    void SetDateStyle(int32_t) override {}
    char GetDecimalSeparator() const override { return '.'; }
    void SetDecimalSeparator(char) override {}
    int32_t GetClockDisplay() const override { return 1 + m_n % 2; }
    void SetClockDisplay(int32_t display) override { m_loaded["clock"] = std::to_string(display); }
    char GetFileSeparator() const override { return ','; }
    void SetFileSeparator(char) override {}
    std::string GetVariableText(uint32_t number) const override
    {
        return std::to_string(m_n) + "/" + std::to_string(number);
    }
    void SetVariableText(uint32_t number, std::string_view bytes) override
    {
        m_loaded["v" + std::to_string(number)] = std::string(bytes);
    }
    std::wstring GetTerminalIdText() override { return L"T" + std::to_wstring(m_n); }
    void SetTerminalIdText(std::wstring_view text) override { m_loaded["id text"] = Platform::WideToUtf8(text); }
    int32_t GetTerminalId() const override { return m_n % 255; }
    void SetTerminalId(int32_t id) override { m_loaded["id"] = std::to_string(id); }
    int32_t GetSubNetworkId() const override { return m_n % 7; }
    void SetSubNetworkId(int32_t id) override { m_loaded["subnet"] = std::to_string(id); }
    std::wstring GetHostAddress() const override { return L"host" + std::to_wstring(m_n); }
    void SetHostAddress(std::wstring_view address) override { m_loaded["host"] = Platform::WideToUtf8(address); }

    // What a save of this write stores, as the loader hands it over.
    std::map<std::string, std::string> Expected()
    {
        std::map<std::string, std::string> expected;
        expected["language"] = std::to_string(GetLanguage());
        expected["clock"] = std::to_string(GetClockDisplay());
        for (uint32_t number : {13u, 14u, 23u, 24u})
            expected["v" + std::to_string(number)] = GetVariableText(number);
        expected["id text"] = Platform::WideToUtf8(GetTerminalIdText());
        expected["id"] = std::to_string(GetTerminalId());
        expected["subnet"] = std::to_string(GetSubNetworkId());
        expected["host"] = Platform::WideToUtf8(GetHostAddress());
        return expected;
    }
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
    const std::filesystem::path file = Platform::GetTerminalRoot() / "Program Files" / "VEK" / "Runtime" / "VEK.cfg";
    if (!std::filesystem::exists(file))
        return true; // killed before the first save
    if (std::filesystem::file_size(file) != kConfigurationSize) {
        reason = "VEK.cfg holds " + std::to_string(std::filesystem::file_size(file)) + " bytes";
        return false;
    }
    Values loaded(0);
    if (!LoadConfiguration(loaded)) {
        reason = "VEK.cfg does not load";
        return false;
    }
    const int n = std::atoi(loaded.m_loaded["v23"].c_str());
    if (loaded.m_loaded != Values(n).Expected()) {
        reason = "VEK.cfg mixes writes (variable 23 says write " + std::to_string(n) + ")";
        return false;
    }
    return true;
}

// --- Leftovers ------------------------------------------------------------------

std::filesystem::path FolderOf(const std::string& kind)
{
    const std::filesystem::path root = Platform::GetTerminalRoot();
    if (kind == "registry")
        return root / "Windows";
    if (kind == "cfg")
        return root / "Program Files" / "VEK" / "Runtime";
    return root;
}

int Usage()
{
    std::fprintf(stderr, "usage: vekcrash setup|run|check|leftovers sort|registry|cfg <root> [seed]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    const std::string command = argv[1];
    const std::string kind = argv[2];
    if (kind != "sort" && kind != "registry" && kind != "cfg")
        return Usage();
    Platform::SetTerminalRoot(argv[3]);
    try {
        if (command == "setup") {
            std::filesystem::create_directories(FolderOf(kind));
            if (kind == "sort")
                return Platform::ReplaceTerminalFile(L"\\d.dat", Shuffled(1)).Ok() ? 0 : 1;
            return 0;
        }
        if (command == "run") {
            if (argc < 5)
                return Usage();
            const uint64_t seed = std::strtoull(argv[4], nullptr, 10);
            g_random.seed(seed);
            if (seed != 0) {
                // A save of VEK.cfg makes fewer calls than the other writes.
                const uint32_t range = kind == "cfg" ? kMaxKillCall / 2 : kMaxKillCall;
                g_killAt = 1 + static_cast<uint32_t>(g_random() % range);
                Platform::FileCalls calls;
                calls.Write = &KillingWrite;
                calls.Fsync = &KillingFsync;
                calls.Rename = &KillingRename;
                calls.Unlink = &KillingUnlink;
                Platform::SetFileCalls(calls);
            }
            for (int write = 0; write < kWrites; ++write) {
                if (kind == "sort") {
                    if (!Platform::ReplaceTerminalFile(L"\\d.dat", Shuffled(seed * kWrites + write)).Ok())
                        return 2;
                    SortOnce(write);
                } else if (kind == "registry") {
                    SetRegistryOnce(write, seed);
                } else {
                    SaveConfigurationOnce(write, seed);
                }
            }
            return 0;
        }
        if (command == "check") {
            std::string reason;
            const bool whole = kind == "sort" ? CheckSort(reason)
                : kind == "registry"          ? CheckRegistry(reason)
                                              : CheckConfiguration(reason);
            if (!whole)
                std::fprintf(stderr, "%s: %s\n", kind.c_str(), reason.c_str());
            return whole ? 0 : 1;
        }
        if (command == "leftovers") {
            int found = 0;
            for (const auto& entry : std::filesystem::directory_iterator(FolderOf(kind))) {
                const std::string name = entry.path().filename().string();
                if (name.find(".vekrep") != std::string::npos) {
                    std::fprintf(stderr, "%s: temporary left: %s\n", kind.c_str(), name.c_str());
                    ++found;
                }
            }
            return found == 0 ? 0 : 1;
        }
    } catch (const TXCeptFile& error) {
        std::fprintf(stderr, "%s: file error %u\n", kind.c_str(), error.GetCode());
        return 2;
    } catch (const TException&) {
        std::fprintf(stderr, "%s: runtime error\n", kind.c_str());
        return 2;
    }
    return Usage();
}
