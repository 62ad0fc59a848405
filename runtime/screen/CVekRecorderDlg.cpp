// Divisions: construction and the run loop; controls; buttons; worker
// messages and the timer.
#include "screen/CVekRecorderDlg.h"

#include "foundation/WaveFile.h"
#include "shell/HalEntryTable.h"
#include "shell/HalLibrary.h"

#include "platform/MessageQueue.h"
#include "platform/ui/Input.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/controls/ControlMessages.h"
#include "platform/ui/gfx/Painter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kEndCode = 0x52454344; // the recorder's own quit code

// The runtime's wave volume in percent, which playback uses.
std::atomic<uint32_t> g_waveVolumePercent{100};

// Binds the library on every call and ignores the result. Any entry in the table may be null, and
// every caller checks an entry before calling it.
const HalEntryTable& Hal()
{
    (void)BindHalLibrary();
    return GetHalEntries();
}

} // namespace

// --- Construction and the run loop ----------------------------------------------

CVekRecorderDlg::CVekRecorderDlg(std::wstring fileName, uint32_t sampleRate, bool sixteenBit)
    : m_fileName(std::move(fileName))
    , m_sampleRate(sampleRate)
    , m_sixteenBit(sixteenBit)
{
}

CVekRecorderDlg::~CVekRecorderDlg()
{
    m_worker.reset(); // stops the worker before the window goes
    Destroy();
}

bool CVekRecorderDlg::Run(Ui::WindowHandle parent)
{
    // The enabled state is read before the window is created, so a parent that was already
    // disabled stays disabled after Run returns.
    const bool parentEnabled = parent != Ui::WindowHandle::None && Ui::IsWindowEnabled(parent);
    if (!Create({kClassName, Ui::WS_VISIBLE | Ui::WS_BORDER, Gfx::Rect::FromSize(0, 0, kWidth, kHeight),
            Ui::WindowHandle::None, 0, kTitle, true}))
        return false;
    if (parentEnabled)
        (void)Ui::EnableWindow(parent, false);
    // The worker is given this window's handle, so it can exist only after Create has succeeded.
    m_worker = std::make_unique<CWaveWorker>(GetHandle());
    m_worker->SetBlocksPerBuffer(CWaveWorker::kDefaultBlocksPerBuffer);
    m_worker->SetBufferCount(CWaveWorker::kDefaultBufferCount);
    // Looping is on from the start, which matches the Loop box that CreateControls checks.
    m_worker->SetLoop(true);
    m_worker->SetVolumePercent(g_waveVolumePercent.load());
    CreateControls();
    (void)Ui::SetTimer(GetHandle(), kTimer, kTimerPeriodMs);
    Record();

    Ui::Message message;
    bool outerQuit = false;
    uint32_t outerCode = 0;
    // End posts the recorder's own quit code; the loop ends when it is taken.
    for (;;) {
        // GetMessage returns false only for a quit message, and WParam then holds the quit code.
        if (!Platform::GetMessage(message)) {
            if (message.WParam == kEndCode)
                break;
            // A quit meant for the loop outside: it is passed on once the
            // window has gone.
            outerQuit = true;
            // Any quit code other than kEndCode belongs to an enclosing loop; it is posted again
            // after cleanup so that loop also ends.
            outerCode = static_cast<uint32_t>(message.WParam);
            break;
        }
        // Escape is handled here and never reaches TranslateMessage or the window procedure.
        if (message.Number == Ui::WM_KEYDOWN && message.WParam == Ui::VK_ESCAPE) {
            End(); // as the close button
            continue;
        }
        (void)Ui::TranslateMessage(message);
        (void)Platform::DispatchMessage(message);
    }
    (void)Ui::KillTimer(GetHandle(), kTimer);
    m_worker.reset(); // stops recording or playback and closes the file
    Destroy();
    if (parentEnabled)
        (void)Ui::EnableWindow(parent, true);
    // The quit is posted again only after the parent is re-enabled, so the outer loop sees it with
    // the parent already usable.
    if (outerQuit)
        Platform::PostQuitMessage(outerCode);
    return m_recorded;
}

void CVekRecorderDlg::End()
{
    // The close button, WM_CLOSE and Escape all reach End; the flag makes sure the worker is
    // stopped and kEndCode is posted only once.
    if (m_ended)
        return;
    m_ended = true;
    if (m_worker)
        (void)m_worker->Stop();
    Platform::PostQuitMessage(kEndCode);
}

int CVekRecorderDlg::OnCreate()
{
    return 0;
}

void CVekRecorderDlg::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    painter.FillRect(Ui::GetClientRect(GetHandle()), Gfx::Rgb(0xFF, 0xFF, 0xFF));
}

void CVekRecorderDlg::OnClose()
{
    End();
}

// --- Controls --------------------------------------------------------------------------

void CVekRecorderDlg::CreateControls()
{
    using Gfx::Rect;
    const Ui::WindowHandle self = GetHandle();
    const uint32_t child = Ui::WS_CHILD | Ui::WS_VISIBLE;
    (void)m_title.Create(self, 0, Rect{0, 0, 190, 20}, child, kTitle);
    (void)Ui::SetWindowFont(m_title.GetHandle(), Gfx::FontDescription{13, 700}, Ui::Repaint::No);
    (void)Ui::SetWindowColors(m_title.GetHandle(), Gfx::Rgb(0xFF, 0xFF, 0xFF), Gfx::Rgb(0, 0, 0));
    (void)m_close.Create(self, kCloseId, Rect{190, 0, 220, 20}, child, L"X");

    const HalEntryTable& hal = Hal();
    (void)m_micLabel.Create(self, kMicLabelId, Rect{12, 45, 42, 59}, child, L"Mic");
    (void)m_micGain.Create(self, kMicGainId, Rect{12, 52, 42, 199}, child | Ui::TBS_VERT | Ui::TBS_AUTOTICKS);
    m_micGain.SetRange(0, 100, Ui::Repaint::No);
    m_micGain.SetTickStep(10);
    // A missing entry or a negative result means the gain can't be read, so the slider is left
    // disabled.
    const int gain = hal.VEKHAL_GetAudioInputGain != nullptr ? hal.VEKHAL_GetAudioInputGain(1) : -1;
    if (gain < 0)
        (void)Ui::EnableWindow(m_micGain.GetHandle(), false);
    else
        m_micGain.SetPos(100 - std::min(gain, 100), Ui::Repaint::No);
    (void)m_boost.Create(self, kBoostId, Rect{14, 200, 34, 220}, child | Ui::BS_AUTOCHECKBOX, L"");
    // Boost uses the same rule: a missing entry or a negative answer disables the box.
    const int boost = hal.VEKHAL_IsMicBoostEnabled != nullptr ? hal.VEKHAL_IsMicBoostEnabled() : -1;
    if (boost < 0)
        (void)Ui::EnableWindow(m_boost.GetHandle(), false);
    else
        m_boost.SetCheck(boost != 0 ? Ui::BST_CHECKED : Ui::BST_UNCHECKED);
    (void)m_boostLabel.Create(self, 0, Rect{9, 218, 39, 232}, child, L"Boost");

    (void)m_speakerLabel.Create(self, kSpeakerLabelId, Rect{47, 45, 87, 59}, child, L"Spk");
    (void)m_volume.Create(self, kVolumeId, Rect{47, 52, 87, 199}, child | Ui::TBS_VERT | Ui::TBS_AUTOTICKS);
    m_volume.SetRange(0, 100, Ui::Repaint::No);
    m_volume.SetTickStep(10);
    // The volume comes from the value shared by every recorder window, so a new window opens with
    // the volume the previous one left behind.
    m_volume.SetPos(100 - static_cast<int32_t>(std::min<uint32_t>(g_waveVolumePercent.load(), 100)), Ui::Repaint::No);
    (void)m_loop.Create(self, kLoopId, Rect{49, 200, 69, 220}, child | Ui::BS_AUTOCHECKBOX, L"");
    m_loop.SetCheck(Ui::BST_CHECKED);
    (void)m_loopLabel.Create(self, 0, Rect{45, 218, 85, 232}, child, L"Loop");

    (void)m_vuButton.Create(self, kVuButtonId, Rect{149, 25, 169, 45}, child, L"VU");
    (void)m_graphButton.Create(self, kGraphButtonId, Rect{174, 25, 194, 45}, child, L"Graph");
    (void)m_time.Create(self, kTimeId, Rect{91, 198, 199, 213}, child | Ui::WS_DISABLED | Ui::TBS_NOTICKS);
    (void)m_vuMeter.Create(Rect{96, 55, 204, 197}, self);
    // The bar graph shows the level history, the scope under it the last
    // buffer's waveform; both take the VU meter's place.
    (void)m_barGraph.Create(Rect{96, 55, 194, 121}, self, kGraphId);
    (void)m_scope.Create(Rect{96, 121, 194, 187}, self, kGraphId + 100);
    (void)Ui::ShowWindow(m_barGraph.GetHandle(), Ui::ShowMode::Hide);
    (void)Ui::ShowWindow(m_scope.GetHandle(), Ui::ShowMode::Hide);

    (void)m_reset.Create(self, kResetId, Rect{104, 210, 124, 230}, child, L"Reset");
    (void)m_play.Create(self, kPlayId, Rect{124, 210, 144, 230}, child, L">");
    (void)m_stop.Create(self, kStopId, Rect{144, 210, 164, 230}, child, L"||");
    (void)m_record.Create(self, kRecordId, Rect{164, 210, 184, 230}, child, L"R");
}

void CVekRecorderDlg::SetButtons(bool reset, bool play, bool stop, bool record)
{
    (void)Ui::EnableWindow(m_reset.GetHandle(), reset);
    (void)Ui::EnableWindow(m_play.GetHandle(), play);
    (void)Ui::EnableWindow(m_stop.GetHandle(), stop);
    (void)Ui::EnableWindow(m_record.GetHandle(), record);
}

// --- Buttons -------------------------------------------------------------------------------

intptr_t CVekRecorderDlg::OnCommand(uintptr_t wParam, intptr_t)
{
    // The control id is in the low 16 bits of wParam.
    switch (static_cast<uint32_t>(wParam & 0xFFFF)) {
    case kRecordId: Record(); break;
    case kPlayId: Play(); break;
    case kStopId: StopWorker(); break;
    case kResetId: Reset(); break;
    case kCloseId: End(); break;
    // m_worker is created in Run before any control exists, so button commands always have a
    // worker.
    case kLoopId: m_worker->SetLoop(m_loop.IsChecked()); break;
    case kBoostId: {
        const HalEntryTable& hal = Hal();
        if (hal.VEKHAL_EnableMicBoost != nullptr)
            (void)hal.VEKHAL_EnableMicBoost(m_boost.IsChecked() ? 1 : 0);
        break;
    }
    case kVuButtonId:
        (void)Ui::ShowWindow(m_barGraph.GetHandle(), Ui::ShowMode::Hide);
        (void)Ui::ShowWindow(m_scope.GetHandle(), Ui::ShowMode::Hide);
        (void)Ui::ShowWindow(m_vuMeter.GetHandle(), Ui::ShowMode::Show);
        break;
    case kGraphButtonId:
        (void)Ui::ShowWindow(m_vuMeter.GetHandle(), Ui::ShowMode::Hide);
        (void)Ui::ShowWindow(m_barGraph.GetHandle(), Ui::ShowMode::Show);
        (void)Ui::ShowWindow(m_scope.GetHandle(), Ui::ShowMode::Show);
        break;
    default: break;
    }
    return 0;
}

void CVekRecorderDlg::Record()
{
    // All four buttons stay disabled while the worker starts. If the start fails, only Play and
    // Record are enabled again.
    SetButtons(false, false, false, false);
    (void)Ui::EnableWindow(m_time.GetHandle(), false);
    m_recording = true;
    m_playing = false;
    if (!m_worker->StartRecording(m_fileName, m_sampleRate, m_sixteenBit)) {
        m_recording = false;
        SetButtons(false, true, false, true);
        return;
    }
    // This is never cleared, so Run returns true once any recording has started, even if later
    // recordings fail.
    m_recorded = true;
    SetButtons(true, false, true, false);
}

void CVekRecorderDlg::Play()
{
    SetButtons(false, false, false, false);
    m_playing = true;
    m_recording = false;
    if (!m_worker->StartPlayback(m_fileName)) {
        m_playing = false;
        SetButtons(false, true, false, true);
        return;
    }
    // The length is converted to tenths: 2.34 becomes 23. The max with 1 keeps the slider range
    // non-empty for a zero-length file.
    const int32_t tenths = static_cast<int32_t>(std::lround(WaveGetLength(*m_worker) * 10));
    m_time.SetRange(0, std::max(tenths, 1), Ui::Repaint::Yes);
    SetButtons(true, false, true, false);
}

void CVekRecorderDlg::StopWorker()
{
    // A recording ends here (its file is closed); a playback stops and is
    // reported ended by its worker.
    if (m_recording) {
        (void)m_worker->Stop();
        m_recording = false;
    } else {
        (void)m_worker->Pause();
        (void)m_worker->Stop();
    }
    m_playing = false;
    // Both paths end with Play and Record enabled, and Stop and Reset disabled.
    SetButtons(false, true, false, true);
}

void CVekRecorderDlg::Reset()
{
    WaveFileRewind(*m_worker);
}

void CVekRecorderDlg::OnWorkerEnded()
{
    (void)Ui::EnableWindow(m_reset.GetHandle(), false);
    // Reset is always disabled. During a recording the other buttons keep their state, because the
    // end message only changes them for a playback.
    if (!m_recording) {
        m_playing = false;
        (void)Ui::EnableWindow(m_play.GetHandle(), true);
        (void)Ui::EnableWindow(m_stop.GetHandle(), false);
        (void)Ui::EnableWindow(m_record.GetHandle(), true);
    }
}

// --- Worker messages and the timer ----------------------------------------------------------

void CVekRecorderDlg::OnSlider(Ui::WindowHandle slider)
{
    if (slider == m_micGain.GetHandle()) {
        const HalEntryTable& hal = Hal();
        if (hal.VEKHAL_SetAudioInputGain != nullptr)
            (void)hal.VEKHAL_SetAudioInputGain(100 - m_micGain.GetPos(), 1);
    } else if (slider == m_volume.GetHandle()) {
        // This undoes the inverted position: position 30 gives a volume of 70.
        const uint32_t volume = static_cast<uint32_t>(std::min(100 - m_volume.GetPos(), 100));
        // The value is stored for the windows that follow and sent to the running worker at once.
        g_waveVolumePercent = volume;
        m_worker->SetVolumePercent(volume);
    }
}

intptr_t CVekRecorderDlg::OnOtherMessage(const Ui::Message& message)
{
    switch (message.Number) {
    case CWaveWorker::kLevelMessage:
        // The level messages come from the worker's threads, and their values travel in WParam.
        m_vuMeter.SetLevel(static_cast<double>(message.WParam));
        return 0;
    case CWaveWorker::kAverageLevelMessage:
        m_barGraph.SetLevels(static_cast<int32_t>(message.WParam));
        return 0;
    case CWaveWorker::kPlaybackEndedMessage:
        OnWorkerEnded();
        return 0;
    case Ui::WM_VSCROLL:
        // Both vertical sliders send WM_VSCROLL, and LParam holds the sending slider's handle.
        OnSlider(static_cast<Ui::WindowHandle>(message.LParam));
        return 0;
    default: return 0;
    }
}

void CVekRecorderDlg::OnTimer(uintptr_t id)
{
    // The timer keeps running until Run kills it, so a tick can come after the worker has been
    // reset.
    if (id != kTimer || !m_worker)
        return;
    // Taking the buffer moves it out of the worker, so the same block is never shown twice.
    if (std::unique_ptr<Platform::WaveBuffer> buffer = m_worker->TakePendingBuffer();
        buffer && buffer->BytesRecorded != 0) {
        // The count is limited to the buffer's actual size before any indexing.
        const uint32_t bytes = std::min<uint32_t>(buffer->BytesRecorded, static_cast<uint32_t>(buffer->Data.size()));
        if (m_worker->GetWaveFormat().BitsPerSample == 16) {
            std::vector<int16_t> samples(bytes / 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>(buffer->Data[2 * i] | buffer->Data[2 * i + 1] << 8);
            m_scope.SetSamples(samples.data(), samples.size() * 2);
        } else {
            std::vector<int16_t> samples(bytes);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>((buffer->Data[i] - 128) * 256);
            m_scope.SetSamples(samples.data(), samples.size() * 2);
        }
    }
    const double position = WaveGetPosition(*m_worker);
    if (m_recording) {
        m_time.SetRange(0, 10, Ui::Repaint::No);
        // While recording, the slider wraps on a 0..10 range: a position of 23.7 shows 3.
        m_time.SetPos(static_cast<int32_t>(position) % 10, Ui::Repaint::Yes);
    } else {
        // The range is recalculated on every tick from the current length in tenths. A position of
        // 1.25 then shows 12.
        m_time.SetRange(0, std::max(1, static_cast<int32_t>(WaveGetLength(*m_worker) * 10)), Ui::Repaint::No);
        m_time.SetPos(static_cast<int32_t>(position * 10), Ui::Repaint::Yes);
    }
}
