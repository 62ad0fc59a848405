// The splash box in-process, on a thread of its own: it shows the version
// text over the whole screen and closes after 4 s of the manual clock, or at
// once on a key or a tap.
#include "app/CDiagAbout.h"

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "platform/tests/TemporaryTerminalRoot.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/Input.h"
#include "platform/ui/gfx/Surface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

// Bound in ms (30000 = 30 s) on each wait for idleness or for the splash thread to end.
constexpr uint32_t kIdleMs = 30000;

class Splash : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        // The manual clock starts at 1000, so the splash's 4 s pass only through AdvanceClock.
        Platform::UseManualClock(1000);
        ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320}));
        Ui::ResetInput();
    }
    void TearDown() override
    {
        // An infinite join: every test must close its splash, or TearDown hangs; the picture test
        // presses a key at its end for this.
        if (m_thread)
            (void)m_thread->Join(Platform::kInfinite);
        // Restored only after the splash thread has ended, so that thread never sees the clock
        // switch.
        Platform::UseRealClock();
        TemporaryTerminalRoot::TearDown();
    }

    // DoModal runs on its own thread. The loop waits up to 30 s for the window to appear in the
    // dump, then waits for idleness so the window is set up before a test moves the clock.
    void Show()
    {
        m_thread = std::move(Platform::Thread::Create(
            [this]() -> uint32_t {
                m_result = CDiagAbout(L"VEK Client Version 1.0").DoModal();
                return 0;
            },
            Platform::Thread::StartMode::Running).Value());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Ui::DumpWindows().find("CDiagAbout") == std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the splash did not come up";
            std::this_thread::yield();
        }
        ASSERT_TRUE(Platform::WaitForIdle(kIdleMs));
    }
    // A zero time-out polls whether the thread has ended without waiting.
    bool Closed() { return m_thread->Join(0) == Platform::WaitResult::Signaled; }

    std::unique_ptr<Platform::Thread> m_thread;
    // -2 marks that DoModal has not returned yet; a closed splash sets 0.
    std::atomic<int> m_result{-2};
};

TEST_F(Splash, ShowsTheVersionOverTheScreenAndClosesAfterFourSeconds)
{
    Show();
    const std::string dump = Ui::DumpWindows();
    EXPECT_NE(dump.find("rect=0,0,240,320"), std::string::npos) << dump;
    EXPECT_NE(dump.find("splash=\"VEK Client Version 1.0\""), std::string::npos) << dump;
    // 3999 ms leaves it 1 ms short of the 4 s time-out; the next 1 ms reaches it.
    Platform::AdvanceClock(3999);
    ASSERT_TRUE(Platform::WaitForIdle(kIdleMs));
    EXPECT_FALSE(Closed());
    Platform::AdvanceClock(1);
    ASSERT_EQ(m_thread->Join(kIdleMs), Platform::WaitResult::Signaled);
    EXPECT_EQ(m_result.load(), 0);
    EXPECT_EQ(Ui::DumpWindows().find("CDiagAbout"), std::string::npos);
}

// The picture keeps its 1:2 shape at the screen's height: 120 x 240 at height 320 is 160 x 320,
// and at 480 it is 240 x 480.
TEST_F(Splash, ShowsTheTerminalsPictureAtTheScreensHeight)
{
    // The hardware abstraction library's picture is 120 x 240.
    const struct {
        Gfx::Size Screen;
        Gfx::Size Picture;
    } cases[] = {
        {{240, 320}, {160, 320}},
        {{640, 480}, {240, 480}},
        {{120, 240}, {120, 240}}, // the screen's own size: as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Screen.Width);
        const CVekBitmap picture = CDiagAbout::LoadTerminalPicture(c.Screen);
        EXPECT_EQ(picture.GetWidth(), c.Picture.Width);
        EXPECT_EQ(picture.GetHeight(), c.Picture.Height);
    }

    Show();
    EXPECT_NE(Ui::DumpWindows().find("picture=160x320"), std::string::npos) << Ui::DumpWindows();
    // Centred at the top: white beside it, the terminal's dark body in it.
    const Gfx::Surface screen = Ui::Display::Compose();
    // 160 wide, centred in 240, leaves 40 px of white on each side, so x = 20 and x = 220 lie
    // outside the picture.
    EXPECT_EQ(screen.GetPixel(20, 160), 0xFFFFFFu);
    EXPECT_EQ(screen.GetPixel(220, 160), 0xFFFFFFu);
    EXPECT_NE(screen.GetPixel(120, 20), 0xFFFFFFu);
    EXPECT_NE(screen.GetPixel(120, 300), 0xFFFFFFu);
    (void)Ui::InjectKeyDown('A');
}

TEST_F(Splash, AKeyOrATapClosesItAtOnce)
{
    const std::function<void()> closers[] = {
        [] { (void)Ui::InjectKeyDown('A'); },
        [] { (void)Ui::InjectStylus(Ui::StylusAction::Down, {120, 160}); },
    };
    for (const auto& close : closers) {
        Show();
        close();
        ASSERT_EQ(m_thread->Join(kIdleMs), Platform::WaitResult::Signaled);
        EXPECT_EQ(m_result.load(), 0);
        // Dropping the ended thread lets the next Show start a new one, and TearDown has nothing
        // left to join.
        m_thread.reset();
        // Clears the input the closer injected before the next splash is shown.
        Ui::ResetInput();
    }
}

} // namespace
