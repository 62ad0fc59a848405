/*
 * Builds a host's remote address and local device name: a non-zero port after the address's colon
 * replaces basePort, and the host's group id, or ownerGroup when it is 0, is added to the remote
 * port.
 */
#include "core/HostAddresses.h"

#include "core/AgentIni.h"

#include <algorithm>

namespace VekAgent {

HostAddresses HostAddresses::For(const InfosHost& host, int32_t basePort, int32_t ownerGroup)
{
    HostAddresses addresses;
    const int64_t offset = host.GroupId != 0 ? host.GroupId : ownerGroup;
    int64_t port = basePort;
    if (!host.Address.empty()) {
        const size_t colon = host.Address.find(L':');
        if (colon != std::wstring::npos) {
            const int32_t given = AgentIni::ReadNumber(std::wstring_view(host.Address).substr(colon + 1));
            if (given != 0)
                port = given;
        }
        addresses.Remote = host.Address.substr(0, colon) + L':' + std::to_wstring(port + offset);
    } else {
        addresses.Remote = std::to_wstring(port + offset);
    }
    addresses.LocalName = std::to_wstring(ownerGroup + port);
    addresses.LocalName.resize(std::min(addresses.LocalName.size(), kLocalNameChars));
    return addresses;
}

} // namespace VekAgent
