// The instruction dispatcher: token 0 (three bytes) selects a family by its
// first letter; the family's factory turns the code of the other two letters
// (the first high) into an instruction object. Unknown mnemonics create
// nothing and raise nothing: the execute loop skips the line.
//
// A family with a resolver is asked once per mnemonic for the maker of the
// code's class; the answer is kept in a small table by mnemonic (emptied
// whenever a family is replaced, so a replaced family is never called through
// what it answered), and the execute loop's instruction is then built in the
// interpreter's recycled block instead of on the heap.
#include "interpreter/TVekInterpreter.h"

#include "interpreter/TVekFunction.h"

#include "foundation/TException.h"

static_assert(TVekInterpreter::kPlaceSize == TVekFunction::kPlaceSize
    && TVekInterpreter::kPlaceAlign == TVekFunction::kPlaceAlign);

namespace {

// Whether the mnemonic's letter has a family at all (X: only XES).
bool HasFamily(char letter, uint16_t code)
{
    switch (letter) {
    case 'B': case 'C': case 'D': case 'F': case 'I': case 'M': case 'P': case 'S': case 'T': case 'V': case 'Z':
        return true;
    case 'X':
        return code == 0x4553; // XES is the family's only instruction
    default:
        return false; // a letter without a family
    }
}

} // namespace

TVekFamilyArguments TVekInterpreter::GetFamilyArguments(char letter)
{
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
    default:
        break;
    }
    return arguments;
}

TVekFunction* TVekInterpreter::CreateFunction()
{
    return CreateFunction(nullptr);
}

TVekFunction* TVekInterpreter::CreateFunction(void* place)
{
    if (m_tokens.GetCount() == 0)
        throw TException();
    const TVekToken& mnemonic = m_tokens.GetToken(0);
    if (mnemonic.GetLength() != 3)
        return nullptr; // also the comment token "**"
    const uint8_t* bytes = mnemonic.GetData();
    const uint32_t key = (1u << 24) | (static_cast<uint32_t>(bytes[0]) << 16) | (static_cast<uint32_t>(bytes[1]) << 8)
        | bytes[2];
    const KnownMnemonic& known = m_knownMnemonics[KnownMnemonicIndex(key)];
    if (known.Key != key) [[unlikely]]
        return CreateFunctionFirstMet(key, place);
    if (known.Maker == nullptr)
        return nullptr;
    const TVekFamilyArguments arguments{m_currentProgram, m_commThread.get(), &m_completion, &m_logicalFiles, &m_display};
    return known.Maker(place, m_tokens, m_variables, arguments);
}

TVekFunction* TVekInterpreter::CreateFunctionFirstMet(uint32_t key, void* place)
{
    const auto letter = static_cast<char>(key >> 16);
    const auto code = static_cast<uint16_t>(key);
    if (!HasFamily(letter, code))
        return nullptr;
    const auto family = static_cast<size_t>(letter - 'A');
    if (const TVekFamilyResolver resolver = m_resolvers[family]) {
        m_knownMnemonics[KnownMnemonicIndex(key)] = KnownMnemonic{key, resolver(code)};
        return CreateFunction(place);
    }
    const TVekFamilyFactory factory = m_families[family];
    if (factory == nullptr)
        return nullptr;
    return factory(code, m_tokens, m_variables, GetFamilyArguments(letter));
}

void TVekInterpreter::SetFamilyFactory(char letter, TVekFamilyFactory factory)
{
    if (letter < 'A' || letter > 'Z')
        return;
    m_families[static_cast<size_t>(letter - 'A')] = factory;
    m_resolvers[static_cast<size_t>(letter - 'A')] = nullptr;
    m_knownMnemonics.fill(KnownMnemonic{});
}

void TVekInterpreter::SetFamilyResolver(char letter, TVekFamilyResolver resolver)
{
    if (letter < 'A' || letter > 'Z')
        return;
    m_resolvers[static_cast<size_t>(letter - 'A')] = resolver;
    m_knownMnemonics.fill(KnownMnemonic{});
}
