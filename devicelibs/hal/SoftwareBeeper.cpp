#include "SoftwareBeeper.h"

#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.28318; // the beeper's own rounding of 2 pi
constexpr uint32_t kStopWaitMs = 1000;

Platform::WaveFormat BeeperFormat()
{
    return Platform::WaveFormat::Pcm(SoftwareBeeper::kSamplesPerSecond, 8, 1);
}

} // namespace

SoftwareBeeper::SoftwareBeeper() = default;

std::unique_ptr<SoftwareBeeper> SoftwareBeeper::Start()
{
    std::unique_ptr<SoftwareBeeper> beeper(new SoftwareBeeper());
    SoftwareBeeper* self = beeper.get();
    auto done = Platform::Thread::Create([self] { return self->DoneThreadMain(); }, Platform::Thread::StartMode::Running);
    if (!done.Ok())
        return nullptr;
    beeper->m_doneThread = std::move(done.Value());
    (void)beeper->m_doneReady.Wait(Platform::kInfinite);
    // The wave output must take the beeper's format.
    auto probe = Platform::WaveOut::Open(BeeperFormat(), beeper->m_doneThread->GetId());
    if (!probe.Ok())
        return nullptr; // the destructor ends the done thread
    (void)probe.Value()->Close();
    auto beep = Platform::Thread::Create([self] { return self->BeepThreadMain(); }, Platform::Thread::StartMode::Running);
    if (!beep.Ok())
        return nullptr;
    beeper->m_beepThread = std::move(beep.Value());
    (void)beeper->m_beepReady.Wait(Platform::kInfinite);
    return beeper;
}

SoftwareBeeper::~SoftwareBeeper()
{
    // Both threads run this library's code: they must have ended before it
    // may be unloaded, so the waits have no limit (each ends at once on the
    // quit: a tone in play stops at the stop mark or its done wait).
    m_stop.Set();
    if (m_beepThread) {
        (void)Platform::PostThreadMessage(m_beepThread->GetId(), Platform::kQuitMessage, 0, 0);
        (void)m_beepThread->Join(Platform::kInfinite);
    }
    m_waveDone.Set();
    if (m_doneThread) {
        (void)Platform::PostThreadMessage(m_doneThread->GetId(), Platform::kQuitMessage, 0, 0);
        (void)m_doneThread->Join(Platform::kInfinite);
    }
}

std::vector<uint8_t> SoftwareBeeper::ToneSamples(int frequencyHz, int durationMs, int amplitude)
{
    std::vector<uint8_t> samples(static_cast<size_t>(std::max(durationMs, 0)) * 22);
    const double step = frequencyHz * kTwoPi / kSamplesPerSecond;
    double phase = 0;
    for (uint8_t& sample : samples) {
        sample = static_cast<uint8_t>(static_cast<int>(amplitude * std::sin(phase) + 128));
        phase += step;
        if (phase > kTwoPi)
            phase -= kTwoPi;
    }
    return samples;
}

void SoftwareBeeper::PlayTone(const Tone& tone)
{
    std::vector<uint8_t> samples = ToneSamples(tone.FrequencyHz, tone.DurationMs, tone.Volume);
    if (samples.empty())
        return;
    auto output = Platform::WaveOut::Open(BeeperFormat(), m_doneThread->GetId());
    if (!output.Ok())
        return;
    Platform::WaveOut& wave = *output.Value();
    Platform::WaveBuffer block(static_cast<uint32_t>(samples.size()));
    block.Data = std::move(samples);
    if (wave.Prepare(block).Ok()) {
        m_waveDone.Reset();
        if (wave.Write(block).Ok())
            m_waveDone.Wait(static_cast<uint32_t>(tone.DurationMs) + kStopWaitMs);
        (void)wave.Reset(); // hands the block back when the wait gave up
        (void)wave.Unprepare(block);
    }
    (void)wave.Close();
}

void SoftwareBeeper::PlayAll(const std::vector<Tone>& tones, bool stoppable)
{
    bool first = true;
    for (const Tone& tone : tones) {
        for (int repeat = 0; repeat < tone.Repeats; ++repeat) {
            if (stoppable && m_stop.IsSet())
                return;
            // An asynchronous pause ends early when stopped; the next
            // round then plays nothing.
            if (!first && stoppable)
                (void)m_stop.Wait(kPauseMs);
            else if (!first)
                Platform::Sleep(kPauseMs);
            if (stoppable && m_stop.IsSet())
                return;
            first = false;
            PlayTone(tone);
        }
    }
}

void SoftwareBeeper::PlaySequence(const std::vector<Tone>& tones)
{
    m_stop.Set();
    PlayAll(tones, false);
}

bool SoftwareBeeper::PostSequence(std::vector<Tone> tones)
{
    auto* sequence = new std::vector<Tone>(std::move(tones));
    if (!m_beepThread
        || !Platform::PostThreadMessage(m_beepThread->GetId(), kSequenceMessage, sequence->size(),
            reinterpret_cast<intptr_t>(sequence))) {
        delete sequence;
        return false;
    }
    return true;
}

void SoftwareBeeper::EnterLoop(Platform::Event& ready)
{
    // The first use of the thread's queue sets up the thread's own storage,
    // which takes the loader's lock. The beeper may be destroyed while the
    // library is unloaded, with that lock held: a thread still setting up
    // then could never end. So Start returns only once both have done so.
    Platform::Message message;
    (void)Platform::PeekMessage(message, Platform::PeekMode::Keep);
    ready.Set();
}

uint32_t SoftwareBeeper::BeepThreadMain()
{
    EnterLoop(m_beepReady);
    Platform::Message message;
    while (Platform::GetMessage(message)) {
        if (message.Number != kSequenceMessage)
            continue;
        std::unique_ptr<std::vector<Tone>> sequence(reinterpret_cast<std::vector<Tone>*>(message.LParam));
        Platform::Message waiting;
        if (Platform::PeekMessage(waiting, Platform::PeekMode::Keep))
            continue; // a newer sequence (or the quit) is waiting: drop this one
        m_stop.Reset();
        PlayAll(*sequence, true);
    }
    // Sequences still queued behind the quit are freed, not played.
    while (Platform::PeekMessage(message, Platform::PeekMode::Remove)) {
        if (message.Number == kSequenceMessage)
            delete reinterpret_cast<std::vector<Tone>*>(message.LParam);
    }
    return 0;
}

uint32_t SoftwareBeeper::DoneThreadMain()
{
    EnterLoop(m_doneReady);
    Platform::Message message;
    while (Platform::GetMessage(message)) {
        if (message.Number == Platform::kWaveOutDoneMessage)
            m_waveDone.Set();
    }
    return 0;
}
