// Dispatch: handlers, message order, cross-thread sends with modal loops,
// exceptions and windows that destroy themselves.
#include "UiTestSupport.h"

#include <atomic>
#include <stdexcept>

namespace {

using namespace UiTest;
using Ui::WindowHandle;

TEST(UiDispatch, ACrossThreadSendIntoANestedModalLoopThatSendsBackDoesNotDeadlock)
{
    // The test thread plays the interpreter: it owns a message box window and
    // sends work to the main window of the UI thread. The work runs a modal
    // loop there and sends to the message box, whose owner is blocked in the
    // first send; the answer must still come.
    RecordingWindow messageBox;
    ASSERT_TRUE(messageBox.CreateTopLevel({0, 0, 10, 10}, 0));
    std::atomic<uint32_t> boxHandledOn{0};
    messageBox.OnMessage = [&](const Message& message) {
        if (message.Number == Ui::WM_USER + 1)
            boxHandledOn = Platform::GetCurrentThreadId();
        return false;
    };

    UiThread ui;
    std::unique_ptr<RecordingWindow> main;
    std::atomic<intptr_t> answerInLoop{0};
    ui.Run([&] {
        main = std::make_unique<RecordingWindow>();
        ASSERT_TRUE(main->CreateTopLevel({0, 0, 240, 320}, 0, L"Main"));
        main->OnMessage = [&](const Message& message) {
            if (message.Number != Ui::UM_EXECUTE_FUNCTION)
                return false;
            // A modal loop on the UI thread, ended by a posted quit.
            Platform::PostMessage(main->GetHandle(), Ui::WM_USER + 2, 0, 0);
            auto back = Platform::SendMessage(messageBox.GetHandle(), Ui::WM_USER + 1, 0, 0);
            answerInLoop = back.Ok() ? 1 : -1;
            Platform::PostQuitMessage(7);
            EXPECT_EQ(Ui::RunMessageLoop(), 7);
            return true;
        };
    });

    auto sent = Platform::SendMessage(main->GetHandle(), Ui::UM_EXECUTE_FUNCTION, 0, 0);
    ASSERT_TRUE(sent.Ok());
    EXPECT_EQ(answerInLoop.load(), 1);
    EXPECT_EQ(boxHandledOn.load(), Platform::GetCurrentThreadId());
    // The message posted before the nested loop was handled by it.
    ui.Run([&] {
        EXPECT_EQ(main->Numbers({Ui::WM_PAINT, Ui::WM_ERASEBKGND}),
                  (std::vector<uint32_t>{Ui::WM_CREATE, Ui::UM_EXECUTE_FUNCTION, Ui::WM_USER + 2}));
        main.reset();
    });
}

TEST(UiDispatch, HandlersSeeSentThenPostedThenInputThenPaintThenTimer)
{
    Platform::UseManualClock(5000);
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel({0, 0, 50, 50}));
    Pump();
    window.Clear();
    ASSERT_TRUE(Ui::SetTimer(window.GetHandle(), 3, 10));
    Platform::AdvanceClock(10);
    ASSERT_TRUE(Ui::InvalidateRect(window.GetHandle(), std::nullopt, Ui::Erase::No));
    ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, {5, 5}));
    ASSERT_TRUE(Platform::PostMessage(window.GetHandle(), Ui::WM_USER, 0, 0));
    // Sent from another thread while the posts wait: handled first.
    std::thread sender([&] { (void)Platform::SendMessage(window.GetHandle(), Ui::WM_USER + 1, 0, 0); });
    Message peeked;
    while (window.Numbers().empty()) // handles the sent message, leaves the rest queued
        (void)Platform::PeekMessage(peeked, Platform::PeekMode::Keep);
    sender.join();
    Pump();
    EXPECT_EQ(window.Numbers(), (std::vector<uint32_t>{Ui::WM_USER + 1, Ui::WM_USER, Ui::WM_LBUTTONDOWN,
                                                       Ui::WM_PAINT, Ui::WM_TIMER}));
    EXPECT_EQ(window.Messages().back().WParam, 3u);
    Ui::ResetInput();
    Platform::UseRealClock();
}

TEST(UiDispatch, AnExceptionInAHandlerGoesToTheHookAndTheLoopGoesOn)
{
    std::atomic<uint32_t> failedIn{0};
    std::string what;
    Ui::SetDispatchExceptionHook([&](const Message& message, std::exception_ptr error) {
        failedIn = message.Number;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& exception) {
            what = exception.what();
        }
    });
    RecordingWindow window;
    ASSERT_TRUE(window.CreateTopLevel({0, 0, 10, 10}));
    window.Painting = [](Gfx::Painter&, const Gfx::Rect&) { throw std::runtime_error("paint failed"); };
    window.OnMessage = [](const Message& message) {
        if (message.Number == Ui::WM_USER)
            throw std::logic_error("bad script");
        return false;
    };
    Pump(); // the failing paint must not come back for ever
    EXPECT_EQ(failedIn.load(), Ui::WM_PAINT);
    EXPECT_EQ(what, "paint failed");
    Gfx::Rect dirty;
    EXPECT_FALSE(Ui::GetUpdateRect(window.GetHandle(), dirty));

    // A sender from another thread gets an answer (0) too.
    std::atomic<bool> answered{false};
    std::thread sender([&] { answered = Platform::SendMessage(window.GetHandle(), Ui::WM_USER, 0, 0).Ok(); });
    ServeUntil([&] { return answered.load(); });
    sender.join();
    EXPECT_EQ(failedIn.load(), Ui::WM_USER);
    EXPECT_EQ(what, "bad script");
    Ui::SetDispatchExceptionHook(nullptr);
}

// Destroys its window, or deletes itself, inside its own handler.
class SelfEndingWindow : public RecordingWindow {
public:
    // Destroying here lets OnDestroy run while the object is still whole.
    ~SelfEndingWindow() override { Destroy(); }
    enum class How { Destroy, Delete };
    How Ending = How::Destroy;
    std::atomic<int>* Destroyed = nullptr;

protected:
    void OnStylusDown(Gfx::Point) override
    {
        if (Ending == How::Delete)
            delete this;
        else
            Destroy();
    }
    void OnDestroy() override { ++*Destroyed; }
};

TEST(UiDispatch, AWindowMayDestroyOrDeleteItselfInsideItsOwnHandler)
{
    for (auto how : {SelfEndingWindow::How::Destroy, SelfEndingWindow::How::Delete}) {
        SCOPED_TRACE(how == SelfEndingWindow::How::Delete ? "delete" : "destroy");
        std::atomic<int> destroyed{0};
        auto* window = new SelfEndingWindow();
        window->Ending = how;
        window->Destroyed = &destroyed;
        ASSERT_TRUE(window->CreateTopLevel({0, 0, 20, 20}));
        RecordingWindow child;
        ASSERT_TRUE(child.CreateChild(*window, {0, 0, 5, 5}, 1, Ui::WS_CHILD)); // hidden: taps reach the parent
        const WindowHandle handle = window->GetHandle();
        const WindowHandle childHandle = child.GetHandle();
        ASSERT_TRUE(Ui::InjectStylus(Ui::StylusAction::Down, {10, 10}));
        ASSERT_TRUE(Platform::PostMessage(handle, Ui::WM_USER, 0, 0)); // queued after: dropped
        Pump();
        EXPECT_EQ(destroyed.load(), 1);
        EXPECT_FALSE(Ui::IsWindow(handle));
        EXPECT_FALSE(Ui::IsWindow(childHandle));
        EXPECT_FALSE(child.IsCreated());
        if (how == SelfEndingWindow::How::Destroy) {
            EXPECT_FALSE(window->IsCreated());
            delete window;
        }
        EXPECT_EQ(destroyed.load(), 1);
        Ui::ResetInput();
    }
}

TEST(UiDispatch, AnotherThreadDestroysAWindowThroughItsOwner)
{
    UiThread ui;
    std::unique_ptr<RecordingWindow> window;
    std::atomic<uint32_t> destroyedOn{0};
    ui.Run([&] {
        window = std::make_unique<RecordingWindow>();
        ASSERT_TRUE(window->CreateTopLevel({0, 0, 10, 10}));
        window->OnMessage = [&](const Message& message) {
            if (message.Number == Ui::WM_DESTROY)
                destroyedOn = Platform::GetCurrentThreadId();
            return false;
        };
    });
    EXPECT_TRUE(Ui::DestroyWindow(window->GetHandle()));
    EXPECT_EQ(destroyedOn.load(), ui.GetId());
    EXPECT_FALSE(Ui::DestroyWindow(window->GetHandle()));
    ui.Run([&] { window.reset(); });
}

TEST(UiDispatch, AHookOnAParentSeesItsMessagesFirstAndMayConsumeThem)
{
    RecordingWindow parent;
    ASSERT_TRUE(parent.CreateTopLevel({0, 0, 50, 50}));
    Pump();
    std::vector<uint32_t> hooked;
    const uint64_t id = parent.AddMessageHook([&](const Message& message, intptr_t& result) {
        hooked.push_back(message.Number);
        result = 42;
        return message.Number == Ui::WM_USER + 5; // the drop-down keeps this one
    });
    EXPECT_EQ(Platform::SendMessage(parent.GetHandle(), Ui::WM_USER + 5, 0, 0).Value(), 42);
    EXPECT_EQ(Platform::SendMessage(parent.GetHandle(), Ui::WM_USER + 6, 0, 0).Value(), 0);
    EXPECT_EQ(hooked, (std::vector<uint32_t>{Ui::WM_USER + 5, Ui::WM_USER + 6}));
    EXPECT_EQ(parent.Numbers({Ui::WM_CREATE, Ui::WM_PAINT, Ui::WM_ERASEBKGND}),
              (std::vector<uint32_t>{Ui::WM_USER + 6}));
    parent.RemoveMessageHook(id);
    (void)Platform::SendMessage(parent.GetHandle(), Ui::WM_USER + 5, 0, 0);
    EXPECT_EQ(hooked.size(), 2u);
}

} // namespace
