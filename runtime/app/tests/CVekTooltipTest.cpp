// The tooltip over a window of the test thread: where it goes for short and
// long texts, and that it hides itself 3 s after each Show on the manual
// clock.
#include "app/CVekTooltip.h"

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Parent : public Ui::Window {};

class Tooltip : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::UseManualClock(1000);
        ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320}));
        ASSERT_TRUE(m_parent.Create({L"Parent", Ui::WS_VISIBLE, {0, 0, 240, 320}, Ui::WindowHandle::None, 0, L""}));
        ASSERT_TRUE(m_tip.CreateOver(m_parent.GetHandle()));
        Pump();
    }
    void TearDown() override
    {
        m_parent.Destroy();
        Platform::UseRealClock();
    }

    static void Pump()
    {
        Ui::Message message;
        while (Platform::PeekMessage(message, Platform::PeekMode::Remove))
            (void)Platform::DispatchMessage(message);
    }
    void Advance(uint32_t ms)
    {
        Platform::AdvanceClock(ms);
        Pump();
    }
    bool Visible() const { return Ui::IsWindowVisible(m_tip.GetHandle()); }

    Parent m_parent;
    CVekTooltip m_tip;
};

TEST_F(Tooltip, StartsHiddenAndHidesItselfThreeSecondsAfterEachShow)
{
    EXPECT_FALSE(Visible());
    m_tip.Show(L"Saved");
    Pump();
    EXPECT_TRUE(Visible());
    EXPECT_NE(Ui::DumpWindows().find("tip=\"Saved\""), std::string::npos);

    Advance(2000);
    m_tip.Show(L"Saved again"); // starts the 3 s again
    Advance(2999);
    EXPECT_TRUE(Visible());
    Advance(1);
    EXPECT_FALSE(Visible());
}

TEST_F(Tooltip, SitsAtTheBottomRightAndAtTheLeftEdgeWhenWiderThanTheScreen)
{
    m_tip.Show(L"OK");
    Pump();
    const Gfx::Rect shortTip = Ui::GetWindowRect(m_tip.GetHandle());
    EXPECT_EQ(shortTip.Bottom - shortTip.Top, 20);
    EXPECT_EQ(shortTip.Top, 320 - 46);
    // Right edge: the text's width + 10 from x = 240 - width - 20.
    EXPECT_EQ(shortTip.Right, 240 - 20 + 10);
    EXPECT_GT(shortTip.Left, 0);

    m_tip.Show(std::wstring(200, L'W'));
    Pump();
    const Gfx::Rect longTip = Ui::GetWindowRect(m_tip.GetHandle());
    EXPECT_EQ(longTip.Left, 0);
    EXPECT_GT(longTip.Right, 240);
}

} // namespace
