/*
 * Registers each instruction family with the interpreter under the first letter of its mnemonics.
 * Each family gets a factory that builds the instruction object for a code, and some also get a
 * describer that gives the interpreter the thread and deferred-show traits of a code. The
 * factories below adapt one shared signature to each family's own creator, passing on only the
 * parts of TVekFamilyArguments that the family needs. The display and file families make nothing
 * when their display or logical files are absent. Registration ends by restarting the script's
 * stopwatch clocks from the current tick count.
 */
#include "instructions/InstructionFamilies.h"

#include "display/DisplayFamily.h"
#include "instructions/CommFamily.h"
#include "instructions/ExtendedScriptInstruction.h"
#include "instructions/FileFamily.h"
#include "instructions/IoFamily.h"
#include "instructions/MathFamily.h"
#include "instructions/ParamFamily.h"
#include "instructions/ReservedFamily.h"
#include "instructions/SpecialFamily.h"
#include "instructions/TimerFamily.h"

#include "comms/TCommThread.h"
#include "interpreter/TVekInterpreter.h"

#include "platform/Clock.h"

namespace {

// The agent flag is read again each time a statement is built, so a script that changes it
// switches generation from its next statement on. With no interpreter running, the flag counts as
// clear.
TVekFunction* MakeComm(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments& arguments)
{
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    const bool agent = interpreter != nullptr && interpreter->GetAgentFlag();
    // The dynamic_cast hands the communication creator a null thread when the argument's object is
    // not a TCommThread.
    return CreateCommFunction(code, tokens, variables, dynamic_cast<TCommThread*>(arguments.CommThread), agent);
}

TVekFunction* MakeDisplay(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments& arguments)
{
    // Without a display, no object is made, just as for a code the family does not know.
    if (arguments.Display == nullptr)
        return nullptr;
    return CreateDisplayFunction(code, tokens, variables, *arguments.Display);
}

TVekFunction* MakeFile(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments& arguments)
{
    // File instructions work on the interpreter's logical files, so without them no file
    // instruction can be built.
    if (arguments.LogicalFiles == nullptr)
        return nullptr;
    return CreateFileFunction(code, tokens, variables, *arguments.LogicalFiles);
}

// This family and the ones below need nothing from the arguments, so the parameter is left
// unnamed.
TVekFunction* MakeIO(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments&)
{
    return CreateIOFunction(code, tokens, variables);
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

// The traits of the families whose instructions run on the user-interface
// thread or around a deferred show; their factories make every instruction.
TVekInstructionDescriptor DescribeDisplay(uint16_t)
{
    // The null first member adds no object maker, and every display code carries all three traits
    // whatever its letters.
    return {nullptr, kTraitAsksUserInterface | kTraitDisplay | kTraitKeepsShowDeferred};
}

TVekInstructionDescriptor DescribeIO(uint16_t code)
{
    if (IOFunctionRunsOnUserInterface(code))
        return {nullptr, kTraitUserInterface};
    return {};
}

TVekInstructionDescriptor DescribeParams(uint16_t)
{
    return {nullptr, kTraitKeepsShowDeferred};
}

TVekInstructionDescriptor DescribeReserved(uint16_t)
{
    return {nullptr, kTraitAsksUserInterface};
}

TVekInstructionDescriptor DescribeSpecial(uint16_t code)
{
    // Codes pack letter 2 in the high byte: SPI is ('P' << 8) | 'I', so the S family compares
    // against 'P' and 'I' here.
    if (code == (('P' << 8) | 'I')) // SPI
        return {nullptr, kTraitUserInterface};
    if (code == (('P' << 8) | 'D')) // SPD
        return {nullptr, kTraitKeepsShowDeferred};
    return {};
}

} // namespace

// It must run before the interpreter dispatches statements, since a letter with no family has
// nothing to build its instructions.
void RegisterInstructionFamilies(TVekInterpreter& interpreter)
{
    // One line per family, each added with the family's factory.
    interpreter.SetFamily('C', {&MakeComm});
    // The second member is the describer; the families registered without one (C, M, T, X) pass
    // only their factory.
    interpreter.SetFamily('D', {&MakeDisplay, &DescribeDisplay});
    interpreter.SetFamily('F', {&MakeFile, &DescribeFileInstruction});
    interpreter.SetFamily('I', {&MakeIO, &DescribeIO});
    interpreter.SetFamily('M', {&MakeMath});
    interpreter.SetFamily('P', {&MakeParams, &DescribeParams});
    interpreter.SetFamily('S', {&MakeSpecial, &DescribeSpecial});
    interpreter.SetFamily('T', {&MakeTimer});
    interpreter.SetFamily('X', {&MakeExtended});
    interpreter.SetFamily('Z', {&MakeReserved, &DescribeReserved});
    // The interpreter starts its script's stopwatch clocks 0 to 8 now,
    // whatever its host does with the clocks.
    ResetTimerClocks(Platform::GetTickCount());
}
