/*
 * Runs the receive loop of one device for one protocol and sorts each decoded packet by its kind
 * against the connection it belongs to. Run keeps one target and one protocol session for the
 * thread's life. Dispatch clones both into a candidate that the core's connection list either
 * stores or uses to refresh an equal stored one. The stopping flag is read before every receive,
 * so a stop lands once closing the device makes the pending Receive return.
 */
#include "links/TDeviceListener.h"

#include "links/SystemActivity.h"

#include <vector>

namespace VekAgent {

namespace {

// StopListening waits this long for each Stop call and keeps calling until the thread has ended.
constexpr uint32_t kStopGraceMs = 5000;
// The largest data block a frame carries.
constexpr size_t kLargestBlock = 4096;

} // namespace

TDeviceListener::TDeviceListener(TParts parts)
    : m_parts(std::move(parts))
{
}

TDeviceListener::~TDeviceListener()
{
    StopListening();
}

bool TDeviceListener::IsSame(const TDeviceListener& other) const
{
    return m_parts.Connections == other.m_parts.Connections && m_parts.Incoming == other.m_parts.Incoming
        && m_parts.Device == other.m_parts.Device && m_parts.Protocol == other.m_parts.Protocol
        && m_parts.OwnerId == other.m_parts.OwnerId && m_parts.OwnerGroup == other.m_parts.OwnerGroup;
}

bool TDeviceListener::StartListening()
{
    std::lock_guard lock(m_control);
    if (IsRunning())
        return true;
    Stop(0); // collects a thread that ended by itself
    // Cleared before Start: a flag left set by StopListening would end the new thread before its
    // first receive.
    m_stopping.store(false);
    return Start();
}

void TDeviceListener::StopListening()
{
    std::lock_guard lock(m_control);
    m_stopping.store(true);
    // Only a running listener's device is closed; the close is what makes a blocked Receive return
    // so the loop can see the flag.
    if (IsRunning() && m_parts.Device)
        m_parts.Device->Close();
    while (!Stop(kStopGraceMs)) {
    }
}

void TDeviceListener::Run()
{
    if (!m_parts.Device || !m_parts.Protocol || !m_parts.Connections || !m_parts.Incoming)
        return;
    std::unique_ptr<TDevice::TTarget> target = m_parts.Device->CreateTarget(nullptr, nullptr);
    std::unique_ptr<TProtocol::TSession> session
        = m_parts.Protocol->CreateSession(m_parts.OwnerId, m_parts.OwnerGroup, -1, -1);
    std::vector<uint8_t> buffer(m_parts.Protocol->GetFrameSize(kLargestBlock));
    while (!m_stopping.load()) {
        const int32_t received = m_parts.Device->Receive(buffer.data(), buffer.size(), target.get());
        if (received < 0)
            break;
        // Every read, also an empty one, keeps a receiving terminal awake.
        SignalSystemActivity();
        // Without a session nothing can be decoded, but the device is still read and activity is
        // still signalled.
        if (received == 0 || !session)
            continue;
        std::unique_ptr<TProtocol::TPacket> packet
            = m_parts.Protocol->Decode(buffer.data(), static_cast<size_t>(received), session.get());
        if (packet)
            Dispatch(std::move(packet), target.get(), *session);
    }
}

void TDeviceListener::Dispatch(
    std::unique_ptr<TProtocol::TPacket> packet, TDevice::TTarget* target, const TProtocol::TSession& session)
{
    TConnection::TParts parts;
    parts.OwnerId = m_parts.OwnerId;
    parts.OwnerGroup = m_parts.OwnerGroup;
    parts.Device = m_parts.Device;
    parts.Target = target ? target->Clone() : nullptr;
    parts.Protocol = m_parts.Protocol;
    parts.Session = session.Clone();
    parts.Plugins = m_parts.Plugins;
    const TConnections::TPtr connection
        = m_parts.Connections->FindOrAdd(std::make_shared<TConnection>(std::move(parts)));
    connection->Open();

    switch (connection->Classify(*packet)) {
    case TReplyKind::Request:
        // A peer that asks again while its request is still unanswered is
        // busy for it; a request that follows an answer at once waits for
        // the current one to be let go.
        switch (connection->TakeRequest(std::move(packet), *m_parts.Incoming)) {
        case TConnection::TRequestTaken::Current:
            // A refused push leaves no host receiver to answer the request, so it is let go first
            // and the peer is then told busy.
            if (!m_parts.Incoming->Push(connection)) {
                connection->ClearCurrentPacket();
                connection->AnswerOnSpot(TCommand("BS"));
            }
            break;
        case TConnection::TRequestTaken::Next:
            // Nothing to do now: TakeRequest kept the request and the incoming queue, and the
            // connection goes there when the current request is cleared.
            break;
        case TConnection::TRequestTaken::Busy:
            connection->AnswerOnSpot(TCommand("BS"));
            break;
        }
        break;
    case TReplyKind::Acknowledge:
    case TReplyKind::Negative:
    case TReplyKind::Reject:
    case TReplyKind::Busy:
        connection->PushAnswer(std::move(packet));
        break;
    case TReplyKind::CheckError:
        // A damaged frame is answered "NK" only when the protocol allows it; otherwise it is
        // dropped without an answer.
        if (m_parts.Protocol->IsNackable())
            connection->AnswerOnSpot(TCommand("NK"));
        break;
    case TReplyKind::Repeat:
        connection->RepeatLastReply();
        break;
    case TReplyKind::Stray:
    case TReplyKind::Ready:
    default:
        break;
    }
}

// --- TDeviceListeners ---

TDeviceListeners::TPtr TDeviceListeners::AddAndStart(const TPtr& listener)
{
    // An equal listener that is already stored is returned unchanged; the update callback does
    // nothing.
    TPtr stored = FindOrAdd(
        listener, [&](const TDeviceListener& item) { return item.IsSame(*listener); }, [](TDeviceListener&) {});
    if (stored && !stored->IsRunning())
        stored->StartListening();
    return stored;
}

int32_t TDeviceListeners::RemoveByDevice(const TDevice* device)
{
    return RemoveIf([&](const TDeviceListener& item) { return item.GetDevice().get() == device; });
}

int32_t TDeviceListeners::RemoveByProtocol(const TProtocol* protocol)
{
    return RemoveIf([&](const TDeviceListener& item) { return item.GetProtocol().get() == protocol; });
}

int32_t TDeviceListeners::RemoveByOwner(int32_t ownerId, int32_t ownerGroup)
{
    return RemoveIf([&](const TDeviceListener& item) {
        return item.GetOwnerId() == ownerId && item.GetOwnerGroup() == ownerGroup;
    });
}

int32_t TDeviceListeners::RemoveMatching(const TDevice& other, const wchar_t* localPort)
{
    return RemoveIf([&](const TDeviceListener& item) {
        return item.GetDevice() && item.GetDevice()->Conflicts(other, localPort);
    });
}

bool TDeviceListeners::Remove(const TPtr& listener)
{
    // Matched by IsSame, not by pointer, so any equal stored listener goes; a null listener
    // removes none.
    return RemoveIf([&](const TDeviceListener& item) { return listener && item.IsSame(*listener); }) > 0;
}

bool TDeviceListeners::HasDevice(const TDevice* device)
{
    const TPtr found = FindFirst([&](const TDeviceListener& item) { return item.GetDevice().get() == device; });
    if (!found)
        return false;
    // Only the first listener on the device is checked; it is started again when its thread has
    // ended.
    return found->IsRunning() || found->StartListening();
}

void TDeviceListeners::Clear()
{
    RemoveIf([](const TDeviceListener&) { return true; });
}

} // namespace VekAgent
