/*
 * Keeps a wave device's queue of caller-owned buffers and moves bytes between them and an engine,
 * with each operation under one mutex. A buffer must be prepared before Add queues it. It leaves
 * the queue when Play empties it or Record fills it, or through HandBackPartial, HandBackAll or
 * Close. Each hand-back sets the done flag and posts a message to the callback thread. Play and
 * Record add every byte they move to a running position that ResetPosition zeroes, and Close
 * refuses later Adds.
 */
#include "platform/AudioStream.h"

#include "platform/MessageQueue.h"

#include <algorithm>
#include <cstring>

namespace Platform {

AudioStream::AudioStream(Direction direction, uint32_t callbackThreadId)
    : m_direction(direction)
    , m_callbackThreadId(callbackThreadId)
{
}

AudioStream::~AudioStream()
{
    Close();
}

Status AudioStream::Prepare(WaveBuffer& buffer)
{
    if (buffer.Length == 0 || buffer.Length > buffer.Data.size())
        return Error::InvalidParameter;
    std::lock_guard guard(m_lock);
    if (buffer.Flags & WaveBuffer::kInQueue)
        return Error::InvalidParameter;
    buffer.Flags |= WaveBuffer::kPrepared;
    return {};
}

Status AudioStream::Unprepare(WaveBuffer& buffer)
{
    std::lock_guard guard(m_lock);
    if (buffer.Flags & WaveBuffer::kInQueue)
        return Error::InvalidParameter; // still with the device
    buffer.Flags &= ~WaveBuffer::kPrepared;
    return {};
}

Status AudioStream::Add(WaveBuffer& buffer)
{
    std::lock_guard guard(m_lock);
    if (m_closed)
        return Error::InvalidHandle;
    // Length is checked again: the caller may have changed it since Prepare.
    if (!(buffer.Flags & WaveBuffer::kPrepared) || (buffer.Flags & WaveBuffer::kInQueue)
        || buffer.Length == 0 || buffer.Length > buffer.Data.size())
        return Error::InvalidParameter;
    // Clearing kDone lets a buffer that came back be queued again; for capture, BytesRecorded
    // restarts at zero so a reused buffer fills from its start.
    buffer.Flags = (buffer.Flags & ~WaveBuffer::kDone) | WaveBuffer::kInQueue;
    if (m_direction == Direction::Capture)
        buffer.BytesRecorded = 0;
    m_queue.push_back(&buffer);
    return {};
}

size_t AudioStream::Remaining(const WaveBuffer& buffer) const
{
    // Callers hold m_lock and the queue is not empty. Playback progress lives in m_headOffset, so
    // only the head has consumed bytes: a head of Length 1000 with offset 300 has 700 left.
    if (m_direction == Direction::Capture)
        return buffer.Length - buffer.BytesRecorded;
    return buffer.Length - (&buffer == m_queue.front() ? m_headOffset : 0);
}

void AudioStream::HandBack(WaveBuffer& buffer)
{
    // Callers have already popped the buffer and hold m_lock.
    buffer.Flags = (buffer.Flags & ~WaveBuffer::kInQueue) | WaveBuffer::kDone;
    const uint32_t message =
        m_direction == Direction::Capture ? kWaveInDataMessage : kWaveOutDoneMessage;
    // A thread that has gone cannot be told; the done flag still says it.
    (void)PostThreadMessage(m_callbackThreadId, message, 0, reinterpret_cast<intptr_t>(&buffer));
}

size_t AudioStream::Play(uint8_t* out, size_t count)
{
    std::lock_guard guard(m_lock);
    size_t copied = 0;
    while (copied < count && !m_queue.empty()) {
        WaveBuffer& head = *m_queue.front();
        // With count 512 and a head of 1000 bytes at offset 700, take is 300, the head is handed
        // back, and the next 212 bytes come from the following buffer.
        const size_t take = std::min<size_t>(count - copied, head.Length - m_headOffset);
        std::memcpy(out + copied, head.Data.data() + m_headOffset, take);
        copied += take;
        m_headOffset += static_cast<uint32_t>(take);
        if (m_headOffset == head.Length) {
            m_queue.pop_front();
            m_headOffset = 0;
            HandBack(head);
        }
    }
    // Returns fewer than count once the queue runs dry; only bytes that were copied are counted.
    m_position += copied;
    return copied;
}

size_t AudioStream::Record(const uint8_t* in, size_t count)
{
    std::lock_guard guard(m_lock);
    size_t taken = 0;
    while (taken < count && !m_queue.empty()) {
        WaveBuffer& head = *m_queue.front();
        const size_t put = std::min<size_t>(count - taken, head.Length - head.BytesRecorded);
        std::memcpy(head.Data.data() + head.BytesRecorded, in + taken, put);
        taken += put;
        head.BytesRecorded += static_cast<uint32_t>(put);
        if (head.BytesRecorded == head.Length) {
            m_queue.pop_front();
            HandBack(head);
        }
    }
    m_position += taken;
    return taken;
}

void AudioStream::HandBackPartial()
{
    std::lock_guard guard(m_lock);
    // A capture head holding no bytes stays queued, so nothing is handed back empty.
    if (m_direction != Direction::Capture || m_queue.empty() || m_queue.front()->BytesRecorded == 0)
        return;
    WaveBuffer& head = *m_queue.front();
    m_queue.pop_front();
    HandBack(head);
}

void AudioStream::HandBackAll()
{
    std::lock_guard guard(m_lock);
    while (!m_queue.empty()) {
        WaveBuffer& head = *m_queue.front();
        m_queue.pop_front();
        HandBack(head);
    }
    // The next buffer queued starts at byte zero.
    m_headOffset = 0;
}

void AudioStream::Close()
{
    // HandBackAll takes m_lock itself, so Close locks again only after it returns.
    HandBackAll();
    std::lock_guard guard(m_lock);
    m_closed = true;
}

bool AudioStream::IsEmpty() const
{
    std::lock_guard guard(m_lock);
    return m_queue.empty();
}

size_t AudioStream::HeadRemaining() const
{
    std::lock_guard guard(m_lock);
    return m_queue.empty() ? 0 : Remaining(*m_queue.front());
}

size_t AudioStream::QueuedBytes() const
{
    std::lock_guard guard(m_lock);
    size_t total = 0;
    for (const WaveBuffer* buffer : m_queue)
        total += Remaining(*buffer);
    return total;
}

uint64_t AudioStream::GetPositionBytes() const
{
    std::lock_guard guard(m_lock);
    return m_position;
}

void AudioStream::ResetPosition()
{
    std::lock_guard guard(m_lock);
    m_position = 0;
}

} // namespace Platform
