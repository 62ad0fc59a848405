// The input instructions: each puts one field on the form that reads a value
// into a script variable, and stops the script until the value is taken.
//
//   BI  the input box: text from the keyboard, the scanner or the RFID
//       reader (TVekScrObjInputBox)
//   CI  an amount; DI a date; TI a time; SI a number between limits,
//       stepped (TVekScrObjValueInput.h)
//
// Arguments 1 to 7 are the common ones (line, column, height, width, show
// and enable flags, style, tap action); argument 8 names the target
// variable. The first bad argument stops the instruction with its error
// and nothing is built. Run on the user-interface thread.
#pragma once

#include "display/TVekFctDisplayV3.h"

class TVekFctDisplayBarcodeInput : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

class TVekFctDisplayCashInput : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

// DI and TI (the code tells which).
class TVekFctDisplayDateInput : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};

class TVekFctDisplaySpinInput : public TVekFctDisplayV3 {
public:
    using TVekFctDisplayV3::TVekFctDisplayV3;

protected:
    int32_t Display() override;
};
