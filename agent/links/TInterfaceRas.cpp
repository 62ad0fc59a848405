/*
 * Looks after one remote-access connection given by a handle set from outside. Connect never
 * dials: it reports an existing link, or hangs up a leftover connection of the interface's name.
 * CheckLink counts the link as up only while the connection's IP projection address is on one of
 * the terminal's adapters, and otherwise hangs up through Disconnect.
 */
#include "links/TInterfaceRas.h"

#include "platform/NetStack.h"
#include "platform/Ras.h"
#include "platform/Text.h"

#include <algorithm>
#include <cwchar>

namespace VekAgent {

TInterfaceRas::TInterfaceRas(
    Kind kind, std::wstring_view name, std::wstring_view entryName, std::wstring_view settings)
    : TInterface(name, 0)
    , TRasConnection(kind, entryName, settings)
{
}

TInterfaceRas::~TInterfaceRas()
{
    TInterfaceRas::Disconnect();
}

bool TInterfaceRas::Connect()
{
    // IsConnected runs CheckLink, which may hang up a connection that lost its address.
    if (IsConnected())
        return true;
    HangUpLeftOver();
    // Always false without a handle, whether or not a leftover connection was hung up.
    return false;
}

void TInterfaceRas::HangUpLeftOver()
{
    Platform::RasService& service = Platform::GetRasService();
    auto connections = service.EnumConnections();
    if (!connections)
        return;
    // The newest connection of the name goes; older ones are left alone.
    for (auto it = connections->rbegin(); it != connections->rend(); ++it) {
        // Compares against the interface name, not the phone-book entry name.
        if (Platform::EqualsNoCase(it->EntryName, GetName())) {
            (void)service.HangUp(it->Handle);
            return;
        }
    }
}

bool TInterfaceRas::IsConnected()
{
    return m_handle != 0 && CheckLink();
}

bool TInterfaceRas::Disconnect()
{
    if (m_handle == 0)
        return false;
    if (!Platform::GetRasService().HangUp(m_handle).Ok())
        return false;
    m_handle = 0;
    return TInterface::Disconnect();
}

bool TInterfaceRas::CheckLink()
{
    if (m_handle == 0)
        return false;
    std::string address;
    if (auto projection = Platform::GetRasService().GetIpProjection(m_handle))
        address = projection->LocalAddress;
    if (!address.empty()) {
        if (auto adapters = Platform::GetNetStack().GetAdapters()) {
            for (const Platform::NetAdapter& adapter : *adapters)
                if (std::find(adapter.Addresses.begin(), adapter.Addresses.end(), address)
                    != adapter.Addresses.end())
                    return true;
        }
    }
    // A missing projection, an empty address or an address on no adapter all end in a hang-up.
    Disconnect();
    return false;
}

bool TInterfaceRas::GetLocalAddress(wchar_t* buffer, size_t sizeChars)
{
    if (m_handle == 0 || !buffer || sizeChars == 0)
        return false;
    auto projection = Platform::GetRasService().GetIpProjection(m_handle);
    if (!projection)
        return false;
    const std::wstring address = Platform::AnsiToWide(projection->LocalAddress.substr(0, 15));
    if (address.size() >= sizeChars)
        return false;
    std::wmemcpy(buffer, address.c_str(), address.size() + 1);
    return true;
}

} // namespace VekAgent
