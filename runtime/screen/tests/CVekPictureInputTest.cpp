// The picture input's canvas layout, and its focus and picture message
// without a scanner, under a window of the test thread.
#include "screen/CVekPictureInput.h"

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/ui/Display.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowCalls.h"

#include <gtest/gtest.h>

namespace {

class PictureParent : public Ui::Window {};

class PictureOwner : public IVekControlOwner {
public:
    int32_t OnNotify(uint32_t code, uintptr_t) override
    {
        Codes.push_back(code);
        return 1;
    }
    void DescribeObject(Ui::DumpWriter&) const override {}
    std::vector<uint32_t> Codes;
};

} // namespace

TEST(PictureInputLayout, AFittedCanvasIsCentredAndAScrolledOneGetsTheBarsItNeeds)
{
    using Mode = CVekPictureInput::CanvasMode;
    constexpr int32_t kBar = 16;
    const struct {
        Mode CanvasMode;
        Gfx::Size Control;
        Gfx::Rect Canvas;
        bool Vertical, Horizontal;
    } cases[] = {
        // A 240 x 320 screen's box: 4:3 across its width, or both bars.
        {Mode::Fit, {232, 312}, {0, 69, 232, 243}, false, false},
        {Mode::Scrolled, {232, 312}, {0, 0, 640, 480}, true, true},
        // Wider than 4:3: the height decides.
        {Mode::Fit, {200, 90}, {40, 0, 160, 90}, false, false},
        // Room for the canvas: centred, no bars.
        {Mode::Scrolled, {700, 500}, {30, 10, 670, 490}, false, false},
        // Too low only, but the vertical bar leaves too little width.
        {Mode::Scrolled, {650, 470}, {0, 0, 640, 480}, true, true},
        // Too low only, with width to spare beside the bar: centred across.
        {Mode::Scrolled, {680, 470}, {12, 0, 652, 480}, true, false},
    };
    for (const auto& c : cases) {
        const CVekPictureInput::Layout layout = CVekPictureInput::LayOut(c.CanvasMode, c.Control, kBar);
        EXPECT_EQ(layout.Canvas, c.Canvas) << c.Control.Width << "x" << c.Control.Height;
        EXPECT_EQ(layout.Vertical, c.Vertical) << c.Control.Width << "x" << c.Control.Height;
        EXPECT_EQ(layout.Horizontal, c.Horizontal) << c.Control.Width << "x" << c.Control.Height;
    }
}

TEST(PictureInput, WithoutAScannerTheFocusOnlyRecoloursTheBorderAndAPictureMessageIsIgnored)
{
    Platform::UseManualClock(1000);
    ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320}));
    PictureParent parent;
    ASSERT_TRUE(parent.Create({L"PictureParent", Ui::WS_VISIBLE, {0, 0, 240, 320}, Ui::WindowHandle::None, 0, L""}));
    PictureOwner owner;
    CVekPictureInput input(&owner, [] { return std::shared_ptr<CVekScanner>(); });
    ASSERT_TRUE(input.Create(true, CVekPictureInput::CanvasMode::Scrolled, CVekCaptureSettings{}, {0, 0, 240, 320},
        parent.GetHandle(), 5));
    EXPECT_TRUE(input.HasScrollBars());
    EXPECT_EQ(input.GetScrollPosition(), (Gfx::Point{(640 - 216) / 2, (480 - 296) / 2}));
    (void)Ui::ShowWindow(input.GetBorderHandle(), Ui::ShowMode::Show);
    EXPECT_EQ(input.GetBorderColor(), CVekPictureInput::kBorderColor);
    (void)Ui::SetFocus(input.GetHandle());
    EXPECT_EQ(input.GetBorderColor(), CVekPictureInput::kFocusColor);
    (void)Ui::SetFocus(parent.GetHandle());
    EXPECT_EQ(input.GetBorderColor(), CVekPictureInput::kBorderColor);
    (void)Ui::SetFocus(input.GetHandle());
    EXPECT_EQ(input.GetBorderColor(), CVekPictureInput::kFocusColor);
    const Ui::WindowHandle canvas = Ui::GetChildById(input.GetHandle(), 3);
    ASSERT_NE(canvas, Ui::WindowHandle::None);
    (void)Platform::SendMessage(canvas, CVekPictureInputVirtualSpace::kPictureTaken, 0, 0);
    EXPECT_TRUE(owner.Codes.empty());
    EXPECT_EQ(input.GetCanvas().GetPicture(), nullptr);
    // Characters reach the owner; a scroll request moves the canvas within its range.
    (void)Platform::SendMessage(input.GetHandle(), Ui::WM_CHAR, 13, 0);
    EXPECT_EQ(owner.Codes, (std::vector<uint32_t>{CVekPictureInput::kNotifyCharacter}));
    (void)Platform::SendMessage(input.GetHandle(), Ui::WM_VSCROLL, Ui::SB_BOTTOM, 0);
    (void)Platform::SendMessage(input.GetHandle(), Ui::WM_VSCROLL, Ui::SB_LINEDOWN, 0);
    (void)Platform::SendMessage(input.GetHandle(), Ui::WM_HSCROLL, Ui::SB_PAGEUP, 0);
    EXPECT_EQ(input.GetScrollPosition(), (Gfx::Point{(640 - 216) / 2 - 10, 480 - 296}));
    input.Destroy();
    parent.Destroy();
    Platform::UseRealClock();
}
