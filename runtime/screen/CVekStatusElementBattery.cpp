/*
 * Shows the battery level as one frame of a strip. Each refresh round, Update reads the platform
 * power status, maps it through FrameFor and reports a change only when the frame differs from the
 * one stored. DrawContent draws that frame from the instruction's strip if one was given, else
 * from the built-in one.
 */
#include "screen/CVekStatusElementBattery.h"

#include "platform/SystemInfo.h"
#include "platform/ui/Dump.h"

CVekStatusElementBattery::CVekStatusElementBattery()
    : CVekStatusElement(L"CVekStatusElementBattery")
    , m_defaultStrip(NewBitmap(226))
{
}

int32_t CVekStatusElementBattery::FrameFor(bool onMains, int32_t percent, bool lowWarning)
{
    if (onMains)
        return 1;
    if (percent > 100)
        return 0;
    if (percent < 20 && lowWarning)
        return 2;
    // Percent 100 gives 12 - 105 / 11 = 3, 50 gives 12 - 5 = 7, and 0 gives 12.
    return 12 - (percent + 5) / 11;
}

bool CVekStatusElementBattery::Update()
{
    // A terminal that cannot tell counts as full on batteries.
    const std::optional<Platform::PowerStatus> power = Platform::GetPowerStatus();
    const int32_t frame = power ? FrameFor(power->AcOnline, power->BatteryPercent, m_lowWarning) : FrameFor(false, 100, false);
    if (frame == m_frame)
        return false;
    m_frame = frame;
    return true;
}

void CVekStatusElementBattery::DrawContent(Gfx::Painter& painter, const Gfx::Rect&)
{
    // A paint before the first refresh round computes the frame, so that -1 is never drawn.
    if (m_frame < 0)
        (void)Update();
    DrawStripFrame(painter, m_framePicture ? *m_framePicture : m_defaultStrip, kFrames, m_frame);
}

void CVekStatusElementBattery::DescribeContent(Ui::DumpWriter& writer) const
{
    writer.Field("frame", static_cast<int64_t>(m_frame.load()));
}
