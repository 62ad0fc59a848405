// A WLAN interface on an 802.11 adapter, over the NDIS driver as
// TInterfaceNDIS: built without an adapter name, it takes the one that
// FindWlanAdapter finds.
//
// The link check only looks: the medium is connected and the adapter names
// the network it is on. It never disassociates the radio nor sets a network
// name (an older link check did both, moving the terminal off its network).
// Disassociate is there for a caller that means it.
//
// Threads and ownership as TInterfaceNDIS.
#pragma once

#include "links/TInterfaceNDIS.h"

#include <string>

namespace VekAgent {

class TInterface80211 : public TInterfaceNDIS {
public:
    TInterface80211(std::wstring_view name, std::wstring_view adapterName);

    // The medium is connected (and the network it is on is read).
    [[nodiscard]] bool CheckLink() override;
    // Drops the radio's association; true when the driver took the request.
    bool Disassociate();
    // The network the adapter is associated with (at most 32 bytes); none when
    // the driver does not answer.
    [[nodiscard]] std::optional<std::string> GetNetworkName();
};

} // namespace VekAgent
