// How an instruction family tells the dispatcher about its instructions:
// one descriptor per instruction (the maker of its class, its traits, its
// direct runner, its binder and its argument count), answered by the family's describer, and a
// factory for the instructions that have no maker (it reads run-time state
// each time it builds one). A family is registered in one call
// (TVekInterpreter::SetFamily) with both: nothing depends on the order of
// registrations, and what the execute loop knows of a mnemonic comes from
// its own family alone.
//
// The dispatcher asks a family's describer once per mnemonic, on the
// interpreter thread, and keeps the answer until a family is replaced.
#pragma once

#include "interpreter/TVekFunction.h"
#include "interpreter/TVekStatementArgs.h"

#include <cstdint>

class IVekCommThread;
class TLogicalFiles;
struct TVekDisplayContext;
class TVekSourceCode;
struct TCommCompletion;

// What a family factory or a maker receives beside the tokens and the
// variables: the interpreter's members the families work with.
struct TVekFamilyArguments {
    TVekSourceCode* Program = nullptr; // B: the current program
    IVekCommThread* CommThread = nullptr; // C
    TCommCompletion* Completion = nullptr; // C
    TLogicalFiles* LogicalFiles = nullptr; // C, F
    TVekDisplayContext* Display = nullptr; // D
};

// A family factory: a new instruction of the class that code (letters 2 and
// 3 of the mnemonic, the first high) selects, or none for an unknown code.
using TVekFamilyFactory = TVekFunction* (*)(uint16_t code, TVekTokenList& tokens,
                                             TVekVariableTable& variables, const TVekFamilyArguments& arguments);

// Where and how the execute loop runs an instruction (bits).
enum TVekInstructionTrait : uint8_t {
    kTraitAsksUserInterface = 1, // the instruction tells where it runs (RunsOnUserInterfaceThread)
    kTraitDisplay = 2, // run on the user-interface thread, it defers the show of its form
    kTraitUserInterface = 4, // always on the user-interface thread
    kTraitKeepsShowDeferred = 8, // runs before a deferred show (which waits for a later statement)
    kTraitQuick = 32, // works on values in memory: never keeps the thread long
    // A call or a return: moves to a line of another program, and else works
    // on values in memory (a run of direct lines goes on in that program).
    kTraitMovesProgram = 64,
    // Counts as quick when it did none of the work that may keep the thread
    // a while (TVekInterpreter::GetSlowWorkCount unchanged): a call or a
    // return that found its program in memory.
    kTraitQuickUnlessSlowWork = 128,
};

// One instruction as its family describes it. An empty descriptor (no maker,
// no traits) is an instruction the family's factory makes, or none.
struct TVekInstructionDescriptor {
    // Builds the instruction in the interpreter's recycled block; none: the
    // factory makes it.
    TVekInstructionMaker Maker = nullptr;
    uint8_t Traits = 0; // TVekInstructionTrait bits
    // Runs a compiled line's statement from its filled arguments (with a
    // maker only: both ways are one implementation); none: no direct way.
    TVekDirectRunner Direct = nullptr;
    // Binds a compiled line for a bound runner (with a direct runner and the
    // quick trait only); none: its lines are not bound.
    TVekLineBinder Binder = nullptr;
    // The argument count the dispatcher checks before the instruction runs
    // any way (with a maker only); none declared: the instruction checks it.
    TVekArgCount Count{};
};

// The descriptor of code (as the factory reads it).
using TVekFamilyDescriber = TVekInstructionDescriptor (*)(uint16_t code);

struct TVekInstructionFamily {
    TVekFamilyFactory Factory = nullptr;
    TVekFamilyDescriber Describe = nullptr; // none: every code by the factory, no traits
};
