// The Bluetooth wrapper: the Bluetooth library a script loads, its VEKBT_
// exports bound by name. The library links the terminal to one remote device
// over a serial port of its own; every operation answers 0 when its export
// is missing, the port "COMx:". Shared like every device wrapper
// (shell/CVekDeviceLibrary.h).
#pragma once

#include "shell/CVekDeviceLibrary.h"

#include <memory>
#include <string>
#include <string_view>

class CVekBaseBluetooth {
public:
    virtual ~CVekBaseBluetooth() = default;
    virtual int Init() = 0;
    virtual int Uninit() = 0;
    virtual int GetBtAddress(wchar_t* buffer, int size) = 0;
    virtual int SetBtAddress(const wchar_t* address) = 0;
    virtual int GetDefaultBtAddress(wchar_t* buffer, int size) = 0;
    virtual int SetDefaultBtAddress(const wchar_t* address) = 0;
    virtual int SetPort(const wchar_t* port) = 0;
    virtual std::wstring GetPort() = 0;
    virtual int GetBtType() = 0;
    virtual int Connect() = 0;
};

class CVekBluetooth final : public CVekBaseBluetooth, public CVekDeviceLibrary {
public:
    static constexpr wchar_t kUnknownPort[] = L"COMx:";
    static constexpr int kAddressChars = 18; // the buffer a default address is read into

    struct Entries {
        int (*Init)() = nullptr;
        int (*Uninit)() = nullptr;
        int (*GetBtAddress)(wchar_t*, int) = nullptr;
        int (*SetBtAddress)(const wchar_t*) = nullptr;
        int (*GetDefaultBtAddress)(wchar_t*, int) = nullptr;
        int (*SetDefaultBtAddress)(const wchar_t*) = nullptr;
        int (*SetPort)(const wchar_t*) = nullptr;
        const wchar_t* (*GetPort)() = nullptr;
        int (*GetBTType)() = nullptr;
        int (*Connect)() = nullptr;
    };

    // Loads the library and initialises it (VEKBT_Init); a library that does
    // not load or refuses to initialise is freed again: null. A new wrapper
    // is handed the default remote address the script set (when not empty).
    [[nodiscard]] static std::shared_ptr<CVekBluetooth> Create(std::wstring_view fileName,
        std::wstring_view defaultAddress);

    [[nodiscard]] const Entries& GetEntries() const { return m_entries; }
    // The default remote address: 1 with its text, 0 when the library has none.
    int ReadDefaultAddress(std::wstring& address);

    int Init() override { return m_entries.Init ? m_entries.Init() : 0; }
    int Uninit() override { return m_entries.Uninit ? m_entries.Uninit() : 0; }
    int GetBtAddress(wchar_t* buffer, int size) override
    {
        return m_entries.GetBtAddress ? m_entries.GetBtAddress(buffer, size) : 0;
    }
    int SetBtAddress(const wchar_t* address) override
    {
        return m_entries.SetBtAddress ? m_entries.SetBtAddress(address) : 0;
    }
    int GetDefaultBtAddress(wchar_t* buffer, int size) override
    {
        return m_entries.GetDefaultBtAddress ? m_entries.GetDefaultBtAddress(buffer, size) : 0;
    }
    int SetDefaultBtAddress(const wchar_t* address) override
    {
        return m_entries.SetDefaultBtAddress ? m_entries.SetDefaultBtAddress(address) : 0;
    }
    int SetPort(const wchar_t* port) override { return m_entries.SetPort ? m_entries.SetPort(port) : 0; }
    std::wstring GetPort() override;
    int GetBtType() override { return m_type; }
    int Connect() override { return m_entries.Connect ? m_entries.Connect() : 0; }

private:
    friend class CVekDeviceLibrary;
    CVekBluetooth(Platform::Library library, std::wstring fileName);

    int m_type = 0; // the stack's kind, asked once at load
    Entries m_entries;
};
