/*
 * Holds a dlopen handle to a library in the program folder, mapping a ".dll" name to ".so". The
 * object owns the handle, can only move it, and closes it when freed or destroyed.
 */
#include "shell/ShellLibrary.h"

#include "platform/TerminalRoot.h"

#include <dlfcn.h>

#include <string>
#include <utility>

namespace {

// "X.dll" (any case of the extension) is "X.so"; a name with a folder is
// refused, so nothing outside the program folder is ever loaded.
std::string HostFileName(std::string_view dllName)
{
    if (dllName.empty() || dllName.find_first_of("/\\") != std::string_view::npos)
        return {};
    std::string name(dllName);
    // "VekHAL.DLL" becomes "VekHAL.so". A name of exactly ".dll" is too short to lose its
    // extension and becomes ".dll.so".
    if (name.size() > 4) {
        std::string extension = name.substr(name.size() - 4);
        for (char& c : extension)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (extension == ".dll")
            name.resize(name.size() - 4);
    }
    return name + ".so";
}

} // namespace

ShellLibrary::ShellLibrary(std::string_view dllName)
{
    std::string file = HostFileName(dllName);
    if (file.empty())
        return;
    std::string path = (Platform::GetProgramFolder() / file).string();
    // RTLD_NOW resolves every symbol at load, so a library with unresolved symbols fails to open.
    // A failed load leaves the handle null, and FindFunction then returns null.
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

ShellLibrary::~ShellLibrary()
{
    Free();
}

ShellLibrary::ShellLibrary(ShellLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
{
}

ShellLibrary& ShellLibrary::operator=(ShellLibrary&& other) noexcept
{
    // The self-move check keeps a library from closing its own handle.
    if (this != &other) {
        Free();
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

void* ShellLibrary::FindFunction(const char* name) const
{
    return m_handle != nullptr ? ::dlsym(m_handle, name) : nullptr;
}

void ShellLibrary::Free()
{
    // The handle is cleared before dlclose, so a later Free or the destructor does not close it a
    // second time.
    if (m_handle != nullptr)
        ::dlclose(std::exchange(m_handle, nullptr));
}
