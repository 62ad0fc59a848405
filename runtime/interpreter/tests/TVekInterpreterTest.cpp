#include "InterpreterFixture.h"

#include "interpreter/ScriptFamilies.h"
#include "interpreter/TVekFctBranch.h"
#include "interpreter/TVekFctVariable.h"

#include "interpreter/TVekDynInstruction.h"

#include "foundation/VekConfiguration.h"
#include "screen/TVekDisplayContext.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using VekTest::InterpreterFixture;

class Interpreter : public InterpreterFixture {};

// A binder of the test: "VMV|name|&name" lines, whose bound runner writes the
// value with a "!" added (so a test sees which way ran) and refuses values
// that start with "x".
struct TestMove {
    uint16_t Destination;
    uint16_t Source;
};

std::atomic<int> g_boundMoves{0};

uint32_t RunTestMove(const TVekBoundState& state, const TVekDirectContext& context, uint32_t line)
{
    const TestMove& move = state.As<TestMove>();
    std::span<const uint8_t> value;
    if (!context.Variables.PeekNumber(move.Source, value) || (!value.empty() && value[0] == 'x'))
        return kBoundRefused;
    const std::string text = std::string(value.begin(), value.end()) + "!";
    (void)context.Variables.SetShared(move.Destination, text);
    g_boundMoves.fetch_add(1, std::memory_order_relaxed);
    return line + 1;
}

TVekBoundRunner BindTestMove(const TVekBindLine& line, TVekBoundState& state)
{
    uint32_t destination = 0;
    if (line.Count != 3 || line.Tokens[1].Shape != TVekBindToken::Form::Constant
        || line.Tokens[2].Shape != TVekBindToken::Form::Reference
        || !TVekVariableTable::PlainNumber(line.Tokens[1].Text, destination))
        return nullptr;
    state.As<TestMove>() = TestMove{static_cast<uint16_t>(destination), line.Tokens[2].Number};
    return &RunTestMove;
}

// The variable family with the test's binder of VMV, or with no binder.
TVekInstructionDescriptor DescribeWithTestBinder(uint16_t code)
{
    TVekInstructionDescriptor descriptor = DescribeVariableInstruction(code);
    descriptor.Binder = code == (('M' << 8) | 'V') ? &BindTestMove : nullptr;
    return descriptor;
}

TVekInstructionDescriptor DescribeWithoutBinder(uint16_t code)
{
    TVekInstructionDescriptor descriptor = DescribeVariableInstruction(code);
    descriptor.Binder = nullptr;
    return descriptor;
}

// A family whose descriptor declares four tokens for its copy: the test
// family's own copy (TSV), which checks for three itself, on the thread the
// traits name.
TVekFunction* MakeCountedCopy(void*, TVekTokenList& tokens, TVekVariableTable& variables, const TVekFamilyArguments&)
{
    return new VekTest::TestInstruction(('S' << 8) | 'V', tokens, variables);
}

TVekInstructionDescriptor DescribeCountedCopy(uint16_t code)
{
    if (code == (('S' << 8) | 'V'))
        return {&MakeCountedCopy, kTraitQuick, nullptr, nullptr, TVekArgCount{4}};
    if (code == (('U' << 8) | 'V'))
        return {&MakeCountedCopy, kTraitUserInterface, nullptr, nullptr, TVekArgCount{4}};
    return {};
}

TEST_F(Interpreter, TheDispatcherChecksTheArgumentCountItsFamilyDeclares)
{
    MakeSystemProgram("YSV|A0|short\r\nYSV|A1|long|x\r\nYUV|A2|short\r\nYUV|A3|long|x\r\nTSV|A4|after\r\n");
    m_interpreter = std::make_unique<TVekInterpreter>(m_shell);
    m_interpreter->SetFamilyFactory('T', &VekTest::MakeTestInstruction);
    m_interpreter->SetFamily('Y', {nullptr, &DescribeCountedCopy});
    m_interpreter->Start();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A0"), "");
    EXPECT_EQ(Variable("A1"), "long");
    EXPECT_EQ(Variable("A2"), "");
    EXPECT_EQ(Variable("A3"), "long");
    EXPECT_EQ(Variable("A4"), "after");
    const auto boxes = m_shell.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, L"Bad number of parameters\rin pgm system.sys, line 1\r<YSV>|<A0>|<short>");
    EXPECT_EQ(boxes[1].Text, L"Bad number of parameters\rin pgm system.sys, line 3\r<YUV>|<A2>|<short>");
}

// The counts the branch and variable families declare accept and refuse
// exactly what their instructions' own checks did before the dispatcher
// took them over (token counts, mnemonic included).
TEST(InstructionCounts, TheDeclaredCountsOfTheScriptFamiliesKeepTheirInstructionsRules)
{
    struct Rule {
        char Family;
        const char* Code;
        bool (*Fits)(uint32_t count);
    };
    const Rule rules[] = {
        {'B', "IF", [](uint32_t n) { return n == 6 || (n - 1) % 5 == 0; }},
        {'B', "LP", [](uint32_t n) { return n >= 6; }},
        {'B', "CP", [](uint32_t n) { return n >= 5; }},
        {'B', "SK", [](uint32_t n) { return n >= 2; }},
        {'B', "SR", [](uint32_t n) { return n >= 2; }},
        {'B', "RM", [](uint32_t n) { return n >= 2; }},
        {'B', "RP", [](uint32_t n) { return n >= 2; }},
        {'B', "PE", [](uint32_t n) { return n >= 2; }},
        {'B', "PP", [](uint32_t n) { return n >= 3; }},
        {'B', "PR", [](uint32_t n) { return n >= 3; }},
        {'B', "PX", [](uint32_t) { return true; }},
        {'B', "QX", [](uint32_t) { return true; }},
        {'B', "KP", [](uint32_t n) { return n % 2 == 1; }},
        {'V', "MV", [](uint32_t n) { return n >= 3 && (n - 1) % 2 == 0; }},
        {'V', "LN", [](uint32_t n) { return n >= 3; }},
        {'V', "IN", [](uint32_t n) { return n >= 4; }},
        {'V', "DL", [](uint32_t n) { return n >= 3; }},
        {'V', "SS", [](uint32_t n) { return n >= 5 && (n - 2) % 3 == 0; }},
        {'V', "EX", [](uint32_t n) { return n >= 5 && (n - 1) % 2 == 0; }},
        {'V', "EV", [](uint32_t n) { return n >= 3; }},
        {'V', "CP", [](uint32_t n) { return n >= 5; }},
        {'V', "FM", [](uint32_t n) { return n >= 3; }},
        {'V', "IS", [](uint32_t n) { return n >= 4; }},
        {'V', "PS", [](uint32_t n) { return n >= 6; }},
        {'V', "RP", [](uint32_t n) { return n >= 4; }},
    };
    for (const Rule& rule : rules) {
        const auto code = static_cast<uint16_t>((rule.Code[0] << 8) | rule.Code[1]);
        const TVekInstructionDescriptor descriptor
            = rule.Family == 'B' ? DescribeBranchInstruction(code) : DescribeVariableInstruction(code);
        ASSERT_NE(descriptor.Maker, nullptr) << rule.Family << rule.Code;
        for (uint32_t count = 1; count <= 40; ++count)
            EXPECT_EQ(descriptor.Count.Fits(count), rule.Fits(count)) << rule.Family << rule.Code << " of " << count;
    }
}

TEST_F(Interpreter, RunsALoopWithALabelToTheEndOfTheStartProgram)
{
    MakeSystemProgram(
        "* counts to five\r\n"
        "TSV|A0|0\r\n"
        "BLB|again\r\n"
        "TAD|A0|1\r\n"
        "TJL|A0|5|again\r\n"
        "TSV|A1|:==&A0*10\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A0"), "5");
    EXPECT_EQ(Variable("A1"), "50");
    EXPECT_TRUE(m_shell.Boxes().empty());
}

TEST_F(Interpreter, ReturnsFromACalledProgramToTheLineAfterTheCall)
{
    MakeSystemProgram("TCL|sub\r\nTSV|A1|back\r\n");
    MakeProgram("sub.vek", "TSV|A0|in sub\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A0"), "in sub");
    EXPECT_EQ(Variable("A1"), "back");
}

TEST_F(Interpreter, RefusesTheFiveHundredAndFirstNestedCall)
{
    // Each call of "deep" calls "deep" again until the stack is full.
    MakeSystemProgram("TCL|deep\r\n");
    MakeProgram("deep.vek", "TAD|A0|1\r\nTJL|A9|1|3\r\nTCL|deep\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A9"), "1");
    EXPECT_EQ(Variable("A0"), "500"); // 500 frames: the call from system.sys and 499 from deep
}

TEST_F(Interpreter, SubstitutesLocalisedMessagesInSources)
{
    MakeFile("Program Files/VEK/System/system.loc", "HELLO|Bonjour\r\n");
    MakeSystemProgram("TSV|A0|@{HELLO} @{UNKNOWN}\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A0"), "Bonjour @{UNKNOWN}");
}

TEST_F(Interpreter, SkipsUnknownMnemonicsAndComments)
{
    MakeSystemProgram("QAB|1\r\nVDLX\r\ntsv|A0|x\r\nXAB\r\n** note\r\nTSV|A1|ran\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A1"), "ran");
    EXPECT_EQ(Variable("A0"), "");
    EXPECT_TRUE(m_shell.Boxes().empty());
}

// The mnemonics a run meets are kept in a table that grows, and is emptied
// once full: a loop of 400 unknown mnemonics between known ones meets every
// size and an emptying each round, and the known ones still run.
TEST_F(Interpreter, RunsAlikeWhileItsTableOfMnemonicsGrowsAndEmpties)
{
    std::string text = "TSV|A0|0\r\nBLB|top\r\nTAD|A0|1\r\n";
    for (int i = 0; i < 400; ++i) {
        text += "Q";
        text += static_cast<char>('A' + i / 26);
        text += static_cast<char>('A' + i % 26);
        text += "|1\r\n";
        if (i % 100 == 50)
            text += "TAD|A1|1\r\n";
    }
    text += "TJL|A0|3|top\r\nTSV|A2|ran\r\n";
    MakeSystemProgram(text);
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A0"), "3");
    EXPECT_EQ(Variable("A1"), "12");
    EXPECT_EQ(Variable("A2"), "ran");
    EXPECT_TRUE(m_shell.Boxes().empty());
}

TEST_F(Interpreter, ReportsScriptErrorsAndGoesOnWithTheNextLine)
{
    MakeSystemProgram("TSV|A0|start\r\nTER|1||x\r\nTER|4\r\nTER|2\r\nTSV|A1|after\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A1"), "after");
    const auto boxes = m_shell.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].Caption, L"VEK syntax error");
    EXPECT_EQ(boxes[0].Style, 0x10u);
    EXPECT_EQ(boxes[0].Text, L"Invalid parameter #1\rin pgm system.sys, line 2\r<TER>|<1>||<x>");
    EXPECT_EQ(boxes[1].Text, L"Bad number of parameters\rin pgm system.sys, line 3\r<TER>|<4>");
    EXPECT_EQ(boxes[2].Caption, L"VEK Error");
    EXPECT_EQ(boxes[2].Text, L"VEK Exception (system.sys line 4)");
    const auto lines = m_shell.Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ERR\tInvalid parameter #1 in pgm system.sys, line 2\r");
    EXPECT_EQ(lines[1], "ERR\tBad number of parameters in pgm system.sys, line 3\r");
}

TEST_F(Interpreter, EndsTheRuntimeAfterAFileFailure)
{
    MakeSystemProgram("TER|3\r\nTSV|A1|never\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    const auto boxes = m_shell.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, L"File Error");
    EXPECT_EQ(boxes[0].Text, L"File not found");
    EXPECT_EQ(Variable("A1"), "");
}

TEST_F(Interpreter, ReportsALineThatIsTooLongAndSkipsIt)
{
    MakeSystemProgram("TSV|A0|" + std::string(1100, 'x') + "\r\nTSV|A1|after\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A1"), "after");
    const auto boxes = m_shell.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, L"VEK Error");
    EXPECT_EQ(boxes[0].Text, L"VEK Syntax Error (system.sys line 1)\r\nThe line exceeds 1024 characters");
}

TEST_F(Interpreter, RunsUserInterfaceInstructionsOnTheMainWindowThread)
{
    MakeSystemProgram("ZUI|A0\r\nTSV|A1|done\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A0"), "ui");
    EXPECT_EQ(Variable("A1"), "done");
}

// Another thread reads and writes script variables through the table's
// shared access while the script runs: every value it reads is whole, and
// every value the script reads from it is one the thread wrote whole.
TEST_F(Interpreter, AnotherThreadSharesVariablesWithARunningScript)
{
    MakeSystemProgram(
        "VMV|A0|0\r\n"
        "BLB|top\r\n"
        "VMV|B0|&A5\r\n"      // a value the other thread writes, read in place
        "VMV|B1|&B0&B0\r\n"   // written in place, read by the other thread
        "VMV|A6|&A0\r\n"
        "BIF|&A7|=|1|+2|+1\r\n" // the other thread says when to stop
        "BLP|A0|1|<|100000000|top\r\n"
        "VMV|A1|done\r\n");
    StartInterpreter();
    TVekVariableTable& table = m_interpreter->GetVariables();
    const std::string shortValue = "x";
    const std::string longValue(300, 'y'); // past the first block: the block grows
    std::atomic<int> failures{0};
    std::atomic<bool> over{false};
    std::thread other([&] {
        std::string value;
        // Starts once the script's loop runs (or gives up when the script
        // has ended without it).
        while (!table.GetShared("A6", value) || value.empty()) {
            if (over.load())
                return;
            std::this_thread::yield();
        }
        long last = 0;
        for (int i = 0; i < 400; ++i) {
            (void)table.SetShared("A5", i % 2 == 0 ? shortValue : longValue);
            (void)table.GetShared("B1", value);
            if (!value.empty() && value != shortValue + shortValue && value != longValue + longValue)
                failures.fetch_add(1);
            (void)table.GetShared("A6", value);
            const long counter = std::strtol(value.c_str(), nullptr, 10);
            if (counter < last)
                failures.fetch_add(1);
            last = counter;
        }
        // A fast thread may be done before the script has read A5 once: it
        // is told to stop only after it has read a value written here.
        while ((!table.GetShared("B1", value) || value.empty()) && !over.load())
            std::this_thread::yield();
        (void)table.SetShared("A7", "1");
    });
    const bool ended = m_shell.RunUntilQuit(120000);
    over.store(true);
    other.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Variable("A1"), "done");
    const std::string last = Variable("B0");
    EXPECT_TRUE(last == shortValue || last == longValue) << last.size();
    EXPECT_TRUE(m_shell.Boxes().empty());
}

// Statements posted by another thread while the script runs a loop go
// between its lines: every one accepted runs exactly once, a forced one
// whether it took the place of the waiting line or found the slot empty, and
// the script's own lines all run too.
TEST_F(Interpreter, StatementsPostedIntoARunningLoopRunOnceEach)
{
    MakeSystemProgram(
        "VMV|A3|0\r\n"
        "VMV|A4|0\r\n"
        "VMV|A0|0\r\n"
        "BLB|top\r\n"
        "VMV|A6|&A0\r\n"
        "BIF|&A7|=|1|+2|+1\r\n" // the other thread says when to stop
        "BLP|A0|1|<|100000000|top\r\n"
        "VMV|A1|done\r\n");
    StartInterpreter();
    TVekVariableTable& table = m_interpreter->GetVariables();
    std::atomic<bool> over{false};
    std::atomic<int> accepted{0};
    std::atomic<int> forced{0};
    auto readNumber = [&](const char* name) {
        std::string value;
        (void)table.GetShared(name, value);
        return std::strtol(value.c_str(), nullptr, 10);
    };
    std::thread other([&] {
        std::string value;
        while ((!table.GetShared("A6", value) || value.empty()) && !over.load())
            std::this_thread::yield();
        for (int i = 0; i < 2000 && !over.load(); ++i) {
            if (m_interpreter->PostInstruction(new TVekDynInstruction("VEV|A4|&A4+1"), false, true))
                accepted.fetch_add(1);
            std::this_thread::yield();
        }
        while (readNumber("A4") < accepted.load() && !over.load())
            std::this_thread::yield();
        // One forced statement at a time, each awaited, so none replaces
        // another of ours: it replaces the waiting line or fills the slot.
        for (int i = 0; i < 200 && !over.load(); ++i) {
            (void)m_interpreter->PostInstruction(new TVekDynInstruction("VEV|A3|&A3+1"), true, true);
            forced.fetch_add(1);
            while (readNumber("A3") < forced.load() && !over.load())
                std::this_thread::yield();
        }
        (void)table.SetShared("A7", "1");
    });
    const bool ended = m_shell.RunUntilQuit(120000);
    over.store(true);
    other.join();
    EXPECT_GT(accepted.load(), 0);
    EXPECT_EQ(Variable("A4"), std::to_string(accepted.load()));
    EXPECT_EQ(Variable("A3"), std::to_string(forced.load()));
    ASSERT_TRUE(ended);
    EXPECT_EQ(Variable("A1"), "done");
    EXPECT_TRUE(m_shell.Boxes().empty());
}

TEST_F(Interpreter, ExecutesAStatementPostedWhileTheScriptWaits)
{
    MakeSystemProgram("TWT\r\nTSV|A1|resumed\r\n");
    StartInterpreter();
    // The script waits: nothing is pending until someone posts.
    ASSERT_TRUE(m_shell.ServeUntil([&] { return !m_interpreter->IsReadyToFetch(); }));
    // Ending the wait fetches nothing by itself; the posted statement wakes
    // the thread, and after it the script fetches its next line.
    m_interpreter->EndWait();
    auto* posted = new TVekDynInstruction("TSV|A0|posted");
    EXPECT_TRUE(m_interpreter->PostInstruction(posted, false, true));
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A0"), "posted");
    EXPECT_EQ(Variable("A1"), "resumed");
}

TEST_F(Interpreter, AFamilyReplacedWhileTheScriptRunsMakesItsInstructionsFromThenOn)
{
    // VMV is a known variable instruction and VSV an unknown one (skipped)
    // until the family is replaced by the test family, which knows SV and
    // does nothing for MV: what was resolved before is never used after.
    const int waits = VekTest::g_scriptWaits.load(std::memory_order_acquire);
    MakeSystemProgram("VMV|A0|first\r\nVSV|A1|early\r\nTWT\r\nVMV|A0|second\r\nVSV|A1|late\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.ServeUntil([&] { return VekTest::g_scriptWaits.load(std::memory_order_acquire) == waits + 1; }));
    EXPECT_EQ(Variable("A0"), "first");
    EXPECT_EQ(Variable("A1"), "");
    m_interpreter->SetFamilyFactory('V', &VekTest::MakeTestInstruction);
    m_interpreter->EndWait();
    EXPECT_TRUE(m_interpreter->PostInstruction(new TVekDynInstruction("TSV|A2|posted"), false, true));
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A0"), "first");
    EXPECT_EQ(Variable("A1"), "late");
    EXPECT_EQ(Variable("A2"), "posted");
    EXPECT_TRUE(m_shell.Boxes().empty());
}

TEST_F(Interpreter, AFamilyReplacedWhileItsLinesRunFromTheirTemplatesMakesTheirInstructionsFromThenOn)
{
    // The copy in the loop has run from its compiled line twice when the
    // script waits at round 3; the test family, which does nothing for MV,
    // then makes it for the rounds after.
    const int waits = VekTest::g_scriptWaits.load(std::memory_order_acquire);
    MakeSystemProgram("VMV|A0|0\r\nBLB|top\r\nVMV|A1|x&A0\r\nBIF|&A0|=|3|+1|+2\r\nTWT\r\nBLP|A0|1|<|6|top\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.ServeUntil([&] { return VekTest::g_scriptWaits.load(std::memory_order_acquire) == waits + 1; }));
    EXPECT_EQ(Variable("A1"), "x3");
    m_interpreter->SetFamilyFactory('V', &VekTest::MakeTestInstruction);
    m_interpreter->EndWait();
    EXPECT_TRUE(m_interpreter->PostInstruction(new TVekDynInstruction("TSV|A2|posted"), false, true));
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A0"), "6");
    EXPECT_EQ(Variable("A1"), "x3");
    EXPECT_EQ(Variable("A2"), "posted");
    EXPECT_TRUE(m_shell.Boxes().empty());
}

TEST_F(Interpreter, BoundLinesRunByTheirBinderUntilTheFamilyChanges)
{
    // From round 1 the lines run from their templates: a copy of a value the
    // binder takes is bound, one it refuses runs from its filled arguments,
    // and one whose reference cannot be filled (a system value, the decimal
    // separator) goes the usual way. The binder dropped at the wait of round 1 is not asked
    // again: round 2 copies plainly.
    const int waits = VekTest::g_scriptWaits.load(std::memory_order_acquire);
    MakeSystemProgram("VMV|A0|0\r\nBLB|top\r\nVMV|A5|v&A0\r\nVMV|A1|&A5\r\nVMV|A7|x&A0\r\nVMV|A8|&A7\r\n"
                      "VMV|A2|&55\r\nBIF|&A0|=|1|+1|+2\r\nTWT\r\nBLP|A0|1|<|3|top\r\n");
    m_interpreter = std::make_unique<TVekInterpreter>(m_shell);
    m_interpreter->SetFamilyFactory('T', &VekTest::MakeTestInstruction);
    m_interpreter->SetFamily('V', {nullptr, &DescribeWithTestBinder});
    const int moves = g_boundMoves.load(std::memory_order_relaxed);
    m_interpreter->Start();
    ASSERT_TRUE(m_shell.ServeUntil([&] { return VekTest::g_scriptWaits.load(std::memory_order_acquire) == waits + 1; }));
    EXPECT_EQ(Variable("A1"), "v1!");
    EXPECT_EQ(Variable("A8"), "x1");
    EXPECT_EQ(Variable("A2"), ".");
    EXPECT_EQ(g_boundMoves.load(std::memory_order_relaxed), moves + 1);
    m_interpreter->SetFamily('V', {nullptr, &DescribeWithoutBinder});
    m_interpreter->EndWait();
    EXPECT_TRUE(m_interpreter->PostInstruction(new TVekDynInstruction("TSV|A3|posted"), false, true));
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A0"), "3");
    EXPECT_EQ(Variable("A1"), "v2");
    EXPECT_EQ(Variable("A8"), "x2");
    EXPECT_EQ(Variable("A3"), "posted");
    EXPECT_EQ(g_boundMoves.load(std::memory_order_relaxed), moves + 1);
    EXPECT_TRUE(m_shell.Boxes().empty());
}

TEST_F(Interpreter, AHostWithAVoiceEngineLosesItsFocusAfterEveryStatement)
{
    // Two set-ups, then three rounds of a copy, a comparison and the loop
    // step, most of them run from their templates; the label line runs no
    // instruction.
    MakeSystemProgram("VMV|A0|0\r\nTSV|A1|x\r\nBLB|top\r\nVMV|A2|&A0\r\nBIF|&A0|=|9|+1|+1\r\nBLP|A0|1|<|3|top\r\n");
    m_shell.m_voiceFocus = true;
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A2"), "2");
    EXPECT_EQ(m_shell.VoiceFocusRemoved(), 2 + 3 * 3);
}

TEST_F(Interpreter, EndingAWaitCancelsTheObjectThatStillWaitsForInput)
{
    MakeSystemProgram("TWT\r\nTSV|A1|resumed\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.ServeUntil([&] { return !m_interpreter->IsReadyToFetch(); }));
    // Nothing waits for input: the end of the wait cancels nothing.
    m_interpreter->EndWait();
    EXPECT_EQ(m_shell.InputsCancelled(), 0);
    // A field that still waits is cancelled when the wait ends (a skip or a
    // host exchange moved the script on), so it no longer blocks.
    int field = 0;
    m_interpreter->GetDisplayContext().SetWaitingObject(reinterpret_cast<uintptr_t>(&field));
    m_interpreter->EndWait();
    EXPECT_EQ(m_shell.InputsCancelled(), 1);
    EXPECT_FALSE(m_interpreter->GetDisplayContext().HasWaitingObject());
    EXPECT_TRUE(m_interpreter->PostInstruction(new TVekDynInstruction("TSV|A0|posted"), false, true));
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A1"), "resumed");
}

TEST_F(Interpreter, RestartRunsTheStartProgramAgainFromLineOne)
{
    const int waits = VekTest::g_scriptWaits.load(std::memory_order_acquire);
    MakeSystemProgram("TAD|A0|1\r\nTWT\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.ServeUntil([&] { return VekTest::g_scriptWaits.load(std::memory_order_acquire) == waits + 1; }));
    m_interpreter->RequestRestart();
    // Line 1 runs again, and the script waits once more in line 2; the
    // thread's state is read once it waits.
    ASSERT_TRUE(m_shell.ServeUntil([&] { return VekTest::g_scriptWaits.load(std::memory_order_acquire) == waits + 2; }));
    ASSERT_NE(m_interpreter->GetCurrentProgram(), nullptr);
    EXPECT_EQ(m_interpreter->GetCurrentProgram()->GetNextLine(), 3u);
    EXPECT_FALSE(m_interpreter->IsReadyToFetch());
    EXPECT_EQ(Variable("A0"), "2");
    m_interpreter->Stop();
    EXPECT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(m_interpreter->GetThreadHandle().Join(10000), Platform::WaitResult::Signaled);
}

// The thread runs statement after statement without sleeping while the next
// line is ready; the control requests still reach a script that never waits.
TEST_F(Interpreter, RestartAndStopReachAScriptThatNeverWaits)
{
    MakeSystemProgram(
        "TAD|A0|1\r\n"
        "BLB|top\r\n"
        "VMV|A2|&A1\r\n"
        "BLP|A1|1|<|2000000000|top\r\n");
    StartInterpreter();
    TVekVariableTable& table = m_interpreter->GetVariables();
    auto shared = [&](const char* name) {
        std::string value;
        (void)table.GetShared(name, value);
        return value;
    };
    ASSERT_TRUE(m_shell.ServeUntil([&] { return std::atol(shared("A2").c_str()) > 0; }));
    m_interpreter->RequestRestart();
    ASSERT_TRUE(m_shell.ServeUntil([&] { return shared("A0") == "2"; }));
    m_interpreter->Stop();
    EXPECT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(m_interpreter->GetThreadHandle().Join(10000), Platform::WaitResult::Signaled);
    EXPECT_TRUE(m_shell.Boxes().empty());
}

// A user-interface instruction that keeps that thread while the clock moves on.
class ClockMovingInstruction : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override {}
    int32_t Execute() override
    {
        Platform::AdvanceClock(1000);
        return 0;
    }
};

TVekFunction* MakeClockMovingInstruction(uint16_t, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments&)
{
    auto* function = new ClockMovingInstruction(tokens, variables);
    function->SetRunsOnUserInterfaceThread(true);
    return function;
}

// The activity mark (the idle time's start) is not taken for every statement
// of a run; the statement after one that may have kept the thread a while
// (on the user-interface thread here) marks again.
class ManualClockInterpreter : public Interpreter {
protected:
    void SetUp() override
    {
        Interpreter::SetUp();
        Platform::UseManualClock(70000);
    }
    void TearDown() override
    {
        m_interpreter.reset();
        Platform::UseRealClock();
        Interpreter::TearDown();
    }
};

TEST_F(ManualClockInterpreter, TheStatementAfterAUserInterfaceInstructionMarksActivity)
{
    // Served until the script ends by itself: waits that time out stand
    // still on the manual clock.
    MakeSystemProgram("TSV|A0|1\r\nZMV\r\nTSV|A1|2\r\n");
    m_interpreter = std::make_unique<TVekInterpreter>(m_shell);
    m_interpreter->SetFamilyFactory('T', &VekTest::MakeTestInstruction);
    m_interpreter->SetFamily('Z', {&MakeClockMovingInstruction, &VekTest::DescribeAskingWhereItRuns});
    m_interpreter->Start();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A1"), "2");
    EXPECT_EQ(TVekInterpreter::GetLastActivityTime(), 71000u);
}

// The same on the interpreter's own thread: an instruction of a family not
// known to be quick may keep the thread a while (a long file operation).
TVekFunction* MakeClockMovingInstructionHere(uint16_t, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments&)
{
    return new ClockMovingInstruction(tokens, variables);
}

TEST_F(ManualClockInterpreter, TheStatementAfterAnInstructionNotKnownAsQuickMarksActivity)
{
    // Quick statements around it, so that the run would not mark by itself.
    MakeSystemProgram("VMV|A0|1\r\nMMV\r\nVMV|A1|2\r\nVMV|A2|3\r\n");
    m_interpreter = std::make_unique<TVekInterpreter>(m_shell);
    m_interpreter->SetFamilyFactory('M', &MakeClockMovingInstructionHere);
    m_interpreter->Start();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A2"), "3");
    EXPECT_EQ(TVekInterpreter::GetLastActivityTime(), 71000u);
}

// Quick instructions of the test around calls and returns: "ZCK" moves the
// clock on 1000 ms, "ZMK|name" sets the variable to "1" when the statement
// has marked the activity (the mark is the clock's time) and to "0" when
// not, "ZLF|name" makes a logical file's entry (which the return to the top
// level closes).
class ActivityProbe : public TVekFunction {
public:
    ActivityProbe(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables)
        : TVekFunction(tokens, variables), m_code(code)
    {
    }

protected:
    void CheckParams() override {}
    int32_t Execute() override
    {
        const std::string arg = m_tokens->GetCount() > 1 ? std::string(m_tokens->GetToken(1).View()) : "";
        if (m_code == Code("CK")) {
            Platform::AdvanceClock(1000);
        } else if (m_code == Code("MK")) {
            const bool marked = TVekInterpreter::GetLastActivityTime() == Platform::GetCoarseTickCount();
            m_variables->GetVariableFromToken(arg)->SetBytes(marked ? "1" : "0");
        } else if (m_code == Code("LF")) {
            (void)TVekInterpreter::GetRunning()->GetLogicalFiles().Find(Platform::AnsiToWide(arg), true);
        }
        return 0;
    }

private:
    static constexpr uint16_t Code(const char (&letters)[3])
    {
        return static_cast<uint16_t>((letters[0] << 8) | letters[1]);
    }
    uint16_t m_code;
};

TVekFunction* MakeActivityProbe(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments&)
{
    return new ActivityProbe(code, tokens, variables);
}

TVekInstructionDescriptor DescribeActivityProbe(uint16_t)
{
    return {nullptr, kTraitQuick};
}

// A call or a return that found its program in memory and closed no file
// counts as a quick statement: the statements after it mark the activity in
// their turn. One that read a program from its file (its first call, a
// program unloaded meanwhile, a missing program looked for) or closed the
// data files makes the next statement mark, each way the line may run.
TEST_F(ManualClockInterpreter, ACallOrReturnMarksTheActivityAfterItOnlyWhenItDidSlowWork)
{
    // Each case runs three rounds; the probe right after the line under test
    // (at kLine of its program, after a quick line so that it may run bound)
    // records in M9 whether it marked.
    using Way = TVekInterpreter::LineWay;
    constexpr uint32_t kLine = 40;
    const auto padTo = [](uint32_t line) {
        std::string text;
        for (uint32_t n = 1; n < line; ++n)
            text += "* before the line under test\r\n";
        return text;
    };
    const std::string rounds = "VMV|M0|&M0&M9\r\nVEV|Z8|&Z8+1\r\nBIF|&Z8|<|3|round|+1\r\n";
    struct Case {
        const char* What;
        std::string Before; // main program lines after "BLB|round"
        std::string Line; // at kLine of the main program; none: a procedure has it there
        std::string After;
        std::vector<std::pair<std::string, std::string>> Programs;
        const char* Marks; // M0 after the three rounds
    };
    const std::string probeAndReturn = "ZMK|M9\r\nBPX\r\n";
    const std::vector<Case> cases = {
        { "a call that loads its program the first time, then finds it", "ZCK\r\nVMV|M8|x\r\n", "BPE|proc|F\r\n", "",
            { { "proc.vek", probeAndReturn } }, "100" },
        { "a call of a program unloaded before each call", "TUL|proc.vek\r\nZCK\r\nVMV|M8|x\r\n", "BPE|proc|F\r\n", "",
            { { "proc.vek", probeAndReturn } }, "111" },
        { "a call of a missing program", "ZCK\r\nVMV|M8|x\r\n", "BPE|missing|F\r\n", "ZMK|M9\r\n", {}, "111" },
        { "a return to a caller in memory", "BPE|proc|F\r\nZMK|M9\r\n", "", "",
            { { "proc.vek", "BPE|inner|F\r\n" + probeAndReturn },
              { "inner.vek", padTo(kLine - 2) + "ZCK\r\nVMV|M8|x\r\nBPX\r\n" } },
            "000" },
        { "a return to the top level that closes the data files", "BPE|proc|F\r\nZMK|M9\r\n", "", "",
            { { "proc.vek", padTo(kLine - 3) + "ZLF|LG\r\nZCK\r\nVMV|M8|x\r\nBPX\r\n" } }, "111" },
        { "a return to the top level without data files", "BPE|proc|F\r\nZMK|M9\r\n", "", "",
            { { "proc.vek", padTo(kLine - 2) + "ZCK\r\nVMV|M8|x\r\nBPX\r\n" } }, "000" },
    };
    for (const Case& c : cases) {
        for (const Way way : { Way::Object, Way::Direct, Way::Bound }) {
            SCOPED_TRACE(std::string(c.What) + ", way " + std::to_string(static_cast<int>(way)));
            std::string script = "VMV|Z8|0|M0|\r\nBLB|round\r\n";
            if (!c.Line.empty()) {
                const auto before = static_cast<uint32_t>(std::count(c.Before.begin(), c.Before.end(), '\n'));
                script += padTo(kLine - 2 - before);
            }
            script += c.Before + c.Line + c.After + rounds;
            MakeSystemProgram(script);
            for (const auto& [name, text] : c.Programs)
                MakeProgram(name, text);
            Platform::Message stale; // the quit message of the previous run's shutdown
            while (Platform::PeekMessage(stale, Platform::PeekMode::Remove)) {
            }
            TVekInterpreter::LineWayCounts counts;
            m_interpreter = std::make_unique<TVekInterpreter>(m_shell);
            RegisterScriptFamilies(*m_interpreter);
            m_interpreter->SetFamilyFactory('T', &VekTest::MakeTestInstruction);
            m_interpreter->SetFamily('Z', { &MakeActivityProbe, &DescribeActivityProbe });
            m_interpreter->ForceLineWay(kLine, way, &counts);
            m_interpreter->Start();
            ASSERT_TRUE(m_shell.RunUntilQuit());
            EXPECT_EQ(Variable("M0"), c.Marks);
            EXPECT_EQ(Variable("Z8"), "3");
            m_interpreter.reset(); // its thread joined: the counts are complete
            EXPECT_TRUE(m_shell.Boxes().empty());
            // The line under test ran the forced way (the first round's lines
            // are read, not yet kept, and go as instructions; a chain needs
            // the quick line before it kept and bound too).
            if (way == Way::Object)
                EXPECT_EQ(counts.Object, 3u);
            else if (way == Way::Direct)
                EXPECT_GE(counts.Direct, 2u);
            else
                EXPECT_GE(counts.BoundCalls, 1u);
        }
    }
}

TEST_F(Interpreter, SavesTheSettingsRecordAtShutdown)
{
    MakeSystemProgram("TSV|23|kept across restarts\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    m_interpreter.reset();
    const std::string record = ReadHost("Program Files/VEK/Runtime/VEK.cfg");
    ASSERT_EQ(record.size(), 640u);
    EXPECT_EQ(record.substr(0, 7), "VEKCONF");
    EXPECT_EQ(record.substr(44, 20), "kept across restarts");
}

TEST_F(Interpreter, WithoutAStartProgramShowsTheFatalErrorAndFails)
{
    EXPECT_THROW(TVekInterpreter interpreter(m_shell), TException);
    const auto boxes = m_shell.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, L"Fatal Error");
    EXPECT_EQ(boxes[0].Text, L"Missing component: system.sys");
}

TEST_F(Interpreter, DefinesTheDefaultAliases)
{
    MakeSystemProgram("TWT\r\n");
    StartInterpreter();
    std::wstring path;
    EXPECT_TRUE(m_interpreter->GetPathAliases().GetAlias(L"RESOURCES", path));
    EXPECT_EQ(path, L"<RSC>\\");
    EXPECT_EQ(m_interpreter->GetPathAliases().GetFullPath(L"<RESOURCES>\\a.bmp", false),
        L"\\Program Files\\VEK\\Resources\\a.bmp");
    EXPECT_FALSE(m_interpreter->GetPathAliases().GetAlias(L"SD", path));
    m_interpreter->Stop();
}

TEST_F(Interpreter, SurvivesACorpusOfMalformedLines)
{
    const char* corpus[] = {
        "TSV", "TSV|", "TAD|A0|x", "TAD|zz|1", "TAD|A0|99999999999", "TSV|A0A|1", "TJL|A0|1|nowhere",
        "TJL|A0|1|+", "TSV|A0|:==((((", "TSV|A0|:==&A0/0", "TSV|&&&&|\\\\\\", "TSV|:==sin(", "TCL|",
        "TCL|missing", "TSV|q1|local", "TSV|A0|&ZZ999", "\t\t|||", "!", "<>", "T\x01\xff|x", "TER|",
        "TSV|CU000|x", "TSV|CU099|x", "TSV|:==1#&q1",
    };
    std::string program;
    for (const char* line : corpus)
        program += std::string(line) + "\r\n";
    program += "TSV|A1|survived\r\n";
    MakeSystemProgram(program);
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A1"), "survived");
    for (const auto& box : m_shell.Boxes())
        EXPECT_TRUE(box.Caption == L"VEK syntax error" || box.Caption == L"VEK Error")
            << Platform::WideToUtf8(box.Caption) << ": " << Platform::WideToUtf8(box.Text);
}

} // namespace

namespace {

class CompletionStep : public VekTest::InterpreterFixture {};

TEST_F(CompletionStep, AFailedExchangeLeavesOneInVariable99AndGoesOn)
{
    MakeSystemProgram("TNO|3\r\nTSV|A1|next\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("99"), "00001"); // the completion step's text for a status other than 5 and 10
    EXPECT_EQ(Variable("97"), "00");
    EXPECT_EQ(Variable("A1"), "next");
}

TEST_F(CompletionStep, AnUnreachableHostJumpsToTheFourthToken)
{
    MakeSystemProgram("TNK|3|x|away\r\nTSV|A1|skipped\r\nBLB|away\r\nTSV|A2|arrived\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("95"), "Host unreachable");
    EXPECT_EQ(Variable("A1"), "");
    EXPECT_EQ(Variable("A2"), "arrived");
}

TEST_F(CompletionStep, ReportsABadJumpTargetAndGoesOn)
{
    MakeSystemProgram("TNK|3|x|nowhere\r\nTSV|A1|next\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A1"), "next");
    const auto boxes = m_shell.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, L"VEK syntax error");
    EXPECT_EQ(boxes[0].Text, L"Invalid parameter #3\rin pgm system.sys, line 1\r<TNK>|<3>|<x>|<nowhere>");
}

} // namespace

namespace {

class Posting : public VekTest::InterpreterFixture {
protected:
    void Build()
    {
        m_interpreter = std::make_unique<TVekInterpreter>(m_shell);
        m_interpreter->SetFamilyFactory('T', &VekTest::MakeTestInstruction);
    }
};

TEST_F(Posting, TakesRefusesOrReplacesThePendingStatement)
{
    MakeSystemProgram("TSV|A0|line one\r\n");
    Build(); // not started: the first line is pending
    ASSERT_TRUE(m_interpreter->HasPendingStatement());
    // Refused and replaced transient statements are freed (the leak checker
    // of the sanitized build sees any that is not).
    EXPECT_FALSE(m_interpreter->PostInstruction(new TVekDynInstruction("TSV|A1|refused"), false, false));
    EXPECT_FALSE(m_interpreter->PostInstruction(new TVekDynInstruction("TSV|A1|first"), true, false));
    EXPECT_FALSE(m_interpreter->PostInstruction(new TVekDynInstruction("TSV|A1|second"), true, false));
    m_interpreter->Start();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A1"), "second");
    EXPECT_EQ(Variable("A0"), "line one"); // the replaced line is fetched again
}

TEST_F(Posting, AnExchangeEndAndAStatementArrivingTogetherAreBothHandled)
{
    MakeSystemProgram("TSV|A0|ran\r\n");
    Build(); // the first line is pending and its wake recorded
    m_interpreter->GetCompletion().Status = 3;
    m_interpreter->GetCompletion().Event.Set();
    m_interpreter->Wake(TVekInterpreter::kWakeCommunicationDone);
    m_interpreter->Start();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A0"), "ran");
    // No exchange statement was tokenized: the step reports the empty list.
    const auto boxes = m_shell.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, L"VEK Error");
}

} // namespace

namespace {

class Unloading : public VekTest::InterpreterFixture {};

TEST_F(Unloading, TheRunningProgramGoesOnFromItsFileAfterBeingUnloaded)
{
    MakeSystemProgram("TCL|menu\r\nTSV|A2|back\r\n");
    MakeProgram("menu.vek", "TUL|\\Data\\MENU.VEK\r\nTSV|A0|after\r\nTUL|\\x\\system.sys\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A0"), "after");
    EXPECT_EQ(Variable("A2"), "back");
}

} // namespace
