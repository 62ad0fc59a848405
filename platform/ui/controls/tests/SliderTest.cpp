// Sliders: dragging, paging, keys, ticks and the disabled look.
#include "ControlTestSupport.h"

#include "platform/ui/controls/Slider.h"

namespace {

using namespace ControlTest;

// The slider's child id, given to Create and used with Field.
constexpr uint32_t kId = 21;

class SliderTest : public ControlFixture {
protected:
    // A vertical slider 30 x 147 at (12, 52), range 0 to 100, a tick every 10.
    void Make(uint32_t style = Ui::TBS_VERT | Ui::TBS_AUTOTICKS, const Gfx::Rect& bounds = {12, 52, 42, 199})
    {
        // After creation, the range is set to 0..100 (min in the low 16 bits of lParam, max in the
        // high 16 bits), with a tick every 10.
        ASSERT_TRUE(m_slider.Create(m_owner.GetHandle(), kId, bounds, Ui::WS_CHILD | Ui::WS_VISIBLE | style));
        (void)Platform::SendMessage(m_slider.GetHandle(), Ui::TBM_SETRANGE, 1, 0 | (100 << 16));
        (void)Platform::SendMessage(m_slider.GetHandle(), Ui::TBM_SETTICFREQ, 10, 0);
        Settle();
        // Clearing here means only notices from each test's own input are counted.
        m_owner.Notices.clear();
    }
    // Turns a point in the slider's client area into the screen point that stylus input takes.
    Gfx::Point Screen(Gfx::Point client) const { return ScreenOf(m_slider.GetHandle(), client); }
    Ui::Slider m_slider;
};

TEST_F(SliderTest, DraggingTheThumbMovesItAndTellsTheOwnerAlongTheWay)
{
    Make();
    // A tick every 10 from 0 to 100 makes 11 ticks.
    EXPECT_EQ(Field(kId, "ticks"), "11");
    const Gfx::Rect thumb = m_slider.GetThumbRect();
    // Pressing the thumb's centre starts a drag rather than paging.
    const Gfx::Point grab{(thumb.Left + thumb.Right) / 2, (thumb.Top + thumb.Bottom) / 2};
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, Screen(grab)));
    Settle();
    // Pressing the slider also gives it focus.
    EXPECT_NE(DumpLineOf(kId).find(" focus"), std::string::npos);
    // The thumb's centre travels from 6 to 147 - 7: 134 pixels for 100 steps.
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Move, Screen({grab.X, grab.Y + 67})));
    Settle();
    // 67 pixels is half of 134, so the position is 50.
    EXPECT_EQ(Field(kId, "pos"), "50");
    // 500 pixels down is past the end, so the position clamps to 100.
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Move, Screen({grab.X, grab.Y + 500})));
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, Screen({grab.X, grab.Y + 500})));
    Settle();
    EXPECT_EQ(Field(kId, "pos"), "100");
    // Each move is a TB_THUMBTRACK, the release a TB_THUMBPOSITION, and TB_ENDTRACK closes the
    // drag.
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{Ui::TB_THUMBTRACK, Ui::TB_THUMBTRACK, Ui::TB_THUMBPOSITION,
                                              Ui::TB_ENDTRACK}));
    // A vertical slider reports through WM_VSCROLL and names itself in the last field.
    EXPECT_EQ(m_owner.Notices[0].Number, Ui::WM_VSCROLL);
    EXPECT_EQ(m_owner.Notices[0].Position, 50u);
    EXPECT_EQ(m_owner.Notices[0].From, static_cast<intptr_t>(m_slider.GetHandle()));
    EXPECT_EQ(Platform::SendMessage(m_slider.GetHandle(), Ui::TBM_GETPOS, 0, 0).Value(), 100);
}

TEST_F(SliderTest, TappingTheChannelPagesTowardsTheStylusUntilTheThumbIsThere)
{
    Make();
    // y 120 is channel below the thumb at position 0, so the press pages down at once; one page is
    // 20.
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, Screen({15, 120})));
    Settle();
    EXPECT_EQ(Field(kId, "pos"), "20");
    for (int i = 0; i < 6; ++i) {
        // Each 500 ms tick may bring one more page.
        Platform::AdvanceClock(500);
        Settle();
    }
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, Screen({15, 120})));
    Settle();
    // Pages of 20 until the thumb reaches the stylus (the last one passes it);
    // never back again.
    EXPECT_GE(m_slider.GetThumbRect().Bottom, 120);
    EXPECT_EQ(Field(kId, "pos"), "100");
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{Ui::TB_PAGEDOWN, Ui::TB_PAGEDOWN, Ui::TB_PAGEDOWN, Ui::TB_PAGEDOWN,
                                              Ui::TB_PAGEDOWN, Ui::TB_ENDTRACK}));

    // Towards the minimum from there, stopping under the stylus.
    m_owner.Notices.clear();
    // No Settle follows this press; the loop's first Settle handles it.
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, Screen({15, 60})));
    for (int i = 0; i < 6; ++i) {
        Settle();
        Platform::AdvanceClock(500);
    }
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, Screen({15, 60})));
    Settle();
    // Going up from 100: 80 (about 113), 60 (about 86), then 40 (about 60), where the thumb covers
    // y 60, so three pages.
    EXPECT_TRUE(m_slider.GetThumbRect().Contains({15, 60}));
    EXPECT_EQ(Field(kId, "pos"), "40");
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{Ui::TB_PAGEUP, Ui::TB_PAGEUP, Ui::TB_PAGEUP, Ui::TB_ENDTRACK}));
}

TEST_F(SliderTest, KeysStepByLinesAndPagesWithinTheRange)
{
    Make(Ui::TBS_HORZ | Ui::TBS_BOTH, {10, 250, 210, 280});
    (void)Platform::SendMessage(m_slider.GetHandle(), Ui::TBM_SETLINESIZE, 0, 5);
    // The line size of 5 was set just before, in lParam; the page stays 20.
    Ui::SetFocus(m_slider.GetHandle());
    struct Step {
        uint32_t Key;
        const char* Pos;
        uint32_t Code;
    };
    // Each key reports its request even when the position can't move, as VK_LEFT at 0 and VK_RIGHT
    // at 100 show. VK_DOWN steps forward like VK_RIGHT, and VK_UP back like VK_LEFT.
    const Step steps[] = {
        {Ui::VK_LEFT, "0", Ui::TB_LINEUP},     {Ui::VK_RIGHT, "5", Ui::TB_LINEDOWN},
        {Ui::VK_DOWN, "10", Ui::TB_LINEDOWN},  {Ui::VK_NEXT, "30", Ui::TB_PAGEDOWN},
        {Ui::VK_END, "100", Ui::TB_BOTTOM},    {Ui::VK_RIGHT, "100", Ui::TB_LINEDOWN},
        {Ui::VK_PRIOR, "80", Ui::TB_PAGEUP},   {Ui::VK_UP, "75", Ui::TB_LINEUP},
        {Ui::VK_HOME, "0", Ui::TB_TOP},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Key);
        m_owner.Notices.clear();
        Key(step.Key);
        EXPECT_EQ(Field(kId, "pos"), step.Pos);
        // Every key yields exactly its request followed by TB_ENDTRACK.
        EXPECT_EQ(Codes(), (std::vector<uint32_t>{step.Code, Ui::TB_ENDTRACK}));
        EXPECT_EQ(m_owner.Notices[0].Number, Ui::WM_HSCROLL);
    }
    EXPECT_EQ(Field(kId, "ticks"), "2") << "the ends only, without TBS_AUTOTICKS";
}

TEST_F(SliderTest, ADisabledSliderIsGreyAndTakesNoInput)
{
    Make();
    (void)Platform::SendMessage(m_slider.GetHandle(), Ui::TBM_SETPOS, 1, 30);
    // The count is taken at position 30 before disabling, over the slider's own rectangle in owner
    // coordinates.
    const int blackBefore = CountColor({12, 52, 42, 199}, Ui::SystemColor::WindowText);
    Ui::EnableWindow(m_slider.GetHandle(), false);
    Settle();
    // A disabled slider refuses the stylus press outright.
    EXPECT_FALSE(Ui::InjectStylus(Ui::StylusAction::Down, Screen({15, 120})));
    (void)Ui::SetFocus(m_slider.GetHandle());
    Key(Ui::VK_DOWN);
    EXPECT_EQ(Field(kId, "pos"), "30");
    EXPECT_TRUE(m_owner.Notices.empty());
    // With 11 ticks drawn in WindowText the count exceeds 11. Once disabled, nothing is drawn in
    // that colour and the ticks come out in GrayText.
    EXPECT_GT(blackBefore, 11) << "the ticks";
    EXPECT_EQ(CountColor({12, 52, 42, 199}, Ui::SystemColor::WindowText), 0);
    EXPECT_GT(CountColor({12, 52, 42, 199}, Ui::SystemColor::GrayText), 11);
}

TEST_F(SliderTest, TheRangeKeepsThePositionInside)
{
    Make();
    (void)Platform::SendMessage(m_slider.GetHandle(), Ui::TBM_SETPOS, 1, 250);
    // 250 is past the max of 100 and clamps to it.
    EXPECT_EQ(Field(kId, "pos"), "100");
    (void)Platform::SendMessage(m_slider.GetHandle(), Ui::TBM_SETRANGEMAX, 1, 40);
    // Lowering the max below the position pulls the position down with it.
    EXPECT_EQ(Field(kId, "pos"), "40");
    (void)Platform::SendMessage(m_slider.GetHandle(), Ui::TBM_SETRANGEMIN, 1, 60);
    // A min of 60 above the max of 40 raises the max to 60 as well, and the position follows.
    EXPECT_EQ(Field(kId, "min"), "60");
    EXPECT_EQ(Field(kId, "max"), "60");
    EXPECT_EQ(Field(kId, "pos"), "60");
}

} // namespace
