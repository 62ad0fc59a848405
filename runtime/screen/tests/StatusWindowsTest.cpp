// The status windows: the frames the battery and WLAN elements pick, the
// second status bar's cells, the first status bar's cells and what its
// information cell shows of a link.
#include "screen/CVekStatusBar.h"
#include "screen/CVekStatusBar2.h"
#include "screen/CVekStatusElementBattery.h"
#include "screen/CVekStatusElementWifi.h"
#include "screen/IVekStatusSource.h"
#include "screen/StatusWindows.h"

#include "platform/MessageQueue.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The battery frame: on mains 1, at 255 percent (unknown) 0, otherwise by charge, 3 at 100, 7 at
// 50 and 12 at 0; at 15 percent the low warning selects frame 2 instead of 11, while at 20 it
// gives 10.
TEST(StatusElements, TheBatteryFrameFollowsThePowerState)
{
    struct Case {
        bool Mains;
        int32_t Percent;
        bool LowWarning;
        int32_t Frame;
    };
    const Case cases[] = {
        {false, 100, false, 3}, {false, 50, false, 7}, {false, 0, false, 12}, {true, 30, false, 1},
        {false, 255, false, 0}, // unknown
        {false, 15, true, 2}, {false, 15, false, 11}, {false, 20, true, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVekStatusElementBattery::FrameFor(c.Mains, c.Percent, c.LowWarning), c.Frame) << c.Percent;
}

// With no connection bits the frame shows the signal: -60, -70, -80, -95 and -121 dBm give 0, 1,
// 2, 4 and 5, and 0 (no reading) gives 6; any set bit switches to the connection frame, where
// masks 2 and 3 give 1, mask 1 gives 2, and 4 and 128 give 0.
TEST(StatusElements, TheWlanFrameShowsTheConnectionOrTheSignal)
{
    using Mode = CVekStatusElementWifi::Mode;
    struct Case {
        uint32_t Mask;
        int32_t Dbm; // 0: no reading
        Mode ExpectedMode;
        int32_t Frame;
    };
    const Case cases[] = {
        {0, -60, Mode::Signal, 0}, {0, -95, Mode::Signal, 4}, {0, -121, Mode::Signal, 5}, {0, 0, Mode::Signal, 6},
        {0, -70, Mode::Signal, 1}, {0, -80, Mode::Signal, 2},
        {2, -60, Mode::Connection, 1}, {3, -60, Mode::Connection, 1}, {1, -60, Mode::Connection, 2},
        {4, -60, Mode::Connection, 0}, {128, -60, Mode::Connection, 0},
    };
    for (const Case& c : cases) {
        const auto [mode, frame] =
            CVekStatusElementWifi::FrameFor(c.Mask, CVekStatusElementWifi::LevelFromStrength(c.Dbm));
        EXPECT_EQ(mode, c.ExpectedMode) << c.Mask << " " << c.Dbm;
        EXPECT_EQ(frame, c.Frame) << c.Mask << " " << c.Dbm;
    }
}

// A source with a link the test sets.
class FakeSource final : public IVekStatusSource {
public:
    // Copies the link the test set and reports whether a thread is there to show it.
    bool GetLink(TStatusLink& link) override
    {
        link = Link;
        return HasThread;
    }
    bool IsClock12Hour() override { return false; }
    std::wstring GetInfoText() override { return L"V71"; }
    std::wstring GetPositionText() override { return L"'system.sys' @ 3 TWT"; }

    bool HasThread = true;
    TStatusLink Link;
};

class StatusWindows : public ::testing::Test {
protected:
    // Every test installs the fake as the status source and TearDown removes it again, so no
    // window keeps reading a source that no longer exists.
    void SetUp() override
    {
        ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320}));
        SetStatusSource(&m_source);
    }
    void TearDown() override { SetStatusSource(nullptr); }

    FakeSource m_source;
};

TEST_F(StatusWindows, TheSecondStatusBarFitsItsCellsOrRefusesAStripTooNarrow)
{
    struct Case {
        int32_t Width, Height;
        bool Made;
        int32_t Count, Step;
    };
    // Worked: a strip 120 wide leaves its middle three fifths, 72 pixels, for 10 cells with a step
    // of 7; at 40 wide a tenth is below 5, so cells have a step of 4; at 10 wide only one cell
    // would fit, and Create fails.
    const Case cases[] = {
        {120, 32, true, 10, 7},  // middle three fifths: 72 pixels
        {40, 20, true, 6, 4},    // a tenth below 5: cells of 4
        {10, 20, false, 0, 0},   // one cell of 4 is too few
    };
    for (const Case& c : cases) {
        CVekStatusBar2 bar;
        EXPECT_EQ(bar.Create(0, 0, c.Width, c.Height), c.Made) << c.Width;
        if (c.Made) {
            EXPECT_EQ(bar.GetCellCount(), c.Count) << c.Width;
            EXPECT_EQ(bar.GetCellStep(), c.Step) << c.Width;
        }
    }
}

TEST_F(StatusWindows, TheSecondStatusBarShowsATransferThenTheClockThenTheModifiers)
{
    CVekStatusBar2 bar;
    ASSERT_TRUE(bar.Create(60, 288, 120, 32));
    bar.Show();
    // A transfer at 50 percent puts the bar in progress mode; 24 is the first fifth of the
    // 120-wide bar, so the first cell is filled in 0xFF0000 and the eighth, 7 steps on, is not.
    m_source.Link = {4, 50, L"DATA.DAT", true};
    bar.Refresh();
    EXPECT_EQ(bar.GetMode(), CVekStatusBar2::Mode::Progress);
    UiTest::Pump();
    // Half the cells filled in the fill colour (blue), the rest outlined.
    const Gfx::Surface screen = Ui::Display::Compose();
    EXPECT_EQ(screen.GetColor(60 + 24 + 2, 288 + 15), 0xFF0000u);
    EXPECT_NE(screen.GetColor(60 + 24 + 7 * 7 + 2, 288 + 15), 0xFF0000u);

    m_source.Link = {};
    // The first refresh without a link only leaves the transfer; the clock shows from the second
    // one.
    bar.Refresh(); // leaving the transfer
    bar.Refresh();
    EXPECT_EQ(bar.GetMode(), CVekStatusBar2::Mode::Clock);
    // Any modifier bit set brings up the keys mode, and clearing them returns to the clock.
    bar.SetKeyState(CVekStatusBar2::kShiftBit | CVekStatusBar2::kSecondBit);
    bar.Refresh();
    EXPECT_EQ(bar.GetMode(), CVekStatusBar2::Mode::Keys);
    bar.SetKeyState(0);
    bar.Refresh();
    EXPECT_EQ(bar.GetMode(), CVekStatusBar2::Mode::Clock);
}

// A timer tick delivered to a hidden element must not arm a new timer: KillTimer fails then, and
// succeeds once a tick arrives while the element is shown.
TEST_F(StatusWindows, AHiddenElementDoesNotRestartItsTimer)
{
    CVekStatusElementBattery element;
    ASSERT_TRUE(element.Create(0, 0, 22, 20));
    element.Show();
    EXPECT_TRUE(Ui::IsWindowVisible(element.GetHandle()));
    element.Hide();
    EXPECT_FALSE(Ui::IsWindowVisible(element.GetHandle()));
    // A tick that was on its way finds the element hidden: no new timer.
    (void)Platform::SendMessage(element.GetHandle(), Ui::WM_TIMER, CVekStatusElement::kRefreshTimer, 0);
    EXPECT_FALSE(Ui::KillTimer(element.GetHandle(), CVekStatusElement::kRefreshTimer));
    element.Show();
    (void)Platform::SendMessage(element.GetHandle(), Ui::WM_TIMER, CVekStatusElement::kRefreshTimer, 0);
    EXPECT_TRUE(Ui::KillTimer(element.GetHandle(), CVekStatusElement::kRefreshTimer));
}

TEST_F(StatusWindows, TheStatusBarTakesTenCellsWithinTheScreen)
{
    CVekStatusBar bar;
    ASSERT_TRUE(bar.Create(Ui::WindowHandle::None));
    // The bar spans the full width of the 240 by 320 screen in the bottom 26 pixels.
    EXPECT_EQ(Ui::GetWindowRect(bar.GetHandle()), (Gfx::Rect{0, 294, 240, 320}));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(bar.AddCell(CVekStatusBar::kClock, 20)) << i;
    EXPECT_FALSE(bar.AddCell(CVekStatusBar::kClock, 20)); // an eleventh

    CVekStatusBar wide;
    ASSERT_TRUE(wide.Create(Ui::WindowHandle::None));
    EXPECT_TRUE(wide.AddCell(CVekStatusBar::kClock, 200));
    // The limit is on the cell count and on cells starting within the screen: 200 plus 100 is
    // taken though it passes 240, and a third cell, starting at 300, is refused.
    EXPECT_TRUE(wide.AddCell(CVekStatusBar::kClock, 100)); // the cells reach past the screen
    EXPECT_FALSE(wide.AddCell(CVekStatusBar::kClock, 10));

    // Out of full screen it stands above the task bar.
    bar.Reposition(false);
    // Reposition(false) moves the bar 26 pixels up, to just above the task bar.
    EXPECT_EQ(Ui::GetWindowRect(bar.GetHandle()), (Gfx::Rect{0, 268, 240, 294}));
}

TEST_F(StatusWindows, TheInformationCellShowsALinkInProgressAndCyclesOnTaps)
{
    CVekStatusBar bar;
    ASSERT_TRUE(bar.Create(Ui::WindowHandle::None));
    ASSERT_TRUE(bar.AddCell(CVekStatusBar::kVariable, 40));
    ASSERT_TRUE(bar.AddCell(CVekStatusBar::kInformation, 200));
    (void)Ui::ShowWindow(bar.GetHandle(), Ui::ShowMode::Show);
    m_source.Link = {3, 40, L"ORDERS.DAT", true};
    bar.Repaint();
    UiTest::Pump();
    std::string dump = Ui::DumpWindows();
    // The dump shows the variable cell (kind 9) with the source's information text, and the
    // information cell (kind 5) with the link's first value and its file name.
    EXPECT_NE(dump.find("cell 0 kind=9 width=40 shows=\"V71\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("cell 1 kind=5 width=200 value=3 shows=\"ORDERS.DAT\""), std::string::npos) << dump;
    // A link in progress repaints every 250 ms; the next round is quiet
    // again unless a cell asks otherwise.
    EXPECT_EQ(bar.GetInterval(), 15000u);

    m_source.Link = {};
    bar.Repaint();
    UiTest::Pump();
    // With no link and voice off, the first cycle turns cell 1 into the position cell (kind 12)
    // showing the interpreter position text, and the next cycle turns it back.
    bar.CycleKeyMode(); // voice off: on to the interpreter's position
    EXPECT_EQ(bar.GetCellKind(1), CVekStatusBar::kPosition);
    UiTest::Pump();
    dump = Ui::DumpWindows();
    EXPECT_NE(dump.find("cell 1 kind=12 width=200 shows=\"'system.sys' @ 3 TWT\""), std::string::npos) << dump;
    bar.CycleKeyMode();
    EXPECT_EQ(bar.GetCellKind(1), CVekStatusBar::kInformation);
}

} // namespace
