// The interpreter's auxiliary devices: every device (in the order made) and,
// separately, the open ones, newest first. It owns the devices and destroys
// them when replaced or when the list ends.
//
// Made by the application's maker and owned by the interpreter; used on the
// interpreter thread. The agent link accessor lets a device ask the agent to
// free hardware before it opens.
#pragma once

#include "comms/IVekAuxDeviceList.h"

#include <list>
#include <memory>
#include <vector>

class CVekAuxDeviceList : public IVekAuxDeviceList {
public:
    explicit CVekAuxDeviceList(AgentCtrlAccessor agentCtrl = {});
    ~CVekAuxDeviceList() override;

    bool Create(std::wstring_view name, std::wstring_view type, std::wstring_view settings) override;
    [[nodiscard]] CVekAuxDevice* FindByName(std::wstring_view name) override;
    void ReleaseForType(std::wstring_view type) override;
    [[nodiscard]] size_t GetCount() const override { return m_devices.size(); }
    void CloseAll() override;

    // Takes a made device; it is destroyed with the list or when removed.
    void Add(std::unique_ptr<CVekAuxDevice> device);
    // Unlinks and destroys the device.
    void Remove(CVekAuxDevice& device);

    // The open list, newest first.
    void LinkOpen(CVekAuxDevice& device);
    void UnlinkOpen(CVekAuxDevice& device);
    [[nodiscard]] std::vector<CVekAuxDevice*> GetOpenDevices() const;

    // The agent link, or null.
    [[nodiscard]] IVekCommunicationManager* GetAgentCtrl() const;

    [[nodiscard]] static std::unique_ptr<IVekAuxDeviceList> Make(AgentCtrlAccessor agentCtrl);

private:
    AgentCtrlAccessor m_agentCtrl;
    std::vector<std::unique_ptr<CVekAuxDevice>> m_devices;
    std::list<CVekAuxDevice*> m_open;
};
