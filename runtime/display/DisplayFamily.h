// The display family's factory: the instruction object of a display code
// (the two letters after "D", the first in the high byte), or none for a
// code outside the family's table.
//
// Every object runs on the user-interface thread but BL, LF, LH, SD, SE and
// WP, which run on the interpreter thread.
#pragma once

#include <cstdint>

class TVekFunction;
class TVekTokenList;
class TVekVariableTable;
struct TVekDisplayContext;

[[nodiscard]] TVekFunction* CreateDisplayFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    TVekDisplayContext& display);
