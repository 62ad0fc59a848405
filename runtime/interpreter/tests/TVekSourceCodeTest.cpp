#include "SourceFixture.h"

#include "interpreter/TVekCallStack.h"
#include "interpreter/TVekLineTemplates.h"
#include "interpreter/TVekSourceCache.h"
#include "interpreter/TVekSourceCode.h"
#include "interpreter/TVekStaticInstruction.h"

#include "foundation/CVekProcedureContext.h"
#include "foundation/TException.h"
#include "platform/File.h"
#include "platform/FileCalls.h"
#include "platform/TerminalRoot.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string LineOf(const TVekSourceCode& program, uint32_t n)
{
    char buffer[1024];
    const uint32_t length = program.GetLine(buffer, sizeof buffer, n);
    return std::string(buffer, length);
}

TEST(SourceLines, EndAtLfOrCrLfAndTheLastLineNeedsNoLineEnd)
{
    struct Case {
        const char* Text;
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        {"A1\r\nB\rX\r\n\r\nC2\r\ntail", {"A1", "B\rX", "", "C2", "tail"}}, // the terminal's own files
        {"A1\nB\rX\n\nC2\ntail", {"A1", "B\rX", "", "C2", "tail"}},             // saved on a Linux PC
        {"A1\r\nB\nC\r\n", {"A1", "B", "C"}},                                 // mixed
        {"only", {"only"}},
        {"A\r\r\nB", {"A\r", "B"}}, // a CR before CR LF stays in the line
        {"\n\n", {"", ""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        auto program = TVekSourceCode::LoadFromText(c.Text);
        ASSERT_EQ(program->GetLineCount(), c.Lines.size()) << c.Text;
        for (size_t i = 0; i < c.Lines.size(); ++i)
            EXPECT_EQ(LineOf(*program, static_cast<uint32_t>(i + 1)), c.Lines[i]) << c.Text << " line " << i + 1;
        EXPECT_EQ(LineOf(*program, static_cast<uint32_t>(c.Lines.size() + 1)), "") << c.Text;
        EXPECT_EQ(LineOf(*program, 0), "");
        EXPECT_STREQ(program->GetCode(), "??");
    }
}

TEST(SourceLabels, AreFoundInLfFilesAndOnTheirLastLine)
{
    auto program = TVekSourceCode::LoadFromText("A\nBLB|one\nB\nBLB|last");
    EXPECT_EQ(program->FindLabel("one"), 2u); // found by the scan: its own line
    EXPECT_EQ(program->FindLabel("last"), 4u);
}

TEST(SourceLines, FailOnlyWhenFetchedFromTheLimitOn)
{
    const std::string text = std::string(1023, 'a') + "\r\n" + std::string(1024, 'b') + "\r\n";
    auto program = TVekSourceCode::LoadFromText(text);
    TVekStaticInstruction statement;
    EXPECT_TRUE(program->NextStatement(statement));
    EXPECT_EQ(statement.GetLength(), 1023u);
    program->SetNextLine(2);
    EXPECT_THROW(program->NextStatement(statement), TXCeptInterpreterSyntaxError);
}

TEST(SourceLines, KeepTheTemplatesFoundOnlyWhileTheSetForgetsNone)
{
    auto program = TVekSourceCode::LoadFromText("VMV|A0|x\r\nVMV|A1|y\r\n");
    TVekLineTemplates templates;
    TVekStaticInstruction statement;
    const auto fetch = [&](TVekLineTemplates& set) {
        program->SetNextLine(1);
        EXPECT_TRUE(program->NextStatement(statement, set));
        EXPECT_EQ(std::string_view(statement.GetText(), statement.GetLength()), "VMV|A0|x");
        EXPECT_EQ(statement.GetLookedUpIn(), &set);
        EXPECT_EQ(statement.GetOriginProgram(), program->GetSerial());
        EXPECT_EQ(statement.GetOriginLine(), 1u);
        return statement.GetCompiled();
    };
    EXPECT_EQ(fetch(templates), nullptr); // met once
    const TVekLineTemplates::Template* compiled = fetch(templates);
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(fetch(templates), compiled); // kept

    // Every template forgotten and destroyed: the line is met afresh, and
    // nothing kept of the old set is read (ASan would see it).
    for (size_t i = 0; i <= TVekLineTemplates::kMaxLines; ++i)
        (void)templates.Find("VMV|A0|forgetting " + std::to_string(i));
    templates.ReleaseDropped();
    EXPECT_EQ(fetch(templates), nullptr);
    EXPECT_NE(fetch(templates), nullptr);

    // Another set answers for itself.
    TVekLineTemplates other;
    EXPECT_EQ(fetch(other), nullptr);
    EXPECT_NE(fetch(other), nullptr);
}

TEST(SourceLabels, AreFoundLazilyAndAfterEmptyLines)
{
    auto program = TVekSourceCode::LoadFromText(
        "BLB|one\r\n BLB|indented\r\n\r\n!BLB|two|extra\r\nX\r\nBLB|three\r\n");
    EXPECT_EQ(program->FindLabel("two"), 4u); // found by the scan: its own line
    EXPECT_EQ(program->FindLabel("one"), 2u); // remembered: the line after it
    EXPECT_EQ(program->FindLabel("three"), 6u);
    EXPECT_THROW((void)program->FindLabel("indented"), TException);
    EXPECT_THROW((void)program->FindLabel("TWO"), TException);
}

TEST(SourceJumps, MoveTheNextLine)
{
    auto program = TVekSourceCode::LoadFromText("A\r\nBLB|here\r\nB\r\nC\r\n");
    struct Case {
        const char* target;
        uint32_t next; // next line before the jump
        uint32_t expected;
    };
    const Case cases[] = {
        {"10", 3, 10},
        {"+1", 3, 3},
        {"+2", 3, 4},
        {"-1", 3, 1},
        {"0", 3, 3},
        {"+0", 3, 3},
        {"-0", 3, 3},
        {"here", 4, 2},
    };
    for (const Case& c : cases) {
        program->SetNextLine(c.next);
        SetJumpLine(*program, c.target, static_cast<uint32_t>(std::strlen(c.target)));
        EXPECT_EQ(program->GetNextLine(), c.expected) << c.target;
    }
    EXPECT_THROW(SetJumpLine(*program, "nowhere", 7), TException);
}

class SourceFiles : public VekTest::SourceFixture {};

TEST_F(SourceFiles, AreNamedAndCodedByTheirNames)
{
    MakeSystemProgram("A\r\n");
    MakeProgram("01.vek", "A\r\n");
    MakeProgram("Setup.vek", "A\r\n");
    MakeProgram("other.txt", "A\r\n");

    TVekSourceCode system(L"SYSTEM.SYS", m_aliases);
    ASSERT_TRUE(system.IsLoaded());
    EXPECT_EQ(system.GetName(), L"system.sys");
    EXPECT_STREQ(system.GetCode(), "SY");

    for (const wchar_t* name : {L"01", L"01.vek"}) {
        TVekSourceCode program(name, m_aliases);
        ASSERT_TRUE(program.IsLoaded());
        EXPECT_EQ(program.GetName(), L"01");
        EXPECT_STREQ(program.GetCode(), "01");
    }
    TVekSourceCode setup(L"Setup", m_aliases);
    EXPECT_TRUE(setup.IsLoaded());
    EXPECT_STREQ(setup.GetCode(), "ST");
    TVekSourceCode other(L"other.txt", m_aliases);
    EXPECT_TRUE(other.IsLoaded());
    EXPECT_EQ(other.GetName(), L"other");
    EXPECT_FALSE(TVekSourceCode(L"missing", m_aliases).IsLoaded());
}

TEST_F(SourceFiles, AreLocalisedAcrossTheChunkEdge)
{
    // The reference begins 10 bytes before the 1024-byte chunk edge.
    std::string text = std::string(1014 - 6, 'x') + "\r\nA|@{GREETING}|B\r\n";
    MakeProgram("greet.vek", text);
    MakeProgram("greet.loc", "GREETING|Hello there\r\n");
    TVekSourceCode program(L"greet", m_aliases);
    ASSERT_TRUE(program.IsLoaded());
    EXPECT_EQ(program.ViewLine(2), "A|Hello there|B");
}

TEST_F(SourceFiles, CacheKeepsTheStartProgramAndTheMostRecent)
{
    MakeSystemProgram("A\r\n");
    for (int i = 1; i <= 6; ++i)
        MakeProgram("prog" + std::to_string(i) + ".vek", "A\r\n");
    TVekSourceCache cache(m_aliases, 5);
    TVekSourceCode* system = cache.GetProgram(L"system.sys");
    ASSERT_NE(system, nullptr);
    ASSERT_NE(cache.GetProgram(L"prog1"), nullptr);
    for (int i = 2; i <= 6; ++i)
        ASSERT_NE(cache.GetProgram(L"prog" + std::to_wstring(i)), nullptr);
    EXPECT_EQ(cache.GetCount(), 5u);
    EXPECT_EQ(cache.GetAt(4), system); // never dropped
    // prog1 was dropped, so its object is gone: only the names tell (a new
    // object may well reuse its address).
    const std::wstring kept[] = {L"prog6", L"prog5", L"prog4", L"prog3", L"system.sys"};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(cache.GetAt(i)->GetName(), kept[i]) << i;
    TVekSourceCode* again = cache.GetProgram(L"prog1");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(cache.GetAt(0), again);
    EXPECT_EQ(cache.GetProgram(L"nothing"), nullptr);
}

TEST_F(SourceFiles, NamesAreExactForLookUpsAndFreeOfCaseForUnloading)
{
    MakeProgram("menu.vek", "A\r\n");
    TVekSourceCache cache(m_aliases, 5);
    TVekSourceCode* lower = cache.GetProgram(L"menu");
    TVekSourceCode* upper = cache.GetProgram(L"MENU");
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(lower, upper);
    EXPECT_EQ(cache.GetCount(), 2u);
    TVekSourceCache::Unloaded unloaded = cache.UnloadProgram(L"\\Data\\MENU.VEK");
    EXPECT_TRUE(unloaded.Program);
    EXPECT_EQ(cache.GetCount(), 1u);
}

// A program requested by a name in another letter case is a program of its
// own, found again by that name while its file is unchanged; the file behind
// it is read again only when it has changed.
TEST_F(SourceFiles, AProgramOfAnotherCaseTakesTheTextOfAnUnchangedFile)
{
    MakeProgram("calc.vek", "VMV|A0|1\r\n");
    const std::filesystem::path file = Platform::GetTerminalRoot() / "Program Files/VEK/Projects/Default/calc.vek";
    TVekSourceCache cache(m_aliases, 5);
    TVekSourceCode* lower = cache.GetProgram(L"calc");
    ASSERT_NE(lower, nullptr);
    TVekSourceCode* first = cache.GetProgram(L"CALC");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, lower); // a program of its own: its own line and labels
    TVekSourceCode* upper = cache.GetProgram(L"CALC");
    EXPECT_EQ(upper, first); // not loaded again
    EXPECT_EQ(upper->GetName(), L"calc");
    EXPECT_EQ(LineOf(*upper, 1), "VMV|A0|1");
    // Another letter case, or the name with its extension, is another request.
    TVekSourceCode* mixedCase = cache.GetProgram(L"Calc");
    ASSERT_NE(mixedCase, nullptr);
    EXPECT_NE(mixedCase, first);
    TVekSourceCode* withExtension = cache.GetProgram(L"calc.vek");
    ASSERT_NE(withExtension, nullptr);
    const uint64_t reads = TVekSourceCode::GetFileReadCount();
    EXPECT_EQ(cache.GetProgram(L"calc.vek"), withExtension);
    EXPECT_EQ(cache.GetProgram(L"Calc"), mixedCase);
    EXPECT_EQ(cache.GetProgram(L"CALC"), first);
    EXPECT_EQ(cache.GetCount(), 4u);
    EXPECT_EQ(TVekSourceCode::GetFileReadCount(), reads);

    // Changed in place, even with its size and time kept: read again.
    const auto written = std::filesystem::last_write_time(file);
    std::fstream(file, std::ios::in | std::ios::out | std::ios::binary).write("VMV|A0|2", 8);
    std::filesystem::last_write_time(file, written);
    TVekSourceCode* mixed = cache.GetProgram(L"CALC");
    ASSERT_NE(mixed, nullptr);
    EXPECT_NE(mixed, first);
    EXPECT_EQ(LineOf(*mixed, 1), "VMV|A0|2");
    EXPECT_EQ(cache.GetProgram(L"CALC"), mixed);
    // Replaced by another file of the same size: read again.
    std::filesystem::remove(file);
    MakeProgram("calc.vek", "VMV|A0|3\r\n");
    std::filesystem::last_write_time(file, written);
    TVekSourceCode* again = cache.GetProgram(L"CALC");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(LineOf(*again, 1), "VMV|A0|3");
    EXPECT_EQ(TVekSourceCode::GetFileReadCount(), reads + 2);
}

// With the terminal's change count (the runtime makes its run folder), a
// program of another case is looked at again only after the system noted a
// change of a file: a call by that name costs no look at the file.
TEST_F(SourceFiles, AProgramOfAnotherCaseIsLookedAtAgainOnceTheSystemChangedAFile)
{
    (void)Platform::GetRunFolder();
    ASSERT_TRUE(Platform::GetFileChangeCounts().TerminalKnown);
    MakeProgram("calc.vek", "VMV|A0|1\r\n");
    const std::filesystem::path file = Platform::GetTerminalRoot() / "Program Files/VEK/Projects/Default/calc.vek";
    TVekSourceCache cache(m_aliases, 5);
    TVekSourceCode* first = cache.GetProgram(L"CALC");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.GetProgram(L"CALC"), first); // looked at once, and the count noted
    // Written behind the system's back, its size and time kept: nothing
    // moved the count, so the program stays.
    const auto written = std::filesystem::last_write_time(file);
    std::fstream(file, std::ios::in | std::ios::out | std::ios::binary).write("VMV|A0|2", 8);
    std::filesystem::last_write_time(file, written);
    EXPECT_EQ(cache.GetProgram(L"CALC"), first);
    EXPECT_EQ(LineOf(*first, 1), "VMV|A0|1");
    // Any change the system notes: the file is looked at and read again.
    Platform::NoteFileChange();
    TVekSourceCode* changed = cache.GetProgram(L"CALC");
    ASSERT_NE(changed, nullptr);
    EXPECT_NE(changed, first);
    EXPECT_EQ(LineOf(*changed, 1), "VMV|A0|2");
    EXPECT_EQ(cache.GetProgram(L"CALC"), changed);
}

// The name is resolved again once an alias changed: a new default folder
// leads the same name to another file.
TEST_F(SourceFiles, AProgramOfAnotherCaseFollowsTheDefaultFolder)
{
    MakeProgram("calc.vek", "VMV|A0|1\r\n");
    MakeFolder("Program Files/VEK/Projects/Other");
    MakeFile("Program Files/VEK/Projects/Other/calc.vek", "VMV|A0|other\r\n");
    TVekSourceCache cache(m_aliases, 5);
    TVekSourceCode* first = cache.GetProgram(L"CALC");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.GetProgram(L"CALC"), first);
    SetPathAlias(m_aliases, L"DEFAULT", L"<PRJ>\\Other");
    TVekSourceCode* other = cache.GetProgram(L"CALC");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(LineOf(*other, 1), "VMV|A0|other");
    EXPECT_EQ(cache.GetProgram(L"CALC"), other);
    SetPathAlias(m_aliases, L"DEFAULT", L"<PRJ>\\Default");
    TVekSourceCode* back = cache.GetProgram(L"CALC");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(LineOf(*back, 1), "VMV|A0|1");
}

// The cache as a list of names and requests, the program found marked.
std::wstring Describe(const TVekSourceCache& cache, const TVekSourceCode* found)
{
    std::wstring text = found == nullptr ? L"none:" : L"";
    for (uint32_t i = 0; i < cache.GetCount(); ++i) {
        const TVekSourceCode& program = *cache.GetAt(i);
        text += (&program == found ? L" *" : L" ") + program.GetName() + L"/" + program.GetRequest();
    }
    return text;
}

// A frame finds its caller again by the caller's serial: it must find what
// the caller's name finds, whatever happened to the cache in between (other
// programs of the same name before or after it, the caller dropped to make
// room, unloaded, loaded again). Two caches take the same requests; the
// caller is each program the requests gave in turn; after the requests that
// follow it, one finds it by serial, the other by name.
TEST_F(SourceFiles, AFrameFindsItsCallerAsItsNameWould)
{
    MakeSystemProgram("A\r\n");
    for (const char* name : {"calc", "menu", "other", "fourth"})
        MakeProgram(std::string(name) + ".vek", std::string("A ") + name + "\r\n");
    // "-name": the program of that file is unloaded.
    const std::vector<std::vector<std::wstring>> requests = {
        {L"system.sys", L"calc", L"CALC", L"menu"},
        {L"system.sys", L"CALC", L"calc", L"menu", L"calc"},
        {L"system.sys", L"calc", L"menu", L"CALC", L"Calc", L"calc.vek"},
        {L"system.sys", L"CALC", L"menu", L"other", L"fourth", L"calc", L"menu"},
        {L"system.sys", L"calc", L"menu", L"other", L"fourth", L"CALC", L"other"},
        {L"system.sys", L"calc", L"-calc", L"menu", L"calc"},
        {L"system.sys", L"menu", L"CALC", L"-CALC.VEK", L"menu"},
        {L"system.sys", L"calc", L"-calc", L"CALC", L"-calc", L"calc"},
        {L"system.sys", L"menu", L"-system.sys", L"calc"},
    };
    const auto request = [](TVekSourceCache& cache, const std::wstring& name) -> TVekSourceCode* {
        if (name[0] == L'-') {
            (void)cache.UnloadProgram(name.substr(1));
            return nullptr;
        }
        return cache.GetProgram(name);
    };
    for (const auto& sequence : requests) {
        for (size_t caller = 0; caller < sequence.size(); ++caller) {
            if (sequence[caller][0] == L'-')
                continue;
            SCOPED_TRACE(::testing::Message() << "requests from " << sequence.size() << " with the caller at " << caller
                                              << " (" << Platform::WideToAnsi(sequence[caller]) << ")");
            TVekSourceCache bySerial(m_aliases, 5);
            TVekSourceCache byName(m_aliases, 5);
            uint64_t serial = 0;
            std::wstring name;
            for (size_t i = 0; i < sequence.size(); ++i) {
                TVekSourceCode* a = request(bySerial, sequence[i]);
                (void)request(byName, sequence[i]);
                if (i == caller) {
                    ASSERT_NE(a, nullptr);
                    serial = a->GetSerial();
                    name = a->GetName();
                }
            }
            ASSERT_EQ(Describe(bySerial, nullptr), Describe(byName, nullptr));
            TVekSourceCode* found = bySerial.GetProgramAgain(serial, name);
            TVekSourceCode* expected = byName.GetProgram(name);
            EXPECT_EQ(Describe(bySerial, found), Describe(byName, expected));
            if (found != nullptr && expected != nullptr) {
                EXPECT_EQ(LineOf(*found, 1), LineOf(*expected, 1));
            }
        }
    }
}

// A call keeps what the cache answered for its name (TVekSourceCache::Lookup)
// and asks with it again: it must find what a plain look-up finds, whatever
// happened in between (the program moved back by a return, same-name programs,
// a file edited or replaced, the default folder changed, programs dropped to
// make room or unloaded). Two caches take the same requests, one with a memo
// per name, the other without.
TEST_F(SourceFiles, ACallFindsItsProgramAsALookUpWould)
{
    (void)Platform::GetRunFolder();
    MakeSystemProgram("A\r\n");
    for (const char* name : { "calc", "menu", "other", "fourth" })
        MakeProgram(std::string(name) + ".vek", std::string("A ") + name + "\r\n");
    MakeFolder("Program Files/VEK/Projects/Other");
    MakeFile("Program Files/VEK/Projects/Other/calc.vek", "A other calc\r\n");
    // "-name": unloaded; "~name": its file written anew (the system told);
    // "^i": the program at position i found again by its serial (a return);
    // ">folder": the default folder changed.
    const std::vector<std::vector<std::wstring>> requests = {
        { L"system.sys", L"calc", L"calc", L"^1", L"calc", L"menu", L"calc" },
        { L"system.sys", L"CALC", L"CALC", L"^1", L"CALC", L"~calc", L"CALC", L"CALC" },
        { L"system.sys", L"calc", L"CALC", L"calc", L"CALC", L"^1", L"calc", L"^1", L"CALC" },
        { L"system.sys", L"CALC", L"calc", L"^1", L"CALC", L"^1", L"calc", L"calc.vek", L"calc.vek",
            L"CALC" },
        { L"system.sys", L"calc", L"-calc", L"calc", L"CALC", L"-CALC", L"CALC", L"calc" },
        { L"system.sys", L"calc", L"menu", L"other", L"fourth", L"calc", L"CALC", L"menu", L"calc" },
        { L"system.sys", L"CALC", L"CALC", L">Other", L"CALC", L"CALC", L">Default", L"CALC" },
        { L"system.sys", L"calc", L"~calc", L"calc", L"-system.sys", L"calc", L"system.sys", L"calc" },
        { L"system.sys", L"nowhere", L"nowhere", L"calc", L"nowhere" },
    };
    int texts = 0;
    for (const auto& sequence : requests) {
        TVekSourceCache kept(m_aliases, 5);
        TVekSourceCache plain(m_aliases, 5);
        std::map<std::wstring, TVekSourceCache::Lookup> lookups;
        for (size_t i = 0; i < sequence.size(); ++i) {
            const std::wstring& name = sequence[i];
            SCOPED_TRACE(::testing::Message() << "request " << i << " (" << Platform::WideToAnsi(name)
                                              << ") of " << Platform::WideToAnsi(sequence[1]) << "...");
            TVekSourceCode* found = nullptr;
            TVekSourceCode* expected = nullptr;
            if (name[0] == L'-') {
                (void)kept.UnloadProgram(name.substr(1));
                (void)plain.UnloadProgram(name.substr(1));
            } else if (name[0] == L'~') {
                const std::string file = Platform::WideToAnsi(name.substr(1)) + ".vek";
                MakeProgram(file, "A " + file + " written again " + std::to_string(++texts) + "\r\n");
                Platform::NoteFileChange();
            } else if (name[0] == L'^') {
                const uint32_t at = static_cast<uint32_t>(name[1] - L'0');
                ASSERT_LT(at, kept.GetCount());
                found = kept.GetProgramAgain(kept.GetAt(at)->GetSerial(), kept.GetAt(at)->GetName());
                expected = plain.GetProgramAgain(plain.GetAt(at)->GetSerial(), plain.GetAt(at)->GetName());
            } else if (name[0] == L'>') {
                SetPathAlias(m_aliases, L"DEFAULT", L"<PRJ>\\" + name.substr(1));
            } else {
                found = kept.GetProgram(name, lookups[name]);
                expected = plain.GetProgram(name);
            }
            ASSERT_EQ(Describe(kept, found), Describe(plain, expected));
            if (found != nullptr && expected != nullptr) {
                EXPECT_EQ(LineOf(*found, 1), LineOf(*expected, 1));
            }
        }
        SetPathAlias(m_aliases, L"DEFAULT", L"<PRJ>\\Default");
    }
}

TEST_F(SourceFiles, CallStackHoldsFiveHundredFrames)
{
    MakeSystemProgram("A\r\nB\r\n");
    TVekSourceCache cache(m_aliases, 5);
    TVekSourceCode* system = cache.GetProgram(L"system.sys");
    ASSERT_NE(system, nullptr);
    TVekCallStack stack;
    system->SetNextLine(2);
    for (uint32_t i = 0; i < TVekCallStack::kMaxFrames; ++i)
        ASSERT_TRUE(stack.Push(*system));
    EXPECT_FALSE(stack.Push(*system));
    system->SetNextLine(9);
    std::unique_ptr<CVekProcedureContext> saved;
    EXPECT_EQ(stack.Pop(cache, nullptr, saved), system);
    EXPECT_EQ(system->GetNextLine(), 2u);
    stack.Clear();
    EXPECT_EQ(stack.Pop(cache, nullptr, saved), nullptr);
}

} // namespace
