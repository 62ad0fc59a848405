// The splash box shown while the runtime starts: the whole screen, white,
// with the terminal's picture (bitmap 1000 of the hardware abstraction
// library) centred at the top, and the version text its creator passes at the
// bottom. Without the picture the screen stays white. It closes after 4 s on the runtime's clock, on a tap or on any
// key; full screen is asked of the hardware abstraction library meanwhile.
//
// Only the desktop window shows it: a headless runtime (tests, CI) starts
// without waiting for it (CVekRuntime::SetSplashShown).
//
// Lives on the caller's stack for one DoModal, which runs a private message
// loop on the calling thread; the window belongs to that thread and is gone
// when DoModal returns.
#pragma once

#include "screen/CVekBitmap.h"

#include <cstdint>
#include <string>
#include <string_view>

class CDiagAbout {
public:
    static constexpr uintptr_t kCloseTimer = 100;
    static constexpr uint32_t kShowMs = 4000;

    static constexpr uint32_t kTerminalPicture = 1000;

    explicit CDiagAbout(std::wstring_view text);

    // The terminal's picture for a screen of that size: as the library has it
    // when it is exactly the screen's size, else scaled to the screen's
    // height keeping its aspect (24 bits on white); empty when the library
    // has none or it cannot be read.
    [[nodiscard]] static CVekBitmap LoadTerminalPicture(Gfx::Size screen);

    // 0 once closed; -1 when the window cannot be made. A WM_QUIT that ends
    // the loop early is posted again for the caller's loop.
    int DoModal();

private:
    class SplashWindow;

    std::wstring m_text;
};
