/*
 * Registers the interpreter's "B" and "V" instruction families, each as a maker paired with a
 * describer, then points its variable table at the single dynamic-variable maker. The two makers
 * only adapt the family signature: the branch maker also passes on the arguments' program, and the
 * variable maker ignores the arguments.
 */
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
    interpreter.SetFamily('B', {&MakeBranch, &DescribeBranchInstruction});
    interpreter.SetFamily('V', {&MakeVariable, &DescribeVariableInstruction});
    interpreter.GetVariables().SetDynamicVariables(&TVekDynamicVariables::Get());
}
