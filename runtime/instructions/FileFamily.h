// The factory of the file family ("F"): data files, file management,
// directories and zip archives.
#pragma once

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
