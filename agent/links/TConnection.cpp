// Divisions: construction and teardown; the plug-ins' side (IConnection);
// the core's and the listener's side; the send engine; TConnections.
#include "links/TConnection.h"

#include "core/THostPlugin.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace VekAgent {

namespace {

// How long teardown waits for the engine before it waits again.
constexpr uint32_t kStopGraceMs = 5000;

} // namespace

// --- Construction and teardown ---

TConnection::TConnection(TParts parts)
    : m_name(std::move(parts.Name))
    , m_ownerId(parts.OwnerId)
    , m_ownerGroup(parts.OwnerGroup)
    , m_device(std::move(parts.Device))
    , m_interface(std::move(parts.Interface))
    , m_protocol(std::move(parts.Protocol))
    , m_plugins(parts.Plugins)
    , m_target(std::move(parts.Target))
    , m_session(std::move(parts.Session))
{
}

TConnection::~TConnection()
{
    {
        std::lock_guard lock(m_engineLock);
        m_closing.store(true);
    }
    if (m_open.load()) {
        if (m_interface)
            m_interface->Disconnect();
        ForEachPlugin([](THostPlugin* plugin, IConnection* connection) { plugin->RemoveSession(connection); });
        Reset();
    }
    Close();
    // Every wait of the engine ends on the closes above; the thread must be
    // gone before the members it uses are.
    while (!Stop(kStopGraceMs)) {
    }
}

void TConnection::Close()
{
    {
        std::lock_guard lock(m_engineLock);
        m_closing.store(true);
    }
    // The sender is let go first: an exchange the closes below wake can no
    // longer hand it an outcome.
    m_resultSlot.Abort();
    m_waitSlot.Abort();
    m_outgoing.Close();
    m_answers.Close();
}

void TConnection::DetachPlugins()
{
    Close();
    std::unique_lock lock(m_pluginsLock); // waits for a plug-in call in progress
    if (m_plugins && m_open.load()) {
        for (auto* node = m_plugins->GetHead(); node; node = node->GetNext())
            node->GetItem()->RemoveSession(this);
    }
    m_plugins = nullptr;
}

void TConnection::ForEachPlugin(void (*call)(THostPlugin*, IConnection*))
{
    std::shared_lock lock(m_pluginsLock);
    if (!m_plugins)
        return;
    for (auto* node = m_plugins->GetHead(); node; node = node->GetNext())
        call(node->GetItem(), this);
}

// --- The plug-ins' side ---

TConnection::TPacket* TConnection::GetCurrentPacket()
{
    std::lock_guard lock(m_currentLock);
    return m_current.get();
}

TConnection::TPacket* TConnection::GetReceivedPacket()
{
    std::lock_guard lock(m_sendingLock);
    return m_sending.get();
}

void TConnection::ClearReceivedPacket()
{
    TPacketPtr dropped;
    std::lock_guard lock(m_sendingLock);
    dropped = std::move(m_sending);
}

int32_t TConnection::Write(TDevice::TFrameKind kind, const std::vector<uint8_t>& frame)
{
    std::lock_guard lock(m_targetLock);
    return m_device->WriteFrame(kind, m_target.get(), frame.data(), frame.size());
}

int32_t TConnection::Reply(TCommand command, const uint8_t* data, int32_t length)
{
    return SendAnswer(command, data, length, true);
}

int32_t TConnection::AnswerOnSpot(TCommand command)
{
    return SendAnswer(command, nullptr, 0, false);
}

int32_t TConnection::SendAnswer(TCommand command, const uint8_t* data, int32_t length, bool answersCurrent)
{
    std::vector<uint8_t> frame;
    int32_t encoded = 0;
    {
        std::lock_guard lock(m_sessionLock);
        encoded = m_protocol->EncodeFrame(frame, m_session.get(), command, true, data, length);
    }
    if (answersCurrent) {
        // Marked once the answer carries the request's sequence and before it
        // leaves: a peer that asks again as soon as it has the answer finds
        // the request answered. A suppressed "AK" answers it too.
        std::lock_guard lock(m_currentLock);
        if (m_current && encoded >= 0)
            m_currentAnswered = true;
    }
    const int32_t written = encoded > 0 ? Write(TDevice::TFrameKind::Reply, frame) : 0;
    if (answersCurrent) {
        // Out (or failed, or none to send): what the plug-in posted may reach
        // the application now.
        std::lock_guard lock(m_currentLock);
        ReleasePostsLocked();
    }
    return written;
}

bool TConnection::Send(TCommand command, const uint8_t* data, int32_t length, bool wait)
{
    uint64_t syncId = 0;
    return Enqueue(command, data, length, wait, syncId);
}

bool TConnection::Enqueue(TCommand command, const uint8_t* data, int32_t length, bool wait, uint64_t& syncId)
{
    std::unique_ptr<TPacket> made = m_protocol->NewPacket(command, data, length, wait);
    if (!made)
        return false;
    TPacketPtr packet(std::move(made));
    bool start = false;
    {
        std::lock_guard lock(m_engineLock);
        if (m_closing.load())
            return false;
        if (wait) {
            if (!m_waitSlot.Put(packet))
                return false; // another synchronous packet waits
            syncId = ++m_lastSyncId;
        } else if (!m_outgoing.Push(packet)) {
            return false;
        }
        if (!m_engineActive) {
            m_engineActive = true;
            start = true;
        }
    }
    if (start && !StartEngine()) {
        std::lock_guard lock(m_engineLock);
        m_engineActive = false;
        // A synchronous packet is taken back, or its sender would wait for
        // good; a queued one waits for the engine the next Send starts.
        if (wait)
            (void)m_waitSlot.Take(0);
        return false;
    }
    return true;
}

bool TConnection::StartEngine()
{
    // A thread that decided to end may not have returned yet: let it.
    while (!Stop(kStopGraceMs)) {
    }
    return Start();
}

bool TConnection::PostReceived(std::unique_ptr<TPacket> packet)
{
    if (!packet || m_closing.load())
        return false;
    // Under the lock the held posts are released under, so the order holds.
    std::lock_guard lock(m_currentLock);
    if (m_inbox.IsClosed())
        return false; // reset: nobody reads it any more
    if (m_answerPending)
        m_heldPosts.push_back(TPacketPtr(std::move(packet)));
    else
        m_inbox.Push(TPacketPtr(std::move(packet)));
    return true;
}

void TConnection::ReleasePostsLocked()
{
    m_answerPending = false;
    for (TPacketPtr& held : m_heldPosts)
        m_inbox.Push(std::move(held));
    m_heldPosts.clear();
}

int32_t TConnection::GetBlockSize()
{
    return m_protocol->GetBlockSize();
}

void TConnection::SetStatus(const wchar_t* text1, const wchar_t* text2, int32_t number1, int32_t number2)
{
    std::lock_guard lock(m_statusLock);
    if (number1 != 0)
        m_statusNumber1 = number1;
    if (number2 != 0)
        m_statusNumber2 = number2;
    m_statusShort = text1 ? std::wstring(text1).substr(0, 2) : std::wstring();
    m_statusLong = text2 ? std::wstring(text2).substr(0, 128) : std::wstring();
}

bool TConnection::GetStatus(TStatusRecord* record) const
{
    if (!record)
        return false;
    record->fill(0);
    std::lock_guard lock(m_statusLock);
    auto putNumber = [&](size_t at, int32_t value) {
        const auto bits = static_cast<uint32_t>(value);
        for (size_t byte = 0; byte < 4; ++byte)
            (*record)[at + byte] = static_cast<uint8_t>(bits >> (8 * byte));
    };
    auto putText = [&](size_t at, size_t room, const std::wstring& text) {
        const std::string bytes = Platform::WideToUtf16Le(text);
        std::memcpy(record->data() + at, bytes.data(), std::min(bytes.size(), room - 2)); // keeps a terminator
    };
    putNumber(8, m_statusNumber1);
    putNumber(12, m_statusNumber2);
    putText(16, 6, m_statusShort);
    putText(22, 258, m_statusLong);
    return true;
}

// --- The core's and the listener's side ---

std::wstring TConnection::GetName() const
{
    std::lock_guard lock(m_nameLock);
    return m_name;
}

void TConnection::Open()
{
    if (m_interface)
        m_interface->OnActivity();
    std::lock_guard lock(m_openLock);
    if (m_open.load())
        return;
    ForEachPlugin([](THostPlugin* plugin, IConnection* connection) { plugin->AddSession(connection); });
    m_open.store(true);
}

bool TConnection::IsSame(const TConnection& other) const
{
    if (this == &other)
        return true;
    const std::wstring name = GetName();
    const std::wstring otherName = other.GetName();
    if (!name.empty() && !otherName.empty())
        return Platform::EqualsNoCase(name, otherName) && m_ownerId == other.m_ownerId
            && m_ownerGroup == other.m_ownerGroup;
    if (!m_device || !other.m_device || !m_device->IsSame(*other.m_device))
        return false;
    if (!m_protocol || !other.m_protocol || !m_protocol->IsSame(*other.m_protocol))
        return false;
    {
        std::scoped_lock lock(m_sessionLock, other.m_sessionLock);
        if (!m_session || !other.m_session || !m_session->IsSame(*other.m_session))
            return false;
    }
    std::scoped_lock lock(m_targetLock, other.m_targetLock);
    if (!m_target || !other.m_target)
        return !m_target && !other.m_target;
    return m_target->IsSame(*other.m_target);
}

void TConnection::UpdateFrom(const TConnection& newer)
{
    if (this == &newer)
        return;
    const std::wstring name = newer.GetName();
    if (!name.empty()) {
        std::lock_guard lock(m_nameLock);
        m_name = name;
    }
    {
        std::scoped_lock lock(m_sessionLock, newer.m_sessionLock);
        if (m_session && newer.m_session)
            m_session->Assign(*newer.m_session);
    }
    std::scoped_lock lock(m_targetLock, newer.m_targetLock);
    if (m_target && newer.m_target)
        m_target->Assign(*newer.m_target);
}

bool TConnection::SendAndWait(TCommand command, const uint8_t* data, int32_t length)
{
    std::lock_guard exchange(m_syncLock);
    ClearInbox();
    uint64_t id = 0;
    if (!Enqueue(command, data, length, true, id))
        return false;
    // Outcomes of other synchronous packets (a plug-in's own) are passed over.
    for (;;) {
        const TSyncOutcome outcome = m_resultSlot.Take(0);
        if (outcome.Id == 0)
            return false; // the connection is going away
        if (outcome.Id >= id)
            return outcome.Id == id && outcome.Ok;
    }
}

TConnection::TPacketPtr TConnection::PopInbox(uint32_t ms)
{
    return m_inbox.Pop(ms);
}

void TConnection::ClearInbox()
{
    // The queue drops its references: the packets are freed with them.
    m_inbox.Clear();
}

void TConnection::Reset()
{
    ForEachPlugin([](THostPlugin* plugin, IConnection* connection) { (void)plugin->ResetSession(connection); });
    m_answers.Close();
    m_inbox.Close();
}

void TConnection::ClearLinkHeader()
{
    if (m_protocol)
        m_protocol->SetLinkHeader(nullptr, 0);
}

TConnection::TRequestTaken TConnection::TakeRequest(
    std::unique_ptr<TPacket> packet, TQueue<std::shared_ptr<TConnection>>& incoming)
{
    TRequestTaken taken = TRequestTaken::Current;
    {
        std::lock_guard lock(m_currentLock);
        if (m_current && (!m_currentAnswered || m_next))
            return TRequestTaken::Busy;
        if (m_current) {
            m_next = std::move(packet);
            m_nextIncoming = &incoming;
            taken = TRequestTaken::Next;
        } else {
            m_current = std::move(packet);
            m_currentAnswered = false;
            m_answerPending = true;
        }
    }
    // A repeat of the request while it waits or is handled gets "BS".
    std::lock_guard session(m_sessionLock);
    if (m_session)
        m_session->MarkBusy();
    return taken;
}

void TConnection::ClearCurrentPacket()
{
    std::unique_ptr<TPacket> dropped;
    TQueue<std::shared_ptr<TConnection>>* incoming = nullptr;
    {
        std::lock_guard lock(m_currentLock);
        dropped = std::move(m_current);
        m_currentAnswered = false;
        ReleasePostsLocked(); // let go unanswered: nothing more to wait for
        if (m_next) {
            m_current = std::move(m_next);
            m_answerPending = true;
            incoming = std::exchange(m_nextIncoming, nullptr);
        }
    }
    if (!incoming)
        return;
    const std::shared_ptr<TConnection> self = weak_from_this().lock();
    if (self && incoming->Push(self))
        return;
    {
        std::lock_guard lock(m_currentLock);
        dropped = std::move(m_current);
        m_answerPending = false;
    }
    AnswerOnSpot(TCommand("BS"));
}

bool TConnection::HasCurrentPacket() const
{
    std::lock_guard lock(m_currentLock);
    return m_current != nullptr;
}

TReplyKind TConnection::Classify(TPacket& packet)
{
    std::lock_guard lock(m_sessionLock);
    return m_protocol->GetReplyKind(packet, m_session.get());
}

int32_t TConnection::RepeatLastReply()
{
    TCommand last;
    {
        std::lock_guard lock(m_sessionLock);
        if (!m_session)
            return 0;
        last = m_session->GetLastReply();
    }
    return AnswerOnSpot(last);
}

void TConnection::PushAnswer(std::unique_ptr<TPacket> answer)
{
    if (answer)
        m_answers.Push(TPacketPtr(std::move(answer)));
}

// --- The send engine ---

bool TConnection::TakeNextPacket(TPacketPtr& packet)
{
    for (;;) {
        if (m_waitSlot.IsAborted() || m_outgoing.IsClosed()) {
            std::lock_guard lock(m_engineLock);
            m_engineActive = false;
            return false;
        }
        {
            std::lock_guard lock(m_engineLock);
            // The synchronous packet goes first; the takes below find what
            // the tests saw and do not wait.
            if (!m_waitSlot.IsEmpty()) {
                packet = m_waitSlot.Take(0);
                m_sendingSyncId = m_lastSyncId;
                return packet != nullptr;
            }
            bool queued = false;
            {
                TLock queue(m_outgoing);
                queued = m_outgoing.GetHead() != nullptr;
            }
            if (queued) {
                packet = m_outgoing.Pop(0);
                m_sendingSyncId = 0;
                return packet != nullptr;
            }
        }
        if (!WaitForEitherEvent(m_outgoing.GetEvent(), m_waitSlot.GetEvent(), kIdleMs)) {
            // Idle: end, unless a packet came meanwhile (decided under the
            // lock Send stores under).
            std::lock_guard lock(m_engineLock);
            TLock queue(m_outgoing);
            if (m_waitSlot.IsEmpty() && !m_outgoing.GetHead()) {
                m_engineActive = false;
                return false;
            }
        }
    }
}

void TConnection::Run()
{
    TPacketPtr packet;
    while (TakeNextPacket(packet)) {
        {
            std::lock_guard lock(m_sendingLock);
            m_sending = packet;
        }
        const bool outcome = Exchange(packet);
        if (packet->IsSynchronous()) {
            const TSyncOutcome result { m_sendingSyncId, outcome };
            // An outcome nobody took (a plug-in's own synchronous send) makes
            // way for this one.
            while (!m_resultSlot.Put(result) && !m_resultSlot.IsAborted())
                (void)m_resultSlot.Take(0);
        }
        packet.reset();
        ClearReceivedPacket();
        SetStatus(nullptr, nullptr, 0, 0);
    }
}

bool TConnection::Exchange(const TPacketPtr& packet)
{
    bool outcome = false;
    uint8_t more = 0;
    std::vector<uint8_t> frame;
    // The plug-in's ResetSession result after a failed block; false for an
    // exchange the connection's teardown ended, and once the plug-ins are
    // gone (the handler may be with them).
    auto resetSession = [&](THostPlugin* handler) {
        std::shared_lock lock(m_pluginsLock);
        return !m_closing.load() && m_plugins && handler && handler->ResetSession(this) != 0;
    };
    do {
        // The first plug-in that serves the packet handles it (the last one
        // asked when none does); it may fill in further blocks.
        THostPlugin* handler = nullptr;
        {
            std::shared_lock lock(m_pluginsLock);
            if (m_plugins) {
                for (auto* node = m_plugins->GetHead(); node; node = node->GetNext()) {
                    handler = node->GetItem();
                    if (handler->OnData(this, &more))
                        break;
                }
            }
            if (!GetReceivedPacket()) {
                // The plug-in finished the packet and dropped it.
                return handler && handler->IsBusy(this) != 0;
            }
        }
        m_answers.Clear(); // answers from before this block are stale
        if (m_closing.load())
            return false; // (the clear opened the queue the teardown closed)
        int32_t encoded = 0;
        {
            std::lock_guard lock(m_sessionLock);
            encoded = m_protocol->EncodeFrame(frame, m_session.get(), packet->GetCommand(), false,
                packet->GetData(), static_cast<int32_t>(packet->GetLength()));
        }
        if (encoded < 1)
            break;
        switch (SendWithRetries(frame)) {
        case TAttempts::Delivered:
            outcome = true;
            break;
        case TAttempts::Refused:
            if (more) {
                outcome = resetSession(handler);
                more = 0;
            }
            break;
        case TAttempts::GivenUp:
            // Only a plug-in that holds a transfer of several blocks has a
            // session to reset; a packet of one block that nobody answered
            // stays failed, whatever the last plug-in asked would say.
            outcome = more && resetSession(handler);
            more = 0;
            break;
        }
    } while (more);
    return outcome;
}

TConnection::TAttempts TConnection::SendWithRetries(const std::vector<uint8_t>& frame)
{
    const int32_t attempts = std::max(0, m_protocol->GetRetries()) + 1;
    const auto timeoutMs = static_cast<uint32_t>(std::max(1, m_protocol->GetFrameTimeout()));
    for (int32_t attempt = 0; attempt < attempts; ++attempt) {
        if (m_answers.IsClosed() || m_closing.load())
            return TAttempts::GivenUp;
        if (Write(TDevice::TFrameKind::Request, frame) != static_cast<int32_t>(frame.size()))
            continue; // a short write is a failed attempt
        if (!m_protocol->ExpectsReply())
            return TAttempts::Delivered;
        uint32_t waitMs = timeoutMs;
        for (;;) {
            const TPacketPtr answer = m_answers.Pop(waitMs);
            if (!answer || m_closing.load())
                break; // none in time, or closed: a failed attempt
            const TCommand command = answer->GetCommand();
            if (command == TCommand("NK"))
                break;
            if (command == TCommand("BS")) {
                waitMs = kBusyWaitMs; // the peer is busy: wait on, no attempt counted
                continue;
            }
            if (command == TCommand("RJ"))
                return TAttempts::Refused;
            return TAttempts::Delivered;
        }
    }
    return TAttempts::GivenUp;
}

// --- TConnections ---

TConnections::TPtr TConnections::FindOrAdd(const TPtr& candidate)
{
    return TSharedList::FindOrAdd(
        candidate, [&](const TConnection& stored) { return stored.IsSame(*candidate); },
        [&](TConnection& stored) { stored.UpdateFrom(*candidate); });
}

TConnections::TPtr TConnections::FindByName(std::wstring_view name, int32_t ownerId, int32_t ownerGroup) const
{
    return FindFirst([&](const TConnection& item) {
        return item.GetOwnerId() == ownerId && item.GetOwnerGroup() == ownerGroup
            && Platform::EqualsNoCase(item.GetName(), name);
    });
}

// A removed connection that nobody else holds is torn down as the removal
// lets go of it, outside the lock: that tells plug-ins and stops its engine.
bool TConnections::Remove(const TPtr& connection)
{
    return RemoveIf([&](const TConnection& item) { return &item == connection.get(); }) > 0;
}

int32_t TConnections::RemoveByName(std::wstring_view name)
{
    return RemoveIf([&](const TConnection& item) { return Platform::EqualsNoCase(item.GetName(), name); });
}

int32_t TConnections::RemoveByDevice(const TDevice* device)
{
    return RemoveIf([&](const TConnection& item) { return item.GetDevice().get() == device; });
}

int32_t TConnections::RemoveByOwner(int32_t ownerId, int32_t ownerGroup)
{
    return RemoveIf([&](const TConnection& item) {
        return item.GetOwnerId() == ownerId && item.GetOwnerGroup() == ownerGroup;
    });
}

int32_t TConnections::RemoveByProtocol(const TProtocol* protocol)
{
    return RemoveIf([&](const TConnection& item) { return item.GetProtocol().get() == protocol; });
}

bool TConnections::HasDevice(const TDevice* device) const
{
    return FindFirst([&](const TConnection& item) { return item.GetDevice().get() == device; }) != nullptr;
}

void TConnections::Clear()
{
    RemoveIf([](const TConnection&) { return true; });
}

} // namespace VekAgent
