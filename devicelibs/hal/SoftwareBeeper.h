// The software beeper: tones played through the wave output at 22050 samples
// per second, mono, 8 bits, for terminals whose beeper the hardware
// abstraction cannot drive.
//
// Threads: the caller plays synchronous sequences itself; asynchronous ones
// are posted (message 0x0603) to the beeper's beep thread, which drops a
// sequence when a newer one is already waiting and stops before any play once
// the stop event is set. A second thread receives the wave output's done
// messages and sets the wave-done event that a playing tone waits for.
//
// Owned by THal, made by Start at Initialize and destroyed at Uninitialize
// (or with THal); the destructor stops the beep thread and the done thread and
// waits until both have ended: their code is this library's.
// Not a mixer: one tone plays at a time per caller.
#pragma once

#include "platform/Event.h"
#include "platform/Thread.h"

#include <cstdint>
#include <memory>
#include <vector>

class SoftwareBeeper {
public:
    struct Tone {
        int FrequencyHz = 0;
        int DurationMs = 0;
        int Repeats = 0;
        int Volume = 0; // amplitude 0..127
    };

    static constexpr uint32_t kSamplesPerSecond = 22050;
    static constexpr uint32_t kSequenceMessage = 0x0603;
    static constexpr uint32_t kPauseMs = 100; // between two plays of a sequence

    // A beeper when the wave output plays the beeper's format; null otherwise.
    [[nodiscard]] static std::unique_ptr<SoftwareBeeper> Start();
    ~SoftwareBeeper();
    SoftwareBeeper(const SoftwareBeeper&) = delete;
    SoftwareBeeper& operator=(const SoftwareBeeper&) = delete;

    // Ends an asynchronous sequence, then plays each tone its repeat count of
    // times, pausing between plays but not after the last.
    void PlaySequence(const std::vector<Tone>& tones);
    // Hands the sequence to the beep thread; false when it cannot take it.
    bool PostSequence(std::vector<Tone> tones);

    // The samples of one tone: duration x 22 of them, each amplitude x
    // sin(phase) + 128, the phase growing by f x 6.28318 / 22050 and wrapped.
    [[nodiscard]] static std::vector<uint8_t> ToneSamples(int frequencyHz, int durationMs, int amplitude);

private:
    SoftwareBeeper();
    void PlayAll(const std::vector<Tone>& tones, bool stoppable);
    void PlayTone(const Tone& tone);
    uint32_t BeepThreadMain();
    uint32_t DoneThreadMain();
    static void EnterLoop(Platform::Event& ready);

    Platform::Event m_stop { Platform::ResetMode::Manual };
    Platform::Event m_waveDone { Platform::ResetMode::Auto };
    Platform::Event m_doneReady { Platform::ResetMode::Manual };
    Platform::Event m_beepReady { Platform::ResetMode::Manual };
    std::unique_ptr<Platform::Thread> m_doneThread;
    std::unique_ptr<Platform::Thread> m_beepThread;
};
