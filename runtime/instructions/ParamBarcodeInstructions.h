// The barcode parameters: PBS sets or reads the decoding parameters of one
// symbology and switches it on or off through the scanner library; PBE is
// accepted and has no effect. Both take a mode letter.
//
//   PBS|S|symbology|parameters|switch   switch Y/E/1 (any case for the
//                                       letters) on, N/D/0 off, else kept
//   PBS|G|symbology|variable|variable   the parameter text, "Y" or "N"
//
// The scanner library is the one the script loaded with its initialisation
// instruction (the shell's device-library wrappers). While none is loaded
// both do nothing: a set leaves variable 99 as it was, a get only sets it to
// "0". Otherwise variable 99 is "1" when the library refuses the parameters
// or the switch, or has no parameter text to give.
#pragma once

#include "instructions/ParamInstruction.h"

class TVekFctParamsBarcodeSetSymbologies final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
    void Get() override;
};

class TVekFctParamsBarcodeEnableSymbologies final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override {}
};
