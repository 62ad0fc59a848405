/*
 * Opens the NDIS user-mode I/O driver on Connect and reports the link as the adapter's
 * media-connect status, queried through Request. m_lock guards the driver handle. Connect releases
 * it before CheckLink because Request takes the same non-recursive mutex.
 */
#include "links/TInterfaceNDIS.h"

namespace VekAgent {

TInterfaceNDIS::TInterfaceNDIS(std::wstring_view name, std::wstring_view adapterName)
    : TInterface(name, 0)
    , m_adapterName(adapterName)
{
}

TInterfaceNDIS::~TInterfaceNDIS()
{
    StopIdleTimer();
    CloseDriver();
}

bool TInterfaceNDIS::Connect()
{
    if (IsConnected())
        return CheckLink();
    {
        std::lock_guard guard(m_lock);
        auto opened = Platform::NdisUioDevice::Open(L"UIO1:");
        if (!opened.Ok())
            return false;
        m_driver = std::move(*opened);
    }
    return CheckLink();
}

bool TInterfaceNDIS::IsConnected()
{
    std::lock_guard guard(m_lock);
    return m_driver.IsOpen();
}

bool TInterfaceNDIS::Disconnect()
{
    return CloseDriver();
}

bool TInterfaceNDIS::CloseDriver()
{
    std::lock_guard guard(m_lock);
    return m_driver.Close();
}

bool TInterfaceNDIS::CheckLink()
{
    return IsMediaConnected();
}

bool TInterfaceNDIS::Request(uint32_t code, Platform::NdisRequest& head, uint32_t sizeBytes)
{
    if (m_adapterName.empty())
        return false;
    // The head points into m_adapterName, so the name must not change while the request is
    // running.
    head.AdapterName = m_adapterName.c_str();
    std::lock_guard guard(m_lock);
    return m_driver.Control(code, &head, sizeBytes).Ok();
}

bool TInterfaceNDIS::IsMediaConnected()
{
    Platform::NdisMediaConnectStatusRequest request {};
    request.Head.Oid = Platform::kNdisOidMediaConnectStatus;
    // Status starts at a non-zero value, so only a driver that writes 0 counts as connected.
    request.Status = 1;
    return Request(Platform::kNdisQueryControlCode, request.Head, sizeof request) && request.Status == 0;
}

} // namespace VekAgent
