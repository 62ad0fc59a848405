// Static text, push button and check box: driven with taps and keys, read
// from the dump and from the owner's notifications.
#include "ControlTestSupport.h"

#include "platform/ui/controls/CheckBox.h"
#include "platform/ui/controls/PushButton.h"
#include "platform/ui/controls/StaticText.h"

namespace {

using namespace ControlTest;

// Every control here is a visible child of the fixture's owner; each test adds only its own style
// bits to these.
constexpr uint32_t kStyle = Ui::WS_CHILD | Ui::WS_VISIBLE;

class Buttons : public ControlFixture {};

TEST_F(Buttons, ATapOnAPushButtonCommandsTheOwnerOnceOnRelease)
{
    Ui::PushButton button;
    // Id 7 lets Field and DumpLineOf find the button in the dump, and the tap point 50,25 lies
    // inside the bounds 10,10 to 90,40.
    ASSERT_TRUE(button.Create(m_owner.GetHandle(), 7, {10, 10, 90, 40}, kStyle, L"OK"));
    Settle();
    EXPECT_EQ(Field(7, "kind"), "push");

    // Only the down: the button shows pressed and takes the focus and the capture, but the owner
    // must hear nothing until the stylus lifts.
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, {50, 25}));
    Settle();
    EXPECT_TRUE(Commands().empty()) << "a press is not yet a click";
    EXPECT_EQ(Field(7, "pressed"), "1");
    EXPECT_NE(DumpLineOf(7).find(" focus"), std::string::npos);
    EXPECT_NE(DumpLineOf(7).find(" capture"), std::string::npos);

    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, {50, 25}));
    Settle();
    // One WM_COMMAND as Owner::OnCommand records it: id 7, BN_CLICKED, no scroll position, and the
    // button's own handle as LParam.
    const std::vector<Owner::Notice> expected{
        {Ui::WM_COMMAND, 7, Ui::BN_CLICKED, 0, static_cast<intptr_t>(button.GetHandle())}};
    EXPECT_EQ(Commands(), expected);
    EXPECT_EQ(Field(7, "pressed"), "0");
    EXPECT_EQ(DumpLineOf(7).find(" capture"), std::string::npos);
}

TEST_F(Buttons, SlidingOffAPressedButtonBeforeLiftingCancelsTheClick)
{
    Ui::PushButton button;
    ASSERT_TRUE(button.Create(m_owner.GetHandle(), 7, {10, 10, 90, 40}, kStyle, L"OK"));
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, {50, 25}));
    Settle(); // the capture is the button's from here on
    // 150,200 is outside 10..90 by 10..40, so the pressed look goes, while the capture keeps the
    // later moves coming to the button.
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Move, {150, 200}));
    Settle();
    EXPECT_EQ(Field(7, "pressed"), "0");
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Move, {20, 20}));
    Settle();
    EXPECT_EQ(Field(7, "pressed"), "1") << "sliding back presses it again";
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Move, {150, 200}));
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, {150, 200}));
    Settle();
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(Field(7, "pressed"), "0");
}

TEST_F(Buttons, KeysClickTheFocusedPushButton)
{
    Ui::PushButton button;
    ASSERT_TRUE(button.Create(m_owner.GetHandle(), 7, {10, 10, 90, 40}, kStyle | Ui::BS_DEFPUSHBUTTON, L"OK"));
    Ui::SetFocus(button.GetHandle());
    EXPECT_EQ(Field(7, "kind"), "default");

    // Space: pressed while down, clicked on release.
    ASSERT_TRUE(Ui::InjectKeyDown(Ui::VK_SPACE));
    Settle();
    EXPECT_EQ(Field(7, "pressed"), "1");
    EXPECT_TRUE(Commands().empty());
    ASSERT_TRUE(Ui::InjectKeyUp(Ui::VK_SPACE));
    Settle();
    EXPECT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Field(7, "pressed"), "0");

    // Key injects a whole stroke and settles: Enter clicks at once, making the count 2, while a
    // letter is no button key and leaves it at 2.
    Key(Ui::VK_RETURN);
    EXPECT_EQ(Commands().size(), 2u);
    Key('A');
    EXPECT_EQ(Commands().size(), 2u);

    // BM_CLICK from another thread clicks it too.
    std::thread other([&] { (void)Platform::SendMessage(button.GetHandle(), Ui::BM_CLICK, 0, 0); });
    // The button belongs to this thread, so the message sent from the other thread is handled only
    // while ServeUntil pumps here; the join comes once the third command is seen.
    UiTest::ServeUntil([&] { return Commands().size() == 3; });
    other.join();
}

TEST_F(Buttons, ADisabledButtonIgnoresTapsKeysAndClicks)
{
    Ui::PushButton button;
    ASSERT_TRUE(button.Create(m_owner.GetHandle(), 7, {10, 10, 90, 40}, kStyle, L"OK"));
    Ui::SetFocus(button.GetHandle());
    Ui::EnableWindow(button.GetHandle(), false);
    // With the button disabled, the test expects the stylus injection itself to report failure,
    // and the key, Click() and BM_CLICK below to bring no command.
    EXPECT_FALSE(Ui::InjectStylus(Ui::StylusAction::Down, {50, 25}));
    Key(Ui::VK_RETURN);
    button.Click();
    (void)Platform::SendMessage(button.GetHandle(), Ui::BM_CLICK, 0, 0);
    Settle();
    EXPECT_TRUE(Commands().empty());
}

TEST_F(Buttons, AnOwnerMayDestroyTheButtonInItsCommandHandler)
{
    auto button = std::make_unique<Ui::PushButton>();
    ASSERT_TRUE(button->Create(m_owner.GetHandle(), 7, {10, 10, 90, 40}, kStyle, L"Close"));
    // The handler deletes the button from inside its own BN_CLICKED; the tap must come back
    // normally and leave no window with id 7 in the dump.
    m_owner.OnNotice = [&](const Owner::Notice&) { button.reset(); };
    Tap({50, 25});
    EXPECT_EQ(button, nullptr);
    EXPECT_EQ(DumpLineOf(7), "");
}

TEST_F(Buttons, AnAutoCheckBoxTogglesOnEachClickBeforeTellingTheOwner)
{
    Ui::CheckBox box;
    ASSERT_TRUE(box.Create(m_owner.GetHandle(), 9, {10, 50, 150, 70}, kStyle | Ui::BS_AUTOCHECKBOX, L"Boost"));
    std::vector<std::string> seenByOwner;
    // GetCheck is read inside the handler, so the recorded 1, 0, 1 show the check was already
    // toggled when each notification arrived.
    m_owner.OnNotice = [&](const Owner::Notice&) { seenByOwner.push_back(std::to_string(box.GetCheck())); };
    EXPECT_EQ(Field(9, "kind"), "autocheck");
    EXPECT_EQ(Field(9, "checked"), "0");

    Tap({100, 60}); // on the caption
    EXPECT_EQ(Field(9, "checked"), "1");
    Tap({15, 60}); // on the box
    EXPECT_EQ(Field(9, "checked"), "0");
    Ui::SetFocus(box.GetHandle());
    Key(Ui::VK_SPACE);
    EXPECT_EQ(Field(9, "checked"), "1");
    Key(Ui::VK_RETURN); // Enter is not a check box's key
    EXPECT_EQ(Field(9, "checked"), "1");
    EXPECT_EQ(seenByOwner, (std::vector<std::string>{"1", "0", "1"}));

    (void)Platform::SendMessage(box.GetHandle(), Ui::BM_SETCHECK, Ui::BST_UNCHECKED, 0);
    EXPECT_EQ(Platform::SendMessage(box.GetHandle(), Ui::BM_GETCHECK, 0, 0).Value(), Ui::BST_UNCHECKED);
    EXPECT_EQ(Field(9, "checked"), "0");
    EXPECT_EQ(Commands().size(), 3u) << "setting the check is not a click";
}

TEST_F(Buttons, APlainCheckBoxLeavesTheCheckToItsOwner)
{
    Ui::CheckBox box;
    ASSERT_TRUE(box.Create(m_owner.GetHandle(), 9, {10, 50, 150, 70}, kStyle | Ui::BS_CHECKBOX, L"Loop"));
    // A plain BS_CHECKBOX still reports the tap, but its check stays 0 until the owner sets it.
    Tap({100, 60});
    EXPECT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Field(9, "kind"), "check");
    EXPECT_EQ(Field(9, "checked"), "0");
}

TEST_F(Buttons, ChecksAreDrawnAndColoursAskedOfTheOwner)
{
    Ui::CheckBox box;
    ASSERT_TRUE(box.Create(m_owner.GetHandle(), 9, {10, 50, 150, 70}, kStyle | Ui::BS_AUTOCHECKBOX, L"Boost"));
    // From here the owner answers every colour query with these; the second value is the one
    // expected as background at 140,52.
    m_owner.Colors = Ui::ControlColors{0x0000FF, 0x00FFFF};
    Settle();
    // Pixels of window-text colour inside the box square at the left: none while unchecked, more
    // than 10 once the tap has drawn the check.
    const auto inkInBox = [] { return CountColor({12, 53, 22, 67}, Ui::SystemColor::WindowText); };
    EXPECT_EQ(inkInBox(), 0);
    EXPECT_EQ(Ui::Display::Compose().GetColor(140, 52), 0x00FFFFu) << "the owner's background";
    Tap({100, 60});
    EXPECT_GT(inkInBox(), 10);
    EXPECT_NE(std::find(m_owner.ColorQueries.begin(), m_owner.ColorQueries.end(), Ui::WM_CTLCOLORSTATIC),
              m_owner.ColorQueries.end());
}

TEST_F(Buttons, StaticTextReportsTapsOnlyWhenAskedTo)
{
    struct Case {
        uint32_t Style;
        size_t Commands;
        const char* Align;
    };
    const Case cases[] = {
        {Ui::SS_LEFT, 0, "left"},
        {Ui::SS_CENTER | Ui::SS_NOTIFY, 1, "center"},
        {Ui::SS_RIGHT | Ui::SS_NOTIFY, 1, "right"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Align);
        // Every case uses id 3 and the same owner; the notices are cleared and the StaticText ends
        // with the iteration, so each case counts only its own tap.
        m_owner.Notices.clear();
        Ui::StaticText text;
        ASSERT_TRUE(text.Create(m_owner.GetHandle(), 3, {10, 100, 200, 140}, kStyle | c.Style, L"Name:\nline 2"));
        Tap({50, 110});
        EXPECT_EQ(Commands().size(), c.Commands);
        if (c.Commands) {
            EXPECT_EQ(Commands()[0].Code, Ui::STN_CLICKED);
        }
        EXPECT_EQ(Field(3, "align"), c.Align);
        // The dump quotes the text and escapes its line break, so the expected value carries the
        // quotes and a backslash-n.
        EXPECT_EQ(Field(3, "text"), "\"Name:\\nline 2\"");
    }
}

TEST_F(Buttons, StaticTextDrawsItsTextInTheOwnersColours)
{
    Ui::StaticText text;
    ASSERT_TRUE(text.Create(m_owner.GetHandle(), 3, {10, 100, 200, 140}, kStyle, L"WWWW"));
    m_owner.Colors = Ui::ControlColors{0x0000FF, 0x00FF00};
    Settle();
    // The left part of the first line holds the ink of "WWWW" in the owner's first colour; 190,135
    // lies past the text, where only background is drawn.
    EXPECT_GT(CountColor({10, 100, 60, 115}, 0x0000FF), 20);
    EXPECT_EQ(Ui::Display::Compose().GetColor(190, 135), 0x00FF00u);
    // Disabled text is grey whatever the owner says.
    Ui::EnableWindow(text.GetHandle(), false);
    Settle();
    EXPECT_GT(CountColor({10, 100, 60, 115}, Ui::SystemColor::GrayText), 20);
}

} // namespace
