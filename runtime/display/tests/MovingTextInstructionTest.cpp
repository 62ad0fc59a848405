// The moving-text instruction: its arguments, the object it builds over a
// window of the test thread, and what a refused statement leaves.
#include "DisplayFixture.h"

#include "display/TVekScrObjMovingText.h"

#include "foundation/TException.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

using UiTest::Pump;

// A bare window that serves as the parent of every band built in these tests.
class Parent : public Ui::Window {};

class MovingTextInstruction : public VekTest::DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        // Ids restart here so the first object built in each test is 5000, as the dumps expect.
        ResetPositionIds();
        // The manual clock moves only through AdvanceClock, so scroll steps land on exact
        // milliseconds.
        Platform::UseManualClock(1000);
        ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320}));
        // The parent covers the whole 240 x 320 screen, so screen and window coordinates match.
        ASSERT_TRUE(m_parent.Create({L"Parent", Ui::WS_VISIBLE, {0, 0, 240, 320}, Ui::WindowHandle::None, 0, L""}));
        // Objects built by later statements are created under this window.
        m_host.Window = m_parent.GetHandle();
    }
    void TearDown() override
    {
        DisplayFixture::TearDown(); // the screen's objects go before their parent
        m_parent.Destroy();
        // This runs after the parent is gone, so no band timer can fire on the real clock.
        Platform::UseRealClock();
    }
    // Returns null both when nothing stands at the point and when the object there is not a
    // moving-text band.
    TVekScrObjMovingText* BandAt(int32_t x, int32_t y)
    {
        TVekScrObject* object = Screen().FindScreenObjectAt(x, y);
        return object != nullptr && object->GetInstruction() == "BT" ? static_cast<TVekScrObjMovingText*>(object)
                                                                     : nullptr;
    }

    Parent m_parent;
};

TEST_F(MovingTextInstruction, ArgumentsThatStopTheStatement)
{
    struct Case {
        const char* Statement;
        int32_t BadParam;
    };
    // Each number is the 1-based position of the refused field after the instruction name, so "x"
    // in the first field gives 1.
    const Case cases[] = {
        {"DBT|1|1|0|10|3|||news", 3},                  // no height
        {"DBT|1|1|2|0|3|||news", 4},                   // no width
        {"DBT|1|1|2|10|3|||news|X", 9},                // no such direction
        {"DBT|1|1|2|10|3|#Tahoma,8;999:0:0||news", 6}, // a style that is no style
        {"DBT|x|1|2|10|3|||news", 1},
        {"DBT|1|1|2|10|3|||<!Ia.bmp;;;3!>", 8},        // a frame without a cell size
    };
    for (const Case& c : cases)
        EXPECT_EQ(BadParam(c.Statement), c.BadParam) << c.Statement;
    EXPECT_TRUE(Screen().GetObjects().empty()) << "a refused statement builds nothing";
    // Too few fields throws instead of returning a parameter number.
    EXPECT_THROW(Make("DBT|1|1|2|10|3|")->Run(), TXCeptInterpreterBadParamsNumber);
}

TEST_F(MovingTextInstruction, BuildsAHiddenBandShownWithTheForm)
{
    // Row 2 puts the top at y=16 with 16 pixels a row, and 10 columns of 12 pixels give the width
    // of 120. The height of 2 rows spans y=16 to 48.
    ASSERT_EQ(BadParam("DBT|2|1|2|10|3|||Today;<!12!>offers|R|2"), 0);
    TVekScrObjMovingText* band = BandAt(0, 16);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->GetKind(), 0);
    EXPECT_TRUE(band->IsDeferredShow());
    const CVekMovingText& control = band->GetControl();
    EXPECT_FALSE(Ui::IsWindowVisible(control.GetHandle()));
    EXPECT_EQ(Ui::GetWindowRect(control.GetHandle()), (Gfx::Rect{0, 16, 120, 48}));
    // The ';' splits the text into lines, and the <!12!> tag does not appear in the line texts.
    EXPECT_EQ(control.GetLineTexts(), (std::vector<std::wstring>{L"Today", L"offers"}));
    Screen().DeferShowWindow();
    Pump();
    EXPECT_TRUE(Ui::IsWindowVisible(control.GetHandle()));
    const std::string dump = Ui::DumpWindows();
    EXPECT_NE(dump.find("class=\"CVekMovingText\" id=5000 rect=0,16,120,48 visible enabled text=\"\""),
        std::string::npos)
        << dump;
    EXPECT_NE(dump.find("direction=right speed=2 offset=0,0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("screen-object instruction=BT id=5000 x=0 y=16 kind=0\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("line \"offers\""), std::string::npos) << dump;
    // Shown flag clear: it stays hidden.
    ASSERT_EQ(BadParam("DBT|4|1|2|10|2|||hidden"), 0);
    Screen().DeferShowWindow();
    EXPECT_FALSE(Ui::IsWindowVisible(BandAt(0, 48)->GetControl().GetHandle()));
}

TEST_F(MovingTextInstruction, SpeedsAboveFiveScrollAsFive)
{
    // Speed 9 scrolls at the speed-5 rate, one pixel every 20 ms.
    ASSERT_EQ(BadParam("DBT|1|1|1|10|3|||fast||9"), 0); // every 20 ms
    const CVekMovingText& control = BandAt(0, 0)->GetControl();
    Platform::AdvanceClock(19);
    Pump();
    // At 19 ms no step has been taken yet.
    EXPECT_EQ(control.GetOffset().X, 0);
    Platform::AdvanceClock(1);
    Pump();
    EXPECT_EQ(control.GetOffset().X, -1); // direction left by default
}

TEST_F(MovingTextInstruction, ABandReplacesWhatStoodThereUnlessItIsRefused)
{
    ASSERT_EQ(BadParam("DST|1|1|1|10|3|||static"), 0);
    // A refused band must leave the static text in place.
    EXPECT_EQ(BadParam("DBT|1|1|1|10|3|||news|Q"), 9);
    ASSERT_NE(Screen().FindScreenObjectAt(0, 0), nullptr);
    EXPECT_EQ(Screen().FindScreenObjectAt(0, 0)->GetInstruction(), "ST");
    ASSERT_EQ(BadParam("DBT|1|1|1|10|3|||news"), 0);
    ASSERT_NE(BandAt(0, 0), nullptr);
    EXPECT_EQ(BandAt(0, 0)->GetId(), 5000u);
    // The accepted band took the static text's place, so only one object remains.
    EXPECT_EQ(Screen().GetObjects().size(), 1u);
}

} // namespace
