// The interfaces of types "PPP", "GPRS" and "Default": they decide once, when
// built, whether the terminal is a phone-class platform (platform type
// "PocketPC" or "SmartPhone" on a system of major version 5 or later). There
// the platform keeps its own links, so the interface holds nothing and every
// operation succeeds. Elsewhere a PPP or GPRS interface holds a dial-up
// interface (TInterfaceRasPPP, TInterfaceRasGPRS) and forwards to it;
// "Default" holds nothing on any platform.
//
// Owned by the core's TInterfaces; no lock of its own (the inner interface
// is called from connection threads and the core as any interface is).
#pragma once

#include "links/TInterfaceRas.h"

#include <memory>
#include <string>
#include <string_view>

namespace VekAgent {

class TInterfaceDetect : public TInterface {
public:
    TInterfaceDetect(std::wstring_view type, std::wstring_view name, std::wstring_view entryName,
        std::wstring_view settings);
    ~TInterfaceDetect() override;

    bool Connect() override;
    [[nodiscard]] bool IsConnected() override;
    bool Disconnect() override;
    [[nodiscard]] bool CheckLink() override;
    bool GetLastResult(uint32_t* code) override;

    // The dial-up entry name of the inner interface; empty without one.
    [[nodiscard]] std::wstring GetEntryName() const;
    // The inner interface's settings text; false without one.
    bool GetRasStatus(std::wstring& text) const;

    [[nodiscard]] const std::wstring& GetType() const { return m_type; }
    [[nodiscard]] bool IsPhonePlatform() const { return m_phonePlatform; }
    [[nodiscard]] TInterfaceRas* GetInner() const { return m_inner.get(); }

    // The terminal's decision: platform type and system version from the
    // terminal's core library; a failing query counts as no phone platform.
    [[nodiscard]] static bool DetectPhonePlatform();

private:
    std::wstring m_type;
    bool m_phonePlatform;
    std::unique_ptr<TInterfaceRas> m_inner; // null on a phone platform and for "Default"
};

class TInterfacePPP : public TInterfaceDetect {
public:
    TInterfacePPP(std::wstring_view name, std::wstring_view entryName, std::wstring_view settings)
        : TInterfaceDetect(L"PPP", name, entryName, settings)
    {
    }
};

class TInterfaceGPRS : public TInterfaceDetect {
public:
    TInterfaceGPRS(std::wstring_view name, std::wstring_view entryName, std::wstring_view settings)
        : TInterfaceDetect(L"GPRS", name, entryName, settings)
    {
    }
};

class TInterfaceDefault : public TInterfaceDetect {
public:
    explicit TInterfaceDefault(std::wstring_view name)
        : TInterfaceDetect(L"Default", name, L"", L"")
    {
    }
};

} // namespace VekAgent
