/*
 * Passes work from the interpreter thread to the main window's thread with two registered messages
 * sent synchronously. One asks the context's current screen to show its deferred objects. The
 * other runs a function and carries back any exception it threw. Without a window, both run
 * directly on the caller's thread.
 */
#include "display/ScreenMessages.h"

#include "display/TVekScrBlockObject.h"
#include "display/TVekScreen.h"

#include "screen/TVekDisplayContext.h"

#include <exception>

namespace {

uint32_t DeferShowMessage()
{
    // Registered on first use and cached, so sender and window share one message number per name.
    static const uint32_t message = Platform::RegisterWindowMessage("VEK DeferShowWindow");
    return message;
}

uint32_t RunWorkMessage()
{
    static const uint32_t message = Platform::RegisterWindowMessage("VEK RunScreenWork");
    return message;
}

struct Work {
    const std::function<void()>* Function = nullptr;
    std::exception_ptr Failure;
};

} // namespace

bool HandleScreenMessage(const Platform::Message& message, intptr_t& result)
{
    if (HandleWaitingInputMessage(message, result))
        return true;
    if (message.Number == DeferShowMessage()) {
        if (TVekScreen* screen = TVekScreen::Find(*reinterpret_cast<TVekDisplayContext*>(message.WParam)))
            screen->DeferShowWindow();
        result = 0;
        return true;
    }
    if (message.Number == RunWorkMessage()) {
        // WParam points at the sender's Work on its stack, which stays valid because the sender is
        // still blocked in SendMessage.
        auto* work = reinterpret_cast<Work*>(message.WParam);
        // Any exception is caught here so it never unwinds through the window's message handling;
        // RunOnWindowThread rethrows it to the sender.
        try {
            (*work->Function)();
        } catch (...) {
            work->Failure = std::current_exception();
        }
        result = 0;
        return true;
    }
    return false;
}

void SendDeferShowWindow(Platform::WindowHandle window, TVekDisplayContext& display)
{
    if (window == Platform::WindowHandle::None) {
        if (TVekScreen* screen = TVekScreen::Find(display))
            screen->DeferShowWindow();
        return;
    }
    (void)Platform::SendMessage(window, DeferShowMessage(), reinterpret_cast<uintptr_t>(&display), 0);
}

void RunOnWindowThread(Platform::WindowHandle window, const std::function<void()>& work)
{
    if (window == Platform::WindowHandle::None) {
        work();
        return;
    }
    Work sent{&work, nullptr};
    (void)Platform::SendMessage(window, RunWorkMessage(), reinterpret_cast<uintptr_t>(&sent), 0);
    if (sent.Failure)
        std::rethrow_exception(sent.Failure);
}
