/*
 * Picks the port of the first active driver whose registry Key contains \USB or \SERIALUSB and
 * whose Name contains COM, and falls back to COM3: when there is none. Activate refuses as a busy
 * device while the user's AutoCnct value is a non-zero number. IsOpen treats a missing carrier as
 * a dropped cable: it closes the port, pauses, reopens it and reports not open.
 */
#include "comms/TDevSerialLineUSB.h"

#include "foundation/TException.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/SerialPort.h"

#include <cwctype>

namespace {

using Platform::Registry;
using Platform::RegistryRoot;
using Platform::RegistryType;

constexpr wchar_t kNoDriverPort[] = L"COM3:";
constexpr size_t kMaxSubKeyName = 256;

std::wstring TextOf(Registry& registry, std::wstring_view key, std::wstring_view name)
{
    auto value = registry.GetValue(RegistryRoot::LocalMachine, key, name);
    // A missing value, or one that is not text, gives an empty string.
    if (!value || value.Value().Type != RegistryType::Text)
        return {};
    return value.Value().Text;
}

} // namespace

TDevSerialLineUSB::TDevSerialLineUSB()
    : TDevSerialLine(L"COM1:")
{
    std::wstring port;
    (void)FindUsbSerialPort(port);
    // Whether a driver was found is ignored, since the fallback name is set either way.
    SetPortName(port);
}

bool TDevSerialLineUSB::FindUsbSerialPort(std::wstring& portName)
{
    Registry registry;
    auto drivers = registry.EnumerateSubKeys(RegistryRoot::LocalMachine, L"Drivers\\Active");
    if (drivers) {
        for (const std::wstring& driver : drivers.Value()) {
            // Subkey names longer than 256 characters are skipped.
            if (driver.size() > kMaxSubKeyName)
                continue;
            const std::wstring key = L"Drivers\\Active\\" + driver;
            std::wstring driverKey = TextOf(registry, key, L"Key");
            for (wchar_t& c : driverKey)
                c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
            if (driverKey.find(L"\\USB") == std::wstring::npos && driverKey.find(L"\\SERIALUSB") == std::wstring::npos)
                continue;
            const std::wstring name = TextOf(registry, key, L"Name");
            // A USB driver without COM in its name is passed over, and the search goes on.
            if (name.find(L"COM") != std::wstring::npos) {
                portName = name;
                return true;
            }
        }
    }
    portName = kNoDriverPort;
    return false;
}

bool TDevSerialLineUSB::Activate()
{
    if (IsActive())
        return true;
    Registry registry;
    auto autoConnect = registry.GetValue(RegistryRoot::CurrentUser, L"ControlPanel\\Comm", L"AutoCnct");
    if (autoConnect && autoConnect.Value().Type == RegistryType::Number && autoConnect.Value().Number != 0)
        throw TXCeptNetwork(TXCeptNetwork::kDeviceBusy, 0, L"TDevSerialLineUSB", __LINE__);
    const bool was = TDevSerialLine::Activate();
    // Taken only after the base's Activate returns, because the base takes the same non-recursive
    // lock.
    std::lock_guard lock(GetLock());
    if (Platform::SerialPort* port = GetPort())
        port->SetWriteTimeouts({ kWritePerByteMs, kWriteConstantMs });
    return was;
}

bool TDevSerialLineUSB::IsOpen()
{
    if (!IsOpenFlag())
        return false;
    {
        std::lock_guard lock(GetLock());
        const Platform::SerialPort* port = GetPort();
        if (port != nullptr && (port->GetModemStatus() & Platform::kModemCarrier) != 0)
            return true;
    }
    // No carrier: the port is set up again for the cable's return. A port
    // that cannot be had then is a lost link rather than a busy device.
    try {
        (void)Deactivate();
        Platform::Sleep(kReopenPauseMs);
        (void)Activate();
    } catch (const TXCeptNetwork& e) {
        // Any failure other than busy passes through unchanged. Busy becomes kConnectionClosed
        // with the same system error.
        if (e.GetCode() != TXCeptNetwork::kDeviceBusy)
            throw;
        throw TXCeptNetwork(TXCeptNetwork::kConnectionClosed, e.GetSystemError(), L"TDevSerialLineUSB", __LINE__);
    }
    // Returns false even after a successful reopen. The next call checks the carrier again.
    return false;
}
