/*
 * Keeps the status windows' owner and data source in process-wide atomics. It finds the task bar
 * by class name, and reads or switches the soft input panel through bound core-library calls.
 */
#include "screen/StatusWindows.h"

#include "screen/IVekStatusSource.h"

#include "shell/PlatformFunctions.h"

#include "platform/terminal/CoreApi.h"
#include "platform/ui/WindowCalls.h"

#include <atomic>

namespace {

std::atomic<Ui::WindowHandle> g_statusOwner{Ui::WindowHandle::None};
std::atomic<IVekStatusSource*> g_statusSource{nullptr};

constexpr int32_t kDefaultTaskBarHeight = 26;

} // namespace

void SetStatusSource(IVekStatusSource* source)
{
    g_statusSource = source;
}

IVekStatusSource* GetStatusSource()
{
    return g_statusSource.load();
}

void SetStatusOwner(Ui::WindowHandle mainWindow)
{
    g_statusOwner = mainWindow;
}

Ui::WindowHandle GetStatusOwner()
{
    return g_statusOwner.load();
}

int32_t GetTaskBarHeight()
{
    for (const Ui::WindowHandle window : Ui::GetTopLevelWindows()) {
        // The first top-level window of that class decides; its outer rectangle's height is
        // returned.
        if (Ui::GetWindowClassName(window) == L"HHTaskBar")
            return Ui::GetWindowRect(window).Height();
    }
    return kDefaultTaskBarHeight;
}

SoftInputState GetSoftInputState()
{
    CoreSipInfo info{};
    info.Size = sizeof info;
    SoftInputState state;
    // A zero result leaves the default state: not present, not shown, bottom 0.
    if (SipGetInfoBound(&info) == 0)
        return state;
    state.Present = true;
    state.Shown = (info.Flags & kSipFlagOn) != 0;
    // Index 3 of the visible-desktop rectangle is its bottom edge.
    state.VisibleBottom = info.VisibleDesktop[3];
    return state;
}

bool ShowSoftInputPanel(bool show)
{
    if (SipShowImBound(show ? 1 : 0) == 0)
        return false;
    // The terminal's shell tells every window when the panel changes.
    Ui::BroadcastMessage(Ui::WM_SETTINGCHANGE, kSpiSetSipInfo, 0);
    return true;
}

bool ToggleSoftInputPanel()
{
    const SoftInputState state = GetSoftInputState();
    // This short-circuits when there is no panel, so nothing is shown or broadcast.
    return state.Present && ShowSoftInputPanel(!state.Shown);
}
