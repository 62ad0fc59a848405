// The core's list of configured network interfaces; it owns them and finds
// them by name when hosts are configured and connected. The core's lock
// orders changes against readers.
#pragma once

#include "links/TInterface.h"
#include "links/TNamedList.h"

namespace VekAgent {

class TInterfaces : public TNamedList<TInterface> { };

} // namespace VekAgent
