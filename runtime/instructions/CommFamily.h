// The communication family's factory (mnemonics beginning with "C").
//
// With the interpreter's agent flag set, CNC, CND, CNI, CNO and CNS belong to
// the agent generation; otherwise, and for every other code, the classic
// classes of TVekFctComms.h, which drive the runtime's communication thread.
#pragma once

#include <cstdint>

class TCommThread;
class TVekFunction;
class TVekTokenList;
class TVekVariableTable;

// A new instruction for letters 2 and 3 of the mnemonic (the first in the
// high byte; compared exactly), or none for a code the family does not know
// in this generation. thread may be null (a runtime without communication).
[[nodiscard]] TVekFunction* CreateCommFunction(uint16_t code, TVekTokenList& tokens,
    TVekVariableTable& variables, TCommThread* thread, bool agentGeneration);
