// One conversation between the agent and one peer over one device with one
// protocol. The device listener makes a connection for the first frame of a
// new peer; the core makes one when an application connects to a host. Host
// plug-ins see it as IConnection; the runtime's sends reach it through the
// core. A connection owns a thread, the send engine, that sends queued
// packets one at a time, waits for the peer's answers, retries and reports
// the outcome.
//
// Ownership: connections are shared (std::shared_ptr). The core's
// TConnections, the incoming queue, a listener's current use and an RPC
// worker's exchange each hold a reference; applications hold weak ones. A
// connection removed from the list lives on until its last user lets go, and
// only then is it torn down (plug-ins told RemoveSession, the interface let
// go, the engine stopped).
//
// States: made (not open) -> Open (plug-ins told AddSession; every Open is
// interface activity) -> destroyed. The engine thread runs only while there
// is work: it ends after 20000 ms without any and the next Send starts it;
// whether it goes on or ends is decided under the engine lock, the same lock
// under which Send stores a packet, so no packet is left without an engine.
//
// Requests of the peer: one is current while the plug-ins answer it. A peer
// that sends its next request as soon as it has the answer (before the host
// receiver has let the current one go) is not told busy: that request waits
// in the next-request slot and becomes current, and goes to the host receiver
// again, when the current one is cleared. A request that comes while the
// current one is still unanswered, or while one already waits, is busy.
// What a plug-in posts while it handles the current request reaches the
// inbox once its answer has gone out (or the request is let go unanswered):
// an application that ends the link as soon as it has the request cannot cut
// off the answer the peer waits for.
//
// Threads: the engine thread (requests and their answers), the listener
// (answers handed in, the current request set, replies), the host receiver
// (plug-ins reply, send, post), RPC workers (SendAndWait, PopInbox). The
// protocol session is shared by all of them under the session lock; every
// frame goes to the device whole through TDevice::WriteFrame, and the target
// is guarded by the target lock. One synchronous exchange runs at a time.
#pragma once

#include "core/IConnection.h"
#include "core/TList.h"
#include "core/TQueue.h"
#include "core/TSlot.h"
#include "core/TThread.h"
#include "links/TDevice.h"
#include "links/TInterface.h"
#include "links/TProtocol.h"
#include "links/TSharedList.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace VekAgent {

class THostPlugin;
// The core's host plug-ins in the order they are asked (not owned).
using THostPluginList = TList<THostPlugin*>;

class TConnection : public TThread, public IConnection, public std::enable_shared_from_this<TConnection> {
public:
    using TPacket = TProtocol::TPacket;
    using TPacketPtr = std::shared_ptr<TPacket>;

    static constexpr size_t kStatusRecordBytes = 280;
    using TStatusRecord = std::array<uint8_t, kStatusRecordBytes>;
    // How long the engine waits for work before its thread ends.
    static constexpr uint32_t kIdleMs = 20000;
    // How much longer it waits after a "BS" answer.
    static constexpr uint32_t kBusyWaitMs = 1000;

    // What a connection is made of.
    struct TParts {
        std::wstring Name; // empty: none (connections a listener makes)
        int32_t OwnerId = 0;
        int32_t OwnerGroup = 0;
        std::shared_ptr<TDevice> Device;
        std::unique_ptr<TDevice::TTarget> Target; // null for single-peer devices
        std::shared_ptr<TInterface> Interface; // may be null
        std::shared_ptr<TProtocol> Protocol;
        std::unique_ptr<TProtocol::TSession> Session;
        const THostPluginList* Plugins = nullptr; // may be null
    };

    explicit TConnection(TParts parts);
    ~TConnection() override;

    // --- IConnection (host plug-ins) ---
    TPacket* GetCurrentPacket() override;
    // The queued packet the engine works on (null when none; answers of the
    // peer never show here).
    TPacket* GetReceivedPacket() override;
    void ClearReceivedPacket() override;
    // One answer at once, in a frame sized for its data: the bytes the
    // device wrote, 0 when no frame is sent (a suppressed "AK").
    int32_t Reply(TCommand command, const uint8_t* data, int32_t length) override;
    // Queues a request (wait: the one synchronous packet, taken before the
    // queued ones); starts the engine. False when it was not stored.
    bool Send(TCommand command, const uint8_t* data, int32_t length, bool wait) override;
    // Into the inbox; held back while the current request's answer has not
    // gone out. False when the connection is closing or the inbox is closed.
    bool PostReceived(std::unique_ptr<TPacket> packet) override;
    int32_t GetBlockSize() override;
    void SetStatus(const wchar_t* text1, const wchar_t* text2, int32_t number1, int32_t number2) override;

    // --- The core, listeners and applications ---
    // Interface activity; the first time also AddSession to every plug-in.
    void Open();
    [[nodiscard]] bool IsOpen() const { return m_open.load(); }
    // Both named: same name (case ignored) and owner. Otherwise the same
    // device, session, target (or both none) and protocol.
    [[nodiscard]] bool IsSame(const TConnection& other) const;
    // Takes the newer name when it has one; the session and target take the
    // newer values.
    void UpdateFrom(const TConnection& newer);
    // Empties the inbox, sends the packet synchronously and waits for its
    // outcome (one synchronous exchange at a time). False when it was not
    // accepted, failed, or the connection went away meanwhile.
    bool SendAndWait(TCommand command, const uint8_t* data, int32_t length);
    // The oldest packet posted by a plug-in, waiting up to ms (0: no limit);
    // null on time-out or when the inbox is closed.
    [[nodiscard]] TPacketPtr PopInbox(uint32_t ms);
    // Empties the inbox (the packets are freed) and opens it again.
    void ClearInbox();
    // Every plug-in gets ResetSession; the answers queue and the inbox close.
    void Reset();
    // Empties the shared protocol's link header.
    void ClearLinkHeader();
    // The core's plug-ins are about to go (a reset): an open connection tells
    // them RemoveSession now, and none is called by it again; the exchange
    // under way ends, its sender gets false, and no packet is taken any more.
    // Returns once no call into a plug-in is in progress on any thread.
    void DetachPlugins();

    // What became of a request the listener handed in.
    enum class TRequestTaken {
        Current, // it is the current request now: the caller hands the connection on
        Next, // it waits until the current one, already answered, is cleared
        Busy, // dropped: the peer gets "BS"
    };
    // The listener: a new request becomes the current one, or waits in the
    // next-request slot when the current one has been answered; the session
    // is marked busy. A waiting request goes to incoming when it becomes
    // current.
    TRequestTaken TakeRequest(std::unique_ptr<TPacket> packet, TQueue<std::shared_ptr<TConnection>>& incoming);
    // The current request is let go; a waiting next request takes its place
    // and the connection goes to the host receiver again (should that queue
    // refuse it, the peer gets "BS" and the request is dropped).
    void ClearCurrentPacket();
    // An answer of the listener's own ("BS", "NK", a repeat): it does not
    // count as the answer to the current request.
    int32_t AnswerOnSpot(TCommand command);
    [[nodiscard]] bool HasCurrentPacket() const;
    // Classifies a received packet against this connection's session.
    TReplyKind Classify(TPacket& packet);
    // The peer repeated its last request: the last reply's command goes out
    // again, without data.
    int32_t RepeatLastReply();
    // An answer ("AK", "NK", "RJ", "BS") for the engine's pending send.
    void PushAnswer(std::unique_ptr<TPacket> answer);

    // Copies the status record; false without a record.
    bool GetStatus(TStatusRecord* record) const;

    [[nodiscard]] std::wstring GetName() const;
    [[nodiscard]] int32_t GetOwnerId() const { return m_ownerId; }
    [[nodiscard]] int32_t GetOwnerGroup() const { return m_ownerGroup; }
    [[nodiscard]] const std::shared_ptr<TDevice>& GetDevice() const { return m_device; }
    [[nodiscard]] const std::shared_ptr<TInterface>& GetInterface() const { return m_interface; }
    [[nodiscard]] const std::shared_ptr<TProtocol>& GetProtocol() const { return m_protocol; }

protected:
    void Run() override;

private:
    // The outcome of one synchronous packet, told apart from older ones.
    struct TSyncOutcome {
        uint64_t Id = 0; // 0: none (a time-out or an abort)
        bool Ok = false;
    };

    // Steps 2 and 3 of the engine: the next packet, or false when the thread
    // is to end (decided under the engine lock).
    bool TakeNextPacket(TPacketPtr& packet);
    // The block loop for one packet: its outcome.
    bool Exchange(const TPacketPtr& packet);
    // Sends frame up to retries + 1 times and waits for the answers.
    enum class TAttempts { Delivered, Refused, GivenUp };
    TAttempts SendWithRetries(const std::vector<uint8_t>& frame);
    int32_t Write(TDevice::TFrameKind kind, const std::vector<uint8_t>& frame);
    // answersCurrent: the answer to the current request (IConnection::Reply).
    int32_t SendAnswer(TCommand command, const uint8_t* data, int32_t length, bool answersCurrent);
    bool StartEngine();
    // Send, with the id of a synchronous packet.
    bool Enqueue(TCommand command, const uint8_t* data, int32_t length, bool wait, uint64_t& syncId);
    void ForEachPlugin(void (*call)(THostPlugin*, IConnection*));
    // The current request's answer has gone out, or it was let go: the posts
    // held back go to the inbox. Called with m_currentLock held.
    void ReleasePostsLocked();
    // Ends the exchange under way and refuses new packets.
    void Close();

    std::wstring m_name; // guarded by m_nameLock
    const int32_t m_ownerId;
    const int32_t m_ownerGroup;
    const std::shared_ptr<TDevice> m_device;
    const std::shared_ptr<TInterface> m_interface;
    const std::shared_ptr<TProtocol> m_protocol;
    // Shared while a plug-in is called, exclusive while they are let go.
    mutable std::shared_mutex m_pluginsLock;
    const THostPluginList* m_plugins; // guarded by m_pluginsLock; null once detached

    mutable std::mutex m_nameLock; // guards m_name after construction (UpdateFrom)
    mutable std::mutex m_targetLock; // guards m_target
    std::unique_ptr<TDevice::TTarget> m_target;
    mutable std::mutex m_sessionLock; // guards m_session (encoders, classification)
    std::unique_ptr<TProtocol::TSession> m_session;

    std::mutex m_openLock;
    std::atomic<bool> m_open { false };

    mutable std::mutex m_currentLock; // guards the six below
    std::unique_ptr<TPacket> m_current; // the request the plug-ins answer
    bool m_currentAnswered = false; // a reply to it has gone out (or is going)
    bool m_answerPending = false; // m_current's answer has not left yet: posts are held
    std::vector<TPacketPtr> m_heldPosts; // posted while m_answerPending, in order
    std::unique_ptr<TPacket> m_next; // the request that comes after it
    TQueue<std::shared_ptr<TConnection>>* m_nextIncoming = nullptr; // where m_next goes

    TQueue<TPacketPtr> m_inbox; // posted by plug-ins, taken by the runtime
    TQueue<TPacketPtr> m_answers; // answers of the peer for the engine
    TSlot<TPacketPtr> m_waitSlot; // the one synchronous packet
    TQueue<TPacketPtr> m_outgoing; // asynchronous packets
    TSlot<TSyncOutcome> m_resultSlot;

    std::atomic<bool> m_closing { false }; // teardown has begun: no new packet, no new wait
    std::mutex m_engineLock; // start-or-exit of the engine; guards the two below
    bool m_engineActive = false; // a thread runs the engine or is being started for it
    uint64_t m_lastSyncId = 0; // the id of the last synchronous packet stored
    uint64_t m_sendingSyncId = 0; // engine thread only: the sync id of the sending packet

    std::mutex m_syncLock; // one synchronous exchange at a time (SendAndWait)

    mutable std::mutex m_sendingLock; // guards m_sending
    TPacketPtr m_sending; // the packet the engine works on

    mutable std::mutex m_statusLock; // guards the status fields
    int32_t m_statusNumber1 = 0;
    int32_t m_statusNumber2 = 0;
    std::wstring m_statusShort; // at most 2 characters
    std::wstring m_statusLong; // at most 128 characters
};

// The core's connections, under one collections lock of their own (never
// held while a connection is torn down or a dial runs). Removed connections
// are let go outside the lock.
class TConnections : public TSharedList<TConnection> {
public:
    TConnections() = default;
    ~TConnections() { Clear(); }

    // The stored connection that IsSame as candidate, refreshed from it
    // (UpdateFrom); else candidate, now stored.
    TPtr FindOrAdd(const TPtr& candidate);
    // The connection of that name and owner, or null.
    [[nodiscard]] TPtr FindByName(std::wstring_view name, int32_t ownerId, int32_t ownerGroup) const;
    bool Remove(const TPtr& connection);
    // Each answers how many were removed.
    int32_t RemoveByName(std::wstring_view name);
    int32_t RemoveByDevice(const TDevice* device);
    int32_t RemoveByOwner(int32_t ownerId, int32_t ownerGroup);
    int32_t RemoveByProtocol(const TProtocol* protocol);
    [[nodiscard]] bool HasDevice(const TDevice* device) const;
    void Clear();

private:
    template <typename Match> int32_t RemoveIf(Match match)
    {
        return RemoveWhere(match, [](TConnection&) {});
    }
};

// The core's incoming queue: connections with a new request for the host
// receiver.
using TIncomingQueue = TQueue<std::shared_ptr<TConnection>>;

} // namespace VekAgent
