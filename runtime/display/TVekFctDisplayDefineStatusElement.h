// SE: places, sizes, colours and dresses one of the main window's status
// elements: SE|name|line|column|height|width|colours|picture|strip.
// The name is "BATT" or "WIFI" (any case); colours are "background;fill"
// ("R:G:B" each, "T" the form's colour now, empty: the background follows
// the form's colour and the fill is black); the picture is "T" (the form's
// picture shows through) or a file for the element's own background; the
// strip a file of frames side by side that replaces the element's own.
//
// Runs on the interpreter thread: the move and the pictures go through the
// element's own lock, the colours are plain stores its next paint takes.
#pragma once

#include "display/TVekFctDisplayV3.h"

class TVekFctDisplayDefineStatusElement : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};
