// PBS and PBE.
#include "instructions/ParamBarcodeInstructions.h"

#include "foundation/TVekVariable.h"
#include "shell/CVekScanner.h"

#include <string>

void TVekFctParamsBarcodeSetSymbologies::Set()
{
    // Without a loaded scanner library nothing is set and variable 99 keeps its earlier value.
    const std::shared_ptr<CVekScanner> scanner = FindScanner();
    if (!scanner)
        return; // variable 99 stays as it was
    const std::string symbology(GetArgBytes(2));
    // A nonzero result from SetBarcodeParams counts as a refusal, while EnableSymbology below
    // signals a refusal by returning zero.
    bool failed = scanner->SetBarcodeParams(symbology, std::string(GetArgBytes(3))) != 0;
    // 1: on, 2: off, 0: no switch (kept as it is).
    if (const int32_t on = GetArgYesNo(4); on != 0 && scanner->EnableSymbology(symbology, on == 1) == 0)
        failed = true;
    // One result covers both steps: a refused parameter text fails the statement even when the
    // switch succeeds.
    if (failed)
        SetError(nullptr);
    else
        SetSuccess();
}

void TVekFctParamsBarcodeSetSymbologies::Get()
{
    // Success is set first, so a missing scanner still leaves "0" in variable 99.
    SetSuccess();
    const std::shared_ptr<CVekScanner> scanner = FindScanner();
    if (!scanner)
        return;
    const std::string symbology(GetArgBytes(2));
    // When argument 3 names no variable, the parameter text is not read at all and cannot cause an
    // error.
    if (std::unique_ptr<TVekVariable> parameters = FindAny(3)) {
        const std::optional<std::string> text = scanner->GetBarcodeParams(symbology);
        // "?" is written whenever the library has no text, and variable 99 then reports the
        // failure.
        SetVariable(*parameters, text ? std::string_view(*text) : std::string_view("?"));
        if (!text)
            SetError(nullptr);
    }
    if (std::unique_ptr<TVekVariable> enabled = FindAny(4))
        SetVariable(*enabled, scanner->IsSymbologyEnabled(symbology) != 0 ? "Y" : "N");
}
