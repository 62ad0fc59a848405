/*
 * Logs in to an FTP server on open and ends the session on close, keeping an optional host route
 * up for the length of the session; parameter texts are stored cut to field size.
 */
#include "comms/TDeviceSockFTP.h"

#include "comms/FtpClient.h"

#include "platform/Text.h"

namespace {

// The address text as the FTP client takes it: ANSI, at most 128 bytes.
constexpr size_t kAddressBytes = 128;

std::string Field(std::string_view text)
{
    // Keeps at most 63 bytes, one below kFieldBytes.
    return std::string(text.substr(0, TDeviceSockFTP::kFieldBytes - 1));
}

} // namespace

TDeviceSockFTP::~TDeviceSockFTP()
{
    TDeviceSockFTP::Close();
}

bool TDeviceSockFTP::IsSame(std::wstring_view name, const std::wstring_view* option)
{
    // A matching name and option count as the same link only while the FTP session still stands,
    // so a dropped session is opened again.
    return TDevice::IsSame(name, option) && FtpIsConnected();
}

int32_t TDeviceSockFTP::Open(std::wstring_view address, const std::wstring_view* option)
{
    if (IsSame(address, option))
        return 0;
    const bool routed = option != nullptr && !option->empty();
    if (routed)
        (void)AddHostRoute(*option, address);
    const std::string host = Platform::WideToAnsi(address).substr(0, kAddressBytes);
    if (!FtpConnect(host, m_user, m_password, m_directory, [this] { return IsInterrupted(); })) {
        // A failed log-in removes the route and leaves the device closed, answering 0 instead of
        // throwing.
        if (routed)
            (void)RemoveHostRoute();
        TDevice::Close();
        return 0;
    }
    return TDevice::Open(address, option);
}

void TDeviceSockFTP::Close()
{
    if (!IsOpen())
        return;
    FtpClose();
    (void)RemoveHostRoute();
    TDevice::Close();
}

void TDeviceSockFTP::SetParam(uint32_t index, std::string_view text)
{
    switch (index) {
    case 1:
        m_user = Field(text);
        break;
    case 2:
        m_password = Field(text);
        break;
    case 3:
        m_directory = Field(text);
        break;
    case 4:
        m_passive = text.starts_with('Y');
        break;
    default:
        break;
    }
}
