// The application's main window handle, as the runtime's classes see it.
//
// The application shell sets it once the main window exists and clears it
// (WindowHandle::None) when the window goes; messages for the main window
// (TEvent, the instructions' sends) read it. Any thread.
#pragma once

#include "platform/MessageQueue.h"

void SetMainWindowHandle(Platform::WindowHandle window);
[[nodiscard]] Platform::WindowHandle GetMainWindowHandle();
