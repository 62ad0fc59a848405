// The file family's table: each mnemonic's class and the least number of
// arguments (after the mnemonic) its statement needs.
#include "instructions/FileFamily.h"

#include "instructions/FileDefinitionInstructions.h"
#include "instructions/FileManagementInstructions.h"
#include "instructions/FileRecordInstructions.h"
#include "instructions/FileSearchInstructions.h"
#include "instructions/TVekFctFileDirectoryTree.h"
#include "instructions/TVekFctFileZip.h"

#include "interpreter/TVekInstructionFamily.h"

#include "foundation/TException.h"
#include "foundation/TLogicalFiles.h"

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
    // Works on records through the logical file's entry alone: what the
    // entry holds unwritten (TDataFileCache) may wait. Every other file
    // instruction reaches files by path (copy, erase, check, sort, zip ...)
    // and has every entry's held bytes written first.
    bool RecordsOnly = false;
};

constexpr std::array kFileInstructions{
    FileInstruction{Code("AP"), &Make<TVekFctFileAppend>, 2},
    FileInstruction{Code("CK"), &Make<TVekFctFileCheck>, 3},
    FileInstruction{Code("CL"), &Make<TVekFctFileClose>, 1},
    FileInstruction{Code("CP"), &Make<TVekFctFileCopy>, 2},
    FileInstruction{Code("DC"), &Make<TVekFctFileDirectoryCopy>, 2},
    FileInstruction{Code("DD"), &Make<TVekFctFileDirectoryDelete>, 1},
    FileInstruction{Code("DF"), &Make<TVekFctFileDefine>, 1},
    FileInstruction{Code("DI"), &Make<TVekFctFileDirectoryInitiate>, 1},
    FileInstruction{Code("DK"), &Make<TVekFctFileDirectoryCheck>, 1},
    FileInstruction{Code("DL"), &Make<TVekFctFileDelete>, 1},
    FileInstruction{Code("DM"), &Make<TVekFctFileDirectoryMove>, 1},
    FileInstruction{Code("DR"), &Make<TVekFctFileDirectory>, 3},
    FileInstruction{Code("DS"), &Make<TVekFctFileDescription>, 2},
    FileInstruction{Code("ER"), &Make<TVekFctFileErase>, 1},
    FileInstruction{Code("OP"), &Make<TVekFctFileOpen>, 1},
    FileInstruction{Code("PH"), &Make<TVekFctFileGetFullPath>, 2},
    FileInstruction{Code("RD"), &Make<TVekFctFileRead>, 3, true},
    FileInstruction{Code("RN"), &Make<TVekFctFileRename>, 2},
    FileInstruction{Code("SK"), &Make<TVekFctFileSeek>, 4, true},
    FileInstruction{Code("ST"), &Make<TVekFctFileSort>, 1},
    FileInstruction{Code("UP"), &Make<TVekFctFileUpdate>, 3, true},
    FileInstruction{Code("WR"), &Make<TVekFctFileWrite>, 2, true},
    FileInstruction{Code("ZA"), &Make<TVekFctFileZipAppend>, 3},
    FileInstruction{Code("ZD"), &Make<TVekFctFileZipDelete>, 3},
    FileInstruction{Code("ZX"), &Make<TVekFctFileZipExtract>, 3},
};

// The maker of a record instruction: its object, built in the dispatcher's
// block when it fits.
template <typename Instruction>
TVekFunction* MakeRecord(void* place, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments& arguments)
{
    if (arguments.LogicalFiles == nullptr)
        return nullptr;
    return TVekFunction::MakeAt<Instruction>(place, tokens, variables, *arguments.LogicalFiles,
        Instruction::Statement::kMinimumArguments);
}

// The direct runner of a record instruction: its statement on a compiled
// line's arguments, as its object runs it on its tokens.
template <typename Statement>
void DirectRecord(const TVekStatementArgs& args, const TVekDirectContext& context)
{
    if (context.LogicalFiles == nullptr)
        throw TException();
    Statement(args, context.Variables, *context.LogicalFiles).Run();
}

template <typename Instruction>
TVekInstructionDescriptor DescribeRecord()
{
    using Statement = typename Instruction::Statement;
    TVekInstructionDescriptor descriptor;
    descriptor.Maker = &MakeRecord<Instruction>;
    descriptor.Direct = &DirectRecord<Statement>;
    descriptor.Count = TVekArgCount{static_cast<uint8_t>(Statement::kMinimumArguments + 1)};
    return descriptor;
}

} // namespace

TVekInstructionDescriptor DescribeFileInstruction(uint16_t code)
{
    // The record instructions work through their logical file's entry alone
    // and run directly; not quick (a read may wait for the disk), a run of
    // direct lines ends after each. Every other instruction is made by the
    // family's factory.
    switch (code) {
    case Code("RD"): return DescribeRecord<TVekFctFileRead>();
    case Code("SK"): return DescribeRecord<TVekFctFileSeek>();
    case Code("UP"): return DescribeRecord<TVekFctFileUpdate>();
    case Code("WR"): return DescribeRecord<TVekFctFileWrite>();
    default: return {};
    }
}

TVekFunction* CreateFileFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    TLogicalFiles& logicalFiles)
{
    for (const FileInstruction& instruction : kFileInstructions) {
        if (instruction.Code != code)
            continue;
        if (!instruction.RecordsOnly)
            logicalFiles.FlushWrites();
        return instruction.Create(tokens, variables, logicalFiles, instruction.MinimumArguments);
    }
    return nullptr;
}
