// Divisions: construction and settings; start, pause and stop (the caller's
// thread); the recording thread; the playback thread; buffer bookkeeping.
#include "foundation/CWaveWorker.h"

#include "foundation/TFile.h"
#include "foundation/WaveFile.h"

#include <algorithm>

// --- Construction and settings -------------------------------------------------

CWaveWorker::CWaveWorker(Platform::WindowHandle owner)
    : m_owner(owner)
{
}

CWaveWorker::~CWaveWorker()
{
    if (!Stop()) {
        // The thread uses this object to its end: wait for it, however long.
        for (auto* thread : {m_recordingThread.get(), m_playbackThread.get()}) {
            if (thread) {
                (void)Platform::PostThreadMessage(thread->GetId(), Platform::kQuitMessage, 0, 0);
                (void)thread->Join(Platform::kInfinite);
            }
        }
    }
    // A thread may still be returning after it set the idle state.
    for (auto* thread : {m_recordingThread.get(), m_playbackThread.get()}) {
        if (thread)
            (void)thread->Join(Platform::kInfinite);
    }
    (void)WaveFileClose(*this);
    delete m_pending.exchange(nullptr);
}

void CWaveWorker::SetBlocksPerBuffer(uint32_t blocks)
{
    m_blocksPerBuffer = std::clamp<uint32_t>(blocks, 1, kMaxBlocksPerBuffer);
}

void CWaveWorker::SetBufferCount(uint32_t count)
{
    m_bufferCount = std::clamp<uint32_t>(count, 1, kMaxBufferCount);
}

std::unique_ptr<Platform::WaveBuffer> CWaveWorker::TakePendingBuffer()
{
    return std::unique_ptr<Platform::WaveBuffer>(m_pending.exchange(nullptr));
}

// --- Start, pause and stop -------------------------------------------------------

bool CWaveWorker::StartRecording(std::wstring_view fileName, uint32_t sampleRate, bool sixteenBit)
{
    if (m_state.load() != kStateIdle) {
        if (m_recordingThread && !m_recordingThread->HasEnded()) {
            m_state = kStateRecording; // a paused recording goes on
            return true;
        }
        if (!Stop())
            return false;
    }
    if (!ReapThreads())
        return false;
    delete m_pending.exchange(nullptr);
    ClearLevels();
    m_format = Platform::WaveFormat::Pcm(sampleRate, sixteenBit ? 16 : 8);
    if (!m_format.IsPlayablePcm())
        return false;
    if (!fileName.empty() && !WaveFileCreate(*this, fileName))
        return false;
    return StartThread(Work::Recording);
}

bool CWaveWorker::StartPlayback(std::wstring_view fileName)
{
    if (m_state.load() == kStatePaused && m_playbackThread && !m_playbackThread->HasEnded())
        return Platform::PostThreadMessage(m_playbackThread->GetId(), kResumeMessage, 0, 0);
    if (!Stop() || !ReapThreads())
        return false;
    if (fileName.empty() || !WaveFileOpen(*this, fileName))
        return false;
    delete m_pending.exchange(nullptr);
    ClearLevels();
    return StartThread(Work::Playback);
}

bool CWaveWorker::Stop()
{
    if (m_state.load() == kStateIdle)
        return true;
    std::unique_ptr<Platform::Thread>& running =
        m_recordingThread && !m_recordingThread->HasEnded() ? m_recordingThread : m_playbackThread;
    if (running) {
        (void)Platform::PostThreadMessage(running->GetId(), Platform::kQuitMessage, 0, 0);
        if (running->Join(kStopTimeoutMs) != Platform::WaitResult::Signaled)
            return false;
        running.reset();
    }
    m_state = kStateIdle;
    return true;
}

bool CWaveWorker::Pause()
{
    int32_t state = m_state.load();
    while (state == kStatePlaying || state == kStateRecording) {
        if (m_state.compare_exchange_weak(state, kStatePaused))
            return true;
    }
    return false;
}

bool CWaveWorker::ReapThreads()
{
    for (auto* thread : {&m_recordingThread, &m_playbackThread}) {
        if (!*thread)
            continue;
        if ((*thread)->Join(kStopTimeoutMs) != Platform::WaitResult::Signaled)
            return false;
        thread->reset();
    }
    return true;
}

bool CWaveWorker::StartThread(Work work)
{
    m_started.Reset();
    m_startedOk = false;
    auto created = Platform::Thread::Create(
        [this, work] { return work == Work::Recording ? RecordingThread() : PlaybackThread(); },
        Platform::Thread::StartMode::Running);
    if (!created) {
        (void)WaveFileClose(*this);
        return false;
    }
    std::unique_ptr<Platform::Thread>& slot =
        work == Work::Recording ? m_recordingThread : m_playbackThread;
    slot = std::move(created.Value());
    // The thread answers once its device is open (or could not be): only then
    // is it known whether the start worked.
    (void)m_started.Wait(Platform::kInfinite);
    if (m_startedOk.load())
        return true;
    (void)slot->Join(Platform::kInfinite); // it has nothing left to do
    slot.reset();
    return false;
}

void CWaveWorker::SignalStarted(bool ok)
{
    m_startedOk = ok;
    m_started.Set();
}

// --- Recording thread ------------------------------------------------------------

uint32_t CWaveWorker::RecordingThread()
{
    auto opened = Platform::WaveIn::Open(m_format, Platform::GetCurrentThreadId());
    if (!opened) {
        (void)WaveFileClose(*this);
        m_state = kStateIdle;
        SignalStarted(false);
        return 1;
    }
    m_waveIn = std::move(opened.Value());
    for (uint32_t i = 0; i < m_bufferCount; ++i)
        (void)WaveInQueueBuffer(*this);
    m_state = kStateRecording;
    (void)m_waveIn->Start();
    SignalStarted(true);

    Platform::Message message;
    while (Platform::GetMessage(message)) {
        if (message.Number != Platform::kWaveInDataMessage)
            continue;
        std::unique_ptr<Platform::WaveBuffer> buffer = Reclaim(static_cast<uintptr_t>(message.LParam));
        if (!buffer)
            continue;
        (void)m_waveIn->Unprepare(*buffer);
        (void)WaveFileAppend(*this, *buffer);
        ComputeWaveLevel(*this, *buffer);
        KeepPending(std::move(buffer));
        if (m_state.load() != kStateStopping)
            (void)WaveInQueueBuffer(*this);
    }

    // Stop hands back the buffer being filled with what it holds: it is
    // written like any other, so a recording keeps its last fraction of a
    // buffer. The device answers synchronously, so nothing more is on its way.
    (void)m_waveIn->Stop();
    DrainRecordedBuffers();
    m_state = kStateStopping;
    (void)m_waveIn->Reset();
    DrainRecordedBuffers(); // empty buffers: freed, nothing written
    (void)m_waveIn->Close();
    m_waveIn.reset();
    m_deviceBuffers.clear();
    m_state = kStateIdle;
    (void)WaveFileClose(*this);
    return 0;
}

void CWaveWorker::DrainRecordedBuffers()
{
    Platform::Message message;
    while (Platform::PeekMessage(message, Platform::PeekMode::Remove)) {
        if (message.Number != Platform::kWaveInDataMessage)
            continue;
        std::unique_ptr<Platform::WaveBuffer> buffer = Reclaim(static_cast<uintptr_t>(message.LParam));
        if (buffer)
            (void)WaveFileAppend(*this, *buffer);
    }
}

// --- Playback thread ---------------------------------------------------------------

uint32_t CWaveWorker::PlaybackThread()
{
    auto opened = Platform::WaveOut::Open(m_format, Platform::GetCurrentThreadId());
    if (!opened) {
        (void)WaveFileClose(*this);
        m_state = kStateIdle;
        SignalStarted(false);
        return 1;
    }
    m_waveOut = std::move(opened.Value());
    const auto channel = static_cast<uint32_t>(std::min<uint32_t>(m_volumePercent.load(), 100) * 655.35);
    (void)m_waveOut->SetVolume(channel | channel << 16);
    m_playbackOutstanding = 0;
    m_playbackAtEnd = false;
    m_quitPosted = false;
    m_state = kStatePlaying;
    for (uint32_t i = 0; i < kPlaybackBuffersQueued; ++i)
        FeedPlayback();
    SignalStarted(true);

    Platform::Message message;
    while (Platform::GetMessage(message)) {
        if (message.Number == kResumeMessage) {
            m_state = kStatePlaying;
            for (uint32_t i = 0; i < kPlaybackBuffersQueued; ++i)
                FeedPlayback();
            continue;
        }
        if (message.Number != Platform::kWaveOutDoneMessage)
            continue;
        std::unique_ptr<Platform::WaveBuffer> buffer = Reclaim(static_cast<uintptr_t>(message.LParam));
        if (!buffer)
            continue;
        --m_playbackOutstanding;
        if (m_state.load() == kStatePlaying)
            FeedPlayback();
        (void)m_waveOut->Unprepare(*buffer);
        ComputeWaveLevel(*this, *buffer);
        KeepPending(std::move(buffer));
    }

    m_state = kStateStopping;
    (void)m_waveOut->Reset(); // hands every buffer back at once: no settling wait
    (void)m_waveOut->Close();
    m_waveOut.reset();
    m_deviceBuffers.clear(); // their done messages die with this thread's queue
    m_state = kStatePlaybackEnded;
    (void)WaveFileClose(*this);
    (void)Platform::PostMessage(m_owner, kPlaybackEndedMessage, 0, 0);
    return 0;
}

bool CWaveWorker::QueuePlaybackBuffer()
{
    auto buffer = std::make_unique<Platform::WaveBuffer>(kPlaybackBufferBytes);
    const uint32_t read = WaveFileRead(*this, buffer->Data.data(), kPlaybackBufferBytes);
    if (read == 0)
        return false;
    buffer->Length = read;
    buffer->BytesRecorded = read; // what the level display reads
    Platform::WaveBuffer& lent = *buffer;
    m_deviceBuffers.push_back(std::move(buffer));
    if (!m_waveOut->Prepare(lent) || !m_waveOut->Write(lent)) {
        m_deviceBuffers.pop_back();
        return false;
    }
    ++m_playbackOutstanding;
    return true;
}

// Queues the next buffer; at the end of the file starts again when looping.
// The thread ends only once every queued buffer has played, so the end of a
// file is heard whole.
void CWaveWorker::FeedPlayback()
{
    if (!m_playbackAtEnd) {
        if (QueuePlaybackBuffer())
            return;
        if (m_loop.load()) {
            WaveFileSeek(*this);
            if (QueuePlaybackBuffer())
                return;
        }
        m_playbackAtEnd = true;
    }
    if (m_playbackOutstanding == 0 && !m_quitPosted) {
        m_quitPosted = Platform::PostThreadMessage(
            Platform::GetCurrentThreadId(), Platform::kQuitMessage, 0, 0);
    }
}

// --- Buffer bookkeeping ---------------------------------------------------------------

// Takes back a buffer the device handed back; none for an address that is not
// one of ours (never dereferenced then).
std::unique_ptr<Platform::WaveBuffer> CWaveWorker::Reclaim(uintptr_t address)
{
    auto found = std::find_if(m_deviceBuffers.begin(), m_deviceBuffers.end(),
        [address](const auto& buffer) { return reinterpret_cast<uintptr_t>(buffer.get()) == address; });
    if (found == m_deviceBuffers.end())
        return nullptr;
    std::unique_ptr<Platform::WaveBuffer> buffer = std::move(*found);
    m_deviceBuffers.erase(found);
    return buffer;
}

void CWaveWorker::KeepPending(std::unique_ptr<Platform::WaveBuffer> buffer)
{
    delete m_pending.exchange(buffer.release());
}

void CWaveWorker::ClearLevels()
{
    m_levelRing.fill(0);
    m_levelFilled = 0;
    m_levelIndex = 0;
    m_levelAccumulator = 0;
    m_levelCounter = 0;
    m_intervalStartTick = 0;
}
