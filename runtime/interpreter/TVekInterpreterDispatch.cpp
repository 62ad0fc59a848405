// The instruction dispatcher: token 0 (three bytes) selects a family by its
// first letter; the family describes the instruction of the code of the
// other two letters (the first high) once per mnemonic, and its factory
// makes those that have no maker of their own. Unknown mnemonics create
// nothing and raise nothing: the execute loop skips the line.
//
// What a family answers is kept in a table by mnemonic (emptied whenever a
// family is replaced, so a replaced family is never called through what it
// answered): the maker, with which the execute loop builds the instruction
// in the interpreter's recycled block instead of on the heap, or the mark
// that the factory makes it (asked every time, as factories read run-time
// state); the traits (where the execute loop runs the instruction and
// whether it lets a deferred show wait); the direct runner and the binder;
// the argument count the family declares, checked here before the
// instruction runs any way.
#include "interpreter/TVekInterpreter.h"

#include "interpreter/TVekFunction.h"

#include "foundation/TException.h"

#include <cassert>

static_assert(TVekInterpreter::kPlaceSize == TVekFunction::kPlaceSize
    && TVekInterpreter::kPlaceAlign == TVekFunction::kPlaceAlign);

TVekFunction* TVekInterpreter::CreateFunction()
{
    uint8_t traits = 0;
    TVekArgCount count;
    return CreateFunction(nullptr, traits, count);
}

void TVekInterpreter::CheckDeclaredCount(const TVekFunction& function, TVekArgCount count)
{
    if (count.IsDeclared() && !count.Fits(function.GetCount()))
        throw TXCeptInterpreterBadParamsNumber();
}

void TVekInterpreter::RunCounting(TVekFunction& function, TVekArgCount count)
{
    if (!count.IsDeclared()) {
        (void)function.Run();
        return;
    }
    CheckDeclaredCount(function, count);
    (void)function.RunCounted();
}

void TVekInterpreter::ThrowNoStatement()
{
    throw TException();
}

TVekFunction* TVekInterpreter::CreateByFactory(uint32_t key)
{
    static_assert((kTraitByFactory
                      & (kTraitAsksUserInterface | kTraitDisplay | kTraitUserInterface | kTraitKeepsShowDeferred
                          | kTraitQuick))
        == 0);
    const auto letter = static_cast<char>(key >> 16);
    const TVekFamilyArguments arguments{
        m_currentProgram, m_commThread.get(), &m_completion, &m_logicalFiles, &m_display};
    return m_families[static_cast<size_t>(letter - 'A')].Factory(static_cast<uint16_t>(key), m_tokens, m_variables, arguments);
}

TVekFunction* TVekInterpreter::CreateFunctionFirstMet(uint32_t key, void* place, uint8_t& traits, TVekArgCount& count)
{
    const auto letter = static_cast<char>(key >> 16);
    const auto code = static_cast<uint16_t>(key);
    KnownMnemonic known{key};
    known.Text[0] = letter;
    known.Text[1] = static_cast<char>(key >> 8);
    known.Text[2] = static_cast<char>(key);
    if (letter >= 'A' && letter <= 'Z') {
        const TVekInstructionFamily& family = m_families[static_cast<size_t>(letter - 'A')];
        TVekInstructionDescriptor descriptor;
        if (family.Describe != nullptr)
            descriptor = family.Describe(code);
        assert((descriptor.Traits & kTraitByFactory) == 0);
        // A direct runner runs what the maker's class runs, and only quick
        // lines are bound: a descriptor that breaks this is a family's mistake.
        assert(descriptor.Direct == nullptr || descriptor.Maker != nullptr);
        assert(descriptor.Binder == nullptr || (descriptor.Direct != nullptr && (descriptor.Traits & kTraitQuick)));
        // A declared count belongs to the maker's class, which checks the
        // same rule when it runs itself.
        assert(!descriptor.Count.IsDeclared() || descriptor.Maker != nullptr);
        known.Traits = descriptor.Traits;
        if (descriptor.Maker != nullptr) {
            known.Maker = descriptor.Maker;
            known.Direct = descriptor.Direct;
            known.Binder = known.Direct != nullptr ? descriptor.Binder : nullptr;
            known.Count = descriptor.Count;
        } else if (family.Factory != nullptr) {
            known.Traits |= kTraitByFactory;
        }
    }
    if (m_knownMnemonicCount + 1 > kKnownMnemonicSlots * 3 / 4)
        ForgetKnownMnemonics();
    size_t slot = KnownMnemonicIndex(key);
    while (m_knownMnemonics[slot].Key != 0)
        slot = (slot + 1) & (kKnownMnemonicSlots - 1);
    m_knownMnemonics[slot] = known;
    ++m_knownMnemonicCount;
    NewKnownStamp();
    return CreateFunction(place, traits, count);
}

void TVekInterpreter::SetFamily(char letter, const TVekInstructionFamily& family)
{
    if (letter < 'A' || letter > 'Z')
        return;
    m_families[static_cast<size_t>(letter - 'A')] = family;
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
    m_knownMnemonicCount = 0;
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
    const KnownMnemonic* found = FindKnownMnemonic(compiled.Mnemonic);
    if (found == nullptr || found->Direct == nullptr
        || (found->Traits & (kTraitAsksUserInterface | kTraitUserInterface)) != 0)
        return;
    const KnownMnemonic& known = *found;
    // A line whose count its descriptor refuses goes its instruction's way,
    // which reports it: direct and bound runners take only lines of a count
    // that fits (a compiled line's count never changes).
    if (known.Count.IsDeclared() && !known.Count.Fits(static_cast<uint32_t>(compiled.Tokens.size())))
        return;
    compiled.DirectEntry = &known;
    // Only quick statements are bound: a run of direct lines takes a bound
    // line for one (RunDirect, RunBoundLines).
    if (known.Binder != nullptr && (known.Traits & kTraitQuick) != 0)
        compiled.BoundRun = known.Binder(
            TVekBindLine{static_cast<uint32_t>(compiled.BindTokens.size()), compiled.BindTokens.data()}, compiled.Bound);
}
