// The form background picture from a description "name[;mode]": a picture
// file (a terminal path, aliases allowed) laid into the window tiled ("T"),
// stretched ("F"), fitted ("S") or centred (anything else), or "#n", picture
// resource n + 100 of the runtime's libraries (shell/ModuleResources.h: the
// resource library below 5000, else the hardware abstraction library); a
// name that loads nothing gives a plain white background; an empty name
// drops the picture.
// The same description twice loads nothing the second time.
//
// Any thread (the form background has its own lock); the caller repaints the
// main window when the answer is true.
#pragma once

#include "platform/ui/gfx/Geometry.h"

#include <string_view>

// True when the background changed.
bool ApplyBackgroundImage(std::wstring_view spec, Gfx::Size windowSize);
