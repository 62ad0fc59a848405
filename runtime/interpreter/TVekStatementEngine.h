// The statement engine: how a statement of the interpreter thread reaches
// its instruction. Private to the interpreter (its own sources include it;
// TVekInterpreter.h only names it).
//
//   dispatch      a mnemonic's descriptor, asked of its family once and kept
//                 in an open table (KnownMnemonic): the maker, the traits,
//                 the direct runner, the binder and the declared argument
//                 count; the instruction object built in a recycled block
//   line binding  a compiled line worked out once per dispatch stamp
//                 (BindLine): whether it runs directly, and its bound runner
//   direct run    a compiled line's arguments filled as views and run by its
//                 family's direct runner (RunDirect), and the lines after it
//                 while each is ready at once (NextDirect)
//   bound chain   bound lines one after the other straight on the variables,
//                 across bound calls and returns (RunBoundLines)
//
// Invariants (asserted in debug builds):
//   - a descriptor's direct runner and declared count come with a maker,
//     its binder with a direct runner of a quick instruction, a call or a
//     return (kTraitMovesProgram: bound in a chain only, which it ends);
//   - a template runs directly or bound only at the stamp it was bound at,
//     and only with a count its descriptor accepts;
//   - every line of a bound chain is bound at the chain's stamp, of the
//     run's program, never a line a test keeps from its bound way; no runner
//     answers line 0; only a call or return answers kBoundMoved, and the
//     chain goes on after it only with the run taken afresh in the program
//     it moved to; no line of a chain runs with the voice focus or a
//     deferred show.
//
// Thread: the interpreter thread alone (SetFamily and ForceLineWay also
// before the thread starts). Owned by its interpreter, destroyed with it.
#pragma once

#include "interpreter/TVekFunction.h"
#include "interpreter/TVekInstructionFamily.h"
#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekLineTemplates.h"
#include "interpreter/TVekStatementArgs.h"
#include "interpreter/Tokenize.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CExpressionParser;
class CVekLogger;

class TVekStatementEngine {
public:
    explicit TVekStatementEngine(TVekInterpreter& interpreter);
    TVekStatementEngine(const TVekStatementEngine&) = delete;
    TVekStatementEngine& operator=(const TVekStatementEngine&) = delete;

    // --- Dispatch ---------------------------------------------------------------
    // See TVekInterpreter::SetFamily.
    void SetFamily(char letter, const TVekInstructionFamily& family);
    // The instruction of the statement in the token list, built in the
    // recycled block while it is free (else on the heap), with its
    // mnemonic's traits and declared argument count; none for an unknown
    // mnemonic or a comment. End it with Dispose.
    [[nodiscard]] TVekFunction* MakeInstruction(uint8_t& traits, TVekArgCount& count)
    {
        TVekFunction* made = CreateFunction(m_placeInUse ? nullptr : m_place, traits, count);
        if (made == static_cast<void*>(m_place))
            m_placeInUse = true;
        return made;
    }
    void Dispose(TVekFunction* made)
    {
        TVekFunction::Dispose(made, m_place);
        if (made == static_cast<void*>(m_place))
            m_placeInUse = false;
    }
    // The same, on the heap.
    [[nodiscard]] TVekFunction* CreateFunction()
    {
        uint8_t traits = 0;
        TVekArgCount count;
        return CreateFunction(nullptr, traits, count);
    }
    // Runs function (on this thread) after the check of its count by the
    // rule its family declares, if any; else as it checks its count itself.
    static void RunCounting(TVekFunction& function, TVekArgCount count);
    // TXCeptInterpreterBadParamsNumber when function's count breaks count's
    // declared rule.
    static void CheckDeclaredCount(const TVekFunction& function, TVekArgCount count);

    // --- Direct run -------------------------------------------------------------
    // Runs the compiled program line that the line statement holds, and the
    // lines after it that are ready at once, straight from their templates
    // (directly or bound), as the execute loop would run them one by one;
    // shownLine follows the line run for a report. False, with nothing
    // changed, when the line goes the usual way (tokenized, its object).
    bool RunCompiledLines(const TVekLineTemplates::Template& line, CExpressionParser* parser,
        CVekLogger* trace, int& shownLine);

    // --- Tests: the way of one program line (TVekInterpreter::ForceLineWay) -----
    void ForceLineWay(uint32_t line, TVekInterpreter::LineWay way, TVekInterpreter::LineWayCounts* counts);
    // The object way of a program line of number line was taken.
    void NoteObjectWay(uint32_t line)
    {
        if (m_forcedLine != 0 && line == m_forcedLine) [[unlikely]]
            ++m_forcedCounts->Object;
    }

private:
    // Beside the family's traits (TVekInstructionTrait): an instruction
    // without a maker, which its family's factory makes.
    static constexpr uint8_t kTraitByFactory = 16;

    // What the families' describers answered, by mnemonic: an open table,
    // each key at its hash's slot or at the first free one after it, so that
    // no two mnemonics of a program take each other's place. It starts small
    // (a program names a few dozen mnemonics) and doubles when it is three
    // quarters full, up to kKnownMnemonicSlots; that one is emptied when it is
    // three quarters full (a script may name any number of unknown
    // mnemonics). A table outgrown is kept until the engine ends: an entry a
    // run holds while its statement runs stays readable.
    struct KnownMnemonic {
        uint32_t Key = 0; // 1 << 24 | the three bytes; 0: empty
        TVekInstructionMaker Maker = nullptr; // none: made by the factory (kTraitByFactory), or unknown
        uint8_t Traits = 0; // TVekInstructionTrait bits, and kTraitByFactory
        TVekDirectRunner Direct = nullptr; // runs a compiled line's statement from its template, or none
        char Text[4] = {}; // the three bytes and a zero
        TVekLineBinder Binder = nullptr; // binds a compiled line of it, or none
        TVekArgCount Count {}; // checked before any way runs, when declared
    };
    static constexpr uint32_t kKnownMnemonicBits = 9;
    static constexpr size_t kKnownMnemonicSlots = size_t { 1 } << kKnownMnemonicBits;
    static constexpr uint32_t kFirstKnownMnemonicBits = 6;
    [[nodiscard]] size_t KnownMnemonicIndex(uint32_t key) const
    {
        return (key * 0x9E3779B1u) >> (32 - m_knownMnemonicBits);
    }
    [[nodiscard]] const KnownMnemonic* FindKnownMnemonic(uint32_t key) const
    {
        const size_t mask = (size_t { 1 } << m_knownMnemonicBits) - 1;
        for (size_t i = KnownMnemonicIndex(key);; i = (i + 1) & mask) {
            const KnownMnemonic& known = m_knownMnemonics[i];
            if (known.Key == key) [[likely]]
                return &known;
            if (known.Key == 0)
                return nullptr; // never met (the table always has a free slot)
        }
    }
    // The instruction of the statement in the token list, built at place (a
    // block of kPlaceSize bytes) when its family has a maker, else on the
    // heap, and its mnemonic's traits and declared count. A maker receives
    // every family argument.
    [[nodiscard]] TVekFunction* CreateFunction(void* place, uint8_t& traits, TVekArgCount& count);
    // The instruction of a mnemonic whose family has only a factory.
    [[nodiscard]] TVekFunction* CreateByFactory(uint32_t key);
    [[noreturn]] static void ThrowNoStatement();
    // CreateFunction for a mnemonic (1 << 24 | its three bytes) not in the
    // table: what its family answers is kept, then made.
    [[nodiscard]] TVekFunction* CreateFunctionFirstMet(
        uint32_t key, void* place, uint8_t& traits, TVekArgCount& count);
    [[nodiscard]] TVekFamilyArguments FamilyArguments() const;
    void ForgetKnownMnemonics();
    // Keeps known in the table, doubled first when it is three quarters
    // full and may grow, else emptied.
    void AddKnownMnemonic(const KnownMnemonic& known);
    void NewKnownStamp();

    // Works out for the current stamp whether compiled runs directly, and
    // binds it.
    void BindLine(const TVekLineTemplates::Template& compiled);
    // For a compiled program line: its mnemonic's entry when its mnemonic
    // has a direct runner that may run here (the line bound for it); none
    // otherwise (the line goes the usual way). Changes nothing else.
    [[nodiscard]] const KnownMnemonic* PrepareDirect(const TVekLineTemplates::Template& compiled);
    // Runs the line PrepareDirect prepared (advanced past as the execute
    // loop advances a line) by its bound runner (unless bound is false: it
    // has just refused the line), else from its filled arguments by known's
    // runner, as its instruction object would run it. False, with nothing
    // changed, when its arguments cannot be filled (the line then goes the
    // usual way).
    template <bool kNext>
    bool RunDirect(const KnownMnemonic& known, const TVekLineTemplates::Template& compiled,
        const TVekDirectContext& context, bool bound = true);
    // The tokens of a direct line whose statement failed, for its report
    // (filled: its arguments are filled already).
    void ShowFailedDirectLine(const TVekLineTemplates::Template& compiled, bool filled);
    // What a run of direct lines works with: the runners' context, the token
    // list's templates, their drops and the program's kept lines at the
    // run's start, or since a bound chain went on in the program that a call
    // or return moved to (RunBoundLines).
    struct DirectRun {
        TVekDirectContext& Context;
        const TVekLineTemplates& Templates;
        uint64_t Drops;
        std::span<const TVekLineTemplates::Template* const> Kept;
        // The interpreter's GetSlowWorkCount when the bound chain started or
        // last moved (RunBoundLines).
        uint32_t SlowWork = 0;
    };
    // Between two statements of a run, when the next one marks the activity:
    // whether another thread has asked for the thread (a posted statement, a
    // wake reason) or turned the trace on.
    [[nodiscard]] bool AskedAtTheMark(CVekLogger* trace) const;
    // After a direct line: the next line, prepared (known), when it can run
    // straight on in the same run; else none (the usual fetch then takes it).
    [[nodiscard]] const TVekLineTemplates::Template* NextDirect(
        const DirectRun& run, CVekLogger* trace, const KnownMnemonic*& known);
    // Runs compiled, a prepared bound line whose statement has started, and
    // the bound lines after it while each can run straight on, across a
    // bound call or return too when the run would go on with a bound line of
    // the program it moved to (run then is that program's); compiled is
    // then the last one run. Refused when compiled's bound runner refused it
    // (nothing changed: it is to run from its filled arguments), Between
    // when the chain ends between two statements (the next line is
    // NextDirect's, of run), Moved after a bound call or return that the
    // chain does not go on after (what follows a statement that is not
    // quick is then AfterBoundMove's, and run is to be taken afresh).
    enum class ChainEnd : uint8_t { Refused, Between, Moved };
    ChainEnd RunBoundLines(DirectRun& run, CVekLogger* trace,
        const TVekLineTemplates::Template*& compiled, int& shownLine);
    // After a bound call or return in a chain (the run's program is the one
    // it left): whether the chain may go on in the program it moved to, as
    // the run would after AfterBoundMove; if so the run is that program's
    // and what AfterBoundMove does is done. Changes nothing when it answers
    // false.
    [[nodiscard]] bool GoesOnInChain(DirectRun& run, const KnownMnemonic& moved);
    // After a bound call or return (moved, the line's statement), with
    // run's count of slow work from before it: what RunDirect does after a
    // statement that is not quick.
    void AfterBoundMove(const DirectRun& run, const KnownMnemonic& moved);
    // After a statement not known as quick: whether a run of direct lines
    // goes on (in the program the statement moved to): a call or a return
    // (kTraitMovesProgram) outside any remote procedure.
    [[nodiscard]] bool GoesOnAfterCall(const KnownMnemonic& known) const;

    TVekInterpreter& m_interpreter;
    std::array<TVekInstructionFamily, 26> m_families {};
    // 1 << m_knownMnemonicBits slots.
    std::unique_ptr<KnownMnemonic[]> m_knownMnemonics;
    uint32_t m_knownMnemonicBits = kFirstKnownMnemonicBits;
    size_t m_knownMnemonicCount = 0;
    std::vector<std::unique_ptr<KnownMnemonic[]>> m_outgrownMnemonics;
    // Changes with every change of m_knownMnemonics: a template bound at
    // another stamp is bound again.
    uint64_t m_knownStamp = 0;
    // Where a compiled line's arguments are filled for its direct runner.
    TVekDirectStorage m_direct;
    TVekStatementArgs m_directArgs;
    // The block the execute loop builds its instruction in, while in use.
    alignas(TVekFunction::kPlaceAlign) std::byte m_place[TVekFunction::kPlaceSize];
    bool m_placeInUse = false;
    // ForceLineWay: the forced line (0: none), the line never run bound (0:
    // none), the line never run from its template (0: none) and the counts.
    uint32_t m_forcedLine = 0;
    uint32_t m_directOnlyLine = 0;
    uint32_t m_objectOnlyLine = 0;
    TVekInterpreter::LineWayCounts* m_forcedCounts = nullptr;
};

// Inline: every statement that goes the object way makes its instruction
// here.
inline TVekFamilyArguments TVekStatementEngine::FamilyArguments() const
{
    return { m_interpreter.m_currentProgram, m_interpreter.m_commThread.get(),
        m_interpreter.m_completion.get(), &m_interpreter.m_logicalFiles, m_interpreter.m_display.get() };
}

inline TVekFunction* TVekStatementEngine::CreateFunction(void* place, uint8_t& traits, TVekArgCount& count)
{
    TVekTokenList& tokens = m_interpreter.m_tokens;
    if (tokens.GetCount() == 0)
        ThrowNoStatement();
    const TVekToken& mnemonic = tokens.GetToken(0);
    if (mnemonic.GetLength() != 3)
        return nullptr; // also the comment token "**"
    const uint8_t* bytes = mnemonic.GetData();
    const uint32_t key = (1u << 24) | (static_cast<uint32_t>(bytes[0]) << 16)
        | (static_cast<uint32_t>(bytes[1]) << 8) | bytes[2];
    const KnownMnemonic* found = FindKnownMnemonic(key);
    if (found == nullptr) [[unlikely]]
        return CreateFunctionFirstMet(key, place, traits, count);
    const KnownMnemonic& known = *found;
    traits = known.Traits;
    count = known.Count;
    if (known.Maker != nullptr)
        return known.Maker(place, tokens, m_interpreter.m_variables, FamilyArguments());
    return (known.Traits & kTraitByFactory) ? CreateByFactory(key) : nullptr;
}
