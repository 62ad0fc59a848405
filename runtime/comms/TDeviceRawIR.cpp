/*
 * Drives the infrared port as a serial line: the port name comes from the registry when the device
 * is built, and the infrared flag follows activation.
 */
#include "comms/TDeviceRawIR.h"

#include "platform/Registry.h"

#include <optional>

namespace {

using Platform::Registry;
using Platform::RegistryRoot;
using Platform::RegistryType;

// Reads the LocalMachine value "Port" under key; a missing value, or one that is not a number,
// gives none.
std::optional<uint32_t> PortNumber(Registry& registry, std::wstring_view key)
{
    auto value = registry.GetValue(RegistryRoot::LocalMachine, key, L"Port");
    if (!value || value.Value().Type != RegistryType::Number)
        return std::nullopt;
    return value.Value().Number;
}

} // namespace

TDeviceRawIR::TDeviceRawIR()
    : TDevSerialLine(L"COM1:")
{
    std::wstring port;
    (void)FindIrDAComPort(port);
    // A port that is not found leaves the name empty rather than the base's "COM1:".
    SetPortName(port);
}

bool TDeviceRawIR::FindIrDAComPort(std::wstring& portName)
{
    portName.clear();
    Registry registry;
    std::optional<uint32_t> number = PortNumber(registry, L"Comm\\IrDA");
    // Falls back to the driver named first in Linkage Bind, whose port sits under its own Parms
    // key.
    if (!number) {
        auto bind = registry.GetValue(RegistryRoot::LocalMachine, L"Comm\\IrDA\\Linkage", L"Bind");
        if (!bind || bind.Value().Type != RegistryType::MultiText || bind.Value().Texts.empty()
            || bind.Value().Texts.front().empty())
            return false;
        number = PortNumber(registry, L"Comm\\" + bind.Value().Texts.front() + L"\\Parms");
        if (!number)
            return false;
    }
    // For example, Port 3 gives "COM3:".
    portName = L"COM" + std::to_wstring(*number) + L":";
    return true;
}

bool TDeviceRawIR::Activate()
{
    if (IsActive())
        return true;
    const bool was = TDevSerialLine::Activate();
    m_infrared = true;
    return was;
}

bool TDeviceRawIR::Deactivate()
{
    if (!IsActive())
        return false;
    m_infrared = false;
    return TDevSerialLine::Deactivate();
}
