#include "interpreter/ScriptFamilies.h"

#include "interpreter/TVekDynamicVariables.h"
#include "interpreter/TVekFctBranch.h"
#include "interpreter/TVekFctVariable.h"
#include "interpreter/TVekInterpreter.h"

namespace {

TVekFunction* MakeBranch(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments& arguments)
{
    return CreateBranchFunction(code, tokens, variables, arguments.Program);
}

TVekFunction* MakeVariable(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments&)
{
    return CreateVariableFunction(code, tokens, variables);
}

} // namespace

void RegisterScriptFamilies(TVekInterpreter& interpreter)
{
    interpreter.SetFamilyFactory('B', &MakeBranch);
    interpreter.SetFamilyFactory('V', &MakeVariable);
    interpreter.SetFamilyResolver('B', &ResolveBranchFunction);
    interpreter.SetFamilyResolver('V', &ResolveVariableFunction);
    interpreter.SetFamilyDirect('B', &ResolveBranchDirect);
    interpreter.SetFamilyDirect('V', &ResolveVariableDirect);
    interpreter.SetFamilyBinder('B', &ResolveBranchBinder);
    interpreter.SetFamilyBinder('V', &ResolveVariableBinder);
    interpreter.GetVariables().SetDynamicVariables(&TVekDynamicVariables::Get());
}
