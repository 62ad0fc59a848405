// The button instructions: controls on the current form that the user taps.
//
// PB, a push button: line, column, height, width, attributes, push-button
// style (a number of the table, or an inline description after one
// character), tap action (run on a press), caption (required), caption
// position letter ("B" below the picture, "L" left of it, "T" above it, any
// other right of it; default "R") and picture source.
//
// BM, a button menu of items in groups of three: line, column, height,
// width (neither 0), attributes, push-button style, "_B" mark (blocks until
// an item is chosen), columns[;horizontal gap], rows[;vertical gap]
// (plain pixels; fields that are not digits keep their defaults: computed,
// 5, computed, 0), initial item (from 1; 0 the last, past the count the
// first), then per item its caption, "letter[;picture source]" (default
// "B", a picture that does not load is left out) and the label it branches
// to. Without columns and rows the screen's width over the menu's gives the
// columns, and the rows follow from the items.
//
// KB, a check box: the common arguments, check-box style, variable,
// checked value (default "1"), unchecked value (default "0"), caption.
//
// RB, a radio group: the common arguments (a height and a width are
// required), radio-button style, text variable, number variable (one of
// the two at least), initial button (from 1; 0 the one whose text the text
// variable holds), orientation ("H" rows, "V" columns), buttons per line,
// then one text per button.
#pragma once

#include "display/TVekFctDisplayV3.h"

class TVekFctDisplayPushButton : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

class TVekFctDisplayButtonMenu : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

class TVekFctDisplayCheckBox : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

class TVekFctDisplayRadioButton : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};
