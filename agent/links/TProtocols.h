// The core's list of configured protocols; it owns them. Looked up by name
// when hosts are configured. Filled at configuration and read afterwards;
// the core's lock orders changes against readers.
#pragma once

#include "core/TList.h"
#include "links/TProtocol.h"

#include <string_view>

namespace VekAgent {

class TProtocols : public TList<TProtocol*> {
public:
    TProtocols() = default;
    ~TProtocols() override { TProtocols::Clear(); }

    // Deletes every protocol and empties the list.
    void Clear() override;
    // The protocol whose name equals name ignoring case, else null.
    [[nodiscard]] TProtocol* FindByName(std::wstring_view name) const;
};

} // namespace VekAgent
