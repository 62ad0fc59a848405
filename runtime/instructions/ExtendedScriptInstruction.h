// The extended-script family (X) and its one instruction:
//
//   XES file|function|result variable|parameter|...
//
// calls a function of a script file through the script enabler library
// ("VekCEScript.dll", loaded by name for the statement): file is a name
// ending in ".js" (JScript) or ".vbs" (VBScript), or "$" language ";" name;
// a name without a backslash stands in the current project folder. The
// parameters are passed as texts; the function's result is stored as text
// in the result variable (any variable, system ones included), when one is
// named. Variable 99 is "000000" on success and "000001" on failure (six
// digits, unlike the other families) and variable 98 says why: the step
// that failed, the engine's result code in brackets, or the script error's
// description, line, column and number. No failure reaches the
// interpreter's error report, except too few arguments.
//
// Each statement makes its own engine object and releases it before it
// ends: no script state survives from one statement to the next. Runs on
// the interpreter thread, which a long script blocks.
#pragma once

#include "interpreter/TVekFunction.h"

#include "platform/Com.h"

#include <cstdint>
#include <string>

namespace CeScript {
class ICeScriptError;
}

class TVekFctExtendedExecuteScript final : public TVekFunction {
public:
    static constexpr char kLibraryName[] = "VekCEScript.dll";

    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override { CheckAtLeast(3); }
    int32_t Execute() override;

private:
    // Variable 99 the code in six digits, variable 98 the text with the
    // result code in brackets unless it is 0 or the reported script error.
    void SetStatus(uint32_t code, std::wstring text, Platform::Com::HResult result);
    // After a failure that the engine holds an error for: the error's
    // description and position; the failure with its code when the error
    // object reports none.
    void SetScriptFailure(std::wstring text, CeScript::ICeScriptError* error, Platform::Com::HResult result);
};

// A new instruction for letters 2 and 3 of the mnemonic (only "ES"), or none.
[[nodiscard]] TVekFunction* CreateExtendedFunction(uint16_t code, TVekTokenList& tokens,
    TVekVariableTable& variables);
