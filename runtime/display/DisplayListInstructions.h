// The list instructions: each puts a selectable list on the form.
//
//   LB  a list of texts, or a grid over a data file (TVekScrObjListBox)
//   ML  a menu: entries that branch the script to their labels
//       (TVekScrObjMenuList)
//   CB  a combo box of texts or of data-file records (TVekScrObjComboBox)
//   FL  a file list: a data file as a table with caption row, footer line,
//       scroll bars and fixed columns (TVekScrObjFileList)
//   FB  the short file list: whole text lines across the screen, always
//       waiting for a choice, with the footer "%4r/%4R" when asked
//
// Arguments 1 to 7 are the common ones (line, column, height, width, show
// and enable flags, style, tap action, whose "_B" makes LB, ML and FL
// wait). The first bad argument stops the instruction with its error and
// nothing is built. Run on the user-interface thread.
#pragma once

#include "display/TVekFctDisplayV3.h"

class TVekFctDisplayListBox : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

class TVekFctDisplayMenuList : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

class TVekFctDisplayComboBox : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

// FL and FB (the code tells which).
class TVekFctDisplayFileList : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};
