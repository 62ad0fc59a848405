#include "instructions/InstructionFamilies.h"

#include "display/DisplayFamily.h"
#include "instructions/CommFamily.h"
#include "instructions/ExtendedScriptInstruction.h"
#include "instructions/FileFamily.h"
#include "instructions/MathFamily.h"
#include "instructions/ParamFamily.h"
#include "instructions/ReservedFamily.h"
#include "instructions/SpecialFamily.h"
#include "instructions/TimerFamily.h"

#include "comms/TCommThread.h"
#include "interpreter/TVekInterpreter.h"

#include "platform/Clock.h"

namespace {

TVekFunction* MakeComm(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments& arguments)
{
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    const bool agent = interpreter != nullptr && interpreter->GetAgentFlag();
    return CreateCommFunction(code, tokens, variables, dynamic_cast<TCommThread*>(arguments.CommThread), agent);
}

TVekFunction* MakeDisplay(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments& arguments)
{
    if (arguments.Display == nullptr)
        return nullptr;
    return CreateDisplayFunction(code, tokens, variables, *arguments.Display);
}

TVekFunction* MakeFile(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments& arguments)
{
    if (arguments.LogicalFiles == nullptr)
        return nullptr;
    return CreateFileFunction(code, tokens, variables, *arguments.LogicalFiles);
}

TVekFunction* MakeMath(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments&)
{
    return CreateMathFunction(code, tokens, variables);
}

TVekFunction* MakeReserved(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments&)
{
    return CreateReservedFunction(code, tokens, variables);
}

TVekFunction* MakeSpecial(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments&)
{
    return CreateSpecialFunction(code, tokens, variables);
}

TVekFunction* MakeExtended(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments&)
{
    return CreateExtendedFunction(code, tokens, variables);
}

TVekFunction* MakeTimer(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments&)
{
    return CreateTimerFunction(code, tokens, variables);
}

TVekFunction* MakeParams(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments&)
{
    return CreateParamsFunction(code, tokens, variables);
}

} // namespace

void RegisterInstructionFamilies(TVekInterpreter& interpreter)
{
    // One line per family, each added with the family's factory.
    interpreter.SetFamilyFactory('C', &MakeComm);
    interpreter.SetFamilyFactory('D', &MakeDisplay);
    interpreter.SetFamilyFactory('F', &MakeFile);
    interpreter.SetFamilyFactory('M', &MakeMath);
    interpreter.SetFamilyFactory('P', &MakeParams);
    interpreter.SetFamilyFactory('S', &MakeSpecial);
    interpreter.SetFamilyFactory('T', &MakeTimer);
    interpreter.SetFamilyFactory('X', &MakeExtended);
    interpreter.SetFamilyFactory('Z', &MakeReserved);
    // The interpreter starts its script's stopwatch clocks 0 to 8 now,
    // whatever its host does with the clocks.
    ResetTimerClocks(Platform::GetTickCount());
}
