// Work that the interpreter thread hands to the user-interface thread through
// the main window, beside the instructions themselves: the deferred show of
// the current screen, and the wallpaper's changes of the main window.
//
// Both are registered messages sent to the main window, so the sender waits
// until the work has run there, in the order of everything else sent to the
// window; the main window passes every message it does not know to
// HandleScreenMessage.
#pragma once

#include "platform/MessageQueue.h"

#include <cstdint>
#include <functional>

struct TVekDisplayContext;

// True (and the result) when the message was one of these.
[[nodiscard]] bool HandleScreenMessage(const Platform::Message& message, intptr_t& result);

// Shows the objects of the context's current screen held hidden, on the
// window's thread; returns once they are shown (at once without a window).
void SendDeferShowWindow(Platform::WindowHandle window, TVekDisplayContext& display);

// Runs work on the window's thread and waits for it; what it throws is thrown
// again here. Without a window the work runs on the calling thread.
void RunOnWindowThread(Platform::WindowHandle window, const std::function<void()>& work);
