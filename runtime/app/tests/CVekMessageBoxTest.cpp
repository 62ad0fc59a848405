// The runtime's message box in-process: shown on a thread of its own (as the
// interpreter thread shows it), driven by injected keys and taps and the
// manual clock, read back through the window dump and the composed screen.
#include "app/CVekMessageBox.h"
#include "app/MessageBoxCaptions.h"

#include "shell/RuntimeSound.h"

#include "foundation/RuntimeFolders.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "platform/tests/TemporaryTerminalRoot.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/HeadlessPresenter.h"
#include "platform/ui/Input.h"
#include "platform/ui/WindowCalls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kIdleMs = 30000;

class MessageBox : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        SetBaseFolder(kDefaultBaseFolder);
        Platform::UseManualClock(1000);
        ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320}));
        Ui::ResetInput();
    }
    void TearDown() override
    {
        if (m_thread)
            (void)m_thread->Join(Platform::kInfinite);
        ClearMessageBoxCaptions();
        Platform::UseRealClock();
        TemporaryTerminalRoot::TearDown();
    }

    // Shows a box on its own thread and waits until it is up.
    void Show(uint32_t style, std::wstring text, uint32_t timeoutMs = 0, bool sound = false,
        std::vector<Platform::Event*> waits = {})
    {
        m_thread = std::move(Platform::Thread::Create(
            [this, style, text, timeoutMs, sound, waits]() -> uint32_t {
                CVekMessageBox box(Ui::WindowHandle::None, style, L"Caption", text, timeoutMs, sound);
                box.SetWaitHandles(waits);
                m_result = box.DoModal();
                m_soundPlays = box.GetSoundPlayCount();
                return 0;
            },
            Platform::Thread::StartMode::Running).Value());
        // The thread makes the box when it runs: looked for until it is
        // there, bounded far beyond what a loaded machine needs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Ui::DumpWindows().find("CVekMessageBox") == std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the box did not come up";
            std::this_thread::yield();
        }
        ASSERT_TRUE(Platform::WaitForIdle(kIdleMs));
    }

    // The box's answer once it has closed.
    int Result()
    {
        EXPECT_EQ(m_thread->Join(Platform::kInfinite), Platform::WaitResult::Signaled);
        m_thread.reset();
        return m_result.load();
    }

    // A key pressed and released; the box may be gone by the release.
    static void Press(uint32_t key)
    {
        EXPECT_TRUE(Ui::InjectKeyDown(key)) << key;
        (void)Ui::InjectKeyUp(key);
    }

    bool IsOpen()
    {
        EXPECT_TRUE(Platform::WaitForIdle(kIdleMs));
        return !m_thread->HasEnded();
    }

    std::unique_ptr<Platform::Thread> m_thread;
    std::atomic<int> m_result{0};
    std::atomic<uint32_t> m_soundPlays{0};
};

TEST_F(MessageBox, ButtonSetsFollowTheStyleAndTheCaptionDictionary)
{
    const std::vector<std::vector<std::wstring>> sets = {
        {L"OK"}, {L"OK", L"Cancel"}, {L"Abort", L"Retry", L"Ignore"}, {L"Yes", L"No", L"Cancel"}, {L"Yes", L"No"},
        {L"Retry", L"Cancel"}, {}, {},
    };
    for (uint32_t set = 0; set < sets.size(); ++set)
        EXPECT_EQ(CVekMessageBox::GetButtonCaptions(0x20 | set), sets[set]) << set;
    SetMessageBoxCaption(L"mb_yes", L"Ja");
    EXPECT_EQ(CVekMessageBox::GetButtonCaptions(4), (std::vector<std::wstring>{L"Ja", L"No"}));
}

TEST_F(MessageBox, KeysChooseTheButtonTheyNameAndAnswerWhatAClickAnswers)
{
    struct Case {
        uint32_t Style;
        std::vector<uint32_t> Keys; // the last one closes the box
        int Result;
    };
    const Case cases[] = {
        {3, {'1'}, 1},
        {3, {'2'}, 2},
        {3, {'3'}, 3},
        {3, {Ui::VK_F12}, 1},
        {3, {Ui::VK_F12 + 1}, 2},
        {4, {'3', '2'}, 2},                         // no third button: "3" does nothing
        {2, {Ui::VK_LEFT, Ui::VK_RETURN}, 3},       // left from the first wraps to the last
        {2, {Ui::VK_LEFT, Ui::VK_RIGHT, Ui::VK_RETURN}, 1}, // right from the last wraps to the first
        {2, {Ui::VK_DOWN, Ui::VK_DOWN, Ui::VK_UP, Ui::VK_RETURN}, 2},
    };
    for (const Case& c : cases) {
        Show(c.Style, L"Choose");
        for (uint32_t key : c.Keys) {
            ASSERT_TRUE(IsOpen());
            Press(key);
        }
        EXPECT_EQ(Result(), c.Result) << "style " << c.Style << " key " << c.Keys.back();
    }
}

TEST_F(MessageBox, ATapOnAButtonChoosesItAndTheDumpShowsTheBox)
{
    SetMessageBoxCaption(L"MB_NO", L"Nein");
    Show(0x24, L"Delete the file?");
    const std::string dump = Ui::DumpWindows();
    EXPECT_NE(dump.find("class=\"CVekMessageBox\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("icon=question timeout=0 sound=off selected=0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("text \"Delete the file?\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("id=1011"), std::string::npos) << dump;
    EXPECT_NE(dump.find("text=\"Nein\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("id=1004"), std::string::npos) << dump;

    // The second button's centre, on the screen.
    const size_t at = dump.find("id=1012 rect=");
    ASSERT_NE(at, std::string::npos);
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(dump.c_str() + at, "id=1012 rect=%d,%d,%d,%d", &left, &top, &right, &bottom), 4);
    const size_t boxAt = dump.find("class=\"CVekMessageBox\" id=0 rect=");
    int boxLeft = 0, boxTop = 0;
    ASSERT_EQ(std::sscanf(dump.c_str() + boxAt, "class=\"CVekMessageBox\" id=0 rect=%d,%d", &boxLeft, &boxTop), 2);
    const Gfx::Point tap{boxLeft + 1 + (left + right) / 2, boxTop + 1 + (top + bottom) / 2};
    EXPECT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, tap));
    EXPECT_TRUE(Ui::InjectStylus(Ui::StylusAction::Up, tap));
    EXPECT_EQ(Result(), 2);
}

TEST_F(MessageBox, TheTimeOutAndAWaitHandleCloseWithTheFirstButton)
{
    Show(4, L"Fifteen seconds", 15000);
    Platform::AdvanceClock(14999);
    EXPECT_TRUE(IsOpen());
    Platform::AdvanceClock(1);
    EXPECT_EQ(Result(), 1);

    Platform::Event done(Platform::ResetMode::Manual);
    Show(4, L"Upgrading", 0, false, {&done});
    Press(Ui::VK_RETURN); // no keys of its own while it waits for events
    Platform::AdvanceClock(50);
    EXPECT_TRUE(IsOpen());
    done.Set();
    Platform::AdvanceClock(50);
    EXPECT_EQ(Result(), 1);
}

TEST_F(MessageBox, TheErrorSoundPlaysWhenItsFileExistsAndRepeatsEveryFiveSeconds)
{
    // A WAV file of 800 bytes of 8-bit mono samples at 8000 Hz.
    std::string wave = "RIFF";
    const auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    wave += le32(36 + 800) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) + le32(8000) + le16(1) +
            le16(8) + "data" + le32(800) + std::string(800, char(0x80));
    MakeFile("Program Files/VEK/Runtime/VEKError.wav", wave);
    (void)Platform::TakePlayedAudio();

    const uint32_t before = GetRuntimeSoundCount();
    Show(0x10, L"With sound", 0, true);
    EXPECT_EQ(GetRuntimeSoundCount(), before + 1);
    Platform::AdvanceClock(5000);
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(GetRuntimeSoundCount(), before + 2);
    Press('1');
    EXPECT_EQ(Result(), 1);
    EXPECT_EQ(m_soundPlays.load(), 2u);
    EXPECT_GE(Platform::TakePlayedAudio().Bytes.size(), 800u);
}

TEST_F(MessageBox, WithoutItsFileTheBoxIsSilent)
{
    const uint32_t before = GetRuntimeSoundCount();
    Show(0x10, L"No sound file", 0, true);
    Press(Ui::VK_RETURN);
    EXPECT_EQ(Result(), 1);
    EXPECT_EQ(GetRuntimeSoundCount(), before);
}

TEST_F(MessageBox, LayoutOnSmallAndLargeScreens)
{
    struct Case {
        Gfx::Size Parent;
        Gfx::Rect Box;
    };
    const Case cases[] = {
        {{240, 320}, {20, 125, 220, 195}},  // 200 wide (240 - 40), text 40 high, box 110... centred
        {{640, 480}, {200, 205, 440, 275}}, // at most 240 wide
        {{200, 320}, {5, 125, 195, 195}},   // below 201 wide: 10 less
        {{240, 100}, {20, -5, 220, 105}},   // 40 high at the least, even on a parent lower than 140
    };
    for (const Case& c : cases) {
        CVekMessageBox box(Ui::WindowHandle::None, 1, L"Caption", L"Short", 0, false);
        const CVekMessageBox::Layout layout = box.ComputeLayout(c.Parent);
        EXPECT_EQ(layout.TextHeight, 40) << c.Parent.Width << "x" << c.Parent.Height;
        EXPECT_EQ(layout.Box.Width(), c.Box.Width()) << c.Parent.Width;
        EXPECT_EQ(layout.Box.Height(), 110) << c.Parent.Width;
        EXPECT_EQ(layout.Box.Left, c.Box.Left) << c.Parent.Width;
        ASSERT_EQ(layout.Buttons.size(), 2u);
        // Two buttons of one width, equal gaps, 5 pixels above the bottom.
        const Gfx::Rect& first = layout.Buttons[0];
        const Gfx::Rect& second = layout.Buttons[1];
        EXPECT_EQ(first.Width(), second.Width());
        EXPECT_EQ(first.Left, second.Left - first.Right);
        EXPECT_EQ(first.Bottom, layout.Box.Height() - 5);
    }
    // A long text is held to the parent's height - 100.
    std::wstring words;
    for (int i = 0; i < 300; ++i)
        words += L"word ";
    CVekMessageBox tall(Ui::WindowHandle::None, 0, L"Caption", words, 0, false);
    EXPECT_EQ(tall.ComputeLayout({240, 320}).TextHeight, 220);
}

TEST_F(MessageBox, ScreenshotsOnTheTwoScreenSizes)
{
    for (const Gfx::Size size : {Gfx::Size{240, 320}, Gfx::Size{640, 480}}) {
        ASSERT_TRUE(Ui::Display::SetScreenSize(size));
        Show(0x23, L"Save the changes before the application ends?");
        const Gfx::Surface screen = Ui::Display::Compose();
        Ui::HeadlessPresenter presenter;
        presenter.Present(screen, {0, 0, size.Width, size.Height});
        const std::string name =
            "message-box-" + std::to_string(size.Width) + "x" + std::to_string(size.Height) + ".png";
        EXPECT_TRUE(presenter.WritePng(name).Ok());
        // The caption bar is blue across the box's top, the selection's
        // highlight frames the first button; outside the box the screen is
        // black (no other window).
        const std::string dump = Ui::DumpWindows();
        int left = 0, top = 0, right = 0, bottom = 0;
        const size_t at = dump.find("class=\"CVekMessageBox\" id=0 rect=");
        ASSERT_EQ(std::sscanf(dump.c_str() + at, "class=\"CVekMessageBox\" id=0 rect=%d,%d,%d,%d", &left, &top,
                      &right, &bottom),
            4);
        EXPECT_EQ(screen.GetPixel(left + 3, top + 3), 0x0000FFu) << name; // blue, as the screen's 0x00RRGGBB
        EXPECT_EQ(screen.GetPixel(0, 0), 0u) << name;
        EXPECT_EQ(right - left, std::min(size.Width - 40, 240)) << name;
        Press(Ui::VK_ESCAPE); // not a key of the box: it stays
        EXPECT_TRUE(IsOpen());
        Press('3');
        EXPECT_EQ(Result(), 3);
    }
}

} // namespace
