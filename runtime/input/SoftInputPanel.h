// The terminal's soft input panel as the input fields use it: the input
// method a field selects as it takes the focus. Reached through the core
// library's SipGetInfo and SipSetCurrentIM, bound by name once and kept; a
// terminal whose core library lacks them has no soft input panel.
#pragma once

#include <cstdint>

// Makes method 1 (the keyboard), 2 or 3 (the two handwriting recognisers)
// the panel's input method: the panel's answer; 1 without a call when the
// terminal has no panel or the number names no method; 0 when the panel
// cannot switch methods. Thread-safe.
int SelectInputMethod(int32_t method);
