/*
 * Wraps the serial line so that, when a Bluetooth library wrapper is given, Activate first asks it
 * to connect and takes its port name, and Deactivate closes the port before ending the library's
 * link.
 */
#include "comms/TDevBluetooth.h"

#include "foundation/TException.h"
#include "platform/Text.h"
#include "shell/CVekBluetooth.h"

#include <array>

namespace {

constexpr uint32_t kConnectRefused = static_cast<uint32_t>(-1);

} // namespace

TDevBluetooth::TDevBluetooth(std::shared_ptr<CVekBaseBluetooth> bluetooth)
    : TDevSerialLine(L"COM1:")
    , m_bluetooth(std::move(bluetooth))
{
    if (!m_bluetooth)
        return;
    std::array<wchar_t, CVekBluetooth::kAddressChars> address {};
    if (m_bluetooth->GetDefaultBtAddress(address.data(), static_cast<int>(address.size())) != 0) {
        // Keeps the address terminated even if the library filled the whole buffer.
        address.back() = L'\0';
        (void)m_bluetooth->SetBtAddress(address.data());
    }
}

TDevBluetooth::~TDevBluetooth()
{
    if (IsActive()) {
        TDevSerialLine::Deactivate();
        if (m_bluetooth)
            (void)m_bluetooth->Uninit();
    }
}

bool TDevBluetooth::Activate()
{
    if (IsActive())
        return true;
    if (m_bluetooth) {
        // A Connect result of 0 counts as a refusal, and no port is opened.
        if (m_bluetooth->Connect() == 0)
            throw TXCeptNetwork(TXCeptNetwork::kDeviceBusy, kConnectRefused, L"TDevBluetooth", __LINE__);
        // The port name must be in place before the base's Activate opens it.
        SetPortName(m_bluetooth->GetPort());
    }
    return TDevSerialLine::Activate();
}

bool TDevBluetooth::Deactivate()
{
    if (!IsActive())
        return false;
    // The port closes before the library's Uninit.
    const bool was = TDevSerialLine::Deactivate();
    if (m_bluetooth)
        (void)m_bluetooth->Uninit();
    return was;
}

void TDevBluetooth::SetParam(uint32_t index, std::string_view text)
{
    if (index == 1 && m_bluetooth)
        (void)m_bluetooth->SetBtAddress(Platform::AnsiToWide(text).c_str());
}
