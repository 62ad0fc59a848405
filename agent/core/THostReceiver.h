// The thread that hands each incoming host request to the host plug-ins: it
// takes connections from the core's incoming queue (filled by the device
// listeners), offers each to the plug-ins in key order until one takes it,
// answers "RJ" when none does, and then drops the connection's current
// request. Plug-ins therefore handle commands on this thread, one connection
// at a time.
//
// Owned by the core, started by its constructor and again after each reset;
// Stop closes the queue (a waiting Pop returns at once) and waits for the
// thread up to 5000 ms. The plug-in list is changed only while it is stopped.
#pragma once

#include "core/THostPlugins.h"
#include "core/TThread.h"
#include "links/TConnection.h"

#include <cstdint>

namespace VekAgent {

class THostReceiver : public TThread {
public:
    static constexpr uint32_t kStopMs = 5000;

    THostReceiver(TIncomingQueue& incoming, const THostPlugins& plugins);
    ~THostReceiver() override;

    // Closes the queue and waits for the thread; true when it ended.
    bool Stop();

protected:
    void Run() override;

private:
    TIncomingQueue& m_incoming;
    const THostPlugins& m_plugins;
};

} // namespace VekAgent
