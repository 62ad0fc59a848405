/*
 * Runs the receiver loop until the incoming queue is closed: each popped connection is offered to
 * the plug-ins in list order until one takes it, refused with "RJ" otherwise, and its current
 * request dropped.
 */
#include "core/THostReceiver.h"

namespace VekAgent {

THostReceiver::THostReceiver(TIncomingQueue& incoming, const THostPlugins& plugins)
    : m_incoming(incoming)
    , m_plugins(plugins)
{
}

THostReceiver::~THostReceiver()
{
    Stop();
}

bool THostReceiver::Stop()
{
    // Closing first makes a blocked Pop(0) return empty, so Run can end.
    m_incoming.Close();
    return TThread::Stop(kStopMs);
}

void THostReceiver::Run()
{
    for (;;) {
        std::shared_ptr<TConnection> connection = m_incoming.Pop(0);
        if (!connection)
            return; // the queue was closed
        bool taken = false;
        for (auto* node = m_plugins.GetHead(); node && !taken; node = node->GetNext())
            taken = node->GetItem()->OnCommand(connection.get());
        if (!taken)
            connection->Reply(TCommand("RJ"), nullptr, 0);
        connection->ClearCurrentPacket();
    }
}

} // namespace VekAgent
