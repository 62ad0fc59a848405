// The main window in-process, on the test thread as its own thread: the
// script's logical screen, and what other threads ask of the window (the
// cancel of the waiting input, the communication label's text). Each such
// request is made while the window's thread reads the same state, so a
// request done on the asking thread would show as a data race under
// ThreadSanitizer, and as a wrong answer to the read made before the
// window's thread has handled the request.
#include "app/CMainForm.h"
#include "app/CVekRuntime.h"

#include "display/TVekScrBlockObject.h"
#include "display/TVekScreen.h"

#include "shell/KeyCodes.h"

#include "foundation/MainWindow.h"
#include "foundation/TException.h"
#include "foundation/TVekVariableTable.h"
#include "interpreter/TVekFunction.h"
#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekTokenList.h"
#include "platform/MessageQueue.h"
#include "platform/Thread.h"
#include "platform/tests/TemporaryTerminalRoot.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"
#include "platform/ui/gfx/Surface.h"
#include "screen/TVekDisplayContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWaitMs = 60000; // far beyond what a loaded machine needs

std::string Narrow(std::wstring_view text)
{
    return std::string(text.begin(), text.end());
}

class MainForm : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        ASSERT_TRUE(Ui::Display::SetScreenSize({240, 320}));
        m_runtime = std::make_unique<CVekRuntime>(L"", L"vek");
        m_form = std::make_unique<CMainForm>();
        ASSERT_TRUE(m_form->CreateOnScreen());
        SetMainWindowHandle(m_form->GetHandle());
    }
    void TearDown() override
    {
        TVekScreen::Release(m_display);
        SetMainWindowHandle(Platform::WindowHandle::None);
        m_form.reset();
        m_runtime.reset();
        TemporaryTerminalRoot::TearDown();
    }

    // Runs request on a thread of its own, which then posts a message to
    // this thread; handles what arrives meanwhile until that message came.
    void FromAnotherThread(std::function<void()> request)
    {
        const uint32_t self = Platform::GetCurrentThreadId();
        auto thread = Platform::Thread::Create(
            [request, self]() -> uint32_t {
                request();
                (void)Platform::PostThreadMessage(self, kDoneMessage, 0, 0);
                return 0;
            },
            Platform::Thread::StartMode::Running);
        ASSERT_TRUE(thread.Ok());
        m_checkWhileAsked();
        for (bool done = false; !done;) {
            ASSERT_EQ(Platform::WaitMessage(kWaitMs), Platform::WaitResult::Signaled) << "the request never ended";
            Ui::Message message;
            while (Platform::PeekMessage(message, Platform::PeekMode::Remove)) {
                if (message.Number == kDoneMessage)
                    done = true;
                else
                    (void)Platform::DispatchMessage(message);
            }
        }
        EXPECT_EQ(thread.Value()->Join(kWaitMs), Platform::WaitResult::Signaled);
    }

    static constexpr uint32_t kDoneMessage = 0x7F00;
    std::unique_ptr<CVekRuntime> m_runtime;
    std::unique_ptr<CMainForm> m_form;
    TVekDisplayContext m_display;
    std::function<void()> m_checkWhileAsked = [] {};
};

using MainFormThreads = MainForm;

// An instruction that throws what its case says.
class Thrower : public TVekFunction {
public:
    Thrower(TVekTokenList& tokens, TVekVariableTable& variables, int kind)
        : TVekFunction(tokens, variables), m_kind(kind)
    {
    }

protected:
    void CheckParams() override
    {
        if (m_kind == 1)
            throw TXCeptInterpreterBadParamsNumber();
    }
    int32_t Execute() override
    {
        switch (m_kind) {
        case 2:
            throw TXCeptInterpreterBadParam(3);
        case 3:
            throw std::runtime_error("not of the runtime's family");
        case 4:
            throw 42;
        default:
            return 0;
        }
    }

private:
    int m_kind;
};

TEST_F(MainForm, WhateverAnInstructionThrowsGoesBackToTheInterpretersThread)
{
    struct Case {
        int Kind;
        const char* Failure; // the class the interpreter thread gets; "" none
    };
    const Case cases[] = {
        {0, ""},
        {1, "TXCeptInterpreterBadParamsNumber"},
        {2, "TXCeptInterpreterBadParam"},
        {3, "TException"}, // reported as the statement's plain failure
        {4, "TException"},
    };
    TVekTokenList tokens;
    TVekVariableTable variables;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        Thrower instruction(tokens, variables, c.Kind);
        auto sent = Platform::SendMessage(
            m_form->GetHandle(), UM_EXECUTE_FUNCTION, reinterpret_cast<uintptr_t>(&instruction), 0);
        ASSERT_TRUE(sent.Ok()); // nothing escaped the window
        std::string failure;
        try {
            if (std::exception_ptr thrown = instruction.TakeUserInterfaceFailure())
                std::rethrow_exception(thrown);
        } catch (const TException& e) {
            failure = e.GetClassName();
            if (c.Kind == 2) {
                EXPECT_EQ(static_cast<const TXCeptInterpreterBadParam&>(e).GetParamNumber(), 3);
            }
        }
        EXPECT_EQ(failure, c.Failure);
    }
}

TEST_F(MainForm, TheLogicalScreenGivesTheScaleAndAZeroSizeIsRefused)
{
    ASSERT_TRUE(Ui::Display::SetScreenSize({480, 640}));
    struct Case {
        int32_t X, Y;
        uint32_t Width, Height;
        bool Taken;
        double ScaleX, ScaleY;
        int32_t OriginX;
    };
    const Case cases[] = {
        {0, 0, 240, 320, true, 2.0, 2.0, 0},
        {10, 20, 0, 320, false, 2.0, 2.0, 0}, // the previous aspect stays
        {10, 20, 240, 0, false, 2.0, 2.0, 0},
        {10, 20, 960, 160, true, 0.5, 4.0, 10},
        {0, 0, 0, 0, false, 0.5, 4.0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.X << "," << c.Y << " " << c.Width << "x" << c.Height);
        EXPECT_EQ(m_form->SetScreenAspect(c.X, c.Y, c.Width, c.Height), c.Taken);
        EXPECT_DOUBLE_EQ(m_form->GetScaleX(), c.ScaleX);
        EXPECT_DOUBLE_EQ(m_form->GetScaleY(), c.ScaleY);
        EXPECT_EQ(m_form->GetOriginX(), c.OriginX);
    }
}

TEST_F(MainForm, TheDesignGridDrawsLinesOrShortCrossesAndAZeroStepSwitchesItOff)
{
    constexpr Gfx::Color kRed = 0x0000FF; // 0x00BBGGRR
    struct Mark {
        int32_t X, Y;
        bool Drawn;
    };
    struct Case {
        const wchar_t* Spec;
        std::vector<Mark> Marks;
        Gfx::Color Line = kRed;
    };
    const Case cases[] = {
        // A colour not written as red:green:blue draws the grid grey.
        {L"10;10;L;#FF0000", {{10, 5, true}, {5, 10, true}, {5, 5, false}}, 0xC0C0C0},
        {L"10;10;L", {{10, 5, true}, {5, 5, false}}, 0xC0C0C0},
        // Crosses every 10 pixels, reaching 3 pixels each way from the point.
        {L"10;10;C;255:0:0",
            {{10, 0, true}, {10, 12, true}, {10, 5, false}, {7, 10, true}, {12, 10, true}, {5, 10, false},
                {15, 10, false}, {20, 30, true}, {25, 25, false}}},
        {L"10;10;L;255:0:0", {{10, 5, true}, {5, 10, true}, {10, 300, true}, {235, 20, true}, {5, 5, false}}},
        {L"0;10;C;255:0:0", {{10, 0, false}, {10, 5, false}, {5, 10, false}}},
        {L"ab;10;L;255:0:0", {{10, 5, false}, {5, 10, false}}},
    };
    for (const Case& c : cases) {
        m_form->SetGrid(c.Spec);
        (void)Ui::UpdateWindow(m_form->GetHandle()); // paints what the change invalidated
        const Gfx::Surface screen = Ui::Display::Compose();
        for (const Mark& mark : c.Marks) {
            EXPECT_EQ(screen.GetColor(mark.X, mark.Y), mark.Drawn ? c.Line : Gfx::kWhite)
                << Narrow(c.Spec) << " at " << mark.X << "," << mark.Y;
        }
    }
}

TEST_F(MainForm, ApplicationKeysPressedAsKeysArriveAsHotKeys)
{
    struct Case {
        uint32_t Key;
        bool HotKey;
    };
    for (const Case c : {Case{0xC1, true}, Case{0xC5, true}, Case{0xCF, true}, Case{0xC0, false}, Case{0xD0, false}}) {
        Ui::Message message{};
        message.Target = m_form->GetHandle();
        message.Number = Ui::WM_KEYDOWN;
        message.WParam = c.Key;
        EXPECT_FALSE(m_runtime->PreTranslateMessage(message)) << c.Key; // dispatched as it now reads
        if (c.HotKey) {
            EXPECT_EQ(message.Number, Ui::WM_HOTKEY) << c.Key;
            EXPECT_EQ(message.WParam, 0u) << c.Key;
            EXPECT_EQ(message.LParam, static_cast<intptr_t>((c.Key << 16) | 8)) << c.Key;
        } else {
            EXPECT_EQ(message.Number, Ui::WM_KEYDOWN) << c.Key;
            EXPECT_EQ(message.WParam, c.Key) << c.Key;
        }
    }
}

TEST_F(MainForm, KeyMapsApplyToTypedCharactersThatCameWithAScanCode)
{
    CVekRuntimeKeys& keys = m_runtime->GetKeys();
    keys.SetKeyMapping(CVekRuntimeKeys::KeyMap::Defined, 0xE9, 'E');     // e acute typed as E
    keys.SetKeyMapping(CVekRuntimeKeys::KeyMap::Defined, '#', 0x700000); // to F1: no character
    keys.SetKeyMapping(CVekRuntimeKeys::KeyMap::Defined, 'q', kKeyControl + 'C'); // to control-C
    struct Case {
        uint32_t Character;
        uint8_t ScanCode;
        bool Swallowed;
        uint32_t Delivered;
    };
    for (const Case c : {Case{0xE9, 0x7F, false, 'E'}, Case{0xE9, 0, false, 0xE9}, Case{'x', 0x2D, false, 'x'},
             Case{'#', 0x04, true, '#'}, Case{'q', 0x10, false, 3}}) {
        Ui::Message message{};
        message.Target = m_form->GetHandle();
        message.Number = Ui::WM_CHAR;
        message.WParam = c.Character;
        message.LParam = Ui::MakeKeyParam(1, c.ScanCode, false, false);
        EXPECT_EQ(m_runtime->PreTranslateMessage(message), c.Swallowed) << c.Character;
        EXPECT_EQ(message.WParam, c.Delivered) << c.Character;
    }
    // Once the mapping is applied the active map decides, and it holds only
    // what the defined one had then.
    keys.SetKeyMapping(CVekRuntimeKeys::KeyMap::Defined, 'x', 'y');
    keys.ApplyKeyboardMapping();
    keys.ClearKeyMap(CVekRuntimeKeys::KeyMap::Defined);
    Ui::Message message{};
    message.Target = m_form->GetHandle();
    message.Number = Ui::WM_CHAR;
    message.WParam = 'x';
    message.LParam = Ui::MakeKeyParam(1, 0x2D, false, false);
    EXPECT_FALSE(m_runtime->PreTranslateMessage(message));
    EXPECT_EQ(message.WParam, static_cast<uintptr_t>('y'));
}

TEST_F(MainForm, TheToolbarKeyCyclesTheStatusBarAndGoesOnToTheHotKeys)
{
    ASSERT_NE(m_form->GetStatusBar(), nullptr);
    const auto thirdCell = [] {
        const std::string dump = Ui::DumpWindows();
        const size_t at = dump.find("cell 2 kind=");
        return at == std::string::npos ? std::string() : dump.substr(at, dump.find(' ', at + 7) - at);
    };
    EXPECT_EQ(thirdCell(), "cell 2 kind=5");
    // Not listed in any armed table: the key acts and is not taken.
    EXPECT_EQ(m_runtime->GetKeys().DoHotKeys(kKeyToolbarToggle, 0), 0);
    EXPECT_EQ(thirdCell(), "cell 2 kind=12");
    EXPECT_EQ(m_runtime->GetKeys().DoHotKeys(kKeyToolbarToggle, 0), 0);
    EXPECT_EQ(thirdCell(), "cell 2 kind=5");
}

TEST_F(MainFormThreads, AnotherThreadsCancelOfTheWaitingInputRunsOnTheWindowsThread)
{
    TVekScreen& screen = TVekScreen::Current(m_display);
    auto& field = screen.Link(std::make_unique<TVekScrBlockObject>(screen, 0, 32, 1));
    ASSERT_EQ(m_display.GetWaitingObject(), reinterpret_cast<uintptr_t>(static_cast<TVekScrObject*>(&field)));

    // Asked, but not yet handled here: the field still waits.
    m_checkWhileAsked = [&] {
        EXPECT_TRUE(field.IsBlocking());
        EXPECT_NE(m_display.GetWaitingObject(), 0u);
    };
    FromAnotherThread([this] { m_runtime->CancelWaitingInput(m_display); });

    // Cancelled without resuming the script, and left on its screen.
    EXPECT_FALSE(field.IsBlocking());
    EXPECT_FALSE(field.IsInputBegun());
    EXPECT_EQ(m_display.GetWaitingObject(), 0u);
    EXPECT_EQ(screen.FindScreenObjectAt(0, 32), &field);

    // Nothing waits any more: a second cancel changes nothing.
    m_checkWhileAsked = [] {};
    FromAnotherThread([this] { m_runtime->CancelWaitingInput(m_display); });
    EXPECT_FALSE(field.IsBlocking());
}

TEST_F(MainFormThreads, TheCommunicationLabelShowsTheLastTextAnotherThreadGave)
{
    const std::string label = "window class=\"Static\" id=65535 rect=175,330,240,360 ";
    EXPECT_NE(Ui::DumpWindows().find(label + "hidden enabled text=\"\""), std::string::npos) << Ui::DumpWindows();
    m_checkWhileAsked = [&] { EXPECT_EQ(Ui::DumpWindows().find("<<<<"), std::string::npos); };
    FromAnotherThread([this] {
        m_form->ShowCommunicationLabel(L">>>>");
        m_form->ShowCommunicationLabel(L"<<<<");
    });
    EXPECT_NE(Ui::DumpWindows().find(label + "visible enabled text=\"<<<<\""), std::string::npos)
        << Ui::DumpWindows();

    m_checkWhileAsked = [] {};
    FromAnotherThread([this] { m_form->ShowCommunicationLabel(L""); });
    EXPECT_NE(Ui::DumpWindows().find(label + "hidden enabled text=\"\""), std::string::npos) << Ui::DumpWindows();
}

} // namespace
