// The statement engine (TVekStatementEngine.h). Divisions: dispatch (the
// descriptors by mnemonic, making instructions, the declared counts), line
// binding, the direct run of compiled lines and the bound chain.
//
// Dispatch: token 0 (three bytes) selects a family by its first letter; the
// family describes the instruction of the code of the other two letters (the
// first high) once per mnemonic, and its factory makes those that have no
// maker of their own. Unknown mnemonics create nothing and raise nothing:
// the execute loop skips the line.
//
// What a family answers is kept in a table by mnemonic (emptied whenever a
// family is replaced, so a replaced family is never called through what it
// answered): the maker, with which the execute loop builds the instruction
// in the recycled block instead of on the heap, or the mark that the factory
// makes it (asked every time, as factories read run-time state); the traits
// (where the execute loop runs the instruction and whether it lets a
// deferred show wait); the direct runner and the binder; the argument count
// the family declares, checked here before the instruction runs any way.
#include "interpreter/TVekStatementEngine.h"

#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekSourceCode.h"
#include "interpreter/Tokenize.h"

#include "foundation/CVekLogger.h"
#include "foundation/CVekProcedureContext.h"
#include "foundation/TException.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>

TVekStatementEngine::TVekStatementEngine(TVekInterpreter& interpreter)
    : m_interpreter(interpreter)
    , m_knownMnemonics(std::make_unique<KnownMnemonic[]>(size_t { 1 } << kFirstKnownMnemonicBits))
{
    NewKnownStamp();
}

// --- Dispatch ----------------------------------------------------------------------

void TVekStatementEngine::CheckDeclaredCount(const TVekFunction& function, TVekArgCount count)
{
    if (count.IsDeclared() && !count.Fits(function.GetCount()))
        throw TXCeptInterpreterBadParamsNumber();
}

void TVekStatementEngine::RunCounting(TVekFunction& function, TVekArgCount count)
{
    if (!count.IsDeclared()) {
        (void)function.Run();
        return;
    }
    CheckDeclaredCount(function, count);
    (void)function.RunCounted();
}

void TVekStatementEngine::ThrowNoStatement()
{
    throw TException();
}

TVekFunction* TVekStatementEngine::CreateByFactory(uint32_t key)
{
    static_assert((kTraitByFactory
                      & (kTraitAsksUserInterface | kTraitDisplay | kTraitUserInterface
                          | kTraitKeepsShowDeferred | kTraitQuick))
        == 0);
    const auto letter = static_cast<char>(key >> 16);
    return m_families[static_cast<size_t>(letter - 'A')].Factory(
        static_cast<uint16_t>(key), m_interpreter.m_tokens, m_interpreter.m_variables, FamilyArguments());
}

TVekFunction* TVekStatementEngine::CreateFunctionFirstMet(
    uint32_t key, void* place, uint8_t& traits, TVekArgCount& count)
{
    const auto letter = static_cast<char>(key >> 16);
    const auto code = static_cast<uint16_t>(key);
    KnownMnemonic known { key };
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
        // lines, calls and returns are bound: a descriptor that breaks this
        // is a family's mistake.
        assert(descriptor.Direct == nullptr || descriptor.Maker != nullptr);
        assert(descriptor.Binder == nullptr
            || (descriptor.Direct != nullptr && (descriptor.Traits & (kTraitQuick | kTraitMovesProgram))));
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
    AddKnownMnemonic(known);
    return CreateFunction(place, traits, count);
}

void TVekStatementEngine::AddKnownMnemonic(const KnownMnemonic& known)
{
    size_t slots = size_t { 1 } << m_knownMnemonicBits;
    if (m_knownMnemonicCount + 1 > slots * 3 / 4) {
        if (slots < kKnownMnemonicSlots) {
            // Every entry moves: a template bound to the old table is bound
            // again (the stamp below changes).
            std::unique_ptr<KnownMnemonic[]> old = std::move(m_knownMnemonics);
            ++m_knownMnemonicBits;
            m_knownMnemonics = std::make_unique<KnownMnemonic[]>(slots * 2);
            const size_t count = m_knownMnemonicCount;
            m_knownMnemonicCount = 0;
            for (size_t i = 0; i < slots; ++i)
                if (old[i].Key != 0)
                    AddKnownMnemonic(old[i]);
            assert(m_knownMnemonicCount == count);
            (void)count;
            m_outgrownMnemonics.push_back(std::move(old));
            slots *= 2;
        } else {
            ForgetKnownMnemonics();
        }
    }
    const size_t mask = slots - 1;
    size_t slot = KnownMnemonicIndex(known.Key);
    while (m_knownMnemonics[slot].Key != 0) {
        assert(m_knownMnemonics[slot].Key != known.Key);
        slot = (slot + 1) & mask;
    }
    m_knownMnemonics[slot] = known;
    ++m_knownMnemonicCount;
    NewKnownStamp();
}

void TVekStatementEngine::SetFamily(char letter, const TVekInstructionFamily& family)
{
    if (letter < 'A' || letter > 'Z')
        return;
    m_families[static_cast<size_t>(letter - 'A')] = family;
    ForgetKnownMnemonics();
}

void TVekStatementEngine::ForceLineWay(
    uint32_t line, TVekInterpreter::LineWay way, TVekInterpreter::LineWayCounts* counts)
{
    if (counts == nullptr)
        line = 0;
    m_forcedLine = line;
    m_forcedCounts = counts;
    m_directOnlyLine = way == TVekInterpreter::LineWay::Direct ? line : 0;
    m_objectOnlyLine = way == TVekInterpreter::LineWay::Object ? line : 0;
}

void TVekStatementEngine::ForgetKnownMnemonics()
{
    // Each family is set at the start, the table still empty.
    if (m_knownMnemonicCount != 0) {
        std::fill_n(m_knownMnemonics.get(), size_t { 1 } << m_knownMnemonicBits, KnownMnemonic {});
        m_knownMnemonicCount = 0;
    }
    NewKnownStamp();
}

void TVekStatementEngine::NewKnownStamp()
{
    // Unique among every interpreter's stamps, so a template never takes
    // another dispatch's binding for its own.
    static std::atomic<uint64_t> last { 0 };
    m_knownStamp = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// --- Line binding ------------------------------------------------------------------

void TVekStatementEngine::BindLine(const TVekLineTemplates::Template& compiled)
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
    // Only quick statements, calls and returns are bound: a run of direct
    // lines takes a bound line for one (RunDirect, RunBoundLines; a call or
    // a return runs bound in a chain only, where it ends the chain).
    if (known.Binder != nullptr && (known.Traits & (kTraitQuick | kTraitMovesProgram)) != 0)
        compiled.BoundRun = known.Binder(
            TVekBindLine { static_cast<uint32_t>(compiled.BindTokens.size()), compiled.BindTokens.data() },
            compiled.Bound);
}

// --- Direct run and the bound chain ----------------------------------------------

// The steps of a run of direct lines, inlined into RunCompiledLines. Each
// takes the interpreter into a local reference (in), which stays in a
// register: the member reference would be read again from memory after
// every call the compiler cannot see into (the runners), a few instructions
// a statement.
[[gnu::always_inline]] inline const TVekStatementEngine::KnownMnemonic* TVekStatementEngine::PrepareDirect(
    const TVekLineTemplates::Template& compiled)
{
    TVekInterpreter& in = m_interpreter;
    if (compiled.BoundStamp != m_knownStamp) [[unlikely]]
        BindLine(compiled);
    const auto* known = static_cast<const KnownMnemonic*>(compiled.DirectEntry);
    // A deferred show waits for the statement's own way.
    if (known == nullptr || (in.m_deferredShow && !(known->Traits & kTraitKeepsShowDeferred)))
        return nullptr;
    if (m_objectOnlyLine != 0 && in.m_currentProgram != nullptr
        && in.m_currentProgram->GetNextLine() == m_objectOnlyLine) [[unlikely]]
        return nullptr; // forced to its instruction object (ForceLineWay)
    return known;
}

template <bool kNext>
[[gnu::always_inline]] inline bool TVekStatementEngine::RunDirect(const KnownMnemonic& known,
    const TVekLineTemplates::Template& compiled, const TVekDirectContext& context, bool bound)
{
    TVekInterpreter& in = m_interpreter;
    // What the line's statement leaves for a report is set before it runs,
    // as the instruction's way sets it (and sets it again, alike, when the
    // line goes that way after all). A next line of a run (kNext) is of the
    // context's program, ready to fetch (NextDirect).
    TVekSourceCode* const program = kNext ? context.Program : in.m_currentProgram;
    const bool advancing = kNext || (in.m_readyToFetch.load(std::memory_order_relaxed) && program != nullptr);
    uint32_t line = 0;
    if (advancing) {
        line = program->GetNextLine();
        in.m_lastLine = line;
        std::memcpy(in.m_lastProgramCode, program->GetCode(), 2);
    }
    std::memcpy(in.m_lastMnemonic, known.Text, sizeof known.Text);
    bool filled = false;
    uint32_t workBefore = 0; // GetSlowWorkCount before a statement that is not quick
    try {
        uint32_t next = kBoundRefused;
        if (compiled.BoundRun != nullptr && (known.Traits & kTraitQuick) && advancing && bound
            && line != m_directOnlyLine) {
            assert(compiled.BoundStamp == m_knownStamp && context.Program == program);
            next = compiled.BoundRun(compiled.Bound, context, line);
        }
        if (next == kBoundRefused) {
            if (!FillDirectArgs(compiled, in.m_variables, m_direct, m_directArgs))
                return false;
            // BindLine let only a count the descriptor accepts run here.
            assert(!known.Count.IsDeclared() || known.Count.Fits(m_directArgs.Count));
            filled = true;
            if (advancing)
                program->SetNextLine(line + 1);
            if (m_forcedLine != 0 && advancing && line == m_forcedLine) [[unlikely]]
                ++m_forcedCounts->Direct;
            // As the instruction's way does: a statement may show the data
            // files, but a record instruction works through its entry alone.
            if (!(known.Traits & kTraitQuick)) {
                workBefore = in.GetSlowWorkCount();
                if (known.Text[0] != 'F')
                    in.m_logicalFiles.FlushWrites();
            }
            known.Direct(m_directArgs, context);
        } else {
            assert(next != 0);
            program->SetNextLine(next);
            if (line == m_forcedLine) [[unlikely]]
                ++m_forcedCounts->Bound;
        }
    } catch (...) {
        // Reported as a failure of the instruction: the line is passed as
        // the instruction's way passes a line that fails.
        if (advancing && !filled)
            program->SetNextLine(line + 1);
        ShowFailedDirectLine(compiled, filled);
        throw;
    }
    if (in.m_voiceFocus && in.m_readyToFetch.load(std::memory_order_relaxed))
        in.m_host.RemoveVoiceFocus();
    // A line that ran bound (not filled) is of a quick statement, the only
    // ones bound (BindLine), and a next line of a run was not fetched: what
    // follows has nothing to do for it.
    if (kNext && !filled)
        return true;
    if (!(known.Traits & kTraitQuick))
        in.AfterSlowStatement(known.Traits, workBefore);
    // Templates forgotten while this line was fetched go now, as at the end
    // of a tokenizing.
    if (TVekLineTemplates& templates = in.m_tokens.GetTemplates(); templates.HasDropped()) [[unlikely]] {
        in.m_tokens.ForgetMemos();
        templates.ReleaseDropped();
    }
    return true;
}

[[gnu::always_inline]] inline bool TVekStatementEngine::AskedAtTheMark(CVekLogger* trace) const
{
    TVekInterpreter& in = m_interpreter;
    return in.m_statementsToMark == 0
        && (in.m_pending.load(std::memory_order_acquire) != nullptr
            || in.m_wakeReasons.load(std::memory_order_acquire) != 0
            || (trace != nullptr && trace->IsActive()));
}

void TVekStatementEngine::ShowFailedDirectLine(const TVekLineTemplates::Template& compiled, bool filled)
{
    // The list shows the statement's tokens as the instruction saw them (as
    // they are now, for a bound line).
    m_interpreter.m_tokens.Clear();
    if (filled || FillDirectArgs(compiled, m_interpreter.m_variables, m_direct, m_directArgs))
        for (uint32_t i = 0; i < m_directArgs.Count; ++i)
            m_interpreter.m_tokens.AddToken().Assign(m_directArgs.Args[i].Text);
}

[[gnu::always_inline]] inline TVekStatementEngine::ChainEnd TVekStatementEngine::RunBoundLines(
    DirectRun& run, CVekLogger* trace, const TVekLineTemplates::Template*& compiled, int& shownLine)
{
    TVekInterpreter& in = m_interpreter;
    // Bound lines, one after the other, with the statement's start already
    // done for the first. A bound runner only writes plain variables and
    // moves inside its program: the program, its kept lines, the retired
    // program, the readiness to fetch, the deferred show and the stamp stay
    // as they were, so that between two bound lines only what other threads
    // may ask for is looked at (NextDirect's order), and the next line needs
    // no more than to be bound at this stamp. A bound call or return is the
    // exception: after it the chain goes on only as the run would go on
    // after its direct way (GoesOnInChain), in the program it moved to, with
    // everything NextDirect looks at looked at again. What the statement
    // leaves for a report is set as RunDirect sets it; the mnemonic of the
    // last line run is set when the chain ends.
    TVekSourceCode* program = run.Context.Program;
    std::memcpy(in.m_lastProgramCode, program->GetCode(), 2);
    // A bound line that is not a call or a return works on values in memory
    // alone: the slow work counted from here to a call or a return is that
    // call's or return's (or another thread's, which only makes a mark more).
    run.SlowWork = in.GetSlowWorkCount();
    const uint64_t stamp = compiled->BoundStamp;
    struct LastMnemonic {
        char (&Text)[4];
        const TVekLineTemplates::Template*& Line;
        ~LastMnemonic()
        {
            std::memcpy(Text, static_cast<const KnownMnemonic*>(Line->DirectEntry)->Text, sizeof Text);
        }
    } lastMnemonic { in.m_lastMnemonic, compiled };
    const TVekDirectContext& context = run.Context;
    const TVekLineTemplates::Template* const* kept = run.Kept.data();
    size_t keptCount = run.Kept.size();
    const uint32_t forcedLine = m_forcedLine; // set before the thread starts
    uint32_t line = program->GetNextLine();
    try {
        for (;;) {
            // Every line of the chain is bound at the chain's stamp, of the
            // run's program, and never one a test keeps from its bound way.
            assert(compiled->BoundRun != nullptr && compiled->BoundStamp == stamp && stamp == m_knownStamp
                && in.m_currentProgram == program && run.Context.Program == program);
            assert(line != m_directOnlyLine && !in.m_voiceFocus && !in.m_deferredShow);
            in.m_lastLine = line;
            uint32_t next = compiled->BoundRun(compiled->Bound, context, line);
            bool moved = false;
            if (next >= kBoundMoved) [[unlikely]] {
                if (next == kBoundRefused)
                    return ChainEnd::Refused;
                // A call or a return: it has moved to another program (or
                // ended the run).
                if (line == forcedLine) [[unlikely]]
                    ++m_forcedCounts->BoundCalls;
                if (!GoesOnInChain(run, *static_cast<const KnownMnemonic*>(compiled->DirectEntry)))
                    return ChainEnd::Moved;
                // The run is now the program's it moved to: from here on the
                // chain ends as between two of its statements, and NextDirect
                // finds the run as the chain leaves it.
                program = run.Context.Program;
                kept = run.Kept.data();
                keptCount = run.Kept.size();
                next = program->GetNextLine();
                if (in.m_retiredProgram != nullptr || !in.m_readyToFetch.load(std::memory_order_relaxed)
                    || in.m_deferredShow || stamp != m_knownStamp)
                    return ChainEnd::Between;
                moved = true;
            } else {
                assert(next != 0);
                if (line == forcedLine) [[unlikely]]
                    ++m_forcedCounts->Bound;
                program->SetNextLine(next);
            }
            if (in.m_control.load(std::memory_order_acquire) != 0)
                return ChainEnd::Between;
            if (AskedAtTheMark(trace))
                return ChainEnd::Between;
            // A line whose way a test forces is taken by NextDirect.
            if (next >= keptCount || next == forcedLine)
                return ChainEnd::Between;
            const TVekLineTemplates::Template* following = kept[next];
            if (following == nullptr || following->BoundRun == nullptr || following->BoundStamp != stamp)
                return ChainEnd::Between;
            if (moved) [[unlikely]]
                std::memcpy(in.m_lastProgramCode, program->GetCode(), 2);
            compiled = following;
            line = next;
            shownLine = static_cast<int>(next);
            in.StartStatement();
        }
    } catch (...) {
        program->SetNextLine(line + 1);
        ShowFailedDirectLine(*compiled, false);
        throw;
    }
}

[[gnu::always_inline]] inline const TVekLineTemplates::Template* TVekStatementEngine::NextDirect(
    const DirectRun& run, CVekLogger* trace, const KnownMnemonic*& known)
{
    TVekInterpreter& in = m_interpreter;
    // The next line runs in the same run when the fetch would find it at
    // once (a line of the program kept by its number, nothing posted, no
    // program retired), Execute's run would go on with it (no wake reason,
    // no control request, the trace off) and it runs directly too. Its
    // fetch and the start of its statement then change nothing the line
    // run does not set itself: the pending flag and the self-wake would be
    // set and cleared again at once. The run stays in its program (the
    // direct runners of quick statements only jump inside it, a run ends
    // after any other, and the run has one), whose kept lines
    // change only with a look-up or a drop of templates.
    //
    // A control request (quit, restart, pause) is seen between every two
    // statements. What else other threads ask for (a posted statement, a
    // wake reason, the trace turned on) is looked at when the next statement
    // marks the activity: after any statement not known as quick, and else
    // once in kStatementsPerMark statements, a few microseconds of
    // quick ones. A quick statement asks for none of these itself.
    TVekSourceCode* const program = in.m_currentProgram;
    if (program != run.Context.Program || in.m_retiredProgram != nullptr
        || !in.m_readyToFetch.load(std::memory_order_relaxed)
        || in.m_control.load(std::memory_order_acquire) != 0 || run.Templates.GetDropCount() != run.Drops)
        return nullptr;
    if (AskedAtTheMark(trace))
        return nullptr;
    const uint32_t number = program->GetNextLine();
    if (number >= run.Kept.size() || run.Kept[number] == nullptr)
        return nullptr;
    const TVekLineTemplates::Template* compiled = run.Kept[number];
    known = PrepareDirect(*compiled);
    return known != nullptr ? compiled : nullptr;
}

[[gnu::always_inline]] inline bool TVekStatementEngine::GoesOnAfterCall(const KnownMnemonic& known) const
{
    // A remote procedure's end is handed to the thread that waits for it
    // when the statement ends: its call and return end the run.
    const TVekInterpreter& in = m_interpreter;
    if (!(known.Traits & kTraitMovesProgram) || in.m_remoteProcedure.load(std::memory_order_relaxed))
        return false;
    const CVekProcedureContext* finished = in.m_finishedContext.get();
    const CVekProcedureContext* active = in.m_activeContext.get();
    return (finished == nullptr || finished->GetKind() == 0) && (active == nullptr || active->GetKind() == 0);
}

[[gnu::always_inline]] inline void TVekStatementEngine::AfterBoundMove(const DirectRun& run, const KnownMnemonic& moved)
{
    // What RunDirect does after a statement that is not quick (the chain was
    // entered without the voice focus; a call may have taken it).
    TVekInterpreter& in = m_interpreter;
    if (in.m_voiceFocus && in.m_readyToFetch.load(std::memory_order_relaxed))
        in.m_host.RemoveVoiceFocus();
    in.AfterSlowStatement(moved.Traits, run.SlowWork);
    if (TVekLineTemplates& templates = in.m_tokens.GetTemplates(); templates.HasDropped()) [[unlikely]] {
        in.m_tokens.ForgetMemos();
        templates.ReleaseDropped();
    }
}

[[gnu::always_inline]] inline bool TVekStatementEngine::GoesOnInChain(DirectRun& run, const KnownMnemonic& moved)
{
    // The run's way after a bound call or return (AfterBoundMove, then the
    // outer loop of RunCompiledLines), without leaving the chain: templates
    // dropped meanwhile, a remote procedure's call or return and the end of
    // the program let the chain end for that way to take them.
    TVekInterpreter& in = m_interpreter;
    assert(moved.Traits & kTraitMovesProgram);
    if (in.m_tokens.GetTemplates().HasDropped() || !GoesOnAfterCall(moved))
        return false;
    TVekSourceCode* const program = in.m_currentProgram;
    if (program == nullptr)
        return false;
    in.AfterSlowStatement(moved.Traits, run.SlowWork);
    run.SlowWork = in.GetSlowWorkCount();
    run.Context.Program = program;
    run.Drops = run.Templates.GetDropCount();
    run.Kept = program->KeptTemplates(run.Templates);
    return true;
}

bool TVekStatementEngine::RunCompiledLines(
    const TVekLineTemplates::Template& first, CExpressionParser* parser, CVekLogger* trace, int& shownLineOut)
{
    TVekInterpreter& in = m_interpreter;
    // The line shown in a report is kept here and handed back however the
    // run ends (a throw included), so that the chain does not write through
    // a reference at every line.
    int shownLine = shownLineOut;
    struct HandBack {
        int& Out;
        const int& Value;
        ~HandBack() { Out = Value; }
    } handBack { shownLineOut, shownLine };
    const TVekLineTemplates::Template* line = &first;
    const KnownMnemonic* known = PrepareDirect(*line);
    if (known == nullptr)
        return false;
    if (const TVekDirectContext context { in.m_variables, in.m_currentProgram, parser, &in.m_logicalFiles };
        !RunDirect<false>(*known, *line, context))
        return false;
    // The lines after it, as long as each is ready at once and runs directly
    // too, run here: what Execute's run and the start of a statement do
    // between two statements is done in between, in the same order
    // (NextDirect). A line that turns out not to run directly is fetched for
    // the usual way.
    in.SetStage("Execute > Direct", 385);
    const TVekLineTemplates& templates = in.m_tokens.GetTemplates();
    for (;;) {
        // A statement not known as quick may have left the program, or
        // unloaded it: the run ends with it, unless it is a call or a return
        // of a script's own procedure, after which the run goes on in the
        // program it moved to, taken afresh (its kept lines, the drops).
        if (!(known->Traits & kTraitQuick) && !GoesOnAfterCall(*known))
            return true;
        TVekSourceCode* const program = in.m_currentProgram;
        if (program == nullptr)
            return true;
        // The run's program changes when a bound chain goes on after a call
        // or a return.
        TVekDirectContext context { in.m_variables, program, parser, &in.m_logicalFiles };
        DirectRun run { context, templates, templates.GetDropCount(), program->KeptTemplates(templates) };
        for (;;) {
            line = NextDirect(run, trace, known);
            if (line == nullptr)
                return true;
            const uint32_t number = context.Program->GetNextLine();
            shownLine = static_cast<int>(number);
            in.StartStatement();
            bool bound = m_directOnlyLine == 0 || number != m_directOnlyLine;
            if (bound && line->BoundRun != nullptr && !in.m_voiceFocus && !in.m_deferredShow) {
                const ChainEnd end = RunBoundLines(run, trace, line, shownLine);
                if (end == ChainEnd::Between)
                    continue;
                known = static_cast<const KnownMnemonic*>(line->DirectEntry);
                if (end == ChainEnd::Moved) {
                    AfterBoundMove(run, *known);
                    break;
                }
                // Refused by its bound runner: the line runs from its filled
                // arguments (its start is done).
                bound = false;
            }
            if (!RunDirect<true>(*known, *line, context, bound))
                return true;
            if (!(known->Traits & kTraitQuick))
                break;
        }
    }
}

