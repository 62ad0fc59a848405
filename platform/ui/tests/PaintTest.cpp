// Invalidation, paint sessions and the compositor.
#include "UiTestSupport.h"

#include "platform/ui/Display.h"
#include "platform/ui/PaintContext.h"

namespace {

using namespace UiTest;

constexpr Gfx::Color kRed = 0x0000FF;
constexpr Gfx::Color kBlue = 0xFF0000;
constexpr Gfx::Color kGreen = 0x00FF00;

class UiPaint : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320})); }
};

TEST_F(UiPaint, AnEraseInvalidationErasesFirstAndThePainterIsClippedToTheDirtyUnion)
{
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel({10, 20, 110, 120}));
    window.Erasing = [](Gfx::Painter& painter) {
        painter.FillRect({0, 0, 100, 100}, kBlue);
        return true;
    };
    Pump();
    window.Clear();
    std::vector<Gfx::Rect> dirtySeen;
    window.Painting = [&](Gfx::Painter& painter, const Gfx::Rect& dirty) {
        dirtySeen.push_back(dirty);
        painter.FillRect({0, 0, 100, 100}, kRed); // clipped to the dirty part
    };
    ASSERT_TRUE(Ui::InvalidateRect(window.GetHandle(), Gfx::Rect{0, 0, 10, 10}, Ui::Erase::No));
    ASSERT_TRUE(Ui::InvalidateRect(window.GetHandle(), Gfx::Rect{20, 20, 30, 30}, Ui::Erase::No));
    Gfx::Rect update;
    ASSERT_TRUE(Ui::GetUpdateRect(window.GetHandle(), update));
    EXPECT_EQ(update, (Gfx::Rect{0, 0, 30, 30}));
    Pump();
    EXPECT_EQ(window.Numbers(), (std::vector<uint32_t>{Ui::WM_PAINT})); // no erase asked for
    ASSERT_EQ(dirtySeen.size(), 1u);
    EXPECT_EQ(dirtySeen[0], (Gfx::Rect{0, 0, 30, 30}));
    EXPECT_FALSE(Ui::GetUpdateRect(window.GetHandle(), update));

    Gfx::Surface screen = Ui::Display::Compose();
    EXPECT_EQ(screen.GetColor(10, 20), kRed);   // window (0, 0)
    EXPECT_EQ(screen.GetColor(39, 49), kRed);   // window (29, 29)
    EXPECT_EQ(screen.GetColor(40, 50), kBlue);  // outside the dirty union: the erase colour
    EXPECT_EQ(screen.GetColor(9, 20), Gfx::kBlack); // no window: black

    window.Clear();
    ASSERT_TRUE(Ui::InvalidateRect(window.GetHandle(), std::nullopt, Ui::Erase::Yes));
    Pump();
    EXPECT_EQ(window.Numbers(), (std::vector<uint32_t>{Ui::WM_PAINT, Ui::WM_ERASEBKGND}));
}

TEST_F(UiPaint, ManyDirtyRectanglesFallBackToTheWholeWindow)
{
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel({0, 0, 100, 100}));
    Pump();
    Gfx::Rect dirtySeen;
    window.Painting = [&](Gfx::Painter&, const Gfx::Rect& dirty) { dirtySeen = dirty; };
    for (int i = 0; i < static_cast<int>(Ui::Window::kMaxDirtyRects); ++i)
        ASSERT_TRUE(Ui::InvalidateRect(window.GetHandle(), Gfx::Rect{i * 2, 0, i * 2 + 1, 1}, Ui::Erase::No));
    Gfx::Rect update;
    ASSERT_TRUE(Ui::GetUpdateRect(window.GetHandle(), update));
    EXPECT_EQ(update, (Gfx::Rect{0, 0, 15, 1}));
    // One more than the list holds, and one already covered by the whole window.
    ASSERT_TRUE(Ui::InvalidateRect(window.GetHandle(), Gfx::Rect{50, 50, 51, 51}, Ui::Erase::No));
    ASSERT_TRUE(Ui::GetUpdateRect(window.GetHandle(), update));
    EXPECT_EQ(update, (Gfx::Rect{0, 0, 100, 100}));
    // A rectangle outside the window adds nothing.
    ASSERT_TRUE(Ui::ValidateWindow(window.GetHandle()));
    ASSERT_TRUE(Ui::InvalidateRect(window.GetHandle(), Gfx::Rect{200, 200, 210, 210}, Ui::Erase::No));
    EXPECT_FALSE(Ui::GetUpdateRect(window.GetHandle(), update));
}

TEST_F(UiPaint, UpdateWindowPaintsAtOnceAndHiddenWindowsWaitUntilShown)
{
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel({0, 0, 50, 50}, 0)); // hidden
    int paints = 0;
    window.Painting = [&](Gfx::Painter& painter, const Gfx::Rect&) {
        ++paints;
        painter.FillRect({0, 0, 50, 50}, kGreen);
    };
    Pump();
    EXPECT_EQ(paints, 0);
    EXPECT_EQ(Ui::Display::Compose().GetColor(5, 5), Gfx::kBlack); // hidden: left out

    Ui::ShowWindow(window.GetHandle(), Ui::ShowMode::Show);
    EXPECT_TRUE(Ui::UpdateWindow(window.GetHandle())); // no pump: painted by the call
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(Ui::Display::Compose().GetColor(5, 5), kGreen);
    Pump();
    EXPECT_EQ(paints, 1);
}

TEST_F(UiPaint, ChildrenAreComposedOverTheirParentInZOrderAndClippedToIt)
{
    RecordingWindow parent;
    ASSERT_TRUE(parent.CreateTopLevel({0, 0, 100, 100}, Ui::WS_VISIBLE | Ui::WS_BORDER));
    RecordingWindow lower;
    RecordingWindow upper;
    ASSERT_TRUE(lower.CreateChild(parent, {10, 10, 60, 60}, 1));
    ASSERT_TRUE(upper.CreateChild(parent, {40, 40, 140, 140}, 2)); // reaches past the parent
    parent.Painting = [](Gfx::Painter& painter, const Gfx::Rect&) { painter.FillRect({0, 0, 200, 200}, kBlue); };
    lower.Painting = [](Gfx::Painter& painter, const Gfx::Rect&) { painter.FillRect({0, 0, 200, 200}, kRed); };
    upper.Painting = [](Gfx::Painter& painter, const Gfx::Rect&) { painter.FillRect({0, 0, 200, 200}, kGreen); };
    Pump();
    Gfx::Surface screen = Ui::Display::Compose();
    EXPECT_EQ(screen.GetColor(0, 0), Gfx::kBlack);  // the border
    EXPECT_EQ(screen.GetColor(1, 1), kBlue);        // client area starts inside it
    EXPECT_EQ(screen.GetColor(11, 11), kRed);       // child at (10, 10) of the client area
    EXPECT_EQ(screen.GetColor(45, 45), kGreen);     // the later child is on top
    EXPECT_EQ(screen.GetColor(98, 98), kGreen);
    EXPECT_EQ(screen.GetColor(99, 99), Gfx::kBlack); // the parent's border clips the child
    EXPECT_EQ(screen.GetColor(120, 120), Gfx::kBlack);

    // Bring the lower child up: it now covers the overlap.
    ASSERT_TRUE(Ui::SetWindowZOrder(lower.GetHandle(), Ui::ZOrder::Top));
    EXPECT_EQ(Ui::Display::Compose().GetColor(45, 45), kRed);
    // Hiding the parent hides its children.
    Ui::ShowWindow(parent.GetHandle(), Ui::ShowMode::Hide);
    EXPECT_EQ(Ui::Display::Compose().GetColor(45, 45), Gfx::kBlack);
}

class CountingPresenter : public Ui::Presenter {
public:
    void Present(const Gfx::Surface& screen, const Gfx::Rect& area) override
    {
        Areas.push_back(area);
        Corner = screen.GetColor(area.Left, area.Top);
    }
    std::vector<Gfx::Rect> Areas;
    Gfx::Color Corner = 0;
};

TEST_F(UiPaint, EveryScreenSizeComposesAndAPresenterGetsOnlyTheDamagedPart)
{
    for (Gfx::Size size : {Gfx::Size{240, 320}, Gfx::Size{480, 640}, Gfx::Size{640, 480}}) {
        SCOPED_TRACE(size.Width);
        ASSERT_TRUE(Ui::Display::SetScreenSize(size));
        CountingPresenter presenter;
        (void)Ui::Display::Refresh(presenter);
        presenter.Areas.clear();
        EXPECT_FALSE(Ui::Display::Refresh(presenter)); // nothing changed
        RecordingWindow window;
        ASSERT_TRUE(window.CreateTopLevel({size.Width - 20, size.Height - 10, size.Width, size.Height}));
        window.Painting = [](Gfx::Painter& painter, const Gfx::Rect&) { painter.FillRect({0, 0, 20, 10}, kRed); };
        Pump();
        ASSERT_TRUE(Ui::Display::Refresh(presenter));
        ASSERT_EQ(presenter.Areas.size(), 1u);
        EXPECT_EQ(presenter.Areas[0], (Gfx::Rect{size.Width - 20, size.Height - 10, size.Width, size.Height}));
        EXPECT_EQ(presenter.Corner, kRed);
        Gfx::Surface screen = Ui::Display::Compose();
        EXPECT_EQ(screen.GetSize(), size);
        EXPECT_EQ(screen.GetColor(size.Width - 1, size.Height - 1), kRed);
    }
    EXPECT_FALSE(Ui::Display::SetScreenSize({0, 320}));
}

TEST_F(UiPaint, APaintContextOutsidePaintDrawsAndPublishesAtOnce)
{
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel({0, 0, 30, 30}));
    Pump();
    {
        auto context = window.GetPaintContext();
        ASSERT_NE(context, nullptr);
        context->GetPainter().FillRect({0, 0, 5, 5}, kGreen);
    }
    EXPECT_EQ(Ui::Display::Compose().GetColor(4, 4), kGreen);
    EXPECT_EQ(Ui::Display::Compose().GetColor(5, 5), Gfx::kWhite); // a new window starts white
}

// A window's first paint is published whole or over white, depending on
// whether it covered the window; either way a later paint that leaves part of
// its dirty area alone shows there what was drawn before, and a window made
// larger keeps it with white beside it.
TEST_F(UiPaint, ALaterPaintShowsTheEarlierDrawingWhereItDrawsNothing)
{
    const struct {
        const char* Name;
        std::optional<Gfx::Rect> FirstDirty; // nullopt: the whole window, as when created
        Gfx::Color At25x15;                  // inside the later dirty part, left alone by the later paint
        Gfx::Color At35x25;                  // outside it
    } cases[] = {
        {"first paint of the whole window", std::nullopt, kRed, kRed},
        {"first paint of the left half", Gfx::Rect{0, 0, 20, 30}, Gfx::kWhite, Gfx::kWhite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RecordingWindow window;
        ASSERT_TRUE(window.CreateTopLevel({0, 0, 40, 30}));
        window.Erasing = [](Gfx::Painter& painter) {
            painter.FillRect({0, 0, 100, 100}, kRed); // clipped to the dirty part
            return true;
        };
        if (c.FirstDirty) {
            ASSERT_TRUE(Ui::ValidateWindow(window.GetHandle()));
            ASSERT_TRUE(Ui::InvalidateRect(window.GetHandle(), c.FirstDirty, Ui::Erase::Yes));
        }
        Pump();
        EXPECT_EQ(Ui::Display::Compose().GetColor(5, 5), kRed);

        window.Erasing = [](Gfx::Painter&) { return true; }; // erases nothing from here on
        window.Painting = [](Gfx::Painter& painter, const Gfx::Rect& dirty) {
            painter.FillRect({dirty.Left, dirty.Top, dirty.Left + 1, dirty.Top + 1}, kGreen); // one pixel
        };
        ASSERT_TRUE(Ui::InvalidateRect(window.GetHandle(), Gfx::Rect{10, 10, 30, 20}, Ui::Erase::No));
        Pump();
        Gfx::Surface screen = Ui::Display::Compose();
        EXPECT_EQ(screen.GetColor(10, 10), kGreen);
        EXPECT_EQ(screen.GetColor(15, 15), kRed);
        EXPECT_EQ(screen.GetColor(25, 15), c.At25x15);
        EXPECT_EQ(screen.GetColor(35, 25), c.At35x25);

        ASSERT_TRUE(Ui::MoveWindow(window.GetHandle(), {0, 0, 50, 40}, Ui::Repaint::Yes));
        Pump();
        screen = Ui::Display::Compose();
        EXPECT_EQ(screen.GetColor(15, 15), kRed);
        EXPECT_EQ(screen.GetColor(25, 15), c.At25x15);
        EXPECT_EQ(screen.GetColor(45, 35), Gfx::kWhite); // the new part
        EXPECT_EQ(screen.GetColor(55, 45), Gfx::kBlack); // past the window
    }
}

// A window that has not painted yet shows white over the whole of it; once
// painted, its painting.
TEST_F(UiPaint, AWindowShownBeforeItsFirstPaintShowsWhite)
{
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel({10, 10, 30, 25}, 0));
    window.Painting = [](Gfx::Painter& painter, const Gfx::Rect&) { painter.FillRect({0, 0, 5, 5}, kBlue); };
    Pump(); // hidden: nothing painted
    Ui::ShowWindow(window.GetHandle(), Ui::ShowMode::Show); // the paint waits for the pump
    Gfx::Surface screen = Ui::Display::Compose();
    EXPECT_EQ(screen.GetColor(10, 10), Gfx::kWhite);
    EXPECT_EQ(screen.GetColor(29, 24), Gfx::kWhite);
    EXPECT_EQ(screen.GetColor(30, 24), Gfx::kBlack);
    EXPECT_EQ(screen.GetColor(29, 25), Gfx::kBlack);
    Pump();
    screen = Ui::Display::Compose();
    EXPECT_EQ(screen.GetColor(10, 10), kBlue);
    EXPECT_EQ(screen.GetColor(15, 15), Gfx::kWhite);
}

} // namespace
