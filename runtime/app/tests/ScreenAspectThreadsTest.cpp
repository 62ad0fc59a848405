// The script's logical screen set through the screen host from another
// thread (the interpreter's) while the window's thread reads it: the window's
// thread sees one aspect or the next, never the origin of one with the scale
// of the other. The style tables, made at their first use, are made once
// when two threads ask for them together.
#include "app/CMainForm.h"
#include "app/CMainFormScreenHost.h"
#include "app/CVekRuntime.h"

#include "foundation/MainWindow.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "platform/tests/TemporaryTerminalRoot.h"
#include "platform/ui/Display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

constexpr uint32_t kWaitMs = 60000; // far beyond what a loaded machine needs

class ScreenAspectThreads : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320}));
        m_runtime = std::make_unique<CVekRuntime>(L"", L"vek");
        m_form = std::make_unique<CMainForm>(); // this thread is the window's
        ASSERT_TRUE(m_form->CreateOnScreen());
        SetMainWindowHandle(m_form->GetHandle());
    }
    void TearDown() override
    {
        SetMainWindowHandle(Platform::WindowHandle::None);
        m_form.reset();
        m_runtime.reset();
        TemporaryTerminalRoot::TearDown();
    }

    std::unique_ptr<CVekRuntime> m_runtime;
    std::unique_ptr<CMainForm> m_form;
};

TEST_F(ScreenAspectThreads, TheWindowsThreadNeverSeesTheOriginOfOneAspectWithTheScaleOfAnother)
{
    // Two aspects of the 240 x 320 screen: the whole of it at scale 1, and
    // a quarter of it from (10, 20) at scale 2.
    constexpr int kRounds = 4000;
    CMainFormScreenHost host(*m_form);
    std::atomic<bool> done{false};
    auto setter = Platform::Thread::Create(
        [&]() -> uint32_t {
            for (int round = 0; round < kRounds; ++round) {
                const bool quarter = round % 2 == 0;
                EXPECT_TRUE(
                    quarter ? host.SetScreenAspect(10, 20, 120, 160) : host.SetScreenAspect(0, 0, 240, 320));
            }
            done = true;
            return 0;
        },
        Platform::Thread::StartMode::Running);
    ASSERT_TRUE(setter.Ok());

    int torn = 0;
    int quarters = 0;
    while (!done.load()) {
        // What the other thread sends this one runs here, between two looks.
        Ui::Message message;
        while (Platform::PeekMessage(message, Platform::PeekMode::Remove))
            (void)Platform::DispatchMessage(message);
        const int32_t x = host.GetOriginX();
        const int32_t y = host.GetOriginY();
        const double scaleX = host.GetScaleX();
        const double scaleY = host.GetScaleY();
        const bool quarter = x == 10 && y == 20 && scaleX == 2.0 && scaleY == 2.0;
        const bool whole = x == 0 && y == 0 && scaleX == 1.0 && scaleY == 1.0;
        torn += !quarter && !whole;
        quarters += quarter;
    }
    EXPECT_EQ(setter.Value()->Join(kWaitMs), Platform::WaitResult::Signaled);
    EXPECT_EQ(torn, 0);
    EXPECT_GT(quarters, 0);
    EXPECT_EQ(host.GetOriginX(), 0); // the last one set
    EXPECT_DOUBLE_EQ(host.GetScaleY(), 1.0);
}

TEST_F(ScreenAspectThreads, TheStyleTablesAreMadeOnceWhenTwoThreadsAskTogether)
{
    CMainFormScreenHost host(*m_form);
    std::atomic<bool> go{false};
    CVekStyles* seen = nullptr;
    auto other = Platform::Thread::Create(
        [&]() -> uint32_t {
            while (!go.load()) {
            }
            seen = &host.GetStyles();
            return 0;
        },
        Platform::Thread::StartMode::Running);
    ASSERT_TRUE(other.Ok());
    go = true;
    CVekStyles& mine = host.GetStyles();
    ASSERT_EQ(other.Value()->Join(kWaitMs), Platform::WaitResult::Signaled);
    EXPECT_EQ(seen, &mine);
    // The tables hold the built-in styles, as when they were made with the host.
    EXPECT_EQ(&mine.GetTextStyle(-1), &host.GetStyles().GetTextStyle(-1));
    EXPECT_GT(mine.GetTextStyle(-1).GetMetrics().Height, 0);
}

} // namespace
