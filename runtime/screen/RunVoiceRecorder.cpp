/*
 * Wraps the recorder dialog between a snapshot and a restore of the terminal's microphone boost,
 * two input gains and three volumes, each read and written through the hardware abstraction entry
 * table.
 */
#include "screen/RunVoiceRecorder.h"

#include "screen/CVekRecorderDlg.h"
#include "shell/HalEntryTable.h"
#include "shell/HalLibrary.h"

#include <array>
#include <string>

namespace {

// The audio settings the recorder may change; -1 where the library cannot
// tell (its export is missing or it answers -1).
struct AudioSettings {
    // These are the kinds passed to the gain and volume calls; Save and Restore walk the same
    // arrays, so each value goes back to the kind it came from.
    static constexpr std::array<int, 2> kGainKinds{1, 0};
    static constexpr std::array<int, 3> kVolumeKinds{1, 2, 4};

    int MicBoost = -1;
    std::array<int, 2> Gains{-1, -1};
    std::array<int, 3> Volumes{-1, -1, -1};

    static AudioSettings Save(const HalEntryTable& hal)
    {
        AudioSettings saved;
        if (hal.VEKHAL_IsMicBoostEnabled != nullptr)
            saved.MicBoost = hal.VEKHAL_IsMicBoostEnabled();
        for (size_t i = 0; i < kGainKinds.size(); ++i) {
            if (hal.VEKHAL_GetAudioInputGain != nullptr)
                saved.Gains[i] = hal.VEKHAL_GetAudioInputGain(kGainKinds[i]);
        }
        for (size_t i = 0; i < kVolumeKinds.size(); ++i) {
            if (hal.VEKHAL_GetAudioVolume != nullptr)
                saved.Volumes[i] = hal.VEKHAL_GetAudioVolume(kVolumeKinds[i]);
        }
        return saved;
    }

    // Every value that was read is put back, 0 (boost off, a muted gain or
    // volume) as well as any other.
    void Restore(const HalEntryTable& hal) const
    {
        if (MicBoost >= 0 && hal.VEKHAL_EnableMicBoost != nullptr)
            (void)hal.VEKHAL_EnableMicBoost(MicBoost != 0 ? 1 : 0);
        for (size_t i = 0; i < kGainKinds.size(); ++i) {
            if (Gains[i] >= 0 && hal.VEKHAL_SetAudioInputGain != nullptr)
                (void)hal.VEKHAL_SetAudioInputGain(Gains[i], kGainKinds[i]);
        }
        for (size_t i = 0; i < kVolumeKinds.size(); ++i) {
            if (Volumes[i] >= 0 && hal.VEKHAL_SetAudioVolume != nullptr)
                (void)hal.VEKHAL_SetAudioVolume(Volumes[i], kVolumeKinds[i]);
        }
    }
};

} // namespace

bool RunVoiceRecorder(Ui::WindowHandle parent, std::wstring_view fileName, uint32_t sampleRate, bool sixteenBit)
{
    (void)BindHalLibrary();
    const HalEntryTable& hal = GetHalEntries();
    const AudioSettings saved = AudioSettings::Save(hal);
    bool recorded = false;
    {
        CVekRecorderDlg recorder{std::wstring(fileName), sampleRate, sixteenBit};
        recorded = recorder.Run(parent);
    }
    saved.Restore(hal);
    return recorded;
}
