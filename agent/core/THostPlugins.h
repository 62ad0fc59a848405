// The agent's host plug-ins in the order they are offered requests: by sort
// key, equal keys in load order. The list holds the objects; Clear releases
// each through its own library and unloads that library.
//
// Filled and emptied only while the host receiver is stopped (loader, core
// reset, core destruction); read by the receiver and the connections' send
// threads meanwhile, so it takes no lock.
#pragma once

#include "core/THostPlugin.h"
#include "core/TSortedList.h"

namespace VekAgent {

class THostPlugins : public TSortedList<THostPlugin*> {
public:
    THostPlugins() = default;
    ~THostPlugins() override { THostPlugins::Clear(); }

    // Releases and unloads every plug-in in list order, then empties the list.
    void Clear() override;
};

} // namespace VekAgent
