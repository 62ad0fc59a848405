// Display: the screen the windows are composed onto.
//
// The screen size comes from the terminal profile ([Display] ScreenWidth and
// ScreenHeight, 240 x 320 by default) at first use; tests and tools may set
// another. The screen is composed on demand: Compose paints every visible
// top-level window from the bottom of the z-order up, each child over its
// parent and clipped to the parent's client area; hidden windows (and all
// below them) are left out; uncovered screen is black.
//
// Damage: every change that can alter the screen (a window painted, shown,
// hidden, moved, destroyed, re-ordered) adds its screen rectangle to a
// bounded list that falls back to the whole screen. Refresh hands the
// damaged part to a presenter and clears the list.
//
// Thread-safe; any thread may compose or refresh.
#pragma once

#include "platform/ui/Presenter.h"

#include <cstdint>

namespace Ui {

class Display {
public:
    static constexpr size_t kMaxDamageRects = 16;

    [[nodiscard]] static Gfx::Size GetScreenSize();
    // Sides of 1 to 4096 pixels; false otherwise. Damages the whole screen.
    static bool SetScreenSize(Gfx::Size size);

    [[nodiscard]] static Gfx::Surface Compose();

    static void Damage(const Gfx::Rect& screenArea);
    [[nodiscard]] static bool HasDamage();
    // Composes the screen and presents the union of the damage; false (and
    // no call) when nothing was damaged.
    static bool Refresh(Presenter& presenter);
    // Counts every Damage call that changed the list; a presenter thread
    // waits for it to move.
    [[nodiscard]] static uint64_t GetDamageGeneration();
};

} // namespace Ui
