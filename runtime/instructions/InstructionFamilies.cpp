#include "instructions/InstructionFamilies.h"

#include "instructions/FileFamily.h"

#include "interpreter/TVekInterpreter.h"

namespace {

TVekFunction* MakeFile(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments& arguments)
{
    if (arguments.LogicalFiles == nullptr)
        return nullptr;
    return CreateFileFunction(code, tokens, variables, *arguments.LogicalFiles);
}

} // namespace

void RegisterInstructionFamilies(TVekInterpreter& interpreter)
{
    // One line per family, each added with the family's factory.
    interpreter.SetFamilyFactory('F', &MakeFile);
}
