// What every device-library wrapper holds: the loaded library, the file name
// the script gave, and the version text the library reports.
//
// The optional device libraries (scanner, WLAN, Bluetooth, GPRS, RFID) are
// loaded by the file name a script names, from the program folder: a
// terminal path counts by its file name ("\Windows\VekScanSBL.dll" is
// VekScanSBL.dll), a host path ("/x.so", "../x.so") is refused. Each
// wrapper binds the library's exports by name; a missing export is null and
// the operation that would call it answers a fixed default instead.
//
// A wrapper is made on the thread that loads it and then used from any
// thread while shared ownership keeps it (and so its library) alive: a
// caller that took the wrapper keeps using it even after a load of the
// same kind replaced it. Bound entries never change after construction.
#pragma once

#include "platform/Library.h"

#include <memory>
#include <string>
#include <string_view>

class CVekDeviceLibrary {
public:
    static constexpr size_t kVersionBytes = 256;

    virtual ~CVekDeviceLibrary() = default;
    CVekDeviceLibrary(const CVekDeviceLibrary&) = delete;
    CVekDeviceLibrary& operator=(const CVekDeviceLibrary&) = delete;

    // The library by the name a script gives; ModuleNotFound for an empty
    // name, a host path or a missing library.
    [[nodiscard]] static Platform::Result<Platform::Library> LoadByScriptName(std::wstring_view fileName);

    [[nodiscard]] const std::wstring& GetFileName() const { return m_fileName; }
    // What the library's version export wrote, else the wrapper's default.
    [[nodiscard]] const std::wstring& GetVersionText() const { return m_version; }

protected:
    // A new wrapper W (constructed from the library and the name) of the
    // library of that name; null when it cannot be loaded.
    template <typename W>
    [[nodiscard]] static std::shared_ptr<W> LoadWrapper(std::wstring_view fileName)
    {
        auto library = LoadByScriptName(fileName);
        if (!library.Ok())
            return nullptr;
        return std::shared_ptr<W>(new W(std::move(library.Value()), std::wstring(fileName)));
    }

    CVekDeviceLibrary(Platform::Library library, std::wstring fileName, std::wstring defaultVersion);

    // The export of that name as a function pointer of type F, or null.
    template <typename F>
    [[nodiscard]] F Bind(const char* name) const
    {
        auto address = m_library.GetFunction(name);
        return address.Ok() ? reinterpret_cast<F>(address.Value()) : nullptr;
    }
    // Calls the export "GetDllVersion" (char buffer) when there is one.
    void ReadDllVersion();

    Platform::Library m_library;
    std::wstring m_fileName;
    std::wstring m_version;
};
