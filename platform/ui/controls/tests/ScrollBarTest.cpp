// Scroll bars: requests to the owner from arrows, track, thumb and keys,
// repeats on the manual clock, and a window's own vertical bar.
#include "ControlTestSupport.h"

#include "platform/ui/controls/ScrollBar.h"

namespace {

using namespace ControlTest;

constexpr uint32_t kId = 11;

class ScrollBarTest : public ControlFixture {
protected:
    // A vertical bar 16 x 200 at (200, 10): arrows of 16, a track of 168.
    void Make(uint32_t style = Ui::SBS_VERT, const Gfx::Rect& bounds = {200, 10, 216, 210})
    {
        // Creates the bar under the fixture's owner with the child id kId, which Field later uses
        // to look up the bar's state.
        ASSERT_TRUE(m_bar.Create(m_owner.GetHandle(), kId, bounds, Ui::WS_CHILD | Ui::WS_VISIBLE | style));
        Ui::ScrollInfo info;
        // Only range, page and position are set. With Min 0, Max 99 and Page 10, the highest
        // position is 99 - 10 + 1 = 90. The thumb is 168 * 10 / 100 of the track, which the first
        // test sees as 16 pixels.
        info.Mask = Ui::SIF_RANGE | Ui::SIF_PAGE | Ui::SIF_POS;
        info.Min = 0;
        info.Max = 99;
        info.Page = 10;
        info.Pos = 0;
        (void)m_bar.SetInfo(info, Ui::Repaint::Yes);
        // The owner scrolls as asked, as owners do.
        m_owner.OnNotice = [this](const Owner::Notice& notice) {
            // Other notices pass through unanswered, so they are still recorded but move nothing.
            if (notice.Number != Ui::WM_VSCROLL && notice.Number != Ui::WM_HSCROLL)
                return;
            // Each request is applied to the bar's current position, so a line is 1 and a page is
            // 10, matching the Page set above.
            int32_t pos = m_bar.GetInfo().Pos;
            switch (notice.Code) {
            case Ui::SB_LINEUP: pos -= 1; break;
            case Ui::SB_LINEDOWN: pos += 1; break;
            case Ui::SB_PAGEUP: pos -= 10; break;
            case Ui::SB_PAGEDOWN: pos += 10; break;
            case Ui::SB_THUMBTRACK:
            case Ui::SB_THUMBPOSITION: pos = static_cast<int32_t>(notice.Position); break;
            case Ui::SB_TOP: pos = 0; break;
            case Ui::SB_BOTTOM: pos = 99; break;
            // SB_ENDSCROLL and any other code leave the position alone, so only the listed
            // requests change it.
            default: return;
            }
            (void)Platform::SendMessage(m_bar.GetHandle(), Ui::SBM_SETPOS, static_cast<uintptr_t>(pos), 1);
        };
        // Settle lets creation and the first paint run. Clearing afterwards means each test counts
        // only the notices its own input caused.
        Settle();
        m_owner.Notices.clear();
    }
    // Turns a point in the bar's client area into the screen point that Tap and InjectStylus take.
    Gfx::Point Screen(Gfx::Point client) const { return ScreenOf(m_bar.GetHandle(), client); }
    Ui::ScrollBar m_bar;
};

TEST_F(ScrollBarTest, ArrowsAndTheTrackAskTheOwnerToScroll)
{
    Make();
    // The thumb sits right below the 16-pixel up arrow, at 16..32.
    const auto parts = m_bar.GetParts();
    EXPECT_EQ(parts.Thumb, (Gfx::Rect{0, 16, 16, 32})) << "a tenth of the track, at the top";
    // y 192 lies in the down arrow (184..200), giving one SB_LINEDOWN and then SB_ENDSCROLL on
    // release.
    Tap(Screen({8, 200 - 8}));
    ASSERT_EQ(m_owner.Notices.size(), 2u);
    EXPECT_EQ(m_owner.Notices[0],
              (Owner::Notice{Ui::WM_VSCROLL, 0, Ui::SB_LINEDOWN, 0, static_cast<intptr_t>(m_bar.GetHandle())}));
    EXPECT_EQ(m_owner.Notices[1].Code, Ui::SB_ENDSCROLL);
    EXPECT_EQ(Field(kId, "pos"), "1");
    // y 150 is track below the thumb, so each tap is one page of 10, giving 11 and then 21.
    Tap(Screen({8, 150}));
    Tap(Screen({8, 150}));
    EXPECT_EQ(Field(kId, "pos"), "21");
    // At position 21 the thumb's top is about 16 + 21 * 152 / 90 ≈ 51, so y 20 pages up, back to
    // 11.
    Tap(Screen({8, 20}) /* the thumb has moved on: this is the track above it */);
    // y 4 is the up arrow: one line up, ending at 10.
    Tap(Screen({8, 4}));
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{Ui::SB_LINEDOWN, Ui::SB_ENDSCROLL, Ui::SB_PAGEDOWN, Ui::SB_ENDSCROLL,
                                              Ui::SB_PAGEDOWN, Ui::SB_ENDSCROLL, Ui::SB_PAGEUP, Ui::SB_ENDSCROLL,
                                              Ui::SB_LINEUP, Ui::SB_ENDSCROLL}));
    EXPECT_EQ(Field(kId, "pos"), "10");
}

TEST_F(ScrollBarTest, AHeldArrowRepeatsOnTheClockUntilReleased)
{
    Make();
    // Pressing the arrow scrolls at once, before any clock time passes.
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, Screen({8, 195})));
    Settle();
    EXPECT_EQ(Field(kId, "pos"), "1");
    // No repeat comes before kFirstRepeatMs has passed; one more millisecond fires the first.
    Platform::AdvanceClock(Ui::ScrollBar::kFirstRepeatMs - 1);
    Settle();
    EXPECT_EQ(Field(kId, "pos"), "1");
    Platform::AdvanceClock(1);
    Settle();
    EXPECT_EQ(Field(kId, "pos"), "2");
    // After the first repeat, each kRepeatMs brings one more line: 2 + 3 = 5.
    for (int i = 0; i < 3; ++i) {
        Platform::AdvanceClock(Ui::ScrollBar::kRepeatMs);
        Settle();
    }
    EXPECT_EQ(Field(kId, "pos"), "5");
    // Off the arrow the repeats pause; back on they go on.
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Move, Screen({100, 195})));
    Settle();
    Platform::AdvanceClock(Ui::ScrollBar::kRepeatMs);
    Settle();
    EXPECT_EQ(Field(kId, "pos"), "5");
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, Screen({100, 195})));
    Settle();
    // After release, no amount of clock time adds lines, and the press ends with SB_ENDSCROLL.
    Platform::AdvanceClock(10 * Ui::ScrollBar::kRepeatMs);
    Settle();
    EXPECT_EQ(Field(kId, "pos"), "5");
    EXPECT_EQ(Codes().back(), Ui::SB_ENDSCROLL);
}

TEST_F(ScrollBarTest, PagingStopsWhenTheThumbReachesTheStylus)
{
    Make();
    // y 60 is track below the thumb (16..32), so the press pages down.
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, Screen({8, 60})));
    Settle();
    // Ten first-repeat delays is more time than two pages need, so the number of pages is set by
    // the thumb, not the clock.
    for (int i = 0; i < 10; ++i) {
        Platform::AdvanceClock(Ui::ScrollBar::kFirstRepeatMs);
        Settle();
    }
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, Screen({8, 60})));
    Settle();
    const auto thumb = m_bar.GetParts().Thumb;
    EXPECT_TRUE(thumb.Contains({8, 60})) << "no page beyond the stylus";
    // The thumb travels 152 pixels for positions 0..90. Position 10 puts its top near 33 and
    // position 20 near 50, so the 16-pixel thumb then covers y 60 and paging stops at 20.
    EXPECT_EQ(Field(kId, "pos"), "20");
}

TEST_F(ScrollBarTest, DraggingTheThumbTracksAndSetsThePosition)
{
    Make();
    // y 20 is on the thumb, so the press starts a drag rather than paging.
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, Screen({8, 20})));
    Settle();
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Move, Screen({8, 20 + 76})));
    Settle();
    // 76 of the 152 pixels the thumb can travel: half of 0..90.
    EXPECT_EQ(Field(kId, "track"), "45");
    // Far past the track, the position clamps to the highest one, 90.
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Move, Screen({8, 500})));
    Settle();
    EXPECT_EQ(Field(kId, "track"), "90") << "the thumb stops at the end";
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, Screen({8, 500})));
    Settle();
    // Each move sends SB_THUMBTRACK with the dragged position; the release sends SB_THUMBPOSITION
    // and then SB_ENDSCROLL.
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{Ui::SB_THUMBTRACK, Ui::SB_THUMBTRACK, Ui::SB_THUMBPOSITION,
                                              Ui::SB_ENDSCROLL}));
    EXPECT_EQ(m_owner.Notices[0].Position, 45u);
    EXPECT_EQ(m_owner.Notices[2].Position, 90u);
    EXPECT_EQ(Field(kId, "pos"), "90");
    // At position 90 the thumb's bottom meets the down arrow at 184.
    EXPECT_EQ(m_bar.GetParts().Thumb.Bottom, 200 - 16);
}

TEST_F(ScrollBarTest, KeysAskForLinesPagesAndTheEnds)
{
    // A horizontal bar, 200 x 16, so its notices come as WM_HSCROLL.
    Make(Ui::SBS_HORZ, {10, 250, 210, 266});
    Ui::SetFocus(m_bar.GetHandle());
    // VK_UP on a horizontal bar asks for SB_LINEUP, just as VK_LEFT does.
    for (uint32_t key : {Ui::VK_RIGHT, Ui::VK_NEXT, Ui::VK_END, Ui::VK_LEFT, Ui::VK_PRIOR, Ui::VK_HOME, Ui::VK_UP})
        Key(key);
    std::vector<uint32_t> requests;
    for (const auto& notice : m_owner.Notices) {
        EXPECT_EQ(notice.Number, Ui::WM_HSCROLL);
        if (notice.Code != Ui::SB_ENDSCROLL)
            requests.push_back(notice.Code);
    }
    EXPECT_EQ(requests, (std::vector<uint32_t>{Ui::SB_LINEDOWN, Ui::SB_PAGEDOWN, Ui::SB_BOTTOM, Ui::SB_LINEUP,
                                               Ui::SB_PAGEUP, Ui::SB_TOP, Ui::SB_LINEUP}));
    // Seven keys, each sending a request plus SB_ENDSCROLL, make 14 notices.
    EXPECT_EQ(m_owner.Notices.size(), 14u) << "each key ends with SB_ENDSCROLL";
    EXPECT_EQ(Field(kId, "kind"), "horizontal");
}

TEST_F(ScrollBarTest, ABarWithNothingToScrollAsksNothing)
{
    struct Case {
        const char* Name;
        int32_t Min, Max, Page;
        bool Enabled;
    };
    // Neither enabled case leaves room to move: Min equals Max, or a page of 10 covers all ten
    // values 0..9.
    const Case cases[] = {
        {"empty range", 5, 5, 0, true},
        {"the page holds everything", 0, 9, 10, true},
        {"disabled", 0, 99, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Ui::ScrollBar bar;
        // A separate bar with id 12 at (100, 10), so its down arrow and mid-track are at (108,
        // 205) and (108, 100).
        ASSERT_TRUE(bar.Create(m_owner.GetHandle(), 12, {100, 10, 116, 210}, Ui::WS_CHILD | Ui::WS_VISIBLE | Ui::SBS_VERT));
        Ui::ScrollInfo info;
        info.Min = c.Min;
        info.Max = c.Max;
        info.Page = c.Page;
        (void)bar.SetInfo(info, Ui::Repaint::Yes);
        Ui::EnableWindow(bar.GetHandle(), c.Enabled);
        m_owner.Notices.clear();
        Ui::SetFocus(bar.GetHandle());
        // The disabled case sends no input; only its state is checked.
        if (c.Enabled) {
            Tap({108, 205});
            Tap({108, 100});
            Key(Ui::VK_DOWN);
        }
        EXPECT_TRUE(m_owner.Notices.empty());
        // Neither the arrows, the track nor the keys start anything, and no thumb is laid out.
        EXPECT_EQ(Field(12, "active"), "0");
        EXPECT_TRUE(bar.GetParts().Thumb.IsEmpty());
    }
}

TEST_F(ScrollBarTest, TheRangeKeepsPageAndPositionWithinIt)
{
    struct Case {
        // Given is read as {Mask, Min, Max, Page, Pos, ...}. Page and Pos are what SetInfo leaves,
        // and MaxPos is what a huge position is clamped to.
        Ui::ScrollInfo Given;
        int32_t Page, Pos, MaxPos;
    };
    // Page is held to 0..Max - Min + 1 and Pos to Min..Max - Page + 1, or to Max when Page is 0.
    // For example, 10..20 holds 11 values, so a page of 50 becomes 11 and the only position is 10.
    // A page of -3 becomes 0, and -80 rises to -50.
    const Case cases[] = {
        {{Ui::SIF_ALL, 0, 99, 10, 95, 0}, 10, 90, 90},
        {{Ui::SIF_ALL, 0, 99, 0, 95, 0}, 0, 95, 99},
        {{Ui::SIF_ALL, 10, 20, 50, 0, 0}, 11, 10, 10},
        {{Ui::SIF_ALL, -50, 50, -3, -80, 0}, 0, -50, 50},
    };
    Ui::ScrollBar bar;
    ASSERT_TRUE(bar.Create(m_owner.GetHandle(), 12, {100, 10, 116, 210}, Ui::WS_CHILD | Ui::SBS_VERT));
    for (const Case& c : cases) {
        // SetInfo returns the position left after clamping.
        EXPECT_EQ(bar.SetInfo(c.Given, Ui::Repaint::No), c.Pos);
        EXPECT_EQ(bar.GetInfo().Page, c.Page);
        Ui::ScrollInfo toEnd;
        toEnd.Mask = Ui::SIF_POS;
        // 1 << 30 is far past every range here, so the result is the largest position allowed.
        toEnd.Pos = 1 << 30;
        EXPECT_EQ(bar.SetInfo(toEnd, Ui::Repaint::No), c.MaxPos);
    }
    int32_t min = 0;
    int32_t max = 0;
    (void)Platform::SendMessage(bar.GetHandle(), Ui::SBM_GETRANGE, reinterpret_cast<uintptr_t>(&min),
                                reinterpret_cast<intptr_t>(&max));
    // SBM_GETRANGE writes through the two pointers; the range is the last case's, -50..50.
    EXPECT_EQ(min, -50);
    EXPECT_EQ(max, 50);
}

// A list-like window that keeps a vertical bar of its own.
class Pane : public Ui::Window {
public:
    // Each WM_VSCROLL the window receives, kept in the same shape as the owner's notices so the
    // two can be compared.
    std::vector<Owner::Notice> Requests;

protected:
    intptr_t OnOtherMessage(const Ui::Message& message) override
    {
        if (message.Number == Ui::WM_VSCROLL) {
            // wParam packs the code in its low 16 bits and the position in its high 16 bits;
            // LParam goes to the last field.
            Requests.push_back({message.Number, 0, static_cast<uint32_t>(message.WParam & 0xFFFF),
                                static_cast<uint32_t>(message.WParam >> 16), message.LParam});
        }
        // The window answers 0 and does nothing else, so its bar's position stays put.
        return 0;
    }
};

TEST_F(ScrollBarTest, AWindowsOwnBarSitsAtItsRightEdgeAndAsksTheWindowItself)
{
    Pane pane;
    // 102 x 102 with a border of 1 leaves a 100 x 100 client area at screen (21, 21).
    ASSERT_TRUE(pane.Create({L"Pane", Ui::WS_CHILD | Ui::WS_VISIBLE | Ui::WS_BORDER, {20, 20, 122, 122},
                             m_owner.GetHandle(), 30, L""}));
    // No scroll info exists until SetScrollInfo is called.
    EXPECT_FALSE(Ui::GetScrollInfo(pane.GetHandle()).has_value());
    Ui::ScrollInfo info;
    info.Max = 39;
    info.Page = 8;
    ASSERT_TRUE(Ui::SetScrollInfo(pane.GetHandle(), info, Ui::Repaint::Yes));
    EXPECT_EQ(Ui::GetContentRect(pane.GetHandle()), (Gfx::Rect{0, 0, 100, 100})) << "hidden until shown";
    ASSERT_TRUE(Ui::ShowScrollBar(pane.GetHandle(), true));
    Settle();
    // Showing the bar takes its 16-pixel width from the content's right side: 100 - 16 = 84.
    EXPECT_EQ(Ui::GetContentRect(pane.GetHandle()), (Gfx::Rect{0, 0, 84, 100}));
    EXPECT_NE(DumpLineOf(30).find(" vscroll"), std::string::npos);
    // The window's own bar is found by this shared id rather than by an id the test chose.
    const uint32_t barId = Ui::kOwnVerticalBarId;
    EXPECT_EQ(Field(barId, "own"), "1");
    EXPECT_EQ(Field(barId, "rect"), "84,0,100,100");
    EXPECT_EQ(Field(barId, "max"), "39");

    // Client point (92, 95) is bar-local (8, 95), in the down arrow of a bar 100 pixels tall.
    Tap({21 + 92, 21 + 95}); // the down arrow, inside the pane's border
    ASSERT_EQ(pane.Requests.size(), 2u);
    // A window's own bar sends its requests to the window itself, with 0 in the last field instead
    // of a bar handle, and the owner hears nothing.
    EXPECT_EQ(pane.Requests[0], (Owner::Notice{Ui::WM_VSCROLL, 0, Ui::SB_LINEDOWN, 0, 0}));
    EXPECT_TRUE(m_owner.Notices.empty());

    // The bar follows the window's size; hiding it gives the room back.
    Ui::MoveWindow(pane.GetHandle(), {20, 20, 162, 82}, Ui::Repaint::Yes);
    Settle();
    // 142 x 62 with the border leaves a 140 x 60 client area, and the bar moves to its new right
    // edge.
    EXPECT_EQ(Field(barId, "rect"), "124,0,140,60");
    ASSERT_TRUE(Ui::ShowScrollBar(pane.GetHandle(), false));
    EXPECT_EQ(Ui::GetContentRect(pane.GetHandle()), (Gfx::Rect{0, 0, 140, 60}));
    EXPECT_EQ(DumpLineOf(30).find(" vscroll"), std::string::npos);
    // Hiding the bar keeps its scroll info: the page is still 8.
    EXPECT_EQ(Ui::GetScrollInfo(pane.GetHandle())->Page, 8);
    // Destroying the window frees the bar (the leak checker would say otherwise).
    pane.Destroy();
    // Once the window is destroyed, the bar has no dump line.
    EXPECT_EQ(DumpLineOf(barId), "");
}

} // namespace
