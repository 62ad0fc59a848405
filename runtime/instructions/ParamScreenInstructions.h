// The "Screen" parameters: how the main window lays out the script's forms.
//
//   PSA|y|x|height|width   maps the script's logical screen onto the real
//       one: origin (x, y) in pixels, logical size; each argument optional
//       (a number below 65536: origin 0, the screen's size); a height or
//       width of 0 is TXCeptInterpreterBadParam(3 or 4).
//   PSF|S|letter, PSF|G|variable   the full-screen mode a form takes when its
//       start does not choose one: "F" on, anything else off; read as "F" or
//       "W". A letter of more than one character, or a variable a script may
//       not write, is TXCeptInterpreterBadParam(2).
//   PSC|name|y;x|name|y;x|...   the text grid's "GXY" (column width, line
//       height) or "VOXY" (left and top origin), exact upper-case names; the
//       pair's fields are y first; a field that is not all digits counts 0.
//       Another name, or a pair of fewer than two fields, is
//       TXCeptInterpreterBadParam for its argument (earlier pairs stay).
//   PSE|names   the status elements shown with a form: "wifi" (1) and "batt"
//       (2) in a ";" list, blanks and leading "0"s around a name dropped;
//       other names are ignored (an empty list shows none).
//   PST|mode|...   the status-bar mode: "S"/"W" with one letter sets it
//       (other texts change nothing), "G"/"R" reads it into a variable, "D"
//       with a "2..." second argument colours the second status bar from
//       "text;background" (each a colour, "T" the main window's own colour,
//       empty the default: black text on 0xF0F0F0); another mode letter is
//       TXCeptInterpreterBadParam(1).
//
// PSA, PSC and PSE take no mode letter; PSF takes one; PST reads its own.
// Run on the interpreter thread; they reach the main window through the
// installed screen host (TException without one), except PSC, whose grid is
// the process's (TVekTextGrid).
#pragma once

#include "instructions/ParamInstruction.h"

class TVekFctParamsScreenAspect final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
};

class TVekFctParamsScreenFullMode final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
    void Get() override;
};

class TVekFctParamsScreenGrid final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
};

class TVekFctParamsStatusElement final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

    // The mask a list of names gives (1 "wifi", 2 "batt"; a repeated name
    // counts once).
    [[nodiscard]] static uint32_t ParseElementMask(std::string_view names);

protected:
    void Set() override;
};

class TVekFctParamsScreenToolbar final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

    static constexpr uint32_t kDefaultBarBackground = 0xF0F0F0;
    static constexpr uint32_t kDefaultBarText = 0x000000;

protected:
    int32_t Execute() override;
    void Set() override;
    void Get() override;

private:
    void SetColours();
};
