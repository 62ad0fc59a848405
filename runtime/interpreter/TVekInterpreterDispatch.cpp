// The instruction dispatcher: token 0 (three bytes) selects a family by its
// first letter; the family's factory turns the code of the other two letters
// (the first high) into an instruction object. Unknown mnemonics create
// nothing and raise nothing: the execute loop skips the line.
#include "interpreter/TVekInterpreter.h"

#include "interpreter/TVekFunction.h"

#include "foundation/TException.h"

TVekFunction* TVekInterpreter::CreateFunction()
{
    if (m_tokens.GetCount() == 0)
        throw TException();
    const TVekToken& mnemonic = m_tokens.GetToken(0);
    if (mnemonic.GetLength() != 3)
        return nullptr; // also the comment token "**"
    const uint8_t* bytes = mnemonic.GetData();
    const char letter = static_cast<char>(bytes[0]);
    const auto code = static_cast<uint16_t>((bytes[1] << 8) | bytes[2]);
    if (letter < 'B' || letter > 'Z')
        return nullptr;

    TVekFamilyArguments arguments;
    switch (letter) {
    case 'B':
        arguments.Program = m_currentProgram;
        break;
    case 'C':
        arguments.CommThread = m_commThread.get();
        arguments.Completion = &m_completion;
        arguments.LogicalFiles = &m_logicalFiles;
        break;
    case 'D':
        arguments.Display = &m_display;
        break;
    case 'F':
        arguments.LogicalFiles = &m_logicalFiles;
        break;
    case 'I': case 'M': case 'P': case 'S': case 'T': case 'V': case 'Z':
        break;
    case 'X':
        if (code != 0x4553) // XES is the family's only instruction
            return nullptr;
        break;
    default:
        return nullptr; // a letter without a family
    }
    const TVekFamilyFactory factory = m_families[static_cast<size_t>(letter - 'A')];
    if (factory == nullptr)
        return nullptr;
    return factory(code, m_tokens, m_variables, arguments);
}
