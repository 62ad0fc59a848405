// CVekRecorderDlg: the voice recorder window. It records the microphone into
// a WAV file through a CWaveWorker, shows the level (VU meter, bar graph and
// scope), plays the file back, and sets the microphone gain and boost and the
// playback volume through the hardware abstraction library.
//
// Run opens the window over its parent (disabled meanwhile), starts recording
// at once and serves its own message loop until the close button ends it;
// the recording is then stopped and its file closed. Buttons:
//
//   "R"      records anew into the file       "||"  stops recording or playback
//   ">"      plays the file                   "Reset" back to the first sample;
//                                                     while recording the file is
//                                                     cut there
//
// While one runs the others but "Reset" and "||" are disabled; when the
// worker ends ">", "R" enabled, "||" and "Reset" disabled again.
//
// Made, run and destroyed on the user-interface thread; the worker's threads
// reach it only through posted messages (levels 0x1400, 0x1401, playback
// ended 0x1403) and the worker's pending scope buffer.
#pragma once

#include "foundation/CWaveWorker.h"
#include "screen/CVekBarGraph.h"
#include "screen/CVekScopeView.h"
#include "screen/CVekVUMeter.h"

#include "platform/ui/Window.h"
#include "platform/ui/controls/CheckBox.h"
#include "platform/ui/controls/PushButton.h"
#include "platform/ui/controls/Slider.h"
#include "platform/ui/controls/StaticText.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CVekRecorderDlg : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"CVekRecorderDlg";
    static constexpr wchar_t kTitle[] = L"Voice Recorder";
    // Control identifiers.
    static constexpr uint32_t kMicGainId = 10;
    static constexpr uint32_t kMicLabelId = 11;
    static constexpr uint32_t kBoostId = 12;
    static constexpr uint32_t kResetId = 14;
    static constexpr uint32_t kPlayId = 16;
    static constexpr uint32_t kStopId = 17;
    static constexpr uint32_t kRecordId = 18;
    static constexpr uint32_t kCloseId = 19;
    static constexpr uint32_t kGraphId = 22;
    static constexpr uint32_t kTimeId = 23;
    static constexpr uint32_t kVuButtonId = 24;
    static constexpr uint32_t kGraphButtonId = 25;
    static constexpr uint32_t kVolumeId = 26;
    static constexpr uint32_t kSpeakerLabelId = 27;
    static constexpr uint32_t kLoopId = 28;
    static constexpr uintptr_t kTimer = 100;
    static constexpr uint32_t kTimerPeriodMs = 100;
    static constexpr int32_t kWidth = 220;
    static constexpr int32_t kHeight = 240;

    CVekRecorderDlg(std::wstring fileName, uint32_t sampleRate, bool sixteenBit);
    ~CVekRecorderDlg() override;

    // Shows the window over parent and records until it is closed; true when
    // a recording was made (the file was created and written to its end).
    bool Run(Ui::WindowHandle parent);

    // What the window is doing (tests and the window dump).
    [[nodiscard]] bool IsRecording() const { return m_recording; }
    [[nodiscard]] bool IsPlaying() const { return m_playing; }

protected:
    int OnCreate() override;
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    intptr_t OnCommand(uintptr_t wParam, intptr_t lParam) override;
    void OnTimer(uintptr_t id) override;
    void OnClose() override;
    intptr_t OnOtherMessage(const Ui::Message& message) override;

private:
    void CreateControls();
    void Record();
    void Play();
    void StopWorker();
    void Reset();
    void OnWorkerEnded();
    void OnSlider(Ui::WindowHandle slider);
    void SetButtons(bool reset, bool play, bool stop, bool record);
    void End();

    const std::wstring m_fileName;
    const uint32_t m_sampleRate;
    const bool m_sixteenBit;
    std::unique_ptr<CWaveWorker> m_worker; // made once the window exists (it is the owner)
    bool m_recording = false;
    bool m_playing = false;
    bool m_recorded = false; // a recording was started into the file
    bool m_ended = false;

    Ui::StaticText m_title;
    Ui::StaticText m_micLabel;
    Ui::StaticText m_boostLabel;
    Ui::StaticText m_speakerLabel;
    Ui::StaticText m_loopLabel;
    Ui::Slider m_micGain;
    Ui::CheckBox m_boost;
    Ui::Slider m_volume;
    Ui::CheckBox m_loop;
    Ui::PushButton m_vuButton;
    Ui::PushButton m_graphButton;
    Ui::Slider m_time;
    CVekVUMeter m_vuMeter;
    CVekBarGraph m_barGraph;
    CVekScopeView m_scope;
    Ui::PushButton m_reset;
    Ui::PushButton m_play;
    Ui::PushButton m_stop;
    Ui::PushButton m_record;
    Ui::PushButton m_close;
};
