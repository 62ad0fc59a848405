/*
 * Owns the auxiliary devices in creation order and tracks the open ones in a separate list of raw
 * pointers, newest first. Devices link and unlink themselves from their Open, Close and
 * destructor, so destroying a device also drops it from the open list. The agent accessor is
 * stored and called on each GetAgentCtrl.
 */
#include "comms/CVekAuxDeviceList.h"

#include "comms/CVekAuxDevice.h"

#include <algorithm>

CVekAuxDeviceList::CVekAuxDeviceList(AgentCtrlAccessor agentCtrl)
    : m_agentCtrl(std::move(agentCtrl))
{
}

CVekAuxDeviceList::~CVekAuxDeviceList()
{
    // Newest first, so that a device that took over another's hardware goes
    // before the one it took it from.
    while (!m_devices.empty())
        m_devices.pop_back();
}

std::unique_ptr<IVekAuxDeviceList> CVekAuxDeviceList::Make(AgentCtrlAccessor agentCtrl)
{
    return std::make_unique<CVekAuxDeviceList>(std::move(agentCtrl));
}

bool CVekAuxDeviceList::Create(std::wstring_view name, std::wstring_view type, std::wstring_view settings)
{
    return CVekAuxDevice::Create(*this, name, type, settings);
}

CVekAuxDevice* CVekAuxDeviceList::FindByName(std::wstring_view name)
{
    for (const auto& device : m_devices) {
        if (device->GetName() == name)
            return device.get();
    }
    return nullptr;
}

void CVekAuxDeviceList::ReleaseForType(std::wstring_view type)
{
    CVekAuxDevice::ReleaseForType(*this, type);
}

void CVekAuxDeviceList::Add(std::unique_ptr<CVekAuxDevice> device)
{
    device->m_owner = this;
    m_devices.push_back(std::move(device));
}

void CVekAuxDeviceList::Remove(CVekAuxDevice& device)
{
    auto found = std::find_if(m_devices.begin(), m_devices.end(),
        [&](const std::unique_ptr<CVekAuxDevice>& held) { return held.get() == &device; });
    if (found == m_devices.end())
        return;
    // The vector entry is erased before the device's destructor runs.
    std::unique_ptr<CVekAuxDevice> leaving = std::move(*found);
    m_devices.erase(found);
    leaving.reset(); // its destructor closes it and leaves the open list
}

void CVekAuxDeviceList::LinkOpen(CVekAuxDevice& device)
{
    // Unlinking first keeps each device in the open list at most once.
    UnlinkOpen(device);
    m_open.push_front(&device);
}

void CVekAuxDeviceList::UnlinkOpen(CVekAuxDevice& device)
{
    m_open.remove(&device);
}

std::vector<CVekAuxDevice*> CVekAuxDeviceList::GetOpenDevices() const
{
    // A copy, so callers may close devices while walking it.
    return {m_open.begin(), m_open.end()};
}

void CVekAuxDeviceList::CloseAll()
{
    // Closing unlinks a device from the open list: close from a copy.
    for (CVekAuxDevice* device : GetOpenDevices())
        device->Close();
}

IVekCommunicationManager* CVekAuxDeviceList::GetAgentCtrl() const
{
    // An empty accessor gives null without a call.
    return m_agentCtrl ? m_agentCtrl() : nullptr;
}
