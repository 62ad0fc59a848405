// The terminal's link to a desktop computer: whether it connects on its own
// when put in its cradle (IsActiveSyncAutoConnect, shell/RegistryValues.h)
// and switching that on and off.
//
// Any thread; the flag lives in the terminal's registry.
#pragma once

// Switching on sets HKEY_CURRENT_USER "ControlPanel\Comm" "AutoCnct" to 1
// and tells the terminal a serial connection is there (its notifications of
// that event fire), so that a cradled terminal connects now. Switching off
// ends the desktop-link programs ("REPLLOG.EXE" is asked to close,
// "rapiclnt" is terminated) and sets the flag to 0. 0 when the registry key
// cannot be opened, else 1.
int ControlActiveSync(bool enable);
