// The barcode parameters: PBS sets or reads the decoding parameters of one
// symbology and switches it on or off through the scanner library; PBE is
// accepted and has no effect. Both take a mode letter.
//
//   PBS|S|symbology|parameters|switch   switch Y/E/1 (any case for the
//                                       letters) on, N/D/0 off, else kept
//   PBS|G|symbology|variable|variable   the parameter text, "Y" or "N"
//
// While no scanner library is loaded both do nothing: a set leaves variable
// 99 as it was, a get only sets it to "0".
//
// FIXME: the runtime has no scanner wrapper yet (the library is loaded by the
// initialisation instruction through the shell's device-library wrappers);
// until it has, the library counts as not loaded and the set and get sides
// end at that step.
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
