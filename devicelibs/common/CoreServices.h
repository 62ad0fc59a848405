// The terminal's core system facts as the device libraries read them: OEM
// text, platform type, operating-system version and device control, bound by
// name from "coredll.dll". Every answer says when it failed; nothing throws.
#pragma once

#include "platform/terminal/CoreApi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class Library;
}

namespace CoreServices {

// "coredll.dll", loaded at the first ask and kept while the device library
// that asked stays loaded (an unloaded Library when it is missing). Every
// call of the core system binds from it: loading it again for each call
// looked for the file each time.
[[nodiscard]] const Platform::Library& CoreLibrary();

// The OEM information text (at most 126 characters); empty when unavailable.
[[nodiscard]] std::wstring GetOemText();
// The platform type text ("PocketPC", "SmartPhone", ...); empty when unavailable.
[[nodiscard]] std::wstring GetPlatformType();
// The operating-system version; none when it cannot be read.
[[nodiscard]] std::optional<CoreOsVersion> GetOsVersion();
// KernelIoControl; false when the call or the library is missing or refuses.
[[nodiscard]] bool KernelIoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
    uint32_t* returned = nullptr);

// The sound device's wave output volume (left channel in the low 16 bits,
// right in the high 16); false when the call or the library is missing or
// refuses.
[[nodiscard]] bool SetWaveOutVolume(uint32_t volume);
[[nodiscard]] std::optional<uint32_t> GetWaveOutVolume();

// Attributes of a terminal path (kInvalidFileAttributes when it has none).
[[nodiscard]] uint32_t GetFileAttributes(const std::wstring& terminalPath);
// Whether "\name" is a mounted volume (a folder with the temporary attribute).
[[nodiscard]] bool IsMountedVolume(const std::wstring& name);
// The names of the root's mounted volumes, in the host's name order.
[[nodiscard]] std::vector<std::wstring> ListMountedVolumes();

// Copies text and its zero into a caller's wide buffer of capacity characters;
// false (nothing written) when buffer is null or the text does not fit.
[[nodiscard]] bool CopyToBuffer(const std::wstring& text, wchar_t* buffer, size_t capacity);

} // namespace CoreServices
