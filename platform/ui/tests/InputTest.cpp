// Focus, capture, keys, hot keys and the stylus.
#include "UiTestSupport.h"

namespace {

using namespace UiTest;
using Ui::WindowHandle;

// Fixture with a 240x320 main window and two children stacked at (10,10)-(110,40) and
// (10,50)-(110,80), so tests can pick points that land in either child or in the bare main window.
class UiInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears focus, capture, key state and the last tap first, so nothing left by an earlier
        // test changes where input goes.
        Ui::ResetInput();
        // A manual clock makes the gaps between taps exact; AdvanceClock alone moves it.
        Platform::UseManualClock(100000);
        ASSERT_TRUE(m_main.CreateTopLevel({0, 0, 240, 320}));
        ASSERT_TRUE(m_first.CreateChild(m_main, {10, 10, 110, 40}, 1));
        ASSERT_TRUE(m_second.CreateChild(m_main, {10, 50, 110, 80}, 2));
        // Pumping and then clearing drops the creation and first paint messages, so each test sees
        // only what it caused.
        Pump();
        Clear();
    }
    void TearDown() override
    {
        Ui::ResetInput();
        // Later tests in the process would otherwise run on the frozen clock.
        Platform::UseRealClock();
    }
    void Clear()
    {
        m_main.Clear();
        m_first.Clear();
        m_second.Clear();
    }
    // Paint and erase messages depend on invalidation, not input, so they are left out of what the
    // tests compare.
    static std::vector<uint32_t> Input(RecordingWindow& window)
    {
        return window.Numbers({Ui::WM_PAINT, Ui::WM_ERASEBKGND});
    }
    RecordingWindow m_main;
    RecordingWindow m_first;
    RecordingWindow m_second;
};

TEST_F(UiInput, FocusMovesWithKillFocusToTheOldWindowThenSetFocusToTheNew)
{
    // No window had the focus yet, so the previous focus is None; the next call returns the first
    // child.
    EXPECT_EQ(Ui::SetFocus(m_first.GetHandle()), WindowHandle::None);
    EXPECT_EQ(Ui::SetFocus(m_second.GetHandle()), m_first.GetHandle());
    EXPECT_EQ(Ui::GetFocus(), m_second.GetHandle());
    auto first = m_first.Messages();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].Number, Ui::WM_SETFOCUS);
    EXPECT_EQ(first[1].Number, Ui::WM_KILLFOCUS);
    // WM_KILLFOCUS names the window taking the focus, and WM_SETFOCUS on the second names the one
    // that lost it.
    EXPECT_EQ(first[1].WParam, static_cast<uintptr_t>(m_second.GetHandle()));
    auto second = m_second.Messages();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].WParam, static_cast<uintptr_t>(m_first.GetHandle()));

    // Disabling or hiding the focus takes it away; a disabled window cannot take it.
    Ui::EnableWindow(m_second.GetHandle(), false);
    EXPECT_EQ(Ui::GetFocus(), WindowHandle::None);
    EXPECT_EQ(Input(m_second).back(), Ui::WM_ENABLE);
    // A disabled window is refused: the call returns None and the focus stays empty.
    EXPECT_EQ(Ui::SetFocus(m_second.GetHandle()), WindowHandle::None);
    EXPECT_EQ(Ui::GetFocus(), WindowHandle::None);
    Ui::SetFocus(m_first.GetHandle());
    // Hiding the parent also takes the focus from its child.
    Ui::ShowWindow(m_main.GetHandle(), Ui::ShowMode::Hide);
    EXPECT_EQ(Ui::GetFocus(), WindowHandle::None);
    EXPECT_EQ(Input(m_first).back(), Ui::WM_KILLFOCUS);
}

TEST_F(UiInput, FocusSetFromAnotherThreadIsAnnouncedOnTheOwnerThread)
{
    std::atomic<uint32_t> announcedOn{0};
    m_first.OnMessage = [&](const Message& message) {
        if (message.Number == Ui::WM_SETFOCUS)
            announcedOn = Platform::GetCurrentThreadId();
        return false;
    };
    // SetFocus runs on another thread while the test thread owns m_first; ServeUntil keeps
    // dispatching here until WM_SETFOCUS arrives.
    std::thread other([&] { Ui::SetFocus(m_first.GetHandle()); });
    ServeUntil([&] { return announcedOn != 0; });
    other.join();
    EXPECT_EQ(announcedOn.load(), Platform::GetCurrentThreadId());
}

TEST_F(UiInput, KeysGoToTheFocusAndTranslateToCharactersWithRepeatCountAndScanCode)
{
    Ui::SetFocus(m_first.GetHandle());
    Clear();
    // The second argument is the scan code, which comes back in the message LParam.
    ASSERT_TRUE(Ui::InjectKeyDown(Ui::VK_SHIFT, 0x2A));
    ASSERT_TRUE(Ui::InjectKeystroke('A', 0x1E));
    ASSERT_TRUE(Ui::InjectKeyUp(Ui::VK_SHIFT, 0x2A));
    ASSERT_TRUE(Ui::InjectKeystroke('7', 0x08));
    // The async state changes as soon as the key is injected, but GetKeyState follows only the
    // messages that Pump has dispatched.
    EXPECT_EQ(Ui::GetAsyncKeyState('7'), 0x0001); // toggled by one press, and up again
    EXPECT_EQ(Ui::GetKeyState('7'), 0);           // its messages have not gone through yet
    Pump();
    EXPECT_EQ(Ui::GetKeyState('7'), 0x0001);
    std::vector<std::pair<uint32_t, uintptr_t>> got;
    for (const auto& seen : m_first.Messages())
        got.emplace_back(seen.Number, seen.WParam);
    // WM_CHAR comes right after its WM_KEYDOWN, and Shift is still down there, so the character is
    // 'A'.
    const std::vector<std::pair<uint32_t, uintptr_t>> expected{
        {Ui::WM_KEYDOWN, Ui::VK_SHIFT}, {Ui::WM_KEYDOWN, 'A'}, {Ui::WM_CHAR, 'A'}, {Ui::WM_KEYUP, 'A'},
        {Ui::WM_KEYUP, Ui::VK_SHIFT},   {Ui::WM_KEYDOWN, '7'}, {Ui::WM_CHAR, '7'}, {Ui::WM_KEYUP, '7'}};
    EXPECT_EQ(got, expected);
    const auto messages = m_first.Messages();
    // messages[2] is the WM_CHAR for 'A'. Bit 31 of LParam marks a release, and bit 30 marks a key
    // that was already down.
    EXPECT_EQ(Ui::KeyParamRepeatCount(messages[2].LParam), 1);
    EXPECT_EQ(Ui::KeyParamScanCode(messages[2].LParam), 0x1E);
    EXPECT_NE(messages[3].LParam & (intptr_t{1} << 31), 0); // released
    EXPECT_EQ(messages[1].LParam & (intptr_t{1} << 30), 0); // was not down before

    // Without a focus, keys go to the top visible top-level window.
    Ui::SetFocus(WindowHandle::None);
    Clear();
    ASSERT_TRUE(Ui::InjectText(L"x"));
    Pump();
    EXPECT_EQ(Input(m_main), (std::vector<uint32_t>{Ui::WM_CHAR}));
}

TEST_F(UiInput, HotKeysTakeTheirKeyAndOnlyWithTheirModifiers)
{
    Ui::SetFocus(m_first.GetHandle());
    // Hot key 0xC1 needs the Win modifier and fires on release because of MOD_KEYUP.
    ASSERT_TRUE(Ui::RegisterHotKey(m_main.GetHandle(), 0xC1, Ui::MOD_WIN | Ui::MOD_KEYUP, 0xC1));
    ASSERT_TRUE(Ui::RegisterHotKey(m_main.GetHandle(), 5, 0, Ui::VK_F1));
    // VK_F1 with no modifiers already belongs to main, so a second registration fails until main
    // gives it up.
    EXPECT_FALSE(Ui::RegisterHotKey(m_second.GetHandle(), 9, 0, Ui::VK_F1)); // taken
    Clear();

    ASSERT_TRUE(Ui::InjectKeystroke(0xC1)); // without the modifier: an ordinary key
    ASSERT_TRUE(Ui::InjectKeyDown(Ui::VK_LWIN));
    ASSERT_TRUE(Ui::InjectKeystroke(0xC1)); // fires on release
    ASSERT_TRUE(Ui::InjectKeyUp(Ui::VK_LWIN));
    ASSERT_TRUE(Ui::InjectKeystroke(Ui::VK_F1));
    Pump();
    const auto hot = m_main.Messages();
    ASSERT_EQ(hot.size(), 2u);
    EXPECT_EQ(hot[0].Number, Ui::WM_HOTKEY);
    EXPECT_EQ(hot[0].WParam, 0xC1u);
    // LParam packs the key into the high 16 bits and the modifiers into the low ones.
    EXPECT_EQ(hot[0].LParam, static_cast<intptr_t>((0xC1 << 16) | Ui::MOD_WIN | Ui::MOD_KEYUP));
    EXPECT_EQ(hot[1].WParam, 5u);
    // The focus gets 0xC1 pressed without Win, then Win down and up; the hot-key presses and F1
    // never reach it.
    EXPECT_EQ(Input(m_first), (std::vector<uint32_t>{Ui::WM_KEYDOWN, Ui::WM_KEYUP, Ui::WM_KEYDOWN,
                                                     Ui::WM_KEYUP}));

    EXPECT_TRUE(Ui::UnregisterHotKey(m_main.GetHandle(), 5));
    EXPECT_FALSE(Ui::UnregisterHotKey(m_main.GetHandle(), 5));
    EXPECT_TRUE(Ui::RegisterHotKey(m_second.GetHandle(), 9, 0, Ui::VK_F1));
}

TEST_F(UiInput, TapsGoToTheTopWindowUnderThePointAndDisabledOnesAreDropped)
{
    // (20,15) lies inside m_first, whose origin is (10,10), so the child sees (10,5).
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, {20, 15}));
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, {20, 15}));
    // (200,300) misses both children and lands on main.
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, {200, 300}));
    Ui::EnableWindow(m_second.GetHandle(), false);
    // A tap on a disabled window is dropped, and the call returns false. WindowFromPoint still
    // finds the window below.
    EXPECT_FALSE(Ui::InjectStylus(Ui::StylusAction::Down, {20, 55}));
    Pump();
    const auto first = m_first.Messages();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].Number, Ui::WM_LBUTTONDOWN);
    EXPECT_EQ(Ui::PointParamX(first[0].LParam), 10); // client coordinates of the child
    EXPECT_EQ(Ui::PointParamY(first[0].LParam), 5);
    EXPECT_EQ(first[1].Number, Ui::WM_LBUTTONUP);
    EXPECT_EQ(Input(m_main), (std::vector<uint32_t>{Ui::WM_LBUTTONDOWN}));
    EXPECT_EQ(Input(m_second), (std::vector<uint32_t>{Ui::WM_ENABLE}));
    EXPECT_EQ(Ui::WindowFromPoint({20, 55}), m_second.GetHandle());
    EXPECT_EQ(Ui::WindowFromPoint({300, 20}), WindowHandle::None);
}

TEST_F(UiInput, TheCaptureTakesTheStylusAnywhereUntilReleased)
{
    // While m_first holds the capture it gets the stylus anywhere: (200,300) becomes (190,290) and
    // (-5,400) becomes (-15,390).
    EXPECT_EQ(Ui::SetCapture(m_first.GetHandle()), WindowHandle::None);
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Move, {200, 300}));
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, {-5, 400}));
    Pump();
    // Moving the capture sends WM_CAPTURECHANGED to m_first with the new owner in LParam;
    // releasing it sends m_second one.
    EXPECT_EQ(Ui::SetCapture(m_second.GetHandle()), m_first.GetHandle());
    Ui::ReleaseCapture();
    Pump();
    const auto first = m_first.Messages();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].Number, Ui::WM_MOUSEMOVE);
    EXPECT_EQ(Ui::PointParamX(first[0].LParam), 190);
    EXPECT_EQ(first[1].Number, Ui::WM_LBUTTONUP);
    EXPECT_EQ(Ui::PointParamX(first[1].LParam), -15); // negative coordinates survive packing
    EXPECT_EQ(Ui::PointParamY(first[1].LParam), 390);
    EXPECT_EQ(first[2].Number, Ui::WM_CAPTURECHANGED);
    EXPECT_EQ(first[2].LParam, static_cast<intptr_t>(m_second.GetHandle()));
    EXPECT_EQ(Input(m_second), (std::vector<uint32_t>{Ui::WM_CAPTURECHANGED}));
    EXPECT_EQ(Ui::GetCapture(), WindowHandle::None);
}

TEST_F(UiInput, ASecondTapSoonAndCloseOnTheSameWindowIsADoubleTap)
{
    struct Case {
        uint32_t GapMs;
        Gfx::Point Second;
        uint32_t Expected;
    };
    // A gap of kDoubleTapMs and an offset of (4,4) are still a double tap. One more millisecond, 5
    // pixels in x, or another window gives a plain down.
    const Case cases[] = {
        {Ui::kDoubleTapMs, {24, 19}, Ui::WM_LBUTTONDBLCLK},  // at the limits
        {Ui::kDoubleTapMs + 1, {20, 15}, Ui::WM_LBUTTONDOWN}, // too late
        {10, {25, 15}, Ui::WM_LBUTTONDOWN},                    // too far
        {10, {20, 55}, Ui::WM_LBUTTONDOWN},                    // another window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.GapMs);
        // Forgets the previous tap, so no case pairs with the last tap of the one before.
        Ui::ResetInput();
        ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, {20, 15}));
        ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, {20, 15}));
        Platform::AdvanceClock(c.GapMs);
        ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, c.Second));
        Pump();
        // Y above 40 is below m_first's bottom edge, so those taps land on m_second.
        auto& target = c.Second.Y > 40 ? m_second : m_first;
        EXPECT_EQ(target.Messages().back().Number, c.Expected);
        Clear();
    }
}

} // namespace
