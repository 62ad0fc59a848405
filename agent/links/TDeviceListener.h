// The thread that receives on one device for one protocol on behalf of one
// owner application: it turns what the device delivers into packets, finds
// the conversation (TConnection) each belongs to, and decides at once what
// becomes of it. A new request goes to the host receiver through the core's
// incoming queue; an answer goes to the connection's send engine; a damaged,
// repeated or busy request is answered on the spot ("NK", the last reply,
// "BS").
//
// Made and started by the core when an application connects; stopped
// (device closed, thread joined) by its destructor or StopListening. A
// listener whose device answers -1 ends by itself and is started again by
// TDeviceListeners::HasDevice.
#pragma once

#include "core/TThread.h"
#include "links/TConnection.h"
#include "links/TSharedList.h"

#include <atomic>
#include <memory>

namespace VekAgent {

class TDeviceListener : public TThread {
public:
    // What the listener works with (the core's collections are not owned and
    // outlive it).
    struct TParts {
        TConnections* Connections = nullptr;
        TIncomingQueue* Incoming = nullptr;
        const THostPluginList* Plugins = nullptr;
        std::shared_ptr<TDevice> Device;
        std::shared_ptr<TProtocol> Protocol;
        int32_t OwnerId = 0;
        int32_t OwnerGroup = 0;
    };

    explicit TDeviceListener(TParts parts);
    ~TDeviceListener() override;

    // Same device, protocol, owner and core collections.
    [[nodiscard]] bool IsSame(const TDeviceListener& other) const;
    // Starts the thread (again, when it ended); true when it runs.
    bool StartListening();
    // Closes the device (a blocked receive returns) and waits for the thread.
    void StopListening();

    [[nodiscard]] const std::shared_ptr<TDevice>& GetDevice() const { return m_parts.Device; }
    [[nodiscard]] const std::shared_ptr<TProtocol>& GetProtocol() const { return m_parts.Protocol; }
    [[nodiscard]] int32_t GetOwnerId() const { return m_parts.OwnerId; }
    [[nodiscard]] int32_t GetOwnerGroup() const { return m_parts.OwnerGroup; }

protected:
    void Run() override;

private:
    // What the listener does with one decoded packet.
    void Dispatch(std::unique_ptr<TProtocol::TPacket> packet, TDevice::TTarget* target,
        const TProtocol::TSession& session);

    const TParts m_parts;
    std::mutex m_control; // orders StartListening and StopListening from several threads
    std::atomic<bool> m_stopping { false };
};

// The core's listeners, under a lock of their own; a removed listener is
// stopped outside the lock.
class TDeviceListeners : public TSharedList<TDeviceListener> {
public:
    TDeviceListeners() = default;
    ~TDeviceListeners() { Clear(); }

    // The stored listener equal to listener (kept as it is), else listener,
    // now stored; the stored one is started when its thread does not run.
    TPtr AddAndStart(const TPtr& listener);
    int32_t RemoveByDevice(const TDevice* device);
    int32_t RemoveByProtocol(const TProtocol* protocol);
    int32_t RemoveByOwner(int32_t ownerId, int32_t ownerGroup);
    // Every listener whose device must make way for other (TDevice::Conflicts).
    int32_t RemoveMatching(const TDevice& other, const wchar_t* localPort);
    bool Remove(const TPtr& listener);
    // The first listener on device is started again when it ended; true when
    // it runs, false when no listener reads the device.
    bool HasDevice(const TDevice* device);
    void Clear();

private:
    template <typename Match> int32_t RemoveIf(Match match)
    {
        return RemoveWhere(match, [](TDeviceListener& removed) { removed.StopListening(); });
    }
};

} // namespace VekAgent
