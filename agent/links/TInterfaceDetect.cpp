/*
 * Decides once, at construction, whether the platform is phone-class. Only elsewhere does it build
 * a dial-up inner interface, for PPP or GPRS. Each operation forwards to that inner interface or,
 * without one, succeeds; the result and status queries answer false and the entry name is empty.
 */
#include "links/TInterfaceDetect.h"

#include "devicelibs/common/CoreServices.h"
#include "platform/Text.h"

namespace VekAgent {

bool TInterfaceDetect::DetectPhonePlatform()
{
    const auto version = CoreServices::GetOsVersion();
    // A missing version or a major version of 4 or lower means no phone platform. For example, 4.2
    // gives false, while 5.0 goes on to the type check.
    if (!version || version->Major <= 4)
        return false;
    const std::wstring type = CoreServices::GetPlatformType();
    return Platform::EqualsNoCase(type, L"PocketPC") || Platform::EqualsNoCase(type, L"SmartPhone");
}

TInterfaceDetect::TInterfaceDetect(
    std::wstring_view type, std::wstring_view name, std::wstring_view entryName, std::wstring_view settings)
    : TInterface(name, 0)
    , m_type(type)
    , m_phonePlatform(DetectPhonePlatform())
{
    // On a phone platform no inner interface is made, whatever the type.
    if (m_phonePlatform)
        return;
    // Types are compared ignoring case; any other type, such as "Default", leaves no inner
    // interface.
    if (Platform::EqualsNoCase(type, L"PPP"))
        m_inner = std::make_unique<TInterfaceRasPPP>(name, entryName, settings);
    else if (Platform::EqualsNoCase(type, L"GPRS"))
        m_inner = std::make_unique<TInterfaceRasGPRS>(name, entryName, settings);
}

TInterfaceDetect::~TInterfaceDetect() = default;

bool TInterfaceDetect::Connect()
{
    return m_inner ? m_inner->Connect() : true;
}

bool TInterfaceDetect::IsConnected()
{
    return m_inner ? m_inner->IsConnected() : true;
}

bool TInterfaceDetect::Disconnect()
{
    return m_inner ? m_inner->Disconnect() : true;
}

bool TInterfaceDetect::CheckLink()
{
    return m_inner ? m_inner->CheckLink() : true;
}

bool TInterfaceDetect::GetLastResult(uint32_t* code)
{
    return m_inner ? m_inner->GetLastResult(code) : false;
}

std::wstring TInterfaceDetect::GetEntryName() const
{
    return m_inner ? m_inner->GetEntryName() : std::wstring();
}

bool TInterfaceDetect::GetRasStatus(std::wstring& text) const
{
    return m_inner ? m_inner->Describe(text) : false;
}

} // namespace VekAgent
