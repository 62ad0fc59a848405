/*
 * Tests that a TEvent takes the main window handle current at its construction and keeps it when
 * that handle later changes. Post puts the message in the platform queue for that window. Post
 * returns false when there is no main window, or when the window was unregistered before the post.
 */
#include "foundation/TEvent.h"

#include "foundation/MainWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Gives the tests a window to register so that they have a real handle. It records messages handed
// to it, but the tests read posted messages from the queue, not from Received.
class MainWindowStub : public Platform::MessageHandler {
public:
    intptr_t HandleMessage(const Platform::Message& message) override
    {
        Received.push_back(message);
        return 0;
    }
    std::vector<Platform::Message> Received;
};

class TEventTest : public ::testing::Test {
protected:
    // Clears the process-wide main window handle so that no test's window reaches the next test.
    void TearDown() override { SetMainWindowHandle(Platform::WindowHandle::None); }
};

TEST_F(TEventTest, PostsItsMessageToTheMainWindowOfItsConstruction)
{
    MainWindowStub window;
    const Platform::WindowHandle handle = Platform::RegisterWindow(window);
    SetMainWindowHandle(handle);
    const TEvent quit(Platform::kQuitMessage);
    SetMainWindowHandle(Platform::WindowHandle::None); // later changes do not move it
    EXPECT_EQ(quit.GetTarget(), handle);
    EXPECT_EQ(quit.GetMessageNumber(), 18u);
    ASSERT_TRUE(quit.Post());

    Platform::Message message;
    EXPECT_FALSE(Platform::GetMessage(message)); // the quit ends a message loop
    EXPECT_EQ(message.Target, handle);
    EXPECT_EQ(message.Number, 18u);
    EXPECT_EQ(message.WParam, 0u);
    EXPECT_EQ(message.LParam, 0);
    EXPECT_TRUE(Platform::UnregisterWindow(handle));
}

TEST_F(TEventTest, PostsNothingWithoutAMainWindow)
{
    const TEvent quit(Platform::kQuitMessage);
    EXPECT_EQ(quit.GetTarget(), Platform::WindowHandle::None);
    EXPECT_FALSE(quit.Post());
    Platform::Message message;
    // The failed post left nothing in the queue.
    EXPECT_FALSE(Platform::PeekMessage(message, Platform::PeekMode::Remove));
}

TEST_F(TEventTest, FailsForAMainWindowThatHasGone)
{
    MainWindowStub window;
    const Platform::WindowHandle handle = Platform::RegisterWindow(window);
    SetMainWindowHandle(handle);
    const TEvent message(0x606);
    EXPECT_TRUE(Platform::UnregisterWindow(handle));
    // The event still holds the handle from its construction, but that window is gone, so posting
    // fails.
    EXPECT_FALSE(message.Post());
}

} // namespace
