// The WLAN status element: the kind of connection the terminal has (a strip
// of 3 frames) or, without one, the WLAN signal (a strip of 7 frames: 5 -
// level for levels 0..5, 6 without a reading). The strips are resources 228
// and 229 of the runtime's own resources; the status-element instruction
// may replace the signal strip.
//
// Owned by the main window; see CVekStatusElement for the threads.
#pragma once

#include "screen/CVekStatusElement.h"

class CVekStatusElementWifi final : public CVekStatusElement {
public:
    static constexpr int32_t kSignalFrames = 7;
    static constexpr int32_t kConnectionFrames = 3;
    enum class Mode { Signal, Connection };

    CVekStatusElementWifi();
    // The level of a signal strength in dBm: 0 or more none (-1), below -120
    // 0, below -90 1, below -81 2, below -71 3, below -67 4, else 5.
    [[nodiscard]] static int32_t LevelFromStrength(int32_t dbm);
    // Mode and frame for a connections mask and a signal level (-1 none).
    [[nodiscard]] static std::pair<Mode, int32_t> FrameFor(uint32_t connections, int32_t level);

protected:
    bool Update() override;
    void DrawContent(Gfx::Painter& painter, const Gfx::Rect& area) override;
    void DescribeContent(Ui::DumpWriter& writer) const override;

private:
    CVekBitmap m_signalStrip;
    CVekBitmap m_connectionStrip;
    std::atomic<Mode> m_mode{Mode::Signal};
    std::atomic<int32_t> m_frame{-1};
};
