// The file family's table: each mnemonic's class and the least number of
// arguments (after the mnemonic) its statement needs.
#include "instructions/FileFamily.h"

#include "instructions/FileDefinitionInstructions.h"
#include "instructions/FileRecordInstructions.h"

#include <array>

namespace {

using Maker = TVekFunction* (*)(TVekTokenList&, TVekVariableTable&, TLogicalFiles&, uint32_t);

template <typename Instruction>
TVekFunction* Make(TVekTokenList& tokens, TVekVariableTable& variables, TLogicalFiles& logicalFiles,
    uint32_t minimumArguments)
{
    return new Instruction(tokens, variables, logicalFiles, minimumArguments);
}

constexpr uint16_t Code(const char (&letters)[3])
{
    return static_cast<uint16_t>((static_cast<uint8_t>(letters[0]) << 8) | static_cast<uint8_t>(letters[1]));
}

struct FileInstruction {
    uint16_t Code;
    Maker Create;
    uint32_t MinimumArguments;
};

// The directory (FDI, FDK, FDC, FDM, FDD) and zip (FZA, FZD, FZX)
// instructions join this table with their classes.
constexpr std::array kFileInstructions{
    FileInstruction{Code("CL"), &Make<TVekFctFileClose>, 1},
    FileInstruction{Code("DF"), &Make<TVekFctFileDefine>, 1},
    FileInstruction{Code("DS"), &Make<TVekFctFileDescription>, 2},
    FileInstruction{Code("OP"), &Make<TVekFctFileOpen>, 1},
    FileInstruction{Code("RD"), &Make<TVekFctFileRead>, 3},
    FileInstruction{Code("ST"), &Make<TVekFctFileSort>, 1},
    FileInstruction{Code("WR"), &Make<TVekFctFileWrite>, 2},
};

} // namespace

TVekFunction* CreateFileFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    TLogicalFiles& logicalFiles)
{
    for (const FileInstruction& instruction : kFileInstructions) {
        if (instruction.Code == code)
            return instruction.Create(tokens, variables, logicalFiles, instruction.MinimumArguments);
    }
    return nullptr;
}
