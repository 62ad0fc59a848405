// A vendor library of the terminal, loaded by its file name and bound by
// function name, as the device libraries reach the terminal's services.
//
// "X.dll" is X.so in the program folder (found case-insensitively when the
// exact name is absent). A missing library leaves the object unloaded and a
// missing function binds to null: both are the ordinary "not available" path
// of every caller, never an error. The library is unloaded with the object.
//
// Not thread-safe; one owner. Not for the system's own plug-ins.
#pragma once

#include <string>
#include <string_view>

class VendorLibrary {
public:
    VendorLibrary() = default;
    explicit VendorLibrary(std::string_view dllName);
    ~VendorLibrary();
    VendorLibrary(VendorLibrary&& other) noexcept;
    VendorLibrary& operator=(VendorLibrary&& other) noexcept;
    VendorLibrary(const VendorLibrary&) = delete;
    VendorLibrary& operator=(const VendorLibrary&) = delete;

    [[nodiscard]] bool IsLoaded() const { return m_handle != nullptr; }

    // The function of that name, or null (also when the library is not loaded).
    template <typename Function>
    [[nodiscard]] Function Bind(const char* name) const
    {
        return reinterpret_cast<Function>(FindSymbol(name));
    }

    // Keeps the library loaded for the rest of the process (the object forgets it).
    void Release() { m_handle = nullptr; }

private:
    [[nodiscard]] void* FindSymbol(const char* name) const;
    void* m_handle = nullptr;
};
