// Records sound into a WAV file and plays a WAV file back, each on a worker
// thread of its own.
//
// The voice recorder drives it from the user-interface thread: StartRecording,
// StartPlayback, Pause and Stop. The worker thread opens the wave device
// (platform/Audio.h) with itself as the callback thread and serves the
// device's buffer messages; the WAV file is written and read by the helpers of
// foundation/WaveFile.h, always under the wave mutex. The owner window gets:
//
//     kLevelMessage (0x1400)         WParam = level of a finished buffer, 0..100
//     kAverageLevelMessage (0x1401)  WParam = mean level of the last five intervals
//     kPlaybackEndedMessage (0x1403) playback has ended (end of file or Stop)
//
// States (GetState) and what moves them:
//     0 idle      -> 2 StartRecording; -> 1 StartPlayback
//     1 playing   -> 3 Pause; -> 4 at the end of the file or on Stop, then 5
//     2 recording -> 3 Pause; -> 4 on Stop, then 0 once the file is closed
//     3 paused    -> 1 StartPlayback (resume), 2 StartRecording (resume). A
//                    paused recording keeps its device running and writes
//                    nothing; a paused playback queues nothing more.
//     4 stopping  the worker thread winds down
//     5 playback ended; the thread has gone
// Stop brings 0 from every state once the thread has ended.
//
// The creator owns it and calls its operations from one thread; the worker
// thread is its own. The destructor stops the worker and, should the thread
// not end in time, waits for it: the thread uses this object to its end.
// Not for beeps or tones (the hardware library plays those).
#pragma once

#include "platform/Audio.h"
#include "platform/CriticalSection.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class TFile;

class CWaveWorker {
public:
    static constexpr int32_t kStateIdle = 0;
    static constexpr int32_t kStatePlaying = 1;
    static constexpr int32_t kStateRecording = 2;
    static constexpr int32_t kStatePaused = 3;
    static constexpr int32_t kStateStopping = 4;
    static constexpr int32_t kStatePlaybackEnded = 5;

    static constexpr uint32_t kLevelMessage = 0x1400;
    static constexpr uint32_t kAverageLevelMessage = 0x1401;
    static constexpr uint32_t kPlaybackEndedMessage = 0x1403;
    static constexpr uint32_t kResumeMessage = 0x1404; // to the playback thread

    static constexpr uint32_t kStopTimeoutMs = 1000;
    static constexpr uint32_t kPlaybackBufferBytes = 512;
    static constexpr uint32_t kPlaybackBuffersQueued = 2;
    static constexpr uint32_t kDefaultBlocksPerBuffer = 512;
    static constexpr uint32_t kDefaultBufferCount = 10;
    static constexpr uint32_t kMaxBlocksPerBuffer = 65536;
    static constexpr uint32_t kMaxBufferCount = 64;

    explicit CWaveWorker(Platform::WindowHandle owner = Platform::WindowHandle::None);
    ~CWaveWorker();
    CWaveWorker(const CWaveWorker&) = delete;
    CWaveWorker& operator=(const CWaveWorker&) = delete;

    // True when a recording thread runs. Records PCM mono at sampleRate with
    // 16 or 8 bits into fileName (none: levels only).
    bool StartRecording(std::wstring_view fileName, uint32_t sampleRate, bool sixteenBit);
    // True when a playback thread runs (or, when paused, has been resumed).
    bool StartPlayback(std::wstring_view fileName);
    // True when nothing runs any more; false when the thread did not end
    // within kStopTimeoutMs, the state then unchanged.
    bool Stop();
    // State 3 from 1 or 2; false in every other state.
    bool Pause();

    [[nodiscard]] int32_t GetState() const { return m_state.load(); }
    // The format being recorded, or of the file being played.
    [[nodiscard]] const Platform::WaveFormat& GetWaveFormat() const { return m_format; }
    [[nodiscard]] Platform::WindowHandle GetOwner() const { return m_owner; }

    // Playback starts again at the end of the file while set.
    void SetLoop(bool loop) { m_loop = loop; }
    [[nodiscard]] bool GetLoop() const { return m_loop.load(); }
    // The wave volume, in percent (above 100 counts as 100).
    void SetVolumePercent(uint32_t percent) { m_volumePercent = percent; }
    [[nodiscard]] uint32_t GetVolumePercent() const { return m_volumePercent.load(); }
    // Recording buffers: block alignment x blocks bytes each, count of them
    // queued; taken when a recording starts (1..kMaxBlocksPerBuffer, 1..kMaxBufferCount).
    void SetBlocksPerBuffer(uint32_t blocks);
    [[nodiscard]] uint32_t GetBlocksPerBuffer() const { return m_blocksPerBuffer; }
    void SetBufferCount(uint32_t count);
    [[nodiscard]] uint32_t GetBufferCount() const { return m_bufferCount; }

    // Guards the WAV file; the recorder takes it to move or cut the file.
    [[nodiscard]] Platform::CriticalSection& GetWaveMutex() { return m_waveMutex; }
    // The last finished buffer, for the scope display; none when no newer
    // buffer has finished since the last call.
    [[nodiscard]] std::unique_ptr<Platform::WaveBuffer> TakePendingBuffer();

private:
    friend bool WaveFileCreate(CWaveWorker& worker, std::wstring_view fileName);
    friend bool WaveFileAppend(CWaveWorker& worker, const Platform::WaveBuffer& buffer);
    friend bool WaveFileClose(CWaveWorker& worker);
    friend bool WaveFileOpen(CWaveWorker& worker, std::wstring_view fileName);
    friend bool WaveFindChunk(CWaveWorker& worker, const char tag[4]);
    friend uint32_t WaveFileRead(CWaveWorker& worker, uint8_t* out, uint32_t count);
    friend void WaveFileSeek(CWaveWorker& worker);
    friend void WaveFileRewind(CWaveWorker& worker);
    friend double WaveGetLength(CWaveWorker& worker);
    friend double WaveGetPosition(CWaveWorker& worker);
    friend bool WaveInQueueBuffer(CWaveWorker& worker);
    friend void ComputeWaveLevel(CWaveWorker& worker, const Platform::WaveBuffer& buffer);

    enum class Work { Recording, Playback };

    bool StartThread(Work work);
    // Waits for threads that have finished their work but not yet returned.
    bool ReapThreads();
    void SignalStarted(bool ok);
    uint32_t RecordingThread();
    uint32_t PlaybackThread();
    // Appends the recorded bytes of buffers the device has handed back
    // (while the state still allows writing) and frees them.
    void DrainRecordedBuffers();
    bool QueuePlaybackBuffer();
    void FeedPlayback();
    std::unique_ptr<Platform::WaveBuffer> Reclaim(uintptr_t address);
    void KeepPending(std::unique_ptr<Platform::WaveBuffer> buffer);
    void ClearLevels();

    const Platform::WindowHandle m_owner;
    std::atomic<int32_t> m_state{kStateIdle};
    Platform::WaveFormat m_format;
    std::atomic<bool> m_loop{false};
    std::atomic<uint32_t> m_volumePercent{100};
    uint32_t m_blocksPerBuffer = kDefaultBlocksPerBuffer;
    uint32_t m_bufferCount = kDefaultBufferCount;

    std::unique_ptr<Platform::Thread> m_recordingThread;
    std::unique_ptr<Platform::Thread> m_playbackThread;
    Platform::Event m_started{Platform::ResetMode::Auto};
    std::atomic<bool> m_startedOk{false};

    // Worker thread only.
    std::unique_ptr<Platform::WaveIn> m_waveIn;
    std::unique_ptr<Platform::WaveOut> m_waveOut;
    std::vector<std::unique_ptr<Platform::WaveBuffer>> m_deviceBuffers; // lent to the device
    uint32_t m_playbackOutstanding = 0;
    bool m_playbackAtEnd = false;
    bool m_quitPosted = false;
    std::array<uint32_t, 5> m_levelRing{};
    uint32_t m_levelFilled = 0;
    uint32_t m_levelIndex = 0;
    uint32_t m_levelAccumulator = 0;
    uint16_t m_levelCounter = 0;
    uint32_t m_intervalStartTick = 0;

    std::atomic<Platform::WaveBuffer*> m_pending{nullptr}; // owned; exchanged

    // The WAV file, guarded by m_waveMutex.
    Platform::CriticalSection m_waveMutex;
    std::unique_ptr<TFile> m_file;
    bool m_writing = false;       // created for recording: sizes are written at close
    uint32_t m_dataStart = 0;     // offset of the first sample byte
    uint32_t m_dataSizeField = 0; // offset of the data-size field
    uint32_t m_dataSize = 0;      // bytes of samples
    uint32_t m_filePosition = 0;  // where the next read or write happens
};
