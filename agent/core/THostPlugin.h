// The object a host plug-in library hands the agent: it answers host
// requests that arrive on a connection and serves transfers block by block.
//
// Object head, one machine word each and in this order: the table of
// operations, the sort key (smaller first: 0 for the system-variable plug-in,
// 1 for the file-transfer plug-in), and the module word, which the library
// leaves empty and the agent fills with the library that made the object.
// The address of the module word is the plug-in's public handle: the library's
// InstanciateClass answers it and its Release takes it back (PluginExports.h).
//
// Made by its library, kept by the agent in THostPlugins while the agent
// runs, released through the same library before that library is unloaded.
// OnCommand runs on the host receiver thread, OnData, ResetSession and IsBusy
// on the connection's send thread, AddSession and RemoveSession on the thread
// that opens or destroys a connection: a plug-in keeps per-connection state
// keyed by the connection and must accept every call also for a connection
// it holds no state for.
#pragma once

#include "core/IConnection.h"

#include <cstdint>

namespace VekAgent {

class THostPlugin {
public:
    explicit THostPlugin(intptr_t sortKey)
        : m_sortKey(sortKey)
    {
    }
    THostPlugin(const THostPlugin&) = delete;
    THostPlugin& operator=(const THostPlugin&) = delete;

    // The plug-in's own inactivity timer gave up on the connection.
    virtual bool OnAbort(IConnection*) { return true; }
    virtual ~THostPlugin() = default;
    // A new request (GetCurrentPacket); true when this plug-in took it.
    virtual bool OnCommand(IConnection* connection) = 0;
    // Before the send engine sends the queued packet (GetReceivedPacket):
    // true when this plug-in serves it. *started is 0 on the first call for a
    // packet; a plug-in that sends it block by block leaves it set, and drops
    // the packet (ClearReceivedPacket) when the last block went.
    virtual bool OnData(IConnection* connection, uint8_t* started) = 0;
    // The peer refused a multi-block packet or the send was given up: the
    // outcome of that send.
    virtual int32_t ResetSession(IConnection*) { return 1; }
    // The outcome of a transfer this plug-in finished (its completion flag).
    virtual uint8_t IsBusy(IConnection*) { return 1; }
    // True when this plug-in orders strictly before other.
    virtual bool Compare(const THostPlugin* other) const { return m_sortKey < other->m_sortKey; }
    virtual void AddSession(IConnection*) { }
    virtual void RemoveSession(IConnection*) { }

    [[nodiscard]] intptr_t GetSortKey() const { return m_sortKey; }
    // The public handle: the address of the module word.
    [[nodiscard]] void* GetHandle() { return &m_module; }
    // The object of a public handle.
    [[nodiscard]] static THostPlugin* FromHandle(void* handle);

private:
    intptr_t m_sortKey;
    void* m_module = nullptr; // set by the agent when it loads the plug-in
};

// The plug-in object a handle points into: the head's third word.
inline THostPlugin* THostPlugin::FromHandle(void* handle)
{
    if (!handle)
        return nullptr;
    return reinterpret_cast<THostPlugin*>(static_cast<void**>(handle) - 2);
}

} // namespace VekAgent
