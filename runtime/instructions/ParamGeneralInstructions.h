// The "General" parameters: the code page of script text (PGC), the
// terminal's clock (PGD), the regional settings of dates and numbers (PGL)
// and the terminal settings (PGT). All take a mode letter; PGT has no get
// side.
//
// The clock is the terminal's: setting it moves the terminal's offset from
// the host clock (platform/Clock.h), never the host's own clock. The regional
// settings are the runtime's own (the interpreter and DateTimeSettings),
// whatever the host's locale, and are kept in "VEK.cfg" with the terminal
// identifier.
//
// Only invalid arguments are reported (TXCeptInterpreterBadParam); a missing
// hardware abstraction function is skipped; PGL steps before a failing one
// stay applied.
#pragma once

#include "instructions/ParamInstruction.h"

// PGC|S|codepage, PGC|G|variable.
class TVekFctParamsGeneralCodePage final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
    void Get() override;
};

// PGD|S|datetime (the date and time type's default reading), PGD|G|variable
// ("%Y%M%D%H%N%S").
class TVekFctParamsGeneralDateTime final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
    void Get() override;
};

// PGL|S|language|year|clock|decimal|dateseparator and PGL|G|five variables.
class TVekFctParamsGeneralLanguage final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
    void Get() override;
};

// PGT|S|terminal|unused|suspend|unused|backlight.
class TVekFctParamsGeneralTerminalSettings final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
};
