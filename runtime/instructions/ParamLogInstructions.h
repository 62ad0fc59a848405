// The log, debug and file-device parameters: PDL switches the runtime's log
// on or off and sets its level threshold; PLG changes the log listener's port
// and log-in mode and can save them in "<RNT>\device.ini" section [LOG]
// (through the logger, CVekLogger::SaveListenerSettings and
// SaveAuthenticationSettings); PFD defines and reads path aliases. All take a
// mode letter.
//
// Without a logger (a runtime that has none) PDL and PLG change nothing and
// read back the logger's defaults.
#pragma once

#include "instructions/ParamInstruction.h"

class CVekLogger;

// PDL|S|flag|level and PDL|G|variable|variable.
class TVekFctParamsDebugLog final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
    void Get() override;
};

// PLG|S|save|port|mode|password and PLG|G|unused|variable|variable.
class TVekFctParamsLogSettings final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
    void Get() override;
};

// PFD|S|alias|path|... and PFD|G|alias|variable|... (an even token count).
class TVekFctParamsFileDevice final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
    void Get() override;
};
