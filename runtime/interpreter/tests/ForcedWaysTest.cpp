// A program line of VMV, VEV, BIF or BLP can run three ways: through the
// token list and its instruction object, from its filled arguments by the
// family's direct runner, or by the bound runner of its template. Each case
// here runs one line under test against sets of values, three rounds over
// the sets, once with each way forced for that line, and every way must
// leave the same record: per set the way out of the line (on, the "yes"
// target or the "no" target), the result variable 99 and the variables the
// line reads and writes, and at the end every variable, box and log line.
// The counts of the ways the line took show that each way really ran.
#include "InterpreterFixture.h"

#include "interpreter/ScriptFamilies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ForcedWays {

using Way = TVekInterpreter::LineWay;

// Where the line under test runs: in the test's script, on the numbered
// variables of its sets; on local variables a0, a1 and a2 that take the
// values of A0, A1 and A2 before the line and give them back after it (the
// script's own procedure context); or inside a procedure that receives them
// as parameters, first calls another procedure that sets its own a0 to a2,
// then runs the line right after that call's return, and returns them.
enum class Place { Numbered, Locals, Procedure };

// One line under test: it reads A1 and A2 (and A0 for a counter), writes
// A0, and may jump to the labels "yes" and "no" (also "+3" and "+6"). Each
// set is the pairs of a VMV statement that sets the values before a run
// (A0 is "old" unless the set says otherwise). Of a case on local
// variables, the line names a0, a1 and a2 instead.
struct LineCase {
    std::string Line;
    std::vector<std::string> Sets;
    // Calls: a line just before the line under test, lines just after it
    // (before the record), lines at the script's end, and the text of the
    // procedure "proc.vek" from its line at the number of the line under test
    // on (that line is forced too; the lines before it are "VMV|Z7|p" and,
    // last, "BPP|F|a0||a1|").
    std::string Before = {};
    std::vector<std::string> After = {};
    std::vector<std::string> Tail = {};
    std::vector<std::string> Inside = {};
    // How many lines of that number run in each run (the procedure's too).
    uint32_t PerRun = 1;
    Place Where = Place::Numbered;
};

// What a run leaves.
struct Outcome {
    std::vector<std::string> Variables; // 98 to 359
    std::vector<std::wstring> Boxes;
    std::vector<std::string> Lines;
    TVekInterpreter::LineWayCounts Counts;
};

// The test's script around the line, and the line's number in it (in the
// procedure's program, for a line run there), and the procedures' programs.
struct Harness {
    std::string Script;
    uint32_t LineNumber = 0;
    std::string Procedure; // "proc.vek", when the case has one
    std::vector<std::pair<std::string, std::string>> Programs;
};

// The procedure that runs a line of Place::Procedure: its line under test
// comes after comment lines, so that its number is none of the script's.
constexpr uint32_t kProcedureLine = 200;

std::string ProcedureProgram(const std::string& line)
{
    std::string text = "BPP|F|a0||a1||a2|\r\nBPE|inner|F\r\n";
    for (uint32_t n = 3; n < kProcedureLine; ++n)
        text += "* the line under test comes after the call\r\n";
    text += line + "\r\n";
    for (const char* way : {"on", "yes", "no"}) {
        if (std::string(way) != "on")
            text += std::string("BLB|") + way + "\r\n";
        text += std::string("VMV|a9|&99\r\nBPX|0||") + way + "|&a9|&a0|&a1|&a2\r\n";
    }
    return text;
}

Harness MakeHarness(const LineCase& c)
{
    std::vector<std::string> lines;
    lines.push_back("VMV|Z8|0");
    lines.push_back("BLB|round");
    lines.push_back("VMV|Z9|0");
    lines.push_back("BLB|set");
    for (size_t k = 0; k < c.Sets.size(); ++k)
        lines.push_back("BIF|&Z9|=|" + std::to_string(k) + "|s" + std::to_string(k) + "|+1");
    for (size_t k = 0; k < c.Sets.size(); ++k) {
        lines.push_back("BLB|s" + std::to_string(k));
        lines.push_back("VMV|A0|old|" + c.Sets[k]);
        lines.push_back("BIF|0|=|0|run|run");
    }
    lines.push_back("BLB|run");
    Harness harness;
    if (c.Where == Place::Procedure) {
        lines.push_back("BPE|under|F|&A0|&A1|&A2");
        lines.push_back("BPR|F|Y0|Y1|A0|A1|A2");
        lines.push_back("BIF|0|=|0|rec|rec");
        harness.LineNumber = kProcedureLine;
        harness.Programs.emplace_back("under.vek", ProcedureProgram(c.Line));
        // Its own a0 to a2, in the context of another call.
        harness.Programs.emplace_back("inner.vek", "VMV|a0|inner|a1|99999999|a2|-1\r\nVEV|a0|&a1+1\r\nBPX\r\n");
    } else if (c.Where == Place::Locals) {
        lines.push_back("VMV|a0|&A0|a1|&A1|a2|&A2");
    }
    if (!c.Before.empty())
        lines.push_back(c.Before);
    lines.push_back(c.Line);
    if (c.Where != Place::Procedure)
        harness.LineNumber = static_cast<uint32_t>(lines.size());
    lines.insert(lines.end(), c.After.begin(), c.After.end());
    lines.push_back("VMV|Y0|on|Y1|&99");
    lines.push_back("BIF|0|=|0|rec|rec");
    lines.push_back("BLB|yes");
    lines.push_back("VMV|Y0|yes|Y1|&99");
    lines.push_back("BIF|0|=|0|rec|rec");
    lines.push_back("BLB|no");
    lines.push_back("VMV|Y0|no|Y1|&99");
    lines.push_back("BLB|rec");
    if (c.Where == Place::Locals)
        lines.push_back("VMV|A0|&a0|A1|&a1|A2|&a2");
    lines.push_back("VMV|X0|&X0&Z9 &Y0 &Y1 [&A0] [&A1] [&A2];");
    lines.push_back("VEV|Z9|&Z9+1");
    lines.push_back("BIF|&Z9|<|" + std::to_string(c.Sets.size()) + "|set|+1");
    lines.push_back("VMV|X3|&X2|X2|&X1|X1|&X0|X0|");
    lines.push_back("VEV|Z8|&Z8+1");
    lines.push_back("BIF|&Z8|<|3|round|+1");
    lines.insert(lines.end(), c.Tail.begin(), c.Tail.end());
    for (const std::string& line : lines)
        harness.Script += line + "\r\n";
    if (!c.Inside.empty()) {
        for (uint32_t n = 1; n + 1 < harness.LineNumber; ++n)
            harness.Procedure += "VMV|Z7|p\r\n";
        harness.Procedure += "BPP|F|a0||a1|\r\n";
        for (const std::string& line : c.Inside)
            harness.Procedure += line + "\r\n";
    }
    return harness;
}

class ForcedWays : public VekTest::InterpreterFixture {
protected:
    Outcome Run(const Harness& harness, Way way)
    {
        MakeSystemProgram(harness.Script);
        if (!harness.Procedure.empty())
            MakeProgram("proc.vek", harness.Procedure);
        for (const auto& [name, text] : harness.Programs)
            MakeProgram(name, text);
        Platform::Message stale; // the quit message of the previous run's shutdown
        while (Platform::PeekMessage(stale, Platform::PeekMode::Remove)) {
        }
        Outcome outcome;
        m_interpreter = std::make_unique<TVekInterpreter>(m_shell);
        RegisterScriptFamilies(*m_interpreter);
        m_interpreter->ForceLineWay(harness.LineNumber, way, &outcome.Counts);
        m_interpreter->Start();
        const bool ended = m_shell.RunUntilQuit();
        EXPECT_TRUE(ended);
        for (uint32_t n = 98; n < 360; ++n)
            outcome.Variables.push_back(m_interpreter->GetVariables().GetVariable(n)->GetText());
        m_interpreter.reset(); // its thread joined: the counts are complete
        m_shell.TakeNewReports(outcome.Boxes, outcome.Lines);
        return outcome;
    }

    // Runs c each way and compares; answers the counts of the bound way.
    TVekInterpreter::LineWayCounts RunEveryWay(const LineCase& c)
    {
        SCOPED_TRACE(c.Line + " (" + std::to_string(c.PerRun) + " a run)");
        const Harness harness = MakeHarness(c);
        const Outcome object = Run(harness, Way::Object);
        const Outcome direct = Run(harness, Way::Direct);
        const Outcome bound = Run(harness, Way::Bound);
        const auto runs = static_cast<uint32_t>(3 * c.Sets.size()) * c.PerRun;
        const auto variable = [](const Outcome& o, const char (&name)[3]) {
            return o.Variables[100 + static_cast<size_t>(name[0] - 'A') * 10 + static_cast<size_t>(name[1] - '0') - 98];
        };
        // Every round records the same (the values are set anew before each
        // run), whichever way the line took in it.
        EXPECT_FALSE(variable(object, "X3").empty());
        for (const Outcome* o : {&object, &direct, &bound}) {
            EXPECT_EQ(variable(*o, "X2"), variable(*o, "X3"));
            EXPECT_EQ(variable(*o, "X1"), variable(*o, "X3"));
        }
        for (const Outcome* other : {&direct, &bound}) {
            const char* way = other == &direct ? "direct" : "bound";
            EXPECT_EQ(variable(*other, "X3"), variable(object, "X3")) << way << " way";
            EXPECT_EQ(other->Variables, object.Variables) << way << " way";
            EXPECT_EQ(other->Boxes, object.Boxes) << way << " way";
            EXPECT_EQ(other->Lines, object.Lines) << way << " way";
        }
        // The ways forced were the ways taken.
        EXPECT_EQ(object.Counts.Object, runs);
        EXPECT_EQ(object.Counts.Direct + object.Counts.Bound + object.Counts.BoundCalls, 0u);
        EXPECT_EQ(direct.Counts.Bound + direct.Counts.BoundCalls, 0u);
        EXPECT_EQ(direct.Counts.Object + direct.Counts.Direct, runs);
        EXPECT_EQ(
            bound.Counts.Object + bound.Counts.Direct + bound.Counts.Bound + bound.Counts.BoundCalls, runs);
        // A line the direct runner takes runs directly from its second run
        // on (its first meeting only hashes it).
        if (direct.Counts.Direct != 0) {
            // A procedure's line on its local variables goes its object way.
            if (c.PerRun == 1)
                EXPECT_EQ(direct.Counts.Direct, runs - 1);
            else
                EXPECT_GE(direct.Counts.Direct, runs / c.PerRun - 1);
        }
        return bound.Counts;
    }
};

// The values of the two operands A1 and A2, sign, fraction, empty, long
// digit runs, leading zeros and texts among them.
const std::vector<std::string> kOperandPairs = {
    "A1|1|A2|2", "A1|2|A2|2", "A1|3|A2|2", "A1||A2|0", "A1|10|A2|9",
    "A1|1.5|A2|1.50", "A1|-1|A2|1", "A1|007|A2|7", "A1|999999999|A2|1000000000", "A1|abc|A2|ABC",
};

// Arithmetic operands: the same kinds, with the limits of the whole-number
// ways (eight digits, 2^31, a twelve-digit run).
const std::vector<std::string> kNumberPairs = {
    "A1|1|A2|2", "A1||A2|3", "A1|-4|A2|5", "A1|99999999|A2|1", "A1|123456789012|A2|7",
    "A1|1.5|A2|2", "A1|abc|A2|1", "A1|+3|A2|4", "A1|0|A2|0", "A1|2147483647|A2|1",
};

// Loop counters at and around the limit 5, empty, negative, fractional, and
// at the limits of the short counter (eight digits, 2^24 - 1).
const std::vector<std::string> kCounters = {
    "A0|3", "A0|4", "A0|5", "A0|6", "A0|", "A0|-3", "A0|4.5", "A0|99999999", "A0|16777215", "A0|04",
};

// Loop limits held by A1 (the counter A0 at 4 unless the set says
// otherwise): around the counter, empty, signed, fractional, with a leading
// zero, of eight and nine digits, a text, and past 2^24.
const std::vector<std::string> kLimits = {
    "A1|5", "A1|4", "A1|6", "A1|", "A1|-5", "A1|4.5", "A1|05", "A1|99999999", "A1|123456789", "A1|x",
    "A0|16777215|A1|16777216", "A0|3|A1|5",
};

// The same case on local variables: a0, a1 and a2 in place of A0, A1 and
// A2, which the harness copies to and from them around the line.
LineCase OnLocals(LineCase c, Place where = Place::Locals)
{
    for (size_t at = c.Line.find('A'); at != std::string::npos; at = c.Line.find('A', at + 1)) {
        if (at + 1 < c.Line.size() && c.Line[at + 1] >= '0' && c.Line[at + 1] <= '2')
            c.Line[at] = 'a';
    }
    c.Where = where;
    return c;
}

std::vector<LineCase> MoveCases()
{
    const std::vector<std::string> sources = {
        "A1|", "A1|x", "A1|123", "A1|-5", "A1|1.5", "A1|" + std::string(70, 'e'), "A1|a b", "A1|00",
    };
    return {
        {"VMV|A0|&A1", sources},
        {"VMV|A0|", sources},
        {"VMV|A0|k", sources},
        {"VMV|A0|x&A1y", sources},
        {"VMV|A0|&A1&A1", sources},
        {"VMV|A0|&A1|A2|&A1", sources},
        {"VMV|A0|:==&A1#\"!\"", sources},
        {"VMV|A0|&A1|A2", sources},
    };
}

// Texts inside quotes: empty, blanks, either quote, an escape's bytes and a
// lone backslash (written "\5C"), digits, signs and a long text.
const std::vector<std::string> kTextPairs = {
    "A1|item-12-end|A2|7", "A1||A2|", "A1|a b|A2| 3", "A1|say \"hi\"|A2|x'y", "A1|\\5C41\\5C42|A2|\\5C",
    "A1|007|A2|1.5", "A1|-3|A2|+4", "A1|" + std::string(40, 'w') + "|A2|2", "A1|1e3|A2|.5", "A1|x|A2|Y",
};

std::vector<LineCase> EvaluateCases()
{
    std::vector<LineCase> cases;
    for (const char* expression : {"Left(\"&A1\",7)", "Length(\"&A1\")+&A2", "\"&A1\"#'&A2'", "\"&A1\"+1",
             "Right(\"&A1\",2)#\"&A2", "\"&A1&A2\"", "\"x&A1\"#&A2", "Left('&A1','&A2')"})
        cases.push_back({std::string("VEV|A0|") + expression, kTextPairs});
    for (const char* expression : {"&A1+&A2", "&A1-&A2", "&A1*&A2", "&A1/&A2", "&A1%&A2", "&A1^&A2", "-&A1+&A2",
             "(&A1+1)*(&A2-1)", "&A1#&A2", "abs(&A1)-&A2", "Length(&A1)+&A2", "Left(&A1,2)#&A2", "&A1", "7*6",
             "&A1+&A2+&A1+&A2+&A1+&A2+&A1+&A2+&A1"})
        cases.push_back({std::string("VEV|A0|") + expression, kNumberPairs});
    cases.push_back({"VEV|A0", kNumberPairs}); // too few arguments
    return cases;
}

std::vector<LineCase> ConditionCases()
{
    std::vector<LineCase> cases;
    for (const char* op : {"<", "<=", "=", ">", ">=", "<>", "LT", "LE", "EQ", "GT", "GE", "NE", "LTI", "LEI", "EQI",
             "GTI", "GEI", "NEI", "SM"})
        cases.push_back({std::string("BIF|&A1|") + op + "|&A2|yes|no", kOperandPairs});
    const std::vector<std::string> against5 = {
        "A1|4", "A1|5", "A1|6", "A1|", "A1|-5", "A1|5.0", "A1|05", "A1|abc", "A1|999999999", "A1|1000000000",
    };
    cases.push_back({"BIF|&A1|<=|5|yes|no", against5});
    cases.push_back({"BIF|5|>|&A1|+3|+6", against5});
    cases.push_back({"BIF|&A1|>=|-5|yes|+1", against5});
    cases.push_back({"BIF|&A1|<|&A2|yes|+0|&A2|<|&A1|no|yes", kOperandPairs});
    cases.push_back({"BIF|&A1|<>|&A2|yes|+0", kOperandPairs});
    cases.push_back({"BIF|&A1|=<|&A2|yes|no", kOperandPairs});
    cases.push_back({"BIF|&A1|<|&A2|yes|nowhere", kOperandPairs});
    cases.push_back({"BIF|&A1|<|&A2|yes", kOperandPairs});
    return cases;
}

std::vector<LineCase> LoopCases()
{
    std::vector<LineCase> cases;
    for (const char* op : {"", "<", "=", ">", "<>", "<=", ">="})
        cases.push_back({std::string("BLP|A0|1|") + op + "|5|yes|no", kCounters});
    for (const char* shape : {"BLP|A0||<=|5|yes|no", "BLP|A0|-1|>=|4|yes|no", "BLP|A0|0,5|<=|5|yes|no",
             "BLP|A0|2.5|<|5.5|yes|no", "BLP|A0|0|=|5|yes|no", "BLP|A0|1|<=|5|yes", "BLP|A0|1|<=|5|+3|+6",
             "BLP|A0|1|=>|5|yes|no", "BLP|A0|x|<|5|yes|no", "BLP|A0|1|<|y|yes|no", "BLP|A0|1|<|5"})
        cases.push_back({shape, kCounters});
    return cases;
}

// Calls and returns: a procedure called with parameters and defaults, its
// parameters read, its values and return values read back, sub-routines of
// this program and of another, and the errors of each (missing parameters,
// bad modes, a missing program or label, too few arguments).
const std::vector<std::string> kCallValues = {
    "A1|1|A2|2", "A1||A2|", "A1|x y|A2|", "A1||A2|0", "A1|" + std::string(70, 'v') + "|A2|-1.5",
};

// What a call leaves, read back after it: A0 the first return value, A1 and
// A2 the exit values 90 and 91, A3 the count of return values.
const std::vector<std::string> kReadBack = {"BPR|F|A0", "BPR|N|A3", "VMV|A1|&90|A2|&91"};

std::vector<LineCase> CallCases()
{
    std::vector<LineCase> cases;
    for (const char* line : { "BPE|proc|F|&A1|&A2", "BPE|proc|F", "BPE|proc|f|&A1", "BPE|proc",
             "BPE|PROC|F|&A1|&A2", "BPE|proc.vek|F|&A2|&A1", "BPE|Proc.VEK|F|&A1",
             "BPE|proc|F|&A1|&A2|&A1|more", "BPE|proc|X|&A1", "BPE|nowhere|F|&A1", "BPE" }) {
        LineCase c{line, kCallValues};
        c.After = kReadBack;
        c.Inside = {"BPX|[&a0]|[&a1]|&a0&a1|x"};
        const std::string_view call(line);
        c.PerRun = call == "BPE" || call.find("nowhere") != call.npos || call.find("|X|") != call.npos ? 1 : 2;
        cases.push_back(c);
    }
    return cases;
}

std::vector<LineCase> InsideCases()
{
    std::vector<LineCase> cases;
    for (const char* line : { "BPP|F|a0|d0|a1|d1", "BPP|F|a1||a0|", "BPP|F|a0", "BPP|F||x|a1|y", "BPP|N|a0",
             "BPP|P|2|a0|d|1|a1|e", "BPP|P|0|a0|d|x|a1|e|3|a1|f", "BPP|F|A0|d|a1|", "BPP|F|99|x|a0|y",
             "BPP|X|a0", "BPP|N", "BPP|F", "BPX", "BPX|&a0", "BPX|&a0|&a1", "BPX|||", "BPX|&a0|&a1|r1||r3",
             "BPX|&a1|&99|&A2|&a9", "BQX", "BQX|1", "BQX|x" }) {
        LineCase c{"BPE|proc|F|&A1|&A2", kCallValues};
        c.After = kReadBack;
        c.Inside = {line, "BPX|[&a0]|[&a1]|&a0&a1|x"};
        c.PerRun = 2;
        cases.push_back(c);
    }
    return cases;
}

std::vector<LineCase> ReturnCases()
{
    std::vector<LineCase> cases;
    for (const char* line : {"BPR|F|A0|A1|A2", "BPR|N|A0", "BPR|P|1|A0|0|A1|7|A2", "BPR|P|-1|A0|x|A1",
             "BPR|F|A0|99|A2", "BPR|f|A0", "BPR|X|A0", "BPR|N", "BPR|F"}) {
        LineCase c{line, kCallValues};
        c.Before = "BPE|proc|F|&A1|&A2";
        c.Inside = {"BPX|&A1|&A2|r0|&A1|&A2"};
        c.PerRun = 2;
        cases.push_back(c);
    }
    return cases;
}

std::vector<LineCase> SubRoutineCases()
{
    std::vector<LineCase> cases;
    for (const char* line : {"BSR|sub", "BSR|go|sb", "BSR|go|SB", "BSR|3|sb", "BSR|nolabel", "BSR|go|missing",
             "BSR|nolabel|sb", "BSR"}) {
        LineCase c{line, kCallValues};
        c.Tail = {"BQX|2", "BLB|sub", "VMV|A0|sub &A1", "BQX|1"};
        cases.push_back(c);
    }
    return cases;
}

TEST_F(ForcedWays, CallsAndReturnsLeaveTheSameEveryWay)
{
    MakeProgram("sb.vek", "VMV|A0|sb &A2\r\nBLB|go\r\nVMV|A0|go &A1\r\nBQX|1\r\n");
    // BPP F and BPR F of plain and local variables are bound; calls and the
    // other forms never.
    const std::vector<std::string> bound = {
        "BPP|F|a0|d0|a1|d1", "BPP|F|a1||a0|", "BPP|F|a0", "BPP|F|A0|d|a1|", "BPR|F|A0|A1|A2", "BPR|f|A0"};
    // Calls and returns of constants and plain or local variables are bound
    // too (in a run of direct lines, after its first line).
    const std::vector<std::string> boundCalls = { "BPE|proc|F|&A1|&A2", "BPE|proc|F", "BPE|proc|f|&A1",
        "BPE|proc", "BPE|PROC|F|&A1|&A2", "BPE|proc.vek|F|&A2|&A1", "BPE|Proc.VEK|F|&A1",
        "BPE|proc|F|&A1|&A2|&A1|more", "BPE|nowhere|F|&A1", "BPX", "BPX|&a0", "BPX|&a0|&a1", "BPX|||",
        "BPX|&a0|&a1|r1||r3", "BPX|&a1|&99|&A2|&a9", "BPX|&A1|&A2|r0|&A1|&A2" };
    const auto in = [](const std::vector<std::string>& shapes, const std::string& shape) {
        return std::find(shapes.begin(), shapes.end(), shape) != shapes.end();
    };
    for (const auto& cases : {CallCases(), InsideCases(), ReturnCases(), SubRoutineCases()}) {
        for (const LineCase& c : cases) {
            const TVekInterpreter::LineWayCounts counts = RunEveryWay(c);
            const std::string& shape = c.Inside.size() > 1 ? c.Inside[0] : c.Line;
            if (in(bound, shape)) {
                EXPECT_GT(counts.Bound, 0u) << shape;
            } else {
                EXPECT_EQ(counts.Bound, 0u) << shape;
            }
            // The line and the procedure's line of its number run once each
            // a run (PerRun 2): both bound, one or none.
            const bool lineBound = in(boundCalls, c.Line);
            const bool insideBound = c.PerRun == 2 && !c.Inside.empty() && in(boundCalls, c.Inside[0]);
            const auto once = static_cast<uint32_t>(3 * c.Sets.size());
            SCOPED_TRACE(c.Line + " then " + (c.Inside.empty() ? std::string() : c.Inside[0]));
            if (lineBound && insideBound) {
                EXPECT_GT(counts.BoundCalls, once);
            } else if (lineBound || insideBound) {
                EXPECT_GT(counts.BoundCalls, 0u);
                EXPECT_LE(counts.BoundCalls, once);
            } else {
                EXPECT_EQ(counts.BoundCalls, 0u);
            }
        }
    }
}

// A bound call or return goes on in the same chain with the bound lines of
// the program it moved to: lines of either program right after it (bound,
// refused, failing), nested calls, a call of a missing program and the result
// variables must come out as the plain ways leave them.
std::vector<LineCase> ChainedCallCases()
{
    const std::string call = "BPE|proc|F|&A1|&A2";
    std::vector<LineCase> cases;
    const auto add = [&](std::string line, std::vector<std::string> inside, std::vector<std::string> after) {
        LineCase c{std::move(line), kCallValues};
        c.Inside = std::move(inside);
        c.After = std::move(after);
        c.PerRun = 2;
        cases.push_back(c);
    };
    // Bound lines on both sides of the call and of the return.
    add(call, {"VEV|a0|&a0+1", "VMV|a1|[&a1]", "BPX|&a0|&a1|&a0|&a1"},
        {"BPR|F|A0|A3", "VMV|A1|&90|A2|&91", "VEV|A3|&A3#&99"});
    // The line after the call fails (a target the program lacks) or is
    // refused by its bound runner (a long value); so does the caller's line
    // after the return.
    add(call, {"BIF|&a0|=|1|nowhere|+1", "VMV|a9|&a0&a0&a0&a0&a0&a0&a0&a0&a0&a0", "BPX|&a9|&a1|&a0"},
        {"BIF|&A1|=|1|nolabel|+1", "BPR|F|A0", "VMV|A1|&90|A2|&99"});
    // A call inside the procedure, its return straight into bound lines.
    add(call, {"BPE|deep|F|&a0|&a1", "BPR|F|a0|a1", "VEV|a0|&a0#&a1", "BPX|&a0|&90|&a0"},
        {"BPR|F|A0", "VMV|A1|&90|A2|&91"});
    // The procedure returns at once; the caller's next line is a call again.
    add(call, {"BPX|&a1|&a0"}, {"BPE|deep|F|&A1", "BPR|F|A0", "VMV|A1|&90|A2|&99"});
    // A call of a missing program goes on after itself with its results.
    add("BPE|nowhere|F|&A1", {}, {"VMV|A0|&99|A1|&98", "VEV|A2|&A2#x"});
    cases.back().PerRun = 1;
    // The return under test, its procedure's line before it bound.
    add(call, {"BPX|&a0|&a1|&a1|&a0", "VMV|a0|never"}, {"BPR|F|A0|A3", "VMV|A1|&A3|A2|&90"});
    return cases;
}

TEST_F(ForcedWays, ChainedCallsAndReturnsLeaveTheSameEveryWay)
{
    MakeProgram("deep.vek", "BPP|F|b0||b1|\r\nVEV|b0|&b0#&b1\r\nBPX|&b1|&b0|[&b0]|&b1\r\n");
    for (const LineCase& c : ChainedCallCases()) {
        const TVekInterpreter::LineWayCounts counts = RunEveryWay(c);
        // The call and the procedure's line of its number (a call or a
        // return in all but the missing program's case) ran bound.
        EXPECT_GT(counts.BoundCalls, 0u) << c.Line << " then " << (c.Inside.empty() ? "" : c.Inside[0]);
    }
}

TEST_F(ForcedWays, MovesLeaveTheSameEveryWay)
{
    int bound = 0;
    for (const LineCase& c : MoveCases())
        bound += RunEveryWay(c).Bound != 0 ? 1 : 0;
    EXPECT_GE(bound, 2); // a constant and a variable's value are moved bound
}

TEST_F(ForcedWays, EvaluationsLeaveTheSameEveryWay)
{
    int bound = 0;
    for (const LineCase& c : EvaluateCases())
        bound += RunEveryWay(c).Bound != 0 ? 1 : 0;
    EXPECT_GE(bound, 5); // whole-number arithmetic of variables runs bound
}

TEST_F(ForcedWays, ConditionsLeaveTheSameEveryWay)
{
    int bound = 0;
    for (const LineCase& c : ConditionCases())
        bound += RunEveryWay(c).Bound != 0 ? 1 : 0;
    EXPECT_GE(bound, 6); // every comparison by operands of integers runs bound
}

TEST_F(ForcedWays, LoopsLeaveTheSameEveryWay)
{
    int bound = 0;
    for (const LineCase& c : LoopCases())
        bound += RunEveryWay(c).Bound != 0 ? 1 : 0;
    EXPECT_GE(bound, 7); // every operator of a constant step and limit runs bound
}

TEST_F(ForcedWays, LoopsToAVariableLimitLeaveTheSameEveryWay)
{
    int bound = 0;
    for (const char* shape : {"BLP|A0|1|<|&A1|yes|no", "BLP|A0|1|<=|&A1|yes|no", "BLP|A0|1|>=|&A1|yes",
             "BLP|A0||<>|&A1|yes|no", "BLP|A0|2|<|x&A1|yes|no"})
        bound += RunEveryWay({shape, kLimits}).Bound != 0 ? 1 : 0;
    EXPECT_GE(bound, 4); // a limit of digits alone in a variable runs bound
}

// The same lines on local variables: in the script's own context and in a
// procedure's, right after another call's return. Suites of their own, so
// that each stays short in the slower builds.
class ForcedWaysOnLocals : public ForcedWays {};
class ForcedWaysInProcedures : public ForcedWays {};

std::vector<LineCase> LocalCases(std::initializer_list<std::vector<LineCase>> kinds)
{
    std::vector<LineCase> cases;
    for (const auto& kind : kinds)
        cases.insert(cases.end(), kind.begin(), kind.end());
    return cases;
}

std::vector<LineCase> MixedCases()
{
    return {
        {"BLP|A0|1|<|&A1|yes|no", kLimits},
        {"BLP|A0|1|<=|&A2|yes|no", kCounters},
        // Numbered and local variables in one line.
        {"VEV|A0|&A1*&Z9-&a2", kNumberPairs},
        {"BIF|&A1|<|&Z9|yes|no", kOperandPairs},
    };
}

TEST_F(ForcedWaysOnLocals, MovesAndEvaluationsLeaveTheSameEveryWay)
{
    int bound = 0;
    for (const LineCase& c : LocalCases({MoveCases(), EvaluateCases()}))
        bound += RunEveryWay(OnLocals(c)).Bound != 0 ? 1 : 0;
    EXPECT_GE(bound, 10);
}

TEST_F(ForcedWaysOnLocals, ConditionsAndLoopsLeaveTheSameEveryWay)
{
    int bound = 0;
    for (const LineCase& c : LocalCases({ConditionCases(), LoopCases(), MixedCases()}))
        bound += RunEveryWay(OnLocals(c)).Bound != 0 ? 1 : 0;
    EXPECT_GE(bound, 20);
}

TEST_F(ForcedWaysInProcedures, LinesOnLocalVariablesLeaveTheSameEveryWay)
{
    const std::vector<LineCase> cases
        = LocalCases({MoveCases(), EvaluateCases(), ConditionCases(), LoopCases(), MixedCases()});
    int bound = 0;
    for (size_t i = 0; i < cases.size(); i += 4)
        bound += RunEveryWay(OnLocals(cases[i], Place::Procedure)).Bound != 0 ? 1 : 0;
    EXPECT_GE(bound, 5);
}

} // namespace ForcedWays
