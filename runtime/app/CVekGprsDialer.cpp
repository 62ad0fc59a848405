/*
 * Bridges the dial-up connection's GPRS dialer interface to the runtime's GPRS wrapper by packing
 * the connect texts into the library's parameter record. It also reads the internal modem's port
 * name from the hardware abstraction library.
 */
#include "app/CVekGprsDialer.h"

#include "input/CVekDeviceWrappers.h"
#include "shell/CHalBinding.h"
#include "shell/CVekGprs.h"
#include "shell/HalLibrary.h"

CVekGprsDialer::CVekGprsDialer(std::shared_ptr<CVekGprs> gprs)
    : m_gprs(std::move(gprs))
{
}

int CVekGprsDialer::Connect(const ConnectTexts& texts, uint32_t timeoutMs)
{
    // The record holds raw pointers into texts, so it stays valid only during this call.
    const VekGprsConnectParams params { texts.SimPin.c_str(), texts.UserName.c_str(), texts.Password.c_str(),
        texts.FirstNameServer.c_str(), texts.SecondNameServer.c_str(), texts.PhoneNumber.c_str(),
        texts.ConnectionType.c_str(), texts.IpAddress.c_str(), texts.PacketProtocol.c_str(),
        texts.AccessPoint.c_str(), timeoutMs };
    return m_gprs->Connect(&params);
}

int CVekGprsDialer::Disconnect()
{
    return m_gprs->Disconnect();
}

std::shared_ptr<IGprsDialer> CVekGprsDialer::ForProcess()
{
    CVekDeviceWrappers* devices = CVekDeviceWrappers::GetForProcess();
    std::shared_ptr<CVekGprs> gprs = devices != nullptr ? devices->GetGprs() : nullptr;
    // No device wrappers, or no GPRS wrapper, gives null rather than a dialer that cannot connect.
    return gprs ? std::make_shared<CVekGprsDialer>(std::move(gprs)) : nullptr;
}

std::wstring GetInternalModemName()
{
    CHalBinding& hal = GetHalBinding();
    if (!hal.Bind() || hal.GetEntries().VEKHAL_GetInternalModem == nullptr)
        return {};
    wchar_t buffer[261] = {}; // the library writes up to 260 characters
    // A zero return is taken as failure and gives an empty name.
    if (hal.GetEntries().VEKHAL_GetInternalModem(buffer) == 0)
        return {};
    // Terminates the buffer even if the library filled every character, so the conversion to
    // wstring stops inside it.
    buffer[260] = L'\0';
    return buffer;
}
