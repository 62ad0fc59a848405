// The text instructions: static texts (MT in groups of line, column, style,
// text; ST in groups of line, column, height, width, attributes, style, tap
// action, text and layout letters), the moving text (BT), the message box (MB) whose answer goes
// into a variable, and the list header (LH) and footer (LF) that the file
// list shows.
//
// BT: line, column, height, width, attributes, text style, tap action (read,
// not used), the moving-text markup, direction letter ("L", "R", "U", "D";
// default "L") and speed (0 stands still; above 5 counts as 5).
//
// Layout letters of ST: first "N" word-wrapped, "O" one line, any other the
// first line then the rest; second "C" centred, "R" right, other left; third
// "B" bottom, "C" centre, other top (defaults "S", "L", "T"). An empty text
// removes the object at its position.
#pragma once

#include "display/TVekFctDisplayV3.h"

#include <string>
#include <vector>

class TVekFctDisplayStaticText : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;

private:
    void ShowGroup(uint32_t base, bool nineArguments);
};

class TVekFctDisplayMovingText : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;
    static constexpr uint32_t kMaxSpeed = 5;

protected:
    int32_t Display() override;
};

class TVekFctDisplayMessageBox : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

    // The platform's identifier of the button a box answered (index + 1)
    // for a button style; 0 for an index the style has no button at.
    [[nodiscard]] static int32_t ButtonIdentifier(uint32_t buttonStyle, int index);

protected:
    int32_t Display() override;
};

class TVekFctDisplayListHeader : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

class TVekFctDisplayListFooter : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};
