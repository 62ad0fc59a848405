/*
 * Shows the connection kind or, without a connection, the WLAN signal. Each round, Update reads a
 * connections mask from the hardware library and asks the status source for the WLAN level only
 * when the mask is zero. FrameFor reduces both to a mode and a frame, and a change in either
 * counts as new content. DrawContent picks the strip by mode; the instruction's strip replaces
 * only the signal strip.
 */
#include "screen/CVekStatusElementWifi.h"

#include "screen/IVekStatusSource.h"
#include "screen/StatusWindows.h"
#include "shell/HalLibrary.h"

#include "platform/ui/Dump.h"

CVekStatusElementWifi::CVekStatusElementWifi()
    : CVekStatusElement(L"CVekStatusElementWifi")
    , m_signalStrip(NewBitmap(228))
    , m_connectionStrip(NewBitmap(229))
{
}

int32_t CVekStatusElementWifi::LevelFromStrength(int32_t dbm)
{
    // Zero or positive values are treated as no reading.
    if (dbm >= 0)
        return -1;
    if (dbm < -120)
        return 0;
    if (dbm < -90)
        return 1;
    if (dbm < -81)
        return 2;
    if (dbm < -71)
        return 3;
    if (dbm < -67)
        return 4;
    return 5;
}

std::pair<CVekStatusElementWifi::Mode, int32_t> CVekStatusElementWifi::FrameFor(uint32_t connections, int32_t level)
{
    // The order of the tests sets the priority: bit 2 wins over bit 1, then bits 4 or 128; for
    // example, mask 3 gives frame 1.
    if ((connections & 2) != 0)
        return {Mode::Connection, 1};
    if ((connections & 1) != 0)
        return {Mode::Connection, 2};
    if ((connections & (4 | 128)) != 0)
        return {Mode::Connection, 0};
    // Level 5 gives frame 0 and level 0 gives frame 5; -1 or any level outside 0..5 gives frame 6.
    return {Mode::Signal, level >= 0 && level <= 5 ? 5 - level : 6};
}

bool CVekStatusElementWifi::Update()
{
    uint32_t connections = 0;
    // Without the library or its entry the mask stays 0 and the signal is shown.
    if (BindHalLibrary()) {
        if (auto mask = GetHalEntries().VEKHAL_GetConnectionsMask)
            connections = static_cast<uint32_t>(mask());
    }
    int32_t level = -1;
    if (connections == 0) {
        if (IVekStatusSource* source = GetStatusSource())
            level = source->GetWlanLevel();
    }
    const auto [mode, frame] = FrameFor(connections, level);
    if (mode == m_mode && frame == m_frame)
        return false;
    m_mode = mode;
    m_frame = frame;
    return true;
}

void CVekStatusElementWifi::DrawContent(Gfx::Painter& painter, const Gfx::Rect&)
{
    if (m_frame < 0)
        (void)Update();
    if (m_mode == Mode::Signal)
        DrawStripFrame(painter, m_framePicture ? *m_framePicture : m_signalStrip, kSignalFrames, m_frame);
    else
        DrawStripFrame(painter, m_connectionStrip, kConnectionFrames, m_frame);
}

void CVekStatusElementWifi::DescribeContent(Ui::DumpWriter& writer) const
{
    writer.Field("mode", m_mode == Mode::Signal ? "signal" : "connection");
    writer.Field("frame", static_cast<int64_t>(m_frame.load()));
}
