// The parameter family's factory: one class per mnemonic beginning with "P",
// chosen by letters 2 and 3 (compared exactly) from the family's table in
// ParamFamily.cpp, which also gives each class its mode flag and its
// argument-count rule.
//
// The voice parameters (PVS, PVV) belong to the speech side of the runtime;
// until it is in, their codes make no object, as any unknown code: the
// dispatcher makes nothing of the statement and the execute loop passes over
// it, running nothing.
//
// The agent flag. PGS|S|VEK_AGENT|Y/N sets TVekInterpreter::SetAgentFlag;
// every family whose classes come in two generations (the communication
// instructions "C" and the communication parameters) reads
// TVekInterpreter::GetAgentFlag() in its factory each time a statement is
// built, so a script switches generation by setting the parameter: set, the
// agent generation; clear, the classic one. A new interpreter starts with the
// flag set.
#pragma once

#include <cstdint>

class TVekFunction;
class TVekTokenList;
class TVekVariableTable;

// A new instruction for the code (second letter in the high byte), or none
// for a code the family does not know.
[[nodiscard]] TVekFunction* CreateParamsFunction(uint16_t code, TVekTokenList& tokens,
    TVekVariableTable& variables);
