// The colours a control paints with, and the system's default colours.
//
// Before painting, a control fills a ControlColors with its defaults (the
// window's own colours when set, else the system colours below) and sends
// its owner the WM_CTLCOLOR* message of its kind with a pointer to it; the
// owner may change either colour and answers nonzero when it did.
#pragma once

#include "platform/ui/gfx/Color.h"

namespace Ui {

struct ControlColors {
    Gfx::Color Text = Gfx::kBlack;
    Gfx::Color Background = Gfx::kWhite;
};

namespace SystemColor {
inline constexpr Gfx::Color WindowText = 0x000000;
inline constexpr Gfx::Color Window = 0xFFFFFF;       // behind edits and calendars
inline constexpr Gfx::Color ButtonFace = 0xC8D0D4;   // buttons, scroll bars, static text
inline constexpr Gfx::Color ButtonShadow = 0x808080;
inline constexpr Gfx::Color ButtonLight = 0xFFFFFF;
inline constexpr Gfx::Color DarkShadow = 0x404040;
inline constexpr Gfx::Color GrayText = 0x808080;     // text of a disabled control
inline constexpr Gfx::Color Highlight = 0x6A240A;    // selected text's background
inline constexpr Gfx::Color HighlightText = 0xFFFFFF;
inline constexpr Gfx::Color ScrollTrack = 0xE0E0E0;
} // namespace SystemColor

} // namespace Ui
