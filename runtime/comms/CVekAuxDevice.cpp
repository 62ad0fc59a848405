#include "comms/CVekAuxDevice.h"

#include "comms/CVekAuxADC.h"
#include "comms/CVekAuxADCScan.h"
#include "comms/CVekAuxDeviceList.h"

#include <memory>

CVekAuxDevice::CVekAuxDevice(std::wstring_view name, std::wstring_view type, std::wstring_view settings)
    : m_name(name)
    , m_type(type)
    , m_settings(settings)
{
}

CVekAuxDevice::~CVekAuxDevice()
{
    if (m_owner != nullptr)
        m_owner->UnlinkOpen(*this);
}

bool CVekAuxDevice::Create(
    CVekAuxDeviceList& list, std::wstring_view name, std::wstring_view type, std::wstring_view settings)
{
    if (CVekAuxDevice* existing = FindByName(list, name))
        list.Remove(*existing);

    std::unique_ptr<CVekAuxDevice> device;
    if (type == L"SCANSVC")
        device = std::make_unique<CVekAuxADCScan>(name, settings);
    // The raw channel, Bluetooth and socket devices are not built yet: their
    // types are refused like unknown ones.
    if (!device || !device->IsValid())
        return false;
    list.Add(std::move(device));
    return true;
}

CVekAuxDevice* CVekAuxDevice::FindByName(CVekAuxDeviceList& list, std::wstring_view name)
{
    return list.FindByName(name);
}

void CVekAuxDevice::ReleaseForType(CVekAuxDeviceList& list, std::wstring_view type)
{
    // The agent's own use of the ADC service; the other kinds share nothing
    // with our devices that is built yet.
    if (!(type.starts_with(L"COM") || type == L"ADC"))
        return;
    CVekAuxADC stand(L"", L"ADC", L"");
    for (CVekAuxDevice* device : list.GetOpenDevices())
        device->ReleaseFor(stand);
}

bool CVekAuxDevice::Open()
{
    if (m_owner != nullptr)
        m_owner->LinkOpen(*this);
    m_active = true;
    return true;
}

bool CVekAuxDevice::Close()
{
    m_active = false;
    if (m_owner != nullptr)
        m_owner->UnlinkOpen(*this);
    return true;
}

bool CVekAuxDevice::SetBuffer(std::span<uint8_t> buffer)
{
    m_buffer = buffer;
    m_count = 0;
    return buffer.data() != nullptr;
}

void CVekAuxDevice::DropBuffer()
{
    m_buffer = {};
}
