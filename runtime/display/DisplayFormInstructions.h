// The form and screen instructions: start of form (SF), end of form (EF),
// clear screen (CS), clear line (CL), wallpaper (WP) and backlight (BL).
//
// SF: title (caption and form name), form number (digits; empty 0; other
// text 0, no number), options (1 clear the screen, 2 drop the background
// picture and take the colour of argument 4 or white, 8 switch the grid
// off), background colour, background picture, grid, full screen ("F" on,
// another letter off, absent the default mode), status-bar letter, status
// elements ("Y", "E", "1" shown); then the defined key mapping applies.
// CS without arguments clears the screen; with line, column, height and width
// it clears that area (up to the screen's edges, the bottom and right edges
// left out). CL clears the text lines it names (0: the whole screen).
// WP and BL run on the interpreter thread.
#pragma once

#include "display/TVekFctDisplayV3.h"

class TVekFctDisplayStartOfForm : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

class TVekFctDisplayEndOfForm : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

class TVekFctDisplayClearScreen : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

class TVekFctDisplayClearLine : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

class TVekFctDisplayWallpaper : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

class TVekFctDisplayBacklight : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};
