/*
 * Answers the terminal's core system questions by binding each function by name from the one
 * cached core library on every call. A missing library or function becomes an empty text, a none,
 * false or the invalid-attributes value, never an error. Listing volumes walks the host folder
 * behind the terminal root and keeps only the names whose terminal attributes mark a mounted
 * volume.
 */
#include "CoreServices.h"

#include "VendorBinding.h"

#include "platform/TerminalPath.h"
#include "platform/Text.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>

namespace CoreServices {
namespace {

// Texts of the system are read into 127 characters, as the terminal's callers did.
constexpr uint32_t kSystemTextChars = 127;

std::wstring GetSystemText(uint32_t action)
{
    const Platform::Library& core = CoreLibrary();
    auto systemParameters = BindVendor<CoreSystemParametersFunction>(core, "SystemParametersInfoW");
    if (!systemParameters)
        return {};
    // The array has one slot past the 127 passed as its size, and that slot is zeroed after the
    // call, so the text ends even when the call fills every slot; the returned string stops at the
    // first zero.
    wchar_t text[kSystemTextChars + 1] = {};
    if (systemParameters(action, kSystemTextChars, text, 0) != 1)
        return {};
    text[kSystemTextChars] = 0;
    return text;
}

} // namespace

const Platform::Library& CoreLibrary()
{
    // A function-local static: loaded once on the first call, once even when calls are concurrent
    // by the language's rule, and kept until the program's statics are destroyed.
    static const Platform::Library core = LoadVendorLibrary("coredll.dll");
    return core;
}

std::wstring GetOemText()
{
    return GetSystemText(kSpiGetOemInfo);
}

std::wstring GetPlatformType()
{
    return GetSystemText(kSpiGetPlatformType);
}

std::optional<CoreOsVersion> GetOsVersion()
{
    const Platform::Library& core = CoreLibrary();
    auto getVersion = BindVendor<CoreGetVersionFunction>(core, "GetVersionExW");
    CoreOsVersion version {};
    if (!getVersion || getVersion(&version) != 1)
        return std::nullopt;
    return version;
}

bool KernelIoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize, uint32_t* returned)
{
    const Platform::Library& core = CoreLibrary();
    auto control = BindVendor<CoreKernelIoControlFunction>(core, "KernelIoControl");
    // When the caller passes null for returned, this local takes its place, so the bound function
    // always has somewhere to write the count.
    uint32_t ignored = 0;
    return control && control(code, in, inSize, out, outSize, returned ? returned : &ignored) == 1;
}

bool SetWaveOutVolume(uint32_t volume)
{
    const Platform::Library& core = CoreLibrary();
    auto setVolume = BindVendor<CoreWaveOutSetVolumeFunction>(core, "waveOutSetVolume");
    return setVolume && setVolume(kWaveMapper, volume) == 0;
}

std::optional<uint32_t> GetWaveOutVolume()
{
    const Platform::Library& core = CoreLibrary();
    auto getVolume = BindVendor<CoreWaveOutGetVolumeFunction>(core, "waveOutGetVolume");
    uint32_t volume = 0;
    if (!getVolume || getVolume(kWaveMapper, &volume) != 0)
        return std::nullopt;
    return volume;
}

uint32_t GetFileAttributes(const std::wstring& terminalPath)
{
    const Platform::Library& core = CoreLibrary();
    auto getAttributes = BindVendor<CoreGetFileAttributesFunction>(core, "GetFileAttributesW");
    return getAttributes ? getAttributes(terminalPath.c_str()) : kInvalidFileAttributes;
}

bool IsMountedVolume(const std::wstring& name)
{
    // "Storage Card" is looked up as "\Storage Card"; the invalid value is excluded first, then
    // both the directory bit and the temporary bit must be set.
    uint32_t attributes = GetFileAttributes(L"\\" + name);
    return attributes != kInvalidFileAttributes && (attributes & kFileAttributeDirectory)
        && (attributes & kFileAttributeTemporary);
}

std::vector<std::wstring> ListMountedVolumes()
{
    std::vector<std::wstring> names;
    // The terminal root "\" mapped to its host folder; when that mapping fails the list is empty.
    auto root = Platform::ToHostPath(L"\\");
    if (!root.Ok())
        return names;
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(root.Value(), error))
        entries.push_back(entry.path().filename());
    // Sorted in host path order before filtering, which gives the order of the returned names.
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        std::wstring name = Platform::Utf8ToWide(entry.string());
        if (IsMountedVolume(name))
            names.push_back(name);
    }
    return names;
}

bool CopyToBuffer(const std::wstring& text, wchar_t* buffer, size_t capacity)
{
    // The terminating zero counts: with capacity 4, "abc" (3 + 1) is copied, while "abcd" is
    // refused and the buffer is left as it was.
    if (!buffer || text.size() + 1 > capacity)
        return false;
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

} // namespace CoreServices
