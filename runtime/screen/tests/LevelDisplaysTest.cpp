// The voice recorder's level displays under a window of the test thread:
// the meter's segments and falling peak marker on the manual clock, the bar
// graph's coloured columns, and the scope view's sample walk.
#include "screen/CVekBarGraph.h"
#include "screen/CVekScopeView.h"
#include "screen/CVekVUMeter.h"

#include "platform/Clock.h"
#include "platform/ui/Display.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using UiTest::Pump;

class LevelParent : public Ui::Window {};

class LevelDisplays : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::UseManualClock(1000);
        ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320}));
        ASSERT_TRUE(
            m_parent.Create({L"LevelParent", Ui::WS_VISIBLE, {0, 0, 240, 320}, Ui::WindowHandle::None, 0, L""}));
    }
    void TearDown() override
    {
        m_parent.Destroy();
        Platform::UseRealClock();
    }

    LevelParent m_parent;
};

} // namespace

TEST_F(LevelDisplays, TheMeterLightsSegmentsAndItsMarkerFallsAPixelEveryTick)
{
    CVekVUMeter meter;
    // 120 high: the working area 110, segments of (110 - 6) / 21 = 4 pixels.
    ASSERT_TRUE(meter.Create({0, 0, 40, 120}, m_parent.GetHandle()));
    Pump();
    EXPECT_EQ(meter.GetLitSegments(), 0);
    const int32_t rest = 120 - 9;
    EXPECT_EQ(meter.GetMarkerY(), rest);
    const Gfx::Surface& image = meter.GetImage();
    ASSERT_FALSE(image.IsEmpty());
    // Segment 1 stands at y = 115 - 4 - 2 = 109: unlit light green.
    EXPECT_EQ(Gfx::ColorFromPixel(image.GetPixels()[109 * image.GetWidth() + 10]), 0xC1FFC1u);

    meter.SetLevel(100.0);
    Platform::AdvanceClock(10);
    Pump();
    EXPECT_EQ(meter.GetLitSegments(), 21);
    const int32_t top = rest - (110 - 7);
    EXPECT_EQ(meter.GetMarkerY(), top);
    EXPECT_EQ(Gfx::ColorFromPixel(image.GetPixels()[109 * image.GetWidth() + 10]), 0x00FF00u); // lit green
    const int32_t segment21 = 115 - 4 * 21 - 2;
    EXPECT_EQ(Gfx::ColorFromPixel(image.GetPixels()[segment21 * image.GetWidth() + 10]), 0x0000FFu); // lit red

    // The level drops: the marker falls one pixel per 10 ms tick.
    meter.SetLevel(0.0);
    for (int32_t tick = 1; tick <= 3; ++tick) {
        Platform::AdvanceClock(10);
        Pump();
        EXPECT_EQ(meter.GetMarkerY(), top + tick);
    }
    EXPECT_EQ(meter.GetLitSegments(), 0);
}

TEST_F(LevelDisplays, ABarGraphColumnIsGreenToSixtyPercentThenOrange)
{
    CVekBarGraph graph;
    // Inner area: 4 pixels in at the sides, 5 at top and bottom: 100 high.
    ASSERT_TRUE(graph.Create({0, 0, 60, 110}, m_parent.GetHandle(), 1));
    graph.SetRange(0, 100);
    graph.SetLevels(70);
    const Gfx::Surface& image = graph.GetImage();
    ASSERT_FALSE(image.IsEmpty());
    const int32_t x = 60 - 4 - 1;
    auto at = [&](int32_t px, int32_t y) { return Gfx::ColorFromPixel(image.GetPixels()[y * image.GetWidth() + px]); };
    const int32_t bottom = 110 - 5 - 1;
    EXPECT_EQ(at(x, bottom), CVekBarGraph::kGreen);
    EXPECT_EQ(at(x, bottom - 59), CVekBarGraph::kGreen);
    EXPECT_EQ(at(x, bottom - 60), CVekBarGraph::kOrange);
    EXPECT_EQ(at(x, bottom - 69), CVekBarGraph::kOrange);
    EXPECT_EQ(at(x, bottom - 70), 0xFFFFFFu);
    EXPECT_EQ(at(0, 0), 0x000000u); // the rectangle round the client area
    // The next level moves the history 2 pixels to the left.
    graph.SetLevels(95);
    EXPECT_EQ(at(x - 2, bottom - 65), CVekBarGraph::kOrange);
    EXPECT_EQ(at(x, bottom - 90), CVekBarGraph::kRed);
    EXPECT_EQ(at(x - 1, bottom), 0xFFFFFFu); // the uncovered strip
}

TEST(ScopeView, TheSampleIndexNeverPassesTheLastSample)
{
    const struct {
        int32_t X;
        size_t Samples;
        int32_t Width;
        size_t Expected;
    } cases[] = {
        {0, 100, 50, 0},
        {49, 100, 50, 98},
        {3, 1, 4, 0},  // 0.75 rounds to 1, one past the only sample
        {7, 3, 8, 2},  // 2.625 rounds to 3
        {5, 0, 8, 0},  // no samples
        {10, 10, 10, 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVekScopeView::SampleIndex(c.X, c.Samples, c.Width), c.Expected)
            << c.X << " " << c.Samples << " " << c.Width;
}

TEST_F(LevelDisplays, TheScopeTracesItsSamplesAroundTheMiddle)
{
    CVekScopeView scope;
    ASSERT_TRUE(scope.Create({0, 0, 8, 64}, m_parent.GetHandle(), 2));
    // Two samples over eight columns: the last columns read the last sample.
    const std::vector<int16_t> samples{0, 16384};
    scope.SetSamples(samples.data(), samples.size() * 2 + 1);
    const Gfx::Surface& image = scope.GetImage();
    ASSERT_FALSE(image.IsEmpty());
    auto at = [&](int32_t x, int32_t y) { return Gfx::ColorFromPixel(image.GetPixels()[y * image.GetWidth() + x]); };
    EXPECT_EQ(at(0, 32), 0x000000u);
    EXPECT_EQ(at(6, 48), 0x000000u); // 16384 * 64 / 65536 = 16 below the middle
    EXPECT_EQ(at(6, 20), 0xFFFFFFu);
}
