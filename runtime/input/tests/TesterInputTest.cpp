// A tester's keys arrive at the key window as the keyboard sends them: the
// runtime's key translation of what arrives gives back the code named.
#include "input/TesterInput.h"

#include "foundation/MainWindow.h"
#include "shell/KeyCodes.h"

#include "platform/MessageQueue.h"
#include "platform/Wait.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowCalls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what the keyboard gives it: the code each key-down translates to
// (as the runtime's pre-translation reads it) and the characters.
class KeyRecorder : public Ui::Window {
public:
    std::vector<uint32_t> Codes;
    std::wstring Characters;
    std::vector<int> HotKeys;

protected:
    void OnHotKey(int, uint32_t, uint32_t virtualKey) override { HotKeys.push_back(static_cast<int>(virtualKey)); }
    void OnKeyDown(uint32_t virtualKey, intptr_t) override
    {
        if (virtualKey == Ui::VK_SHIFT || virtualKey == Ui::VK_CONTROL || virtualKey == Ui::VK_LWIN)
            return;
        const bool shift = (Ui::GetKeyState(Ui::VK_SHIFT) & 0x8000) != 0;
        const bool control = (Ui::GetKeyState(Ui::VK_CONTROL) & 0x8000) != 0;
        Codes.push_back(TranslateVirtualKey(static_cast<int32_t>(virtualKey), shift, control));
    }
    void OnChar(wchar_t character, intptr_t) override { Characters += character; }
};

class TesterInput : public testing::Test {
protected:
    void SetUp() override
    {
        Ui::ResetInput();
        ASSERT_TRUE(m_window.Create({L"KeyRecorder", Ui::WS_VISIBLE, {0, 0, 100, 100}, Ui::WindowHandle::None, 0, L""}));
        (void)Ui::SetFocus(m_window.GetHandle());
    }
    void TearDown() override { Ui::ResetInput(); }

    void Pump()
    {
        Ui::Message message;
        while (Platform::PeekMessage(message, Platform::PeekMode::Remove)) {
            (void)Ui::TranslateMessage(message);
            (void)Platform::DispatchMessage(message);
        }
    }

    KeyRecorder m_window;
};

TEST_F(TesterInput, NamedKeysArriveAsTheKeysThatMakeTheirCodes)
{
    const wchar_t* names[] = {L"EN", L"F1", L"S3", L"C0", L"^A", L"AQ", L"Aq", L"N5", L"UP", L"BS", L"CL",
        L"A!", L"A~", L"x", L"%"};
    std::vector<uint32_t> expected;
    for (const wchar_t* name : names) {
        const uint32_t code = KeyCodeOfTesterName(name);
        ASSERT_NE(code, 0u) << std::wstring(name);
        expected.push_back(code);
        EXPECT_TRUE(InjectKeyCodeAsKeystroke(code)) << std::wstring(name);
    }
    Pump();
    EXPECT_EQ(m_window.Codes, expected);
    // Nothing stays held after a shifted or control form.
    EXPECT_EQ(Ui::GetAsyncKeyState(Ui::VK_SHIFT) & 0x8000, 0);
    EXPECT_EQ(Ui::GetAsyncKeyState(Ui::VK_CONTROL) & 0x8000, 0);
}

TEST_F(TesterInput, RuntimeActionsAndUnknownNamesHaveNoKeystroke)
{
    for (const wchar_t* name : {L"TG", L"_S", L"PW", L"V+", L"**"})
        EXPECT_FALSE(InjectKeyCodeAsKeystroke(KeyCodeOfTesterName(name))) << std::wstring(name);
    for (const wchar_t* name : {L"QQ", L"", L"ENTER"})
        EXPECT_EQ(KeyCodeOfTesterName(name), 0u) << std::wstring(name);
    Pump();
    EXPECT_TRUE(m_window.Codes.empty());
}

TEST_F(TesterInput, ApplicationKeysComeAsTheTerminalsHotKeys)
{
    ASSERT_TRUE(Ui::RegisterHotKey(m_window.GetHandle(), 0xC3, Ui::MOD_WIN, 0xC3));
    EXPECT_TRUE(InjectKeyCodeAsKeystroke(KeyCodeOfTesterName(L"X3")));
    Pump();
    EXPECT_EQ(m_window.HotKeys, std::vector<int>{0xC3});
    EXPECT_TRUE(m_window.Codes.empty());
}

TEST_F(TesterInput, TypedTextIsTheKeyboardsOwnCharacters)
{
    const std::wstring text = L"Ab1 !\"#,.;'[]{}~\u00e9\u20ac";
    EXPECT_TRUE(TypeText(text));
    Pump();
    EXPECT_EQ(m_window.Characters, text);
    // Every character with a key came as its key press.
    EXPECT_EQ(m_window.Codes.size(), text.size() - 2);
}

} // namespace

// The main window, on a thread of its own, answers "does the script wait for
// input?" with yes, and the first question also cancels the asker's wait, as
// the control channel's close does while a wait-input runs.
class CancellingMainWindow : public Ui::Window {
public:
    explicit CancellingMainWindow(Platform::CancelToken& cancel) : m_cancel(cancel) {}
    std::atomic<int> Questions{0};

protected:
    intptr_t OnOtherMessage(const Ui::Message& message) override
    {
        if (message.Number != Platform::RegisterWindowMessage("VEK InputProbe"))
            return 0;
        ++Questions;
        m_cancel.Cancel();
        return static_cast<intptr_t>(InputWait::Input);
    }

private:
    Platform::CancelToken& m_cancel;
};

TEST(TesterInputWait, ACancelEndsTheWaitBetweenTwoQuestions)
{
    Platform::CancelToken cancel;
    CancellingMainWindow window(cancel);
    std::promise<Platform::WindowHandle> created;
    std::thread owner([&] {
        const bool made = window.Create({L"CancellingMainWindow", 0, {0, 0, 10, 10}, Ui::WindowHandle::None, 0, L""});
        created.set_value(made ? window.GetHandle() : Platform::WindowHandle::None);
        if (!made)
            return;
        Ui::Message message;
        while (Platform::GetMessage(message))
            (void)Platform::DispatchMessage(message);
        window.Destroy();
    });
    const Platform::WindowHandle handle = created.get_future().get();
    ASSERT_NE(handle, Platform::WindowHandle::None);
    SetMainWindowHandle(handle);

    // Uncancelled, two equal answers in a row make the wait's answer (Input);
    // cancelled after the first, the wait ends with none and asks no more.
    EXPECT_EQ(WaitUntilWaitingForInput(600000, &cancel), InputWait::None);
    EXPECT_EQ(window.Questions.load(), 1);
    // A wait cancelled before it starts asks nothing.
    EXPECT_EQ(ExecuteTesterCommand("wait-input", "600000", &cancel), "ERR the runtime did not wait for input in time\n");
    EXPECT_EQ(window.Questions.load(), 1);

    SetMainWindowHandle(Platform::WindowHandle::None);
    (void)Platform::PostMessage(handle, Platform::kQuitMessage, 0, 0);
    owner.join();
}
