// The GPRS wrapper: the GPRS modem's library a script loads, its VEKGPRS_
// exports bound by name; every operation answers 0 when its export is
// missing. The dial-up connection hands Connect its settings record
// (shell/GprsConnectParams.h). Shared like every device wrapper
// (shell/CVekDeviceLibrary.h).
//
// The library has no export that tells whether a connection is up, so the
// wrapper remembers it: a Connect that answers 0 brings it up, a Disconnect
// that answers non-zero takes it down (IsConnected, any thread).
#pragma once

#include "shell/CVekDeviceLibrary.h"
#include "shell/GprsConnectParams.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CVekBaseGprs {
public:
    virtual ~CVekBaseGprs() = default;
    virtual int Initialize(uintptr_t window) = 0;
    virtual int Uninitialize() = 0;
    // 0 connected, else the library's error code.
    virtual int Connect(const VekGprsConnectParams* params) = 0;
    // Non-zero once disconnected.
    virtual int Disconnect() = 0;
    // Whether the last Connect succeeded and no Disconnect followed.
    [[nodiscard]] virtual bool IsConnected() const = 0;
};

class CVekGprs final : public CVekBaseGprs, public CVekDeviceLibrary {
public:
    struct Entries {
        int (*Initialize)(uintptr_t) = nullptr;
        int (*Uninitialize)() = nullptr;
        int (*Connect)(const VekGprsConnectParams*) = nullptr;
        int (*Disconnect)() = nullptr;
    };

    // Loads and wraps; null when the library cannot be loaded.
    [[nodiscard]] static std::shared_ptr<CVekGprs> Create(std::wstring_view fileName);

    [[nodiscard]] const Entries& GetEntries() const { return m_entries; }

    int Initialize(uintptr_t window) override { return m_entries.Initialize ? m_entries.Initialize(window) : 0; }
    int Uninitialize() override { return m_entries.Uninitialize ? m_entries.Uninitialize() : 0; }
    int Connect(const VekGprsConnectParams* params) override
    {
        const int result = m_entries.Connect ? m_entries.Connect(params) : 0;
        if (result == 0)
            m_connected = true;
        return result;
    }
    int Disconnect() override
    {
        const int result = m_entries.Disconnect ? m_entries.Disconnect() : 0;
        if (result != 0)
            m_connected = false;
        return result;
    }
    [[nodiscard]] bool IsConnected() const override { return m_connected.load(); }

private:
    friend class CVekDeviceLibrary;
    CVekGprs(Platform::Library library, std::wstring fileName);

    Entries m_entries;
    std::atomic<bool> m_connected{false};
};
