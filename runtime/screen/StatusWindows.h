// What the status windows (the status bars, the status elements and the
// soft-keyboard button) share: the main window that owns them, the task
// bar's height, the terminal's soft input panel, and the source of what
// they show of the runtime (IVekStatusSource.h).
//
// The owner and the source are set by the main window as it makes the
// status windows and cleared as it goes; they are read on the
// user-interface thread. The soft input panel's calls may come from any
// thread.
#pragma once

#include "platform/ui/Messages.h"

#include <cstdint>
#include <string>

// A voice result as the status bar's item 6 takes it.
struct VoiceResult {
    int32_t Level = 0;
    std::wstring Text;
};

void SetStatusOwner(Ui::WindowHandle mainWindow);
[[nodiscard]] Ui::WindowHandle GetStatusOwner();

// The height of the terminal's task bar (the window of class "HHTaskBar"),
// or 26 when there is none.
[[nodiscard]] int32_t GetTaskBarHeight();

// The soft input panel through the core library's SipGetInfo and SipShowIM
// (bound once): whether the terminal has one, whether it is up, and the
// top of the panel in screen pixels (the bottom of the visible desktop).
struct SoftInputState {
    bool Present = false;
    bool Shown = false;
    int32_t VisibleBottom = 0;
};
[[nodiscard]] SoftInputState GetSoftInputState();
// The setting-change message's flag when the panel changed (SPI_SETSIPINFO).
inline constexpr uintptr_t kSpiSetSipInfo = 224;
// Shows or hides the panel and tells every top-level window with
// WM_SETTINGCHANGE (kSpiSetSipInfo); false when the terminal has none.
bool ShowSoftInputPanel(bool show);
// Toggles it; false when the terminal has none.
bool ToggleSoftInputPanel();
