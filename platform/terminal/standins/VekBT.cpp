// VekBT: the Bluetooth library on the simulated terminal ("VekBT.dll"): the
// serial link to one remote device over the terminal's radio.
//
// The library initialises only while the simulator's radio is on (veksim
// bluetooth on|off). A link (VEKBT_Connect) comes up when the current remote
// address is the device the simulator has in range (veksim bluetooth peer);
// it then answers its port name, and the radio going off drops it. The
// default remote device is kept by the radio (the simulator), so it outlives
// a reload of the library. Addresses are six bytes in hexadecimal, written
// "00:11:22:33:44:55", "00-11-...", or as twelve digits; the library keeps
// them in the first form.
//
// The link's serial port is a line of the simulated terminal
// (platform/terminal/SimulatedLine.h) when the remote device's far end is set
// (veksim link bluetooth HOST:PORT): the port is then a pseudo-terminal that
// carries the bytes to that peer, and the link going (the radio off, the
// device out of range, the peer ending its connection) drops its carrier.
// Without a far end the link comes up with nobody behind its port.
#include "StandIn.h"

#include "platform/terminal/SimulatedLine.h"
#include "platform/terminal/SimulatedPeer.h"

#include "platform/Text.h"

#include <cwchar>
#include <cwctype>
#include <memory>
#include <mutex>
#include <string>

namespace {

using Platform::SimulatorControl;

constexpr int kBluetoothType = 1; // the stack's kind, as the runtime stores it

StandIn::Initialisation g_radio;
std::mutex g_lock;
std::string g_address;       // the current remote device, guarded by g_lock
std::wstring g_port = L"COM8:"; // the link's serial port, guarded by g_lock
std::unique_ptr<Platform::SimulatedLine> g_line; // the port's line while a link is up, guarded by g_lock

// The address in its stored form, or empty when the text is no address.
std::string NormalisedAddress(const wchar_t* text)
{
    if (text == nullptr)
        return {};
    std::string digits;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        if (std::iswxdigit(static_cast<wint_t>(*p)) && *p < 0x80)
            digits += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        else if (*p != L':' && *p != L'-')
            return {};
    }
    if (digits.size() != 12)
        return {};
    std::string address;
    for (size_t i = 0; i < 12; i += 2) {
        if (!address.empty())
            address += ':';
        address += digits.substr(i, 2);
    }
    return address;
}

// Copies text and its terminating zero when it fits in size characters.
int CopyOut(const std::string& text, wchar_t* buffer, int size)
{
    const std::wstring wide = Platform::AnsiToWide(text);
    if (text.empty() || buffer == nullptr || size <= 0 || wide.size() + 1 > static_cast<size_t>(size))
        return 0;
    std::wmemcpy(buffer, wide.c_str(), wide.size() + 1);
    return 1;
}

} // namespace

STANDIN_EXPORT int VEKBT_Init()
{
    auto control = StandIn::Simulator();
    return g_radio.Start(control && control->IsBluetoothRadioOn());
}

// Ends the link; the library stays initialised, so that the next
// VEKBT_Connect makes the link again (a link device that is deactivated and
// activated again does not load the library anew). 0 when the library was
// never initialised.
STANDIN_EXPORT int VEKBT_Uninit()
{
    {
        std::lock_guard guard(g_lock);
        g_line.reset();
    }
    if (!g_radio.IsStarted())
        return 0;
    if (auto control = StandIn::Simulator())
        control->SetBluetoothLinkUp(false);
    return 1;
}

STANDIN_EXPORT int VEKBT_GetBtAddress(wchar_t* buffer, int size)
{
    std::lock_guard guard(g_lock);
    return CopyOut(g_address, buffer, size);
}

STANDIN_EXPORT int VEKBT_SetBtAddress(const wchar_t* text)
{
    const std::string address = NormalisedAddress(text);
    if (address.empty())
        return 0;
    std::lock_guard guard(g_lock);
    g_address = address;
    return 1;
}

STANDIN_EXPORT int VEKBT_GetDefaultBtAddress(wchar_t* buffer, int size)
{
    auto control = StandIn::Simulator();
    return control ? CopyOut(control->GetBluetoothDefaultAddress(), buffer, size) : 0;
}

STANDIN_EXPORT int VEKBT_SetDefaultBtAddress(const wchar_t* text)
{
    const std::string address = NormalisedAddress(text);
    auto control = StandIn::Simulator();
    if (address.empty() || !control)
        return 0;
    return control->SetBluetoothDefaultAddress(address).Ok() ? 1 : 0;
}

STANDIN_EXPORT int VEKBT_SetPort(const wchar_t* port)
{
    if (port == nullptr || *port == L'\0')
        return 0;
    std::lock_guard guard(g_lock);
    g_port = port;
    return 1;
}

// The port's name stays valid until the next VEKBT_SetPort.
STANDIN_EXPORT const wchar_t* VEKBT_GetPort()
{
    std::lock_guard guard(g_lock);
    return g_port.c_str();
}

STANDIN_EXPORT int VEKBT_GetBTType()
{
    return kBluetoothType;
}

// 1 once the link to the current remote device is up.
STANDIN_EXPORT int VEKBT_Connect()
{
    if (!g_radio.IsStarted())
        return 0;
    std::string address;
    {
        std::lock_guard guard(g_lock);
        address = g_address;
    }
    auto control = StandIn::Simulator();
    if (!control || address.empty() || !control->IsBluetoothRadioOn()
        || NormalisedAddress(Platform::AnsiToWide(control->GetBluetoothPeer()).c_str()) != address)
        return 0;
    control->SetBluetoothLinkUp(true);
    if (!control->IsBluetoothLinkUp())
        return 0;
    if (Platform::SimulatedPeer::GetFarEnd("bluetooth").empty())
        return 1;
    // The line lives while the link is up on this address; a link made again
    // gets a fresh line.
    std::lock_guard guard(g_lock);
    g_line.reset();
    auto line = Platform::SimulatedLine::Open(g_port, "bluetooth", [control, address] {
        return control->IsBluetoothRadioOn() && control->IsBluetoothLinkUp()
            && NormalisedAddress(Platform::AnsiToWide(control->GetBluetoothPeer()).c_str()) == address;
    });
    if (!line) {
        control->SetBluetoothLinkUp(false);
        return 0;
    }
    g_line = std::move(line.Value());
    return 1;
}

STANDIN_EXPORT char* GetDllVersion(char* buffer)
{
    return StandIn::CopyVersion(buffer, "1.00 simulated Bluetooth");
}
