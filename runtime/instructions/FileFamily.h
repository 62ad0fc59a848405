// The factory of the file family ("F"): data files, file management,
// directories and zip archives.
#pragma once

#include "interpreter/TVekInstructionFamily.h"

#include <cstdint>

class TLogicalFiles;
class TVekFunction;
class TVekTokenList;
class TVekVariableTable;

// A new file instruction for letters 2 and 3 of the mnemonic (the first in
// the high byte), or none for a code the family does not know. Compared
// exactly, case included. The instruction works on logicalFiles, the
// runtime's logical-file table.
[[nodiscard]] TVekFunction* CreateFileFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    TLogicalFiles& logicalFiles);
// The family's descriptor of that code (TVekInstructionFamily.h): for the
// record instructions FRD, FWR, FSK and FUP the maker of their class, their
// least argument count and their direct runner (both ways run the same
// statement, TVekFileStatement); empty for every other code (the factory
// makes it).
[[nodiscard]] TVekInstructionDescriptor DescribeFileInstruction(uint16_t code);
