// A library of the program folder loaded by its terminal file name
// ("VekHAL.dll" is VekHAL.so beside libvekplat) and bound by function name.
//
// A missing library leaves the object unloaded and a missing function binds
// to null: the ordinary "not available" path of every caller. The library is
// freed with the object unless Release hands it to the process.
//
// FIXME: move to the platform layer's libraries by name when it lands.
//
// One owner; not thread-safe.
#pragma once

#include <string_view>

class ShellLibrary {
public:
    ShellLibrary() = default;
    explicit ShellLibrary(std::string_view dllName);
    ~ShellLibrary();
    ShellLibrary(ShellLibrary&& other) noexcept;
    ShellLibrary& operator=(ShellLibrary&& other) noexcept;
    ShellLibrary(const ShellLibrary&) = delete;
    ShellLibrary& operator=(const ShellLibrary&) = delete;

    [[nodiscard]] bool IsLoaded() const { return m_handle != nullptr; }
    // The function of that name, or null (also when nothing is loaded).
    [[nodiscard]] void* FindFunction(const char* name) const;
    // Frees the library now.
    void Free();

private:
    void* m_handle = nullptr;
};
