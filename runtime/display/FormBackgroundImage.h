// The form background picture from a description "name[;mode]": a picture
// file (a terminal path, aliases allowed) laid into the window tiled ("T"),
// stretched ("F"), fitted ("S") or centred (anything else); a name that
// loads nothing ("#n" resource pictures among them, which this runtime does
// not carry) gives a plain white background; an empty name drops the picture.
// The same description twice loads nothing the second time.
//
// Any thread (the form background has its own lock); the caller repaints the
// main window when the answer is true.
#pragma once

#include "platform/ui/gfx/Geometry.h"

#include <string_view>

// True when the background changed.
bool ApplyBackgroundImage(std::wstring_view spec, Gfx::Size windowSize);
