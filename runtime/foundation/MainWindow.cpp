/*
 * Keeps the main window handle in one atomic integer, so any thread sets or reads it without a
 * lock.
 */
#include "foundation/MainWindow.h"

#include <atomic>

namespace {

std::atomic<uintptr_t> g_mainWindow{0};

} // namespace

void SetMainWindowHandle(Platform::WindowHandle window)
{
    g_mainWindow = static_cast<uintptr_t>(window);
}

Platform::WindowHandle GetMainWindowHandle()
{
    return static_cast<Platform::WindowHandle>(g_mainWindow.load());
}
