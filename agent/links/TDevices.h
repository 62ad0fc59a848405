// The core's list of devices, found by name (case ignored). The list shares
// ownership with the connections and listeners that use a device; Clear lets
// the list's references go, and each device is destroyed (TDevice::Destroy)
// when its last user lets go too. No lock: the core's collections lock
// guards it.
#pragma once

#include "links/TDevice.h"
#include "links/TNamedList.h"

namespace VekAgent {

class TDevices : public TNamedList<TDevice> { };

} // namespace VekAgent
