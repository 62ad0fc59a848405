// What the interpreter holds of the script's auxiliary devices: the list that
// owns them, made by the application's maker, so that the interpreter library
// does not build on the device classes.
//
// CVekAuxDeviceList (this folder) implements it. Used on the interpreter
// thread; owned by the interpreter, which destroys it (and so every device)
// at its end.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

class CVekAuxDevice;
class IVekCommunicationManager;

class IVekAuxDeviceList {
public:
    virtual ~IVekAuxDeviceList() = default;

    // Replaces a device of the same name; false when the type is unknown or
    // the settings are unusable (nothing is added then).
    virtual bool Create(std::wstring_view name, std::wstring_view type, std::wstring_view settings) = 0;
    // The first device of that name (case counts), or null.
    [[nodiscard]] virtual CVekAuxDevice* FindByName(std::wstring_view name) = 0;
    // Closes the open devices that would compete with a device of that type.
    virtual void ReleaseForType(std::wstring_view type) = 0;
    [[nodiscard]] virtual size_t GetCount() const = 0;
    // Closes every open device (the devices stay in the list).
    virtual void CloseAll() = 0;
};

// The agent link as the devices reach it: the interpreter's accessor (null
// when the runtime runs without the agent).
using AgentCtrlAccessor = std::function<IVekCommunicationManager*()>;
using AuxDeviceListMaker = std::function<std::unique_ptr<IVekAuxDeviceList>(AgentCtrlAccessor agentCtrl)>;
