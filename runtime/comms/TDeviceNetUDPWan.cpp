/*
 * Runs a one-socket UDP device that sorts what arrives into two single-slot mailboxes. Every read
 * (Read, ReceiveFromPeer, ReceiveFromHost) first calls Pump, which takes at most one datagram,
 * lands it in the caller's buffer and copies it into the mailbox its command selects; Take then
 * hands that channel's mailbox out and empties it. m_dataCount and m_answerCount give each
 * mailbox's filled length, zero meaning empty; Open, Close and the purges reset them.
 */
#include "comms/TDeviceNetUDPWan.h"

#include "foundation/TException.h"
#include "platform/Text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

// The largest datagram.
constexpr uint32_t kMailboxSize = 65536;

// Compares the two bytes at command with each answer code; Pump calls it only for datagrams longer
// than 18 bytes, so offsets 9 and 10 are inside the datagram.
bool IsAnswer(const uint8_t* command)
{
    static constexpr const char* kAnswers[] = { "AK", "NK", "RJ", "BS" };
    for (const char* answer : kAnswers) {
        if (std::memcmp(command, answer, 2) == 0)
            return true;
    }
    return false;
}

} // namespace

TDeviceNetUDPWan::~TDeviceNetUDPWan()
{
    if (IsOpen())
        TDeviceNetUDPWan::Close();
}

int32_t TDeviceNetUDPWan::Open(std::wstring_view address, const std::wstring_view* option)
{
    if (IsSame(address, option))
        return 0;
    Close();
    const uint16_t working
        = ParseDatagramAddress(address, m_subNetId, nullptr, m_configuredPort, m_hostAddress);
    SetSocket(m_socket, BindDatagramSocket(working, m_portUse));
    // Each mailbox holds the largest datagram.
    m_dataMailbox.assign(kMailboxSize, 0);
    m_answerMailbox.assign(kMailboxSize, 0);
    m_dataCount = m_answerCount = 0;
    SetPeerAddress(address);
    RouteThrough(option, address);
    return TDevice::Open(address, option);
}

void TDeviceNetUDPWan::Close()
{
    // Mailboxes are freed and their counts zeroed, so no datagram from this opening reaches the
    // next one.
    m_dataMailbox.clear();
    m_answerMailbox.clear();
    m_dataCount = m_answerCount = 0;
    SetSocket(m_socket, nullptr);
    (void)RemoveHostRoute();
    TDevice::Close();
}

void TDeviceNetUDPWan::CancelSockets()
{
    if (m_socket)
        m_socket->Cancel();
}

void TDeviceNetUDPWan::Write(const uint8_t* data, uint32_t length)
{
    SendDatagrams(m_socket.get(), data, length, m_hostAddress);
}

void TDeviceNetUDPWan::Pump(uint8_t* buffer, uint32_t capacity)
{
    if (!m_socket)
        ThrowSystemError(static_cast<uint32_t>(Platform::SocketError::NotConnected), __LINE__);
    sockaddr_in from {};
    uint32_t fromLength = sizeof from;
    auto received
        = m_socket->ReceiveFromAddress(buffer, capacity, reinterpret_cast<sockaddr*>(&from), &fromLength, 0);
    if (!received) {
        if (IsNothingPending(received.GetError()))
            return;
        ThrowSocketError(received.GetError(), __LINE__);
    }
    // Example: a 19-byte datagram is filed; one of 18 bytes or fewer, or one longer than capacity,
    // is dropped.
    if (*received > capacity || *received <= kShortestDropped)
        return; // cut short or too short to be a frame
    const auto length = static_cast<uint32_t>(std::min<size_t>(*received, m_dataMailbox.size()));
    // An answer is filed without LearnPeer, so only requests can change the peer address.
    if (IsAnswer(buffer + 9)) {
        std::memcpy(m_answerMailbox.data(), buffer, length);
        m_answerCount = length;
        return;
    }
    // A datagram not yet taken is simply overwritten, its count replaced.
    std::memcpy(m_dataMailbox.data(), buffer, length);
    m_dataCount = length;
    LearnPeer(from, m_hostAddress, m_configuredPort);
}

uint32_t TDeviceNetUDPWan::Read(uint8_t* buffer, uint32_t capacity, uint32_t& count)
{
    // Read delivers nothing itself: it runs the pump so datagrams are filed for the channel reads,
    // and always answers 0.
    count = 0;
    Pump(buffer, capacity);
    return 0;
}

uint32_t TDeviceNetUDPWan::Take(
    std::vector<uint8_t>& mailbox, uint32_t& filled, uint8_t* buffer, uint32_t capacity, uint32_t& count)
{
    count = 0;
    if (filled == 0)
        return 0;
    // Example: a 100-byte mailbox read with capacity 60 gives 60 bytes, and the other 40 are lost
    // because filled goes to zero either way.
    count = std::min(filled, capacity);
    std::memcpy(buffer, mailbox.data(), count);
    filled = 0;
    return count;
}

uint32_t TDeviceNetUDPWan::ReceiveFromPeer(uint8_t* buffer, uint32_t capacity, uint32_t& count)
{
    // The pump may land a datagram meant for the other channel in buffer; Take then overwrites
    // buffer with this channel's mailbox, and when that is empty count stays 0.
    Pump(buffer, capacity);
    return Take(m_dataMailbox, m_dataCount, buffer, capacity, count);
}

uint32_t TDeviceNetUDPWan::ReceiveFromHost(uint8_t* buffer, uint32_t capacity, uint32_t& count)
{
    Pump(buffer, capacity);
    return Take(m_answerMailbox, m_answerCount, buffer, capacity, count);
}

void TDeviceNetUDPWan::PurgeFromHost()
{
    // The socket queue holds datagrams of both kinds, so purging one channel also discards queued
    // datagrams for the other, while only this channel's mailbox is emptied.
    DrainDatagrams(m_socket.get());
    m_answerCount = 0;
}

void TDeviceNetUDPWan::PurgeFromPeer()
{
    DrainDatagrams(m_socket.get());
    m_dataCount = 0;
}

void TDeviceNetUDPWan::WaitForInput(Channel channel, uint32_t timeoutMs)
{
    // Something already filed for that channel needs no wait.
    if ((channel == Channel::Host ? m_answerCount : m_dataCount) != 0 || !m_socket)
        return;
    (void)m_socket->PollReadable(timeoutMs);
}
