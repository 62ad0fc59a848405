/*
 * Holds what the device wrappers share: the library loaded by the script's name and the version
 * text, read from the optional GetDllVersion export.
 */
#include "shell/CVekDeviceLibrary.h"

#include "platform/Text.h"

CVekDeviceLibrary::CVekDeviceLibrary(Platform::Library library, std::wstring fileName, std::wstring defaultVersion)
    : m_library(std::move(library)), m_fileName(std::move(fileName)), m_version(std::move(defaultVersion))
{
}

Platform::Result<Platform::Library> CVekDeviceLibrary::LoadByScriptName(std::wstring_view fileName)
{
    // A trailing backslash, as in "\Windows\", leaves an empty name, which is refused below.
    const size_t folder = fileName.find_last_of(L'\\');
    const std::wstring_view name = folder == std::wstring_view::npos ? fileName : fileName.substr(folder + 1);
    if (name.empty() || name == L"." || name == L".." || name.find(L'/') != std::wstring_view::npos)
        return Platform::Error::ModuleNotFound;
    return Platform::Library::Load(name);
}

void CVekDeviceLibrary::ReadDllVersion()
{
    using VersionFunction = char* (*)(char* buffer);
    if (auto getVersion = Bind<VersionFunction>("GetDllVersion")) {
        // The buffer starts zeroed and its last byte is forced to the terminator, so the text
        // stays within 256 bytes; the export's return value is ignored.
        char buffer[kVersionBytes] = {};
        (void)getVersion(buffer);
        buffer[kVersionBytes - 1] = '\0';
        m_version = Platform::AnsiToWide(buffer);
    }
}
