// The buffer queue of one open wave device (internal to libvekplat).
//
// Every backend moves bytes through this one queue, so the rules of the
// devices (order, hand-back, positions, the done message) live in one place:
// a backend only decides when bytes move and where they come from or go to.
// Playback drains queued buffers into the backend; capture fills them from it.
// A buffer that is finished is unlinked, flagged done and posted back to the
// callback thread.
//
// Thread-safe: the device's caller, a backend's pump thread, a clock hook or
// a sound-card callback may call it at the same time.
#pragma once

#include "platform/Audio.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace Platform {

class AudioStream {
public:
    enum class Direction { Capture, Playback };

    AudioStream(Direction direction, uint32_t callbackThreadId);
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    [[nodiscard]] Direction GetDirection() const { return m_direction; }

    [[nodiscard]] Status Prepare(WaveBuffer& buffer);
    [[nodiscard]] Status Unprepare(WaveBuffer& buffer);
    // Queues at the tail (capture buffers are emptied first). InvalidHandle
    // once closed.
    [[nodiscard]] Status Add(WaveBuffer& buffer);

    // Playback: copies up to count queued bytes into out, handing back every
    // buffer drained; answers the bytes copied.
    size_t Play(uint8_t* out, size_t count);
    // Capture: copies up to count bytes into the queued buffers, handing back
    // every buffer filled; answers the bytes taken.
    size_t Record(const uint8_t* in, size_t count);

    // Capture stop: hands back the head buffer when it holds bytes.
    void HandBackPartial();
    // Hands back every queued buffer.
    void HandBackAll();
    // HandBackAll, then refuses every later Add.
    void Close();

    [[nodiscard]] bool IsEmpty() const;
    // Bytes still to move in the head buffer; 0 when the queue is empty.
    [[nodiscard]] size_t HeadRemaining() const;
    // Bytes still to move in the whole queue.
    [[nodiscard]] size_t QueuedBytes() const;

    [[nodiscard]] uint64_t GetPositionBytes() const;
    void ResetPosition();

private:
    void HandBack(WaveBuffer& buffer); // lock held
    [[nodiscard]] size_t Remaining(const WaveBuffer& buffer) const; // lock held

    const Direction m_direction;
    const uint32_t m_callbackThreadId;
    mutable std::mutex m_lock;
    std::deque<WaveBuffer*> m_queue; // guarded by m_lock
    uint32_t m_headOffset = 0;       // playback: bytes of the head already played; guarded
    uint64_t m_position = 0;         // guarded by m_lock
    bool m_closed = false;           // guarded by m_lock
};

} // namespace Platform
