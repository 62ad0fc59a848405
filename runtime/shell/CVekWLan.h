// The WLAN wrapper: the WLAN status library a script loads, its VEKWLAN_
// exports bound by name. The library has no initialisation of its own.
// Shared like every device wrapper (shell/CVekDeviceLibrary.h).
#pragma once

#include "shell/CVekDeviceLibrary.h"

#include <memory>

class CVekBaseWLan {
public:
    virtual ~CVekBaseWLan() = default;
    virtual int IsAssociated() = 0;
    virtual int GetAdapterMacAddress(char* buffer) = 0;
    virtual int GetSignalStrength() = 0;
};

class CVekWLan final : public CVekBaseWLan, public CVekDeviceLibrary {
public:
    struct Entries {
        int (*IsAssociated)() = nullptr;
        int (*GetAdapterMacAddress)(char*) = nullptr;
        int (*GetSignalStrength)() = nullptr;
        int (*GetNumberOfBars)() = nullptr; // asked for; the system's own library has none
    };

    // Loads and wraps; null when the library cannot be loaded.
    [[nodiscard]] static std::shared_ptr<CVekWLan> Create(std::wstring_view fileName);

    [[nodiscard]] const Entries& GetEntries() const { return m_entries; }

    int IsAssociated() override { return m_entries.IsAssociated ? m_entries.IsAssociated() : 0; }
    int GetAdapterMacAddress(char* buffer) override
    {
        return m_entries.GetAdapterMacAddress ? m_entries.GetAdapterMacAddress(buffer) : 0;
    }
    int GetSignalStrength() override { return m_entries.GetSignalStrength ? m_entries.GetSignalStrength() : -1; }

private:
    friend class CVekDeviceLibrary;
    CVekWLan(Platform::Library library, std::wstring fileName);

    Entries m_entries;
};
