// SdlPresenter: the screen in a desktop window.
//
// Shows the composed screen at an integer zoom and turns the desktop's
// input into the terminal's: PC keys become the terminal's keys (letters,
// digits, Enter, Backspace, Escape, Tab, the arrows, F1 to F12, Shift and
// Control), the mouse is the stylus (left button), Insert scans the
// configured bar code through the simulated terminal's scanner, and Home is
// the scan trigger while held.
//
// The window belongs to the thread that opens it, which then calls Run: it
// waits for desktop events and for screen damage, refreshing the screen
// through Display::Refresh. Nothing outside this file's implementation
// includes SDL.
#pragma once

#include "platform/Wait.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/gfx/Outcome.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ui {

struct SdlOptions {
    int Zoom = 1;                          // 1 to 8
    std::string Title = "vek";
    std::string BarCode = "4006381333931"; // what the scan key injects
    uint8_t BarCodeType = '5';             // the scan service's type code (EAN-13)
};

class SdlPresenter : public Presenter {
public:
    // Opens the window on the calling thread; fails with SDL's reason when
    // there is no display (or the library was built without SDL2).
    [[nodiscard]] static Gfx::Outcome<std::unique_ptr<SdlPresenter>> Open(const SdlOptions& options);
    ~SdlPresenter() override;

    void Present(const Gfx::Surface& screen, const Gfx::Rect& area) override;

    // Serves the window until it is closed (answers true) or cancel is
    // cancelled (false). On the opening thread only. Polls for events and
    // damage, idling kIdlePollMs of real time when a poll found no event.
    static constexpr uint32_t kIdlePollMs = 4;
    bool Run(const Platform::CancelToken& cancel);

    // PC key (an SDL key code) to the terminal's virtual key; 0 for none.
    [[nodiscard]] static uint32_t TerminalKeyOf(int32_t sdlKey);

private:
    struct Impl;
    explicit SdlPresenter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace Ui
