// The battery status element: the battery level as one frame of a strip of
// 13 (frame 1 on mains power, 0 when the level is unknown, 2 below 20 %
// while the low warning is on, else 12 - (percent + 5) / 11: 3 full, 12
// empty). The strip is resource 226 of the runtime's own resources unless
// the status-element instruction gave one.
//
// Owned by the main window; see CVekStatusElement for the threads.
#pragma once

#include "screen/CVekStatusElement.h"

class CVekStatusElementBattery final : public CVekStatusElement {
public:
    static constexpr int32_t kFrames = 13;

    CVekStatusElementBattery();
    // The frame for a power state (percent above 100: unknown).
    [[nodiscard]] static int32_t FrameFor(bool onMains, int32_t percent, bool lowWarning);
    void SetLowWarning(bool on) { m_lowWarning = on; }
    [[nodiscard]] int32_t GetFrame() const { return m_frame; }

protected:
    bool Update() override;
    void DrawContent(Gfx::Painter& painter, const Gfx::Rect& area) override;
    void DescribeContent(Ui::DumpWriter& writer) const override;

private:
    CVekBitmap m_defaultStrip;
    std::atomic<int32_t> m_frame{-1}; // the frame drawn; -1 before the first
    std::atomic<bool> m_lowWarning{false};
};
