// The picture instruction PC: line, column, height, width, attributes,
// picture options, tap action (read, not used), picture source
// (display/PictureSource.h), fit letter ("C" centre, "F" stretch, "S" fit
// keeping the aspect, "T" tile; any other counts as "C"), frames per second
// (0 a still picture; above 30 counts as 30) and animation letter ("B"
// bounces back at the last frame; any other restarts at the first).
//
// Picture options: up to four fields separated by ";": background colour
// ("R:G:B"; default the form's background colour; 255:0:255 is transparent),
// frame kind (1 single, 2 double; anything but digits none), frame colour
// (default black) and frame width (pixels; 0 or not digits count as 1).
//
// The shape instruction SH, in groups of ten arguments (the last group may
// stop after its third): line, column, height, width (a line when one of
// them is 0; both 0 is refused), attributes, colours (pen, fill and
// background separated by ";", each "R:G:B" or "T" for the form's
// background colour; default 192:192:192), tap action (read, not used), line
// style (1 single, 2 double, 3 dashed), pen width and shape kind (0 nothing,
// 1 rectangle, 2 ellipse, 3 rounded rectangle).
//
// The gauge instruction GG: line, column, height, width, attributes,
// colours (background and bar separated by ";"; default white and blue),
// tap action (run by a tap on the bar), value source ("C" and a constant
// number, or "V" and the name of a numbered variable, re-read every refresh
// period), minimum (default 0), maximum (default 100; equal to the minimum
// is refused, below it the two are swapped), orientation letter ("V"
// vertical, any other horizontal) and refresh period in ms (default 5000).
//
// The ink-input instruction II, a signature the script waits for: line,
// column, height, width, attributes (read, not used), colours (ink and
// background separated by ";"; default black on white), tap action (read,
// not used), result variable, file name, clear button ("Y" shows it; the
// argument is required), pen width (default 49), the result variable's text
// format ("BLC", "ZBR" or "HEX"; required with a variable), the file's
// format ("BLC", "ZBR", "HEX" or "BMP"; required with a file name),
// background picture and its fit letter (as PC's). A BLC signature needs
// height and width in multiples of 4.
//
// The picture-input instruction PI, a photograph taken with the imager:
// line, column, height, width, attributes, (6 unused), tap action ("_B"
// makes the script wait for it), file name, file format ("BMP", "JPG",
// "TIF" or "PNG", any letter case; default BMP), canvas letter ("F" a 4:3
// canvas fitted into the box, "S" the 640 x 480 canvas scrolled; default F),
// capture size ("height;width", at most 480 and 640, default the whole
// frame, centred in it), quality (default 100) and "Y" to go on once a
// picture is taken (else only Enter ends the wait).
#pragma once

#include "display/TVekFctDisplayV3.h"

class TVekFctDisplayPicture : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;
    static constexpr uint32_t kMaxFramesPerSecond = 30;

protected:
    int32_t Display() override;
};

class TVekFctDisplayShape : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;
    static constexpr uint32_t kGroupArguments = 10;

protected:
    int32_t Display() override;
};

class TVekFctDisplayGauge : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

class TVekFctDisplayInkInput : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;
    static constexpr uint32_t kDefaultPenWidth = 49;

protected:
    int32_t Display() override;
};

class TVekFctDisplayPictureInput : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};
