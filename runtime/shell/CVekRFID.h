// The RFID wrapper: the RFID reader's library a script loads, its VEKRFID_
// exports bound by name; every operation answers 0 when its export is
// missing. The reader posts its notification message to the window given to
// Initialize when a tag has been read. Shared like every device wrapper
// (shell/CVekDeviceLibrary.h).
#pragma once

#include "shell/CVekDeviceLibrary.h"

#include <cstdint>
#include <memory>
#include <string>

class CVekBaseRFID {
public:
    virtual ~CVekBaseRFID() = default;
    virtual int Initialize(uintptr_t window) = 0;
    virtual int Uninitialize() = 0;
    virtual int Enable() = 0;
    virtual int Disable() = 0;
    virtual int IsEnabled() = 0;
    virtual int SubmitRead(int mode) = 0;
    virtual int CancelRead() = 0;
    virtual int OnRFIDDone(uintptr_t wParam, intptr_t lParam) = 0;
    virtual int GetData(wchar_t* buffer, int length) = 0;
    virtual int GetDataLength() = 0;
};

class CVekRFID final : public CVekBaseRFID, public CVekDeviceLibrary {
public:
    struct Entries {
        int (*Initialize)(uintptr_t) = nullptr;
        int (*Uninitialize)() = nullptr;
        int (*Enable)() = nullptr;
        int (*Disable)() = nullptr;
        int (*IsEnabled)() = nullptr;
        int (*SubmitRead)(int) = nullptr;
        int (*CancelRead)() = nullptr;
        int (*OnRFIDDone)(uintptr_t, intptr_t) = nullptr;
        int (*GetData)(wchar_t*, int) = nullptr;
        int (*GetDataLength)() = nullptr;
    };

    [[nodiscard]] static std::shared_ptr<CVekRFID> Create(std::wstring_view fileName);

    [[nodiscard]] const Entries& GetEntries() const { return m_entries; }
    // The tag just read: 1 with its text, 0 when the library cannot give one.
    int ReadTag(std::wstring& text);

    int Initialize(uintptr_t window) override { return m_entries.Initialize ? m_entries.Initialize(window) : 0; }
    int Uninitialize() override { return m_entries.Uninitialize ? m_entries.Uninitialize() : 0; }
    int Enable() override { return m_entries.Enable ? m_entries.Enable() : 0; }
    int Disable() override { return m_entries.Disable ? m_entries.Disable() : 0; }
    int IsEnabled() override { return m_entries.IsEnabled ? m_entries.IsEnabled() : 0; }
    int SubmitRead(int mode) override { return m_entries.SubmitRead ? m_entries.SubmitRead(mode) : 0; }
    int CancelRead() override { return m_entries.CancelRead ? m_entries.CancelRead() : 0; }
    int OnRFIDDone(uintptr_t wParam, intptr_t lParam) override
    {
        return m_entries.OnRFIDDone ? m_entries.OnRFIDDone(wParam, lParam) : 0;
    }
    int GetData(wchar_t* buffer, int length) override
    {
        // The data is only asked for when its length can be asked too.
        return m_entries.GetDataLength && m_entries.GetData ? m_entries.GetData(buffer, length) : 0;
    }
    int GetDataLength() override { return m_entries.GetDataLength ? m_entries.GetDataLength() : 0; }

private:
    friend class CVekDeviceLibrary;
    CVekRFID(Platform::Library library, std::wstring fileName);

    Entries m_entries;
};
