// The picture box under a window of the test thread: sizing and scaling at
// creation, frames, and the animation's frame order on the manual clock.
#include "screen/CVekPictureBox.h"

#include "platform/Clock.h"
#include "platform/ui/Display.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using UiTest::Pump;

// Tests the picture box under a full-screen parent window on the manual clock. Helpers build
// 24-bit bitmaps in memory, and each test creates the box from one, with a look, a rectangle and
// an optional animation. The tests then check the frame order, the window size, the scaled picture
// or pixels of the composed screen. Sheet and Solid hand a new bitmap to Create as a unique_ptr.
// ScreenAt shows the box and pumps messages before it reads the display, so each check sees what
// was painted. TearDown destroys the box before its parent and then puts the real clock back.
class BoxParent : public Ui::Window {};

constexpr uint32_t kBoxRed = 0x0000FF; // 0x00BBGGRR
constexpr uint32_t kBoxBlue = 0xFF0000;

class PictureBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Time moves only when a test calls AdvanceClock, so the animation steps come at exact
        // times.
        Platform::UseManualClock(1000);
        ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320}));
        ASSERT_TRUE(m_parent.Create({L"BoxParent", Ui::WS_VISIBLE, {0, 0, 240, 320}, Ui::WindowHandle::None, 0, L""}));
    }
    void TearDown() override
    {
        m_box.Destroy();
        m_parent.Destroy();
        Platform::UseRealClock();
    }

    // A sheet of count frames of 4 x 4 across, frame n filled with red n * 20.
    static std::unique_ptr<CVekBitmap> Sheet(int32_t count)
    {
        auto dib = Gfx::Dib::Create(4 * count, 4, 24);
        EXPECT_TRUE(dib.Ok());
        // Frame n is filled with 20 * n in the low, red byte: x = 5 gives x / 4 + 1 = 2, so 40.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4 * count; ++x)
                dib->SetColor(x, y, static_cast<uint32_t>(20 * (x / 4 + 1)));
        return std::make_unique<CVekBitmap>(std::move(dib.Value()));
    }
    static std::unique_ptr<CVekBitmap> Solid(int32_t width, int32_t height, uint32_t colour)
    {
        auto dib = Gfx::Dib::Create(width, height, 24);
        EXPECT_TRUE(dib.Ok());
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                dib->SetColor(x, y, colour);
        return std::make_unique<CVekBitmap>(std::move(dib.Value()));
    }
    uint32_t ScreenAt(int32_t x, int32_t y)
    {
        (void)Ui::ShowWindow(m_box.GetHandle(), Ui::ShowMode::Show);
        Pump();
        return Ui::Display::Compose().GetColor(x, y);
    }

    BoxParent m_parent;
    CVekPictureBox m_box;
};

} // namespace

TEST_F(PictureBox, AnimatedSheetsRunOnOrBounceBack)
{
    const struct {
        bool Bounce;
        std::vector<int32_t> Frames;
    } cases[] = {
        {false, {1, 2, 3, 4, 1, 2}},
        {true, {1, 2, 3, 4, 3, 2, 1, 2, 3}},
    };
    // Each case builds a new box. Running on wraps from frame 4 back to 1, while bouncing turns
    // back at 4 and again at 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bounce);
        CVekPictureBox::Animation animation{4, 4, 10, 0, c.Bounce};
        ASSERT_TRUE(m_box.Create(Sheet(4), true, {}, {10, 10, 60, 60}, m_parent.GetHandle(), 1, animation));
        EXPECT_EQ(m_box.GetFrameCount(), 4);
        EXPECT_EQ(Ui::GetClientRect(m_box.GetHandle()).Width(), 4); // the box is one cell
        // The frame shown before any tick is the first entry, so each advance adds one entry.
        std::vector<int32_t> seen{m_box.GetFrame()};
        while (seen.size() < c.Frames.size()) {
            Platform::AdvanceClock(100); // 10 frames per second
            Pump();
            seen.push_back(m_box.GetFrame());
        }
        EXPECT_EQ(seen, c.Frames);
        // The box's top-left pixel shows the last frame's colour: frame 2 gives 40 when running
        // on, frame 3 gives 60 when bouncing.
        EXPECT_EQ(ScreenAt(10, 10), static_cast<uint32_t>(20 * seen.back()));
        m_box.Destroy();
    }
}

TEST_F(PictureBox, AStillPictureIsScaledIntoItsFrame)
{
    CVekPictureBox::Look look;
    look.Background = 0xFFFFFF;
    look.Frame = CVekPictureBox::FrameKind::Double;
    look.FrameColor = kBoxBlue;
    look.FrameWidth = 2;
    look.Scaling = CVekBitmap::ScaleMode::Stretch;
    ASSERT_TRUE(m_box.Create(Solid(5, 5, kBoxRed), true, look, {20, 20, 52, 52}, m_parent.GetHandle(), 1, {}));
    ASSERT_NE(m_box.GetPicture(), nullptr);
    // The rectangle is 32 wide, and a double frame of width 2 takes outer line, gap and inner
    // line, 6 pixels on each side, so 32 - 12 = 20.
    EXPECT_EQ(m_box.GetPicture()->GetWidth(), 20); // 32 less three frame widths on each side
    EXPECT_EQ(ScreenAt(20, 20), kBoxBlue);            // outer frame
    EXPECT_EQ(ScreenAt(22, 22), 0xFFFFFFu);        // the gap
    EXPECT_EQ(ScreenAt(24, 24), kBoxBlue);            // inner frame
    // The 20-pixel picture spans columns 26 to 45, and at 46 the inner frame starts again.
    EXPECT_EQ(ScreenAt(26, 26), kBoxRed);             // the picture
    EXPECT_EQ(ScreenAt(45, 45), kBoxRed);
    EXPECT_EQ(ScreenAt(46, 46), kBoxBlue);
}

TEST_F(PictureBox, AnEmptyRectangleTakesThePicturesSize)
{
    // A rectangle of zero size at (5, 6) takes the bitmap's 7 x 3.
    ASSERT_TRUE(m_box.Create(Solid(7, 3, kBoxRed), true, {}, {5, 6, 5, 6}, m_parent.GetHandle(), 1, {}));
    EXPECT_EQ(Ui::GetClientRect(m_box.GetHandle()).Width(), 7);
    EXPECT_EQ(Ui::GetClientRect(m_box.GetHandle()).Height(), 3);
    m_box.Destroy();
    // Without a picture the box still gets a width of 10 and paints white inside.
    ASSERT_TRUE(m_box.Create(nullptr, true, {}, {5, 6, 5, 6}, m_parent.GetHandle(), 1, {}));
    EXPECT_EQ(Ui::GetClientRect(m_box.GetHandle()).Width(), 10);
    EXPECT_EQ(ScreenAt(6, 7), 0xFFFFFFu); // no picture: white
}
