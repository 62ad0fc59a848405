// Presenter: where the composed screen goes.
//
// The one contract between the window system and a screen: "these pixels of
// this rectangle are ready". Display::Refresh composes the screen and calls
// Present with the part that changed; the presenter copies what it needs
// before returning. The headless presenter keeps the screen for screenshots;
// the SDL presenter shows it in a desktop window. Nothing else knows SDL.
#pragma once

#include "platform/ui/gfx/Geometry.h"
#include "platform/ui/gfx/Surface.h"

namespace Ui {

class Presenter {
public:
    virtual ~Presenter() = default;
    // screen is the whole composed screen; area (screen coordinates, inside
    // the screen) is the part that changed since the last call.
    virtual void Present(const Gfx::Surface& screen, const Gfx::Rect& area) = 0;
};

} // namespace Ui
