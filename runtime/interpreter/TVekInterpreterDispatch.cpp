// The instruction dispatcher: token 0 (three bytes) selects a family by its
// first letter; the family's factory turns the code of the other two letters
// (the first high) into an instruction object. Unknown mnemonics create
// nothing and raise nothing: the execute loop skips the line.
//
// A family with a resolver is asked once per mnemonic for the maker of the
// code's class; the answer is kept in a small table by mnemonic (emptied
// whenever a family is replaced, so a replaced family is never called through
// what it answered), and the execute loop's instruction is then built in the
// interpreter's recycled block instead of on the heap. The table also keeps,
// per mnemonic, whether its family has only a factory (asked every time, as
// its factories read run-time state), and the mnemonic's traits: where the
// execute loop runs the instruction and whether it lets a deferred show wait,
// and the family's direct runner of the mnemonic, if any.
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

uint8_t TVekInterpreter::MnemonicTraits(uint32_t key)
{
    constexpr auto mnemonic = [](const char (&text)[4]) {
        return (1u << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 16)
            | (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8) | static_cast<uint8_t>(text[2]);
    };
    switch (static_cast<char>(key >> 16)) {
    case 'D':
        return kTraitAsksUserInterface | kTraitDisplay | kTraitKeepsShowDeferred;
    case 'Z':
        return kTraitAsksUserInterface;
    case 'P':
        return kTraitKeepsShowDeferred;
    default:
        break;
    }
    if (key == mnemonic("IRS") || key == mnemonic("SPI"))
        return kTraitUserInterface;
    if (key == mnemonic("SPD"))
        return kTraitKeepsShowDeferred;
    // Work on values in memory (the branches that may load a program, start
    // a process or a procedure, or end one, are not among them).
    if (static_cast<char>(key >> 16) == 'V')
        return kTraitQuick;
    if (key == mnemonic("BIF") || key == mnemonic("BLP") || key == mnemonic("BSK") || key == mnemonic("BCP")
        || key == mnemonic("BPP") || key == mnemonic("BPR"))
        return kTraitQuick;
    return 0;
}

TVekFunction* TVekInterpreter::CreateFunction()
{
    uint8_t traits = 0;
    return CreateFunction(nullptr, traits);
}

void TVekInterpreter::ThrowNoStatement()
{
    throw TException();
}

TVekFunction* TVekInterpreter::CreateByFactory(uint32_t key)
{
    const auto letter = static_cast<char>(key >> 16);
    return m_families[static_cast<size_t>(letter - 'A')](
        static_cast<uint16_t>(key), m_tokens, m_variables, GetFamilyArguments(letter));
}

TVekFunction* TVekInterpreter::CreateFunctionFirstMet(uint32_t key, void* place, uint8_t& traits)
{
    const auto letter = static_cast<char>(key >> 16);
    const auto code = static_cast<uint16_t>(key);
    KnownMnemonic known{key, nullptr, MnemonicTraits(key)};
    known.Text[0] = letter;
    known.Text[1] = static_cast<char>(key >> 8);
    known.Text[2] = static_cast<char>(key);
    if (HasFamily(letter, code)) {
        const auto family = static_cast<size_t>(letter - 'A');
        if (const TVekFamilyResolver resolver = m_resolvers[family]) {
            known.Maker = resolver(code);
            if (const TVekDirectResolver direct = m_directResolvers[family]; direct != nullptr && known.Maker != nullptr)
                known.Direct = direct(code);
            if (const TVekBinderResolver binder = m_binderResolvers[family]; binder != nullptr && known.Direct != nullptr)
                known.Binder = binder(code);
        }
        else if (m_families[family] != nullptr)
            known.Traits |= kTraitByFactory;
    }
    m_knownMnemonics[KnownMnemonicIndex(key)] = known;
    NewKnownStamp();
    return CreateFunction(place, traits);
}

void TVekInterpreter::SetFamilyFactory(char letter, TVekFamilyFactory factory)
{
    if (letter < 'A' || letter > 'Z')
        return;
    m_families[static_cast<size_t>(letter - 'A')] = factory;
    m_resolvers[static_cast<size_t>(letter - 'A')] = nullptr;
    m_directResolvers[static_cast<size_t>(letter - 'A')] = nullptr;
    m_binderResolvers[static_cast<size_t>(letter - 'A')] = nullptr;
    ForgetKnownMnemonics();
}

void TVekInterpreter::SetFamilyResolver(char letter, TVekFamilyResolver resolver)
{
    if (letter < 'A' || letter > 'Z')
        return;
    m_resolvers[static_cast<size_t>(letter - 'A')] = resolver;
    m_directResolvers[static_cast<size_t>(letter - 'A')] = nullptr;
    m_binderResolvers[static_cast<size_t>(letter - 'A')] = nullptr;
    ForgetKnownMnemonics();
}

void TVekInterpreter::SetFamilyDirect(char letter, TVekDirectResolver resolver)
{
    if (letter < 'A' || letter > 'Z')
        return;
    m_directResolvers[static_cast<size_t>(letter - 'A')] = resolver;
    m_binderResolvers[static_cast<size_t>(letter - 'A')] = nullptr;
    ForgetKnownMnemonics();
}

void TVekInterpreter::SetFamilyBinder(char letter, TVekBinderResolver resolver)
{
    if (letter < 'A' || letter > 'Z')
        return;
    m_binderResolvers[static_cast<size_t>(letter - 'A')] = resolver;
    ForgetKnownMnemonics();
}

void TVekInterpreter::ForceLineWay(uint32_t line, LineWay way, LineWayCounts* counts)
{
    if (counts == nullptr)
        line = 0;
    m_forcedLine = line;
    m_forcedCounts = counts;
    m_directOnlyLine = way == LineWay::Direct ? line : 0;
    m_objectOnlyLine = way == LineWay::Object ? line : 0;
}

void TVekInterpreter::ForgetKnownMnemonics()
{
    m_knownMnemonics.fill(KnownMnemonic{});
    NewKnownStamp();
}

void TVekInterpreter::NewKnownStamp()
{
    // Unique among every interpreter's stamps, so a template never takes
    // another dispatch's binding for its own.
    static std::atomic<uint64_t> last{0};
    m_knownStamp = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TVekInterpreter::BindLine(const TVekLineTemplates::Template& compiled)
{
    // What the execute loop would do around the instruction, it does for a
    // direct line: a statement that runs elsewhere, or that its family has
    // not been asked about yet, goes the usual way (asked, the mnemonic
    // changes the stamp).
    compiled.DirectEntry = nullptr;
    compiled.BoundRun = nullptr;
    compiled.BoundStamp = m_knownStamp;
    if (compiled.Mnemonic == 0 || !compiled.Viewable)
        return;
    const KnownMnemonic& known = m_knownMnemonics[KnownMnemonicIndex(compiled.Mnemonic)];
    if (known.Key != compiled.Mnemonic || known.Direct == nullptr
        || (known.Traits & (kTraitAsksUserInterface | kTraitUserInterface)) != 0)
        return;
    compiled.DirectEntry = &known;
    // Only quick statements are bound: a run of direct lines takes a bound
    // line for one (RunDirect, RunBoundLines).
    if (known.Binder != nullptr && (known.Traits & kTraitQuick) != 0)
        compiled.BoundRun = known.Binder(
            TVekBindLine{static_cast<uint32_t>(compiled.BindTokens.size()), compiled.BindTokens.data()}, compiled.Bound);
}
