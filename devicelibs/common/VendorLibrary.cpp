/*
 * Owns a dlopen handle for a vendor library found in the program folder by its terminal name. The
 * handle is closed when the object goes, and symbols are looked up with dlsym.
 */
#include "VendorLibrary.h"

#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace {

// "X.dll" -> "X.so"; any other name unchanged.
std::string HostFileName(std::string_view dllName)
{
    std::string name(dllName);
    // The suffix test ignores case, so "Scan.DLL" becomes "Scan.so"; a name of exactly four
    // characters, such as ".dll", is kept unchanged.
    if (name.size() > 4 && Platform::AnsiEqualsNoCase(std::string_view(name).substr(name.size() - 4), ".dll"))
        name.replace(name.size() - 4, 4, ".so");
    return name;
}

} // namespace

VendorLibrary::VendorLibrary(std::string_view dllName)
{
    if (dllName.empty() || dllName.find('/') != std::string_view::npos || dllName.find('\\') != std::string_view::npos)
        return; // only plain file names of the program folder
    std::filesystem::path folder = Platform::GetProgramFolder();
    std::string fileName = HostFileName(dllName);
    std::filesystem::path file = folder / fileName;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        file.clear();
        // The exact name was absent, so the first entry whose name matches ignoring case is taken,
        // in the directory's iteration order.
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (Platform::AnsiEqualsNoCase(entry.path().filename().string(), fileName)) {
                file = entry.path();
                break;
            }
        }
        if (file.empty())
            return;
    }
    // RTLD_NOW resolves every symbol at load, so an unresolvable library fails here rather than at
    // a call, and RTLD_LOCAL keeps its symbols out of other libraries' lookups. On failure the
    // handle stays null.
    m_handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

VendorLibrary::~VendorLibrary()
{
    if (m_handle)
        dlclose(m_handle);
}

VendorLibrary::VendorLibrary(VendorLibrary&& other) noexcept : m_handle(other.m_handle)
{
    other.m_handle = nullptr;
}

VendorLibrary& VendorLibrary::operator=(VendorLibrary&& other) noexcept
{
    if (this != &other) {
        if (m_handle)
            dlclose(m_handle);
        m_handle = other.m_handle;
        other.m_handle = nullptr;
    }
    return *this;
}

void* VendorLibrary::FindSymbol(const char* name) const
{
    return m_handle && name ? dlsym(m_handle, name) : nullptr;
}
