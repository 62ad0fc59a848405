// PBS and PBE, as they answer while no scanner library is loaded (see the
// header's FIXME).
#include "instructions/ParamBarcodeInstructions.h"

void TVekFctParamsBarcodeSetSymbologies::Set()
{
    // Without a scanner library nothing is set and variable 99 stays.
}

void TVekFctParamsBarcodeSetSymbologies::Get()
{
    SetSuccess();
}
