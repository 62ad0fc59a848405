// The core's list of configured protocols; it owns them and finds them by
// name when hosts are configured. Filled at configuration and read
// afterwards; the core's lock orders changes against readers.
#pragma once

#include "links/TNamedList.h"
#include "links/TProtocol.h"

namespace VekAgent {

class TProtocols : public TNamedList<TProtocol> { };

} // namespace VekAgent
