// The button item's images, the button menu's grid and keys, and the mark
// kinds of check boxes and radio buttons, under a window of the test thread.
#include "screen/CVekButton.h"
#include "screen/CVekButtonMenu.h"
#include "screen/CVekCheckBox.h"
#include "screen/CVekPictureInput.h"
#include "screen/CVekSignature.h"

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/ui/Display.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using UiTest::Pump;

// A style of black text on white.
CVekStyles::CTextStyle BlackOnWhite()
{
    // BlackOnWhite uses 8-point Tahoma with black text. The explicit background kind goes with the
    // white back colour so that the background these tests check is the style's own.
    CVekStyles::CTextStyle style("Tahoma,8");
    style.TextColor = 0x000000;
    style.BackKind = CVekStyles::ColorKind::Explicit;
    style.BackColor = 0xFFFFFF;
    return style;
}

Gfx::Color At(const Gfx::Surface& image, int32_t x, int32_t y)
{
    // At reads row y first, then column x, and turns the raw pixel into a colour to compare
    // against 0x00BBGGRR values.
    return Gfx::ColorFromPixel(image.Row(y)[x]);
}

class MenuParent : public Ui::Window {};

// Records the notifications of a control.
class Owner : public IVekControlOwner {
public:
    // Each notification code is counted, and every one is answered with 1.
    int32_t OnNotify(uint32_t code, uintptr_t) override
    {
        ++Count[code];
        return 1;
    }
    void DescribeObject(Ui::DumpWriter&) const override {}
    std::map<uint32_t, int> Count;
};

class ButtonMenu : public ::testing::Test {
protected:
    // The clock is switched to manual at 1000 and a 240 x 320 screen is set. A visible parent is
    // then made to cover that screen, and the menu is later created as its child.
    void SetUp() override
    {
        Platform::UseManualClock(1000);
        ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320}));
        ASSERT_TRUE(
            m_parent.Create({L"MenuParent", Ui::WS_VISIBLE, {0, 0, 240, 320}, Ui::WindowHandle::None, 0, L""}));
    }
    void TearDown() override
    {
        // The menu is destroyed before its parent, and the real clock comes back only after both
        // windows are gone.
        m_menu.Destroy();
        m_parent.Destroy();
        Platform::UseRealClock();
    }
    // The key goes straight to the menu's handle, and the result is ignored.
    void Key(uint32_t key)
    {
        (void)Platform::SendMessage(m_menu.GetHandle(), Ui::WM_KEYDOWN, key, 0);
    }

    CVekStyles::CTextStyle m_text = BlackOnWhite();
    MenuParent m_parent;
    Owner m_owner;
    // m_owner is declared before m_menu, so it is constructed first and outlives the menu that
    // reports to it.
    CVekButtonMenu m_menu{&m_owner};
};

} // namespace

TEST(ButtonItem, AShadowFrameShowsItsShadowWhenNormalAndTheFaceMovesOntoItWhenPressed)
{
    const CVekStyles::CTextStyle text = BlackOnWhite();
    CVekButtonItem item;
    item.Rect = {0, 0, 40, 20};
    item.Style = std::make_shared<CVekControlStyle>(CVekInputStyleRef{&text, 4, 0x0000FF});
    // The item uses frame kind 4 with a red frame and no caption, so only the frame and face are
    // drawn.
    item.FrameKind = 4;
    item.FrameColor = 0x0000FF; // red
    item.Position = CVekButtonItem::kNoCaption;
    const Gfx::Surface& normal = CVekButton::DrawItem(item, CVekButtonItem::kNormal);
    ASSERT_FALSE(normal.IsEmpty());
    EXPECT_EQ(At(normal, 0, 0), 0x0000FFu);   // the face's outline
    EXPECT_EQ(At(normal, 5, 5), 0xFFFFFFu);   // the face, in the background colour
    EXPECT_EQ(At(normal, 38, 18), 0x0000FFu); // the shadow, 3 pixels beyond the face
    // Below the face but to the left of the shadow's offset, the surface keeps the white fill.
    EXPECT_EQ(At(normal, 1, 18), 0xFFFFFFu);  // beside the shadow: the fill
    const Gfx::Surface& pressed = CVekButton::DrawItem(item, CVekButtonItem::kPressed);
    ASSERT_FALSE(pressed.IsEmpty());
    // Pressed, the face is filled with the text colour and stands where the shadow was.
    EXPECT_EQ(At(pressed, 1, 1), 0x000000u);
    EXPECT_EQ(At(pressed, 38, 18), 0x000000u);
    EXPECT_EQ(At(pressed, 3, 3), 0x000000u);
}

// The menu holds six slots in 3 columns by 2 rows, with 5 pixels between columns.
TEST_F(ButtonMenu, ItemsFillColumnByColumnAndAFullMenuDropsTheNext)
{
    CVekButtonMenu::Layout layout;
    layout.Capacity = 6;
    layout.Columns = 3;
    layout.Rows = 2;
    layout.HorizontalGap = 5;
    ASSERT_TRUE(m_menu.Create(true, true, {0, 0, 160, 60}, CVekButtonStyleRef{&m_text, 1, 0}, layout,
        m_parent.GetHandle(), 7));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(m_menu.AddItem(L"Item " + std::to_wstring(i), L'B', nullptr, L"L" + std::to_wstring(i)));
    // A seventh item is refused once all six slots are used, and the count stays at 6.
    EXPECT_FALSE(m_menu.AddItem(L"Seventh", L'B', nullptr, L"L6"));
    EXPECT_EQ(m_menu.GetCount(), 6u);
    // (160 - 2 x 5) / 3 = 50 wide, 60 / 2 = 30 high.
    EXPECT_EQ(m_menu.GetItemSize(), (Gfx::Size{50, 30}));
    const struct {
        uint32_t Index;
        Gfx::Rect Rect;
    } places[] = {{0, {0, 0, 50, 30}}, {1, {0, 30, 50, 60}}, {2, {55, 0, 105, 30}}, {5, {110, 30, 160, 60}}};
    for (const auto& place : places)
        EXPECT_EQ(m_menu.GetItem(place.Index)->Rect, place.Rect) << place.Index;
    // Item positions by letter: L left of the picture, R right, B below, others above.
    EXPECT_EQ(m_menu.GetItem(0)->Position, CVekButtonItem::kBelow);
}

// The six items fill the 3 x 2 grid, so Right steps by 2, the row count. Right from slot 4 would
// reach slot 6, which does not exist, so the selection stays at 4. Down in the bottom row and Up
// at slot 0 also leave it where it is.
TEST_F(ButtonMenu, KeysMoveWithinTheSlotsAndEnterReportsTheChoice)
{
    CVekButtonMenu::Layout layout;
    layout.Capacity = 6;
    layout.Columns = 3;
    layout.Rows = 2;
    ASSERT_TRUE(m_menu.Create(true, true, {0, 0, 160, 60}, CVekButtonStyleRef{&m_text, 1, 0}, layout,
        m_parent.GetHandle(), 7));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(m_menu.AddItem(L"Item", L'B', nullptr, L""));
    const struct {
        uint32_t Key;
        int32_t Selected;
    } moves[] = {
        {Ui::VK_RIGHT, 2}, // one column on: the number of rows
        {Ui::VK_RIGHT, 4},
        {Ui::VK_RIGHT, 4}, // beyond the last slot: not made
        {Ui::VK_DOWN, 5},
        {Ui::VK_DOWN, 5},
        {Ui::VK_LEFT, 3},
        {Ui::VK_HOME, 0},
        {Ui::VK_UP, 0},
        {Ui::VK_END, 5},
    };
    for (const auto& move : moves) {
        Key(move.Key);
        EXPECT_EQ(m_menu.GetSelection(), move.Selected) << move.Key;
    }
    // None of the moves counts as a choice. Only Return reports kNotifyChosen, and it does so
    // once.
    EXPECT_EQ(m_owner.Count[CVekButtonMenu::kNotifyChosen], 0);
    Key(Ui::VK_RETURN);
    EXPECT_EQ(m_owner.Count[CVekButtonMenu::kNotifyChosen], 1);
}

// Each mark code gives one mark for check boxes and another for radio buttons: 1 gives cross and
// dot, 2 gives tick and square, 3 gives dot and diamond.
TEST(CheckBox, TheStylesMarkCodeChoosesTheMarkKind)
{
    const struct {
        int32_t Code;
        int32_t CheckBox;
        int32_t RadioButton;
    } cases[] = {
        {1, CVekCheckBox::kCross, CVekCheckBox::kDot},
        {2, CVekCheckBox::kTick, CVekCheckBox::kSquare},
        {3, CVekCheckBox::kDot, CVekCheckBox::kDiamond},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CVekCheckBox::CheckBoxMark(c.Code), c.CheckBox) << c.Code;
        EXPECT_EQ(CVekCheckBox::RadioButtonMark(c.Code), c.RadioButton) << c.Code;
    }
}

namespace {

// A main window that counts the hot keys it is sent.
class HotKeyParent : public Ui::Window {
public:
    std::vector<uint32_t> Keys;

protected:
    // Only the virtual key is recorded, in the order it arrives.
    void OnHotKey(int, uint32_t, uint32_t virtualKey) override { Keys.push_back(virtualKey); }
};

} // namespace

// The application keys arrive as hot keys at the focused control: each
// control that can have the focus sends them on to the main window.
TEST(ControlHotKeys, EveryFocusableControlSendsAHotKeyOnToTheMainWindow)
{
    Platform::UseManualClock(1000);
    ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320}));
    HotKeyParent parent;
    ASSERT_TRUE(parent.Create({L"HotKeyParent", Ui::WS_VISIBLE, {0, 0, 240, 320}, Ui::WindowHandle::None, 0, L""}));
    CVekStyles::CTextStyle text = BlackOnWhite();
    CVekButton button;
    // Five focusable controls, with ids 1 to 5, are created as children of the same parent.
    ASSERT_TRUE(button.Create(true, {0, 0, 40, 20}, CVekButtonStyleRef{&text, 1, 0}, L"OK", CVekButtonItem::kRight,
        nullptr, parent.GetHandle(), 1));
    CVekButtonMenu menu;
    ASSERT_TRUE(menu.Create(true, true, {0, 30, 80, 60}, CVekButtonStyleRef{&text, 1, 0}, CVekButtonMenu::Layout{},
        parent.GetHandle(), 2));
    CVekCheckBox box;
    ASSERT_TRUE(box.Create(L"Box", true, {0, 70, 80, 90}, CVekMarkStyleRef{&text}, parent.GetHandle(), 3));
    CVekSignature signature;
    ASSERT_TRUE(signature.Create({0, 100, 80, 140}, CVekSignature::Look{}, nullptr, CVekBitmap::ScaleMode::Center,
        parent.GetHandle(), 4));
    CVekPictureInput picture(nullptr, nullptr);
    ASSERT_TRUE(picture.Create(true, CVekPictureInput::CanvasMode::Fit, CVekCaptureSettings{}, {0, 150, 80, 210},
        parent.GetHandle(), 5));
    const Ui::WindowHandle controls[] = {button.GetHandle(), menu.GetHandle(), box.GetHandle(), signature.GetHandle(),
        picture.GetHandle()};
    // Each control gets its own key, starting at 0xC1, placed in the high 16 bits of the lParam.
    // The parent must receive exactly that value as its virtual key.
    uint32_t key = 0xC1;
    for (const Ui::WindowHandle control : controls) {
        (void)Platform::SendMessage(control, Ui::WM_HOTKEY, 0, static_cast<intptr_t>((key << 16) | 8));
        ++key;
    }
    // Each control forwards its hot key once, in the order the keys were sent.
    EXPECT_EQ(parent.Keys, (std::vector<uint32_t>{0xC1, 0xC2, 0xC3, 0xC4, 0xC5}));
    // The children are destroyed before the parent, and the real clock is restored last.
    picture.Destroy();
    signature.Destroy();
    box.Destroy();
    menu.Destroy();
    button.Destroy();
    parent.Destroy();
    Platform::UseRealClock();
}
