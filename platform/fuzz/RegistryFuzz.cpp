// libFuzzer target: untrusted bytes as the registry file. Every key and value
// the file gives is read back through the registry's calls. A file that does
// not read must answer InvalidData to every call, be kept as "<file>.corrupt"
// and never be written over; a file that reads must survive a change: after
// one value is set, the rewritten file reads back as the same tree plus that
// value.
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/fuzz/FuzzRoot.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace {

using Platform::Registry;
using Platform::RegistryRoot;
using Platform::RegistryValue;

// Keys deeper than this are not generated: the registry's depth bound is its
// own concern, this target checks the text form.
constexpr size_t kMaxDepth = 64;
// Keys walked per input, to keep each run short.
constexpr size_t kMaxKeys = 4096;

// Every key path (root first, "\" between names) with its values by name as
// the enumerations answer them.
using Snapshot = std::map<std::wstring, std::map<std::wstring, RegistryValue>>;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "registry: %s\n", what);
    std::abort();
}

size_t Depth(std::string_view text)
{
    size_t deepest = 0;
    size_t depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            depth = 0;
            continue;
        }
        // A "\" written as such or escaped as %5C both separate names.
        const bool escaped = text[i] == '%' && i + 2 < text.size() && text[i + 1] == '5'
            && (text[i + 2] == 'C' || text[i + 2] == 'c');
        if (text[i] == '\\' || escaped)
            deepest = std::max(deepest, ++depth);
    }
    return deepest;
}

// False when the first call already refuses the file.
bool Walk(Registry& registry, RegistryRoot root, const std::wstring& rootName, const std::wstring& key,
    Snapshot& snapshot)
{
    if (snapshot.size() >= kMaxKeys)
        return true;
    auto values = registry.EnumerateValues(root, key);
    if (!values) {
        if (values.GetError() == Platform::Error::InvalidData && snapshot.empty())
            return false;
        Fail("an enumerated key does not list its values");
    }
    auto& stored = snapshot[key.empty() ? rootName : rootName + L"\\" + key];
    for (const std::wstring& name : values.Value()) {
        auto value = registry.GetValue(root, key, name);
        if (!value)
            Fail("an enumerated value does not read");
        stored[name] = value.Value();
    }
    auto subKeys = registry.EnumerateSubKeys(root, key);
    if (!subKeys)
        Fail("an enumerated key does not list its subkeys");
    for (const std::wstring& name : subKeys.Value())
        Walk(registry, root, rootName, key.empty() ? name : key + L"\\" + name, snapshot);
    return true;
}

bool Read(Snapshot& snapshot)
{
    Registry registry;
    return Walk(registry, RegistryRoot::LocalMachine, L"HKEY_LOCAL_MACHINE", L"", snapshot)
        && Walk(registry, RegistryRoot::CurrentUser, L"HKEY_CURRENT_USER", L"", snapshot);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (Depth(text) > kMaxDepth)
        return 0;
    const std::filesystem::path file = VekFuzz::WriteInput("Windows/registry.dat", data, size);
    const std::filesystem::path corrupt = std::filesystem::path(file) += ".corrupt";
    std::error_code error;
    std::filesystem::remove(corrupt, error);

    Snapshot before;
    RegistryValue probe;
    probe.Type = Platform::RegistryType::Number;
    probe.Number = 7;
    if (!Read(before)) {
        Registry registry;
        if (registry.SetValue(RegistryRoot::CurrentUser, L"Fuzz", L"probe", probe).GetError()
            != Platform::Error::InvalidData)
            Fail("a damaged file took a change");
        if (VekFuzz::ReadHostFile(file) != text)
            Fail("a damaged file was written over");
        if (VekFuzz::ReadHostFile(corrupt) != text)
            Fail("a damaged file was not kept");
        return 0;
    }
    if (before.size() >= kMaxKeys)
        return 0; // walked in part: nothing to compare with

    {
        Registry registry;
        if (!registry.SetValue(RegistryRoot::CurrentUser, L"Fuzz", L"probe", probe))
            Fail("a change to a sound file failed");
    }
    Snapshot after;
    if (!Read(after))
        Fail("the rewritten file does not read");
    // The probe as Walk finds it: under the file's own spelling of the key,
    // replacing a value of the same name in any case.
    std::wstring probeKey = L"HKEY_CURRENT_USER\\Fuzz";
    for (const auto& [path, values] : before)
        if (Platform::EqualsNoCase(path, probeKey))
            probeKey = path;
    auto& probed = before[probeKey];
    std::erase_if(probed, [](const auto& entry) { return Platform::EqualsNoCase(entry.first, L"probe"); });
    probed[L"probe"] = probe;
    if (before != after)
        Fail("the rewritten file reads back differently");
    return 0;
}
