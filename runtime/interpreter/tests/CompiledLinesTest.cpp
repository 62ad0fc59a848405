// Program lines that run again are filled from compiled templates, and what
// the instructions work out from their constant tokens is kept beside them.
// With the trace on every line takes the plain walk and nothing is kept, so
// the same script run with the trace on and off must end alike: the same
// variables, the same error boxes, the same log lines. Programs replaced
// while they run must run their new text.
#include "InterpreterFixture.h"

#include "interpreter/ScriptFamilies.h"

#include "foundation/CVekLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What a run leaves behind.
struct Outcome {
    std::vector<std::string> Variables; // 98 to 359
    std::vector<std::wstring> Boxes;
    std::vector<std::string> Lines;
};

class CompiledLines : public VekTest::InterpreterFixture {
protected:
    Outcome Run(const std::string& script, bool trace)
    {
        MakeSystemProgram(script);
        Platform::Message stale; // the quit message of the previous run's shutdown
        while (Platform::PeekMessage(stale, Platform::PeekMode::Remove)) {
        }
        // The trace counts as on only while the logger is active (a mode bit
        // set): an idle logger leaves the lines to their templates.
        CVekLogger logger;
        if (trace)
            logger.SetModeBits(CVekLogger::kModeWriteFiles);
        m_shell.m_trace = trace ? &logger : nullptr;
        m_interpreter = std::make_unique<TVekInterpreter>(m_shell);
        m_interpreter->SetFamilyFactory('T', &VekTest::MakeTestInstruction);
        RegisterScriptFamilies(*m_interpreter);
        m_interpreter->Start();
        const bool ended = m_shell.RunUntilQuit();
        EXPECT_TRUE(ended);
        Outcome outcome;
        for (uint32_t n = 98; n < 360; ++n)
            outcome.Variables.push_back(m_interpreter->GetVariables().GetVariable(n)->GetText());
        m_interpreter.reset();
        m_shell.m_trace = nullptr;
        m_shell.TakeNewReports(outcome.Boxes, outcome.Lines);
        return outcome;
    }
};

struct LoopCase {
    const char* Name;
    std::string Script;
    // Variables the compiled run must end with (a check that the scripts
    // do what they are meant to, not only alike).
    std::vector<std::pair<const char*, std::string>> Expected;
    size_t Boxes;
};

TEST_F(CompiledLines, RunWithTheTraceOnAndOffEndAlike)
{
    const LoopCase cases[] = {
        {"conditions on changing and constant operands",
            "VMV|A0|0\r\nVMV|B0|\r\nBLB|top\r\n"
            "BIF|&A0|<|3|+1|+2\r\nVMV|B0|&B0a\r\n"
            "BIF|&A0|>=|2.5|+1|+2\r\nVMV|B0|&B0b\r\n"
            "BIF|&A0|EQ|4|+1|+2\r\nVMV|B0|&B0c\r\n"
            "BIF|x&A0|LT|x3|+1|+2\r\nVMV|B0|&B0d\r\n"
            "BIF|&A0|SM|*5|+1|+2\r\nVMV|B0|&B0e\r\n"
            "BIF|1,5|<>|&A0|+1|+2\r\nVMV|B0|&B0f\r\n"
            "BIF|- 1|<|0.5|+1|+2\r\nVMV|B0|&B0g\r\n"
            "BLP|A0|1|<|8|top\r\n",
            {{"A0", "8"}, {"B0", "adefgadefgadefgbefgbcefgbefgbefgbefg"}}, 8},
        {"loop steps, limits and operators",
            "VMV|A0|10\r\nVMV|A1|\r\nBLB|down\r\nVMV|A1|&A1.\r\nBLP|A0|-1,5|>=|1|down\r\n"
            "VMV|A2|0\r\nBLB|up\r\nBLP|A2||<=|4|up|+1\r\n"
            "BLB|ne\r\nVMV|A3|&A3x\r\nBLP|A4|2|<>|6|ne\r\n"
            "BLB|eq\r\nVMV|A5|&A5y\r\nBLP|A6|1|=|1|eq|+1\r\n",
            {{"A0", "-0.5"}, {"A1", "......."}, {"A2", "5"}, {"A3", "xxx"}, {"A4", "6"}, {"A5", "yy"},
                {"A6", "2"}},
            0},
        {"labels found as the walk goes: a name may come to mean a later line",
            "VMV|A0|0\r\nVMV|B0|\r\nBLB|top\r\nBLP|A0|1|<|7|+1|end\r\nBIF|&A0|=|3|y|x\r\n"
            "BLB|x\r\nVMV|B0|&B0a\r\nBIF|1|=|1|top|top\r\n"
            "BLB|x\r\nVMV|B0|&B0b\r\nBIF|1|=|1|top|top\r\n"
            "BLB|y\r\nVMV|B0|&B0c\r\nBIF|1|=|1|top|top\r\nBLB|end\r\n",
            {{"B0", "aacbbb"}}, 0},
        {"errors raised at the same point on every round",
            "VMV|A0|0\r\nBLB|top\r\nBIF|&A0|~|1|+1|+1\r\nBLP|A1|1|!|3|+1\r\nBLP|A2|x|<|3|+1\r\n"
            "BLP|A3|1|<|y|+1\r\nBIF|1|=|1|nowhere|+1\r\nBIF|1|=|1|+0|+0\r\nBLP|A0|1|<|3|top\r\n",
            {{"A0", "3"}, {"A1", "3"}, {"A2", ""}, {"A3", "3"}}, 18},
        {"expressions of changing values",
            "VMV|A0|0\r\nVMV|A1|1\r\nBLB|top\r\nVEV|A1|(&A1*3+&A0)%97\r\nVEV|A2|&A1#\"-\"#&A0\r\n"
            "VMV|A3|:==&A1*2\r\nVEV|A4|&A0-5\r\nVEV|A5|&A4+1\r\nVEV|A6|1&A0\r\nBLP|A0|1|<|12|top\r\n",
            {{"A1", "39"}, {"A2", "39-11"}, {"A3", "78"}, {"A4", "6"}, {"A5", "7"}, {"A6", "111"}}, 0},
        {"values holding bars, escapes and references",
            "VMV|A0|0\r\nVMV|B1|a\\7Cb&&A0\r\nBLB|top\r\nVMV|B2|&B1&A0\\41\r\nBIF|&B2|EQ|a|+1|+2\r\n"
            "VMV|B3|&B3y\r\nVMV|B4|&ZZ9&B1&A0\r\nBLP|A0|1|<|4|top\r\n",
            {{"B2", "a|b&03A"}, {"B3", ""}, {"B4", "&ZZ9a|b&03"}}, 0},
        {"bound lines meeting values they do not take: too many digits, signs, leading zeros, long values",
            "VMV|A0|0\r\nVMV|B0|1\r\nVMV|C0|097\r\nVMV|E0|" + std::string(70, 'e') + "\r\nBLB|top\r\n"
            "VEV|B0|&B0*10\r\nBIF|&B0|<|100000000|+1|+2\r\nVMV|B1|&B1x\r\nVMV|E1|&E0\r\nVEV|C1|&C1-3\r\n"
            "BLP|C0|1|<|105|+1\r\nBLP|A0|1|<|20|top\r\n",
            {{"A0", "20"}, {"B1", std::string(17, 'x')}, {"C0", "117"}, {"C1", "-60"}, {"E1", std::string(70, 'e')}}, 0},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Outcome traced = Run(c.Script, true);
        const Outcome compiled = Run(c.Script, false);
        EXPECT_EQ(compiled.Variables, traced.Variables);
        EXPECT_EQ(compiled.Boxes, traced.Boxes);
        EXPECT_EQ(compiled.Lines, traced.Lines);
        EXPECT_EQ(compiled.Boxes.size(), c.Boxes);
        for (const auto& [name, value] : c.Expected) {
            const uint32_t number = 100 + static_cast<uint32_t>(name[0] - 'A') * 10 + static_cast<uint32_t>(name[1] - '0');
            EXPECT_EQ(compiled.Variables[number - 98], value) << name;
        }
    }
}

// --- Scripts made at random ---------------------------------------------------

// The name a statement gives variable number n ("98", "A0").
std::string VariableName(size_t n)
{
    if (n < 100)
        return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    return {static_cast<char>('A' + (n - 100) / 10), static_cast<char>('0' + n % 10)};
}

size_t VariableIndex(std::string_view name) // in Outcome::Variables
{
    uint32_t number = 0;
    EXPECT_TRUE(TVekVariableTable::PlainNumber(name, number));
    return number - 98;
}

// Two runs ended alike, each variable told by its name.
void ExpectAlike(const Outcome& compiled, const Outcome& traced)
{
    ASSERT_EQ(compiled.Variables.size(), traced.Variables.size());
    for (size_t i = 0; i < compiled.Variables.size(); ++i)
        EXPECT_EQ(compiled.Variables[i], traced.Variables[i]) << "variable " << VariableName(98 + i);
    EXPECT_EQ(compiled.Boxes, traced.Boxes);
    EXPECT_EQ(compiled.Lines, traced.Lines);
}

// Values as a statement writes them: numbers of every form, texts, escapes
// of "|", "&" and "\", references that fail and texts of expressions.
constexpr const char* kLiterals[] = {"", "0", "1", "7", "-3", "42", "1,5", "2.5", "-0.5", " 2", "  12", "007",
    "1e3", "12abc", "abc", "ABC", "x y", "2147483648", "1234567890", "-", ".", "+5", "\\7C", "a\\7Cb", "\\26",
    "\\26A0", "x\\26\\26y", "\\5C", "\\5C7C", "\\5C26A1", "\\7c", "\\4", "\\zz", "\\41\\42", "&Q", "x&Q", "&ZZ9",
    "x&ZZ9y", "&CU012", "&CU000\\7C", "&AB0xyz\\26", "&&", "&A", "1+2", "2*", "(", ")", "#", "'q'", "5/0", "1#2",
    "6.1e-05"};
// What may stand around a reference: nothing here joins a reference. The
// names of fields 0 and "ab" (CU000, CU0ab) name no variable: the "&" stays
// and the walk goes on after it.
constexpr const char* kAround[] = {"", "x", "-", " ", "\\7C", "\\26", "&Q", ".5", "0", "&CU000", "&CU0ab"};
constexpr const char* kOperands[] = {"", "0", "3", "1,5", "2.5", "-0.5", " 2", "007", "1e3", "abc", "ABC", "aBc",
    "a\\7Cb", "1234567890", "2147483648", "-", "+3", ".5", "3.", "10", "9", "Q", "- 1", "\\26A0"};
constexpr const char* kIfOperators[] = {"<", "<=", "=", ">", ">=", "<>", "LT", "LE", "EQ", "GT", "GE", "NE", "LTI",
    "LEI", "EQI", "GTI", "GEI", "NEI", "SM"};
constexpr const char* kPatterns[] = {"*", "?", "$*", "\"*", "@@", "_>", "", "*5", "a?c", "$>", "??", "-*", "1*",
    "\\7C*", "a\\26*"};
constexpr const char* kLoopOperators[] = {"", "<", "=", ">", "<>", "<=", ">="};
// Steps and limits a loop reads without an error.
constexpr const char* kNumbers[] = {"", "1", "2", "-1", "0,5", "1.5", "-0.5", " 1 ", "+2", "0", "-", ".", "10",
    "3", "-2", "100"};
// X and Y stand for references: "&A0" (expanded into the text of VEV, read
// by the expression after ":==") or "\26A0" (read by the expression of VEV,
// a plain text after ":==").
constexpr const char* kExpressions[] = {"X+1", "X*3-Y", "(X+2)%7", "X%0", "X/0", "X#\"-\"#Y", "LENGTH('X')",
    "abs(X)", "X^2", "-X", "X)", "(X", "X 1", "X+Y", "1,5+X", "2e3+X", "X", "'X'", "X#X#X", "floor(X/3)", "1+2*3",
    "5/0", "", "((1)", "sqrt()", "foo(X)", "X%-3", "X#0"};
// Texts an expression may read as one number or as several tokens.
constexpr const char* kNumberLike[] = {"1", "42", "007", "2.5", ".5", "1.2.3", "12abc", "1e3", "3e", "1#2", "1-2",
    "6.1e-05", "1.5e+3", "2+3", "-4", " 5", "5 ", "1,5", "", "abc", "0.1", "99999999999999999", "2)", "(3"};
// Expressions of the number variables (N0..N3, C0, Z0): their values stay
// numbers (V0 and V1 give short texts at worst).
constexpr const char* kNumberExpressions[] = {"(&N1*3+&C0)%97", "&N0+0.5", "&N2-5", "-&N3", "&N1/4",
    "floor(&N1/3)", "abs(&N2)", "&C0#0", "&N0%7", "&N3*-1,5", "&Z0*2-&N1", "(&N0+&N1+&N2+&N3)%50", "&N2+&N2",
    "&V0*2+&N1", "&N0+&V1", "(&V0)-&V1"};

// Inner loops that end, entered through the line that sets their counter.
struct InnerLoop {
    const char* Start;
    const char* Step;
    const char* Operator;
    const char* Limit;
};
constexpr InnerLoop kInnerLoops[] = {{"0", "1", "<", "3"}, {"0", "", "<=", "3"}, {"10", "-1,5", ">=", "1"},
    {"0", "0.5", "<", "2"}, {"5", "-2", ">", "0"}, {"0", "2", "<>", "6"}, {"0", "1", "=", "1"}, {"0", "1", "", "3"},
    {"abc", "1", "<", "3"}, {"-0.5", "0,5", "<", "1"}, {" 2", "1", "<=", "4"}, {"", "&S1", "<", "&S2"},
    {"1e1", "-3", ">", "0"}, {"007", "+1", "<", "9"}, {"1,5", "1", "<", "3"}, {"0", " 1 ", "<", " 3 "},
    {"2.5", "-0.5", ">=", "1"}};

// Lines that raise an error each time they run.
constexpr const char* kErrorLines[] = {"VMV|50|x", "VMV|98|&A0", "VMV|A1|x|B1", "VMV|ZZ|x", "VMV|&ZZ9|x", "VMV|A1",
    "VEV|50|1+1", "BIF|1|~|1|\1|\1", "BIF|&A0|=|&A0|+0|+0", "BIF|1|=|1|nowhere|\1", "BIF|1|<|2|\1",
    "BLP|A5|x|<|3|\1", "BLP|A5|1|!|3|\1", "BLP|A5|1|<|y|\1", "BLP|50|1|<|3|\1", "BLP|A5|1|<|3", "BLP|A5|1|<|3|\1|"};

// Makes a looping script of VMV, VEV, BIF and BLP lines from a seed. A main
// loop (counter C0) runs its body a few rounds; the body's first line tallies
// them in Z0. The body holds single statements, inner BLP loops and BIF jumps
// back that a counter ends, the only jumps that go back. Every other jump
// goes forward to the start of a block of the body, or within the loop or
// jump back it stands in, never past the main loop's BLP: the script always
// ends after its rounds.
//
// The variables have roles that keep the values short:
//   A0..A9, B0..B4, a0..a3  worked on: written by VMV from at most one
//                           reference (a value grows by a few bytes a
//                           statement), by BLP as counters
//   E0..E9                  written from any number of references and by
//                           expressions, never read
//   N0..N3                  numbers, written by expressions of themselves
//   G0..G9, a9              the counters of inner loops and jumps back
//   D0, O0, P0, S0, T0      a destination, a BIF operator, a BLP operator, a
//                           number and a forward target, changed by the body
//                           among values that raise no error
//   V0, V1                  texts that look like numbers, for expressions
//   K0                      four digits, others each round
//   D1, S1, S2              constants of the inner loops
//   F0..F9                  never written
// At most two lines that raise an error are mixed in.
class ScriptMaker {
public:
    explicit ScriptMaker(uint32_t seed) : m_random(seed) {}

    std::string Make();
    // The main loop's count.
    [[nodiscard]] uint32_t Rounds() const { return m_rounds; }

private:
    // A line; "\1" in its text stands for a forward target, "\2" for one
    // that may also be "+0" (a BIF group that is not the last).
    struct Line {
        std::string Text;
        size_t Region; // 0: the body's top level; k: the inside of loop or jump back k
        bool Landing; // the start of a block, where a jump may go
        std::string Label = {}; // the name of a label of the body ("L3")
    };

    // One draw a statement (or a part of a sum that holds one): the order of
    // the parts of a sum is the compiler's, the script must not be.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(m_random() % n); }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    template <typename T, size_t N> const T& Pick(const T (&items)[N]) { return items[Below(N)]; }
    std::string Digit(uint32_t n) { return std::to_string(Below(n)); }

    // A line; a statement may be written after blanks or a mark ("!"), a
    // label after a mark alone.
    void Add(const std::string& text, bool landing = false)
    {
        const bool label = text.starts_with("BLB") || text.substr(1).starts_with("BLB");
        const std::string lead = !label && Chance(8) ? Pick({" ", "\t", "  ", "!", "<", ">"}) : "";
        m_lines.push_back({lead + text, m_region, landing});
    }
    void OpenRegion()
    {
        m_region = m_regionEnds.size();
        m_regionEnds.push_back(0);
    }
    void CloseRegion()
    {
        m_regionEnds[m_region] = m_lines.size() - 1;
        m_region = 0;
    }

    std::string Worked()
    {
        const uint32_t kind = Below(20);
        return kind < 14 ? "A" + Digit(10) : kind < 17 ? "B" + Digit(5) : "a" + Digit(4);
    }
    std::string Sink() { return "E" + Digit(10); }
    std::string Numbered() { return "N" + Digit(4); }
    std::string Readable()
    {
        switch (Below(10)) {
        case 0: return "N" + Digit(4);
        case 1: return Pick({"98", "99", "84", "00", "90"});
        case 2: return "F" + Digit(10);
        case 3: return Pick({"C0", "Z0", "D0", "O0", "P0", "S0", "T0", "G1", "S1", "a9", "V0", "V1", "K0", "K0"});
        default: return Worked();
        }
    }
    std::string Long()
    {
        constexpr const char* kPieces[] = {"abc", "XYZ", "0123", " ", ".", ",", "-", "\\7C", "\\26", "\\5C", "q&Q"};
        std::string text;
        for (const uint32_t length = 100 + Below(250); text.size() < length;)
            text += Pick(kPieces);
        return text;
    }
    // A value of at most one reference.
    std::string OneReference()
    {
        const std::string name = Readable();
        switch (Below(10)) {
        case 0: return Pick(kLiterals);
        case 1: return "&" + name;
        case 2: {
            const std::string before = Pick(kAround);
            return before + "&" + name + Pick(kAround);
        }
        case 3: return "&&" + name;
        case 4: return "&" + name + "\\7C";
        case 5: return "&ZZ9&" + name;
        case 6: return "&" + name + Pick({"&", "&Q", "&ZZ9"});
        case 7: return Pick(kLiterals) + ("&" + name);
        case 8: return "\\26" + name;
        default: {
            const std::string first = Pick(kLiterals);
            return first + Pick(kLiterals);
        }
        }
    }
    // A value of several references, some alike.
    std::string ManyReferences()
    {
        std::string text;
        const uint32_t pieces = 2 + Below(9);
        const std::string repeated = Readable();
        for (uint32_t p = 0; p < pieces; ++p)
            text += Chance(30) ? std::string(Pick(kAround)) : "&" + (Chance(30) ? repeated : Readable());
        return text + "&" + Readable();
    }
    std::string Operand()
    {
        switch (Below(10)) {
        case 0: case 1: case 2: case 3: return Pick(kOperands);
        case 4: return "x&" + Readable();
        case 5: {
            const std::string first = "&" + Readable();
            return first + "&" + Readable();
        }
        case 6: return "&" + Readable() + ".5";
        default: return "&" + Readable();
        }
    }
    std::string Expression()
    {
        std::string text;
        for (const char c : std::string_view(Pick(kExpressions))) {
            if (c == 'X' || c == 'Y') {
                text += Chance(80) ? "&" : "\\26";
                text += Chance(40) ? "V" + Digit(2) : Readable();
            } else
                text += c;
        }
        return text;
    }
    void Statement();
    void Move();
    void Evaluate();
    void If();
    void Loop();
    void Holder();
    void Inner();
    void Back();
    void ResolveTargets();
    std::string TargetOf(size_t from, bool mayStay);
    size_t FirstOf(const std::string& label) const
    {
        size_t i = 0;
        while (m_lines[i].Label != label)
            ++i;
        return i;
    }

    std::mt19937 m_random;
    std::vector<Line> m_lines;
    std::vector<size_t> m_regionEnds {0}; // by region, its last line
    size_t m_region = 0;
    size_t m_mainLoop = 0;
    uint32_t m_rounds = 0;
    uint32_t m_errorsLeft = 0;
    uint32_t m_labels = 0;
};

std::string ScriptMaker::Make()
{
    m_rounds = 3 + Below(6);
    m_errorsLeft = Below(3);
    Add("VMV|C0|0|Z0|0");
    std::string start = "VMV";
    for (int i = 0; i < 10; ++i)
        start += "|A" + std::to_string(i) + "|" + Pick(kLiterals);
    Add(start);
    start = "VMV";
    for (const char* name : {"B0", "B1", "B2", "B3", "a0", "a1", "a2"})
        start += "|" + std::string(name) + "|" + Pick(kLiterals);
    Add(start);
    Add("VMV|B4|" + Long());
    Add("VMV|a3|" + Long());
    Add("VMV|N0|0|N1|1|N2|5|N3|-2|V0|1|V1|2.5");
    Add("VMV|D0|A7|D1|G5|O0|<|P0|<|S0|1|S1|0,5|S2|3|T0|+1");
    Add("BLB|top");
    Add("VEV|Z0|&Z0+1");
    Add("VEV|K0|1000+&Z0*37"); // a value of one length that changes every round
    for (uint32_t blocks = 8 + Below(12); blocks != 0; --blocks) {
        const uint32_t kind = Below(100);
        if (kind < 12) { // a name may be given twice: jumps to it come from before both
            const std::string name = "L" + std::to_string(m_labels != 0 && Chance(40) ? Below(m_labels) : m_labels++);
            Add((Chance(15) ? Pick({"!", "<", ">"}) : "") + ("BLB|" + name), true);
            m_lines.back().Label = name;
        }
        else if (kind < 24)
            Inner();
        else if (kind < 34)
            Back();
        else
            Statement();
    }
    Add("BLB|Lend", true);
    Add("VMV|E9|&C0&Z0", true);
    m_mainLoop = m_lines.size();
    Add("BLP|C0|1|<|" + std::to_string(m_rounds) + "|top", true);
    Add("VMV|Y0|&a0|Y1|&a1|Y2|&a2|Y3|&a3|Y4|&a9");
    ResolveTargets();
    std::string script;
    for (const Line& line : m_lines)
        script += line.Text + "\r\n";
    return script;
}

// One line of any kind (a few lines raising an error at the top level).
void ScriptMaker::Statement()
{
    const uint32_t kind = Below(100);
    if (kind < 35)
        Move();
    else if (kind < 50)
        Evaluate();
    else if (kind < 75)
        If();
    else if (kind < 87)
        Loop();
    else if (kind < 92 || m_region != 0 || m_errorsLeft == 0)
        Holder();
    else {
        --m_errorsLeft;
        Add(Pick(kErrorLines), true);
    }
}

// A VMV of one pair or several: swaps, many short pairs, long values,
// destinations named through D0, expression tokens.
void ScriptMaker::Move()
{
    std::string text = "VMV";
    const auto pair = [&] {
        std::string destination;
        std::string value;
        switch (Below(10)) {
        case 0: case 1: case 2: case 3: case 4:
            destination = Worked();
            value = OneReference();
            break;
        case 5:
            destination = "&D0";
            value = OneReference();
            break;
        case 6:
            destination = Sink();
            value = OneReference();
            break;
        case 7:
            destination = Sink();
            value = ":==" + Expression();
            break;
        case 8:
            destination = Numbered();
            value = ":==" + std::string(Pick(kNumberExpressions));
            break;
        default:
            destination = Sink();
            value = ManyReferences();
            break;
        }
        return destination + "|" + value;
    };
    switch (Below(10)) {
    case 0: { // a swap: every token is read before the first is written
        const std::string a = Worked();
        const std::string b = Worked();
        text += "|" + a + "|&" + b + "|" + b + "|&" + a;
        break;
    }
    case 1: case 2:
        for (uint32_t pairs = 2 + Below(4); pairs != 0; --pairs)
            text += "|" + pair();
        break;
    case 3: { // many short pairs, at times as many as a statement holds or more
        uint32_t pairs = Chance(15) ? 49 : 8 + Below(9);
        if (m_region == 0 && m_errorsLeft != 0 && Chance(10)) {
            --m_errorsLeft;
            pairs = 50 + Below(6); // the tokens past the most are dropped: an odd count
        }
        for (; pairs != 0 && text.size() < 900; --pairs) {
            text += "|" + Sink();
            text += "|" + (Chance(50) ? "&" + Readable() : std::string(Pick(kLiterals)));
        }
        break;
    }
    case 4:
        text += "|" + Worked();
        text += "|" + Long();
        break;
    default: text += "|" + pair(); break;
    }
    Add(text, m_region == 0);
}

// A VEV of a number variable, or of any values into a variable never read.
void ScriptMaker::Evaluate()
{
    std::string text = "VEV|";
    if (Chance(50)) {
        text += Numbered();
        text += std::string("|") + Pick(kNumberExpressions);
    } else {
        text += Sink();
        text += "|" + Expression();
    }
    Add(text, m_region == 0);
}

// A BIF of one to three groups, every target forward.
void ScriptMaker::If()
{
    std::string text = "BIF";
    const uint32_t groups = 1 + Below(3);
    for (uint32_t g = 1; g <= groups; ++g) {
        const uint32_t kind = Below(100);
        const std::string op = kind < 15 ? "&O0" : Pick(kIfOperators);
        text += "|" + Operand() + "|" + op + "|";
        text += op == "SM" && Chance(70) ? std::string(Pick(kPatterns)) : Operand();
        const std::string target = g < groups ? "\2" : "\1";
        text += "|" + target + "|" + target;
    }
    Add(text, m_region == 0);
}

// A BLP that is no loop of the script: both its targets go forward.
void ScriptMaker::Loop()
{
    const uint32_t kind = Below(10);
    const std::string counter = kind < 7 ? Worked() : kind < 9 ? "&D0" : "a" + Digit(4);
    const std::string step = Chance(20) ? "&S0" : Pick(kNumbers);
    const std::string op = Chance(20) ? "&P0" : Pick(kLoopOperators);
    const std::string limit = Chance(20) ? "&S0" : Pick(kNumbers);
    Add("BLP|" + counter + "|" + step + "|" + op + "|" + limit + "|\1" + (Chance(40) ? "|\1" : ""), m_region == 0);
}

// Changes what the tokens that hold a destination, an operator, a number or
// a target read.
void ScriptMaker::Holder()
{
    std::string text = "VMV";
    for (uint32_t pairs = 1 + Below(3); pairs != 0; --pairs) {
        switch (Below(7)) {
        case 0: text += std::string("|D0|") + Pick({"A7", "B3", "E4", "a2", "E6"}); break;
        case 1: text += std::string("|O0|") + Pick(kIfOperators); break;
        case 2: text += std::string("|P0|") + Pick(kLoopOperators); break;
        case 3: text += std::string("|S0|") + Pick(kNumbers); break;
        case 4: text += std::string("|T0|") + Pick({"+1", "0", "Lend"}); break;
        default:
            text += "|V" + Digit(2);
            text += std::string("|") + Pick(kNumberLike);
            break;
        }
    }
    Add(text, m_region == 0);
}

// An inner BLP loop around a few statements.
void ScriptMaker::Inner()
{
    const InnerLoop& loop = Pick(kInnerLoops);
    const uint32_t kind = Below(4);
    const std::string counter = kind == 0 ? "a9" : kind == 1 ? "&D1" : "G" + Digit(10);
    Add("VMV|" + counter + "|" + loop.Start, true);
    OpenRegion();
    const std::string label = "I" + std::to_string(m_region);
    Add("BLB|" + label);
    for (uint32_t n = Below(4); n != 0; --n)
        Statement();
    Add("BLP|" + counter + "|" + loop.Step + "|" + loop.Operator + "|" + loop.Limit + "|" + label
        + (Chance(30) ? "|\1" : ""));
    CloseRegion();
}

// A BIF jump back that a counter ends after a few rounds.
void ScriptMaker::Back()
{
    const std::string counter = "G" + Digit(10);
    const std::string limit = Pick({"2", "3", "4", "2.5"});
    switch (Below(4)) {
    case 0:
        Add("VMV|" + counter + "|0", true);
        OpenRegion();
        Add("VEV|" + counter + "|&" + counter + "+1");
        Add("BIF|&" + counter + "|<|" + limit + "|-1|+1");
        break;
    case 1:
        Add("VMV|" + counter + "|0", true);
        OpenRegion();
        Add("VEV|" + counter + "|&" + counter + "+1");
        Statement();
        Add("BIF|&" + counter + "|>=|" + limit + "|+1|-2");
        break;
    case 2: {
        Add("VMV|" + counter + "|0", true);
        OpenRegion();
        const std::string label = "W" + std::to_string(m_region);
        Add("BLB|" + label);
        Add("VEV|" + counter + "|&" + counter + "+1");
        Add("BIF|&" + counter + "|GE|" + Pick({"2", "3", "4"}) + "|+1|" + label);
        break;
    }
    default: // the counter moved by a loop that goes on either way
        Add("VMV|" + counter + "|", true);
        OpenRegion();
        Add("BLP|" + counter + "||<|99|+1|+1");
        Add("BIF|&" + counter + "|<|" + limit + "|-1|+1");
        break;
    }
    CloseRegion();
}

void ScriptMaker::ResolveTargets()
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        std::string text;
        for (const char c : m_lines[i].Text)
            text += c == '\1' || c == '\2' ? TargetOf(i, c == '\2') : std::string(1, c);
        m_lines[i].Text = text;
    }
}

// A target forward from line from: a later line of its own loop or jump
// back, or the start of a later block up to the main loop's BLP; written
// relative, as a line number, a label, "0", "+0" or through T0.
std::string ScriptMaker::TargetOf(size_t from, bool mayStay)
{
    std::vector<size_t> candidates;
    const size_t region = m_lines[from].Region;
    if (region != 0) {
        for (size_t j = from + 1; j <= m_regionEnds[region]; ++j)
            candidates.push_back(j);
    }
    // The labels all of whose lines are ahead, and of them those given twice
    // (which the jump finds as the walk finds them).
    std::vector<std::string> labels;
    std::vector<std::string> twice;
    for (size_t j = (region != 0 ? m_regionEnds[region] : from) + 1; j <= m_mainLoop; ++j) {
        if (m_lines[j].Landing)
            candidates.push_back(j);
        if (const std::string& label = m_lines[j].Label; !label.empty() && FirstOf(label) > from)
            (FirstOf(label) < j ? twice : labels).push_back(label);
    }
    if (!twice.empty() && Chance(50))
        return twice[Below(static_cast<uint32_t>(twice.size()))];
    if (!labels.empty() && Chance(20))
        return labels[Below(static_cast<uint32_t>(labels.size()))];
    // Mostly near, so that most lines run.
    const uint32_t spread = Below(100);
    const size_t to = candidates[spread < 50 ? 0
            : Below(static_cast<uint32_t>(spread < 85 ? std::min<size_t>(candidates.size(), 3) : candidates.size()))];
    const uint32_t form = Below(100);
    if (mayStay && form < 15)
        return "+0";
    if (form < 25)
        return "&T0";
    if (form < 35 && to == from + 1)
        return "0";
    if (form < 50)
        return std::to_string(to + 1);
    return "+" + std::to_string(to - from);
}

// Scripts made at random from fixed seeds run with the trace on and off end
// alike; each ends its main loop after its rounds.
TEST_F(CompiledLines, ScriptsMadeAtRandomRunAlikeWithTheTraceOnAndOff)
{
    constexpr uint32_t kSeeds = 60;
    size_t boxes = 0;
    for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
        ScriptMaker maker(seed);
        const std::string script = maker.Make();
        SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + script);
        const Outcome traced = Run(script, true);
        const Outcome compiled = Run(script, false);
        ExpectAlike(compiled, traced);
        EXPECT_EQ(compiled.Variables[VariableIndex("C0")], std::to_string(maker.Rounds()));
        EXPECT_EQ(compiled.Variables[VariableIndex("Z0")], std::to_string(maker.Rounds()));
        boxes += compiled.Boxes.size();
        if (HasFailure())
            break; // one script to look at, and no more runs that may not end
    }
    EXPECT_NE(boxes, 0u); // the errors' way was taken too
}

// A program replaced on disk and unloaded while it runs goes on from its new
// text: lines of the same numbers as lines that ran many times before run as
// now written (a line is known by its program object, and the new one is
// another).
TEST_F(CompiledLines, AProgramReplacedWhileItRunsRunsItsNewText)
{
    const std::string replacement = "TSV|A1|0\r\nBLB|top\r\nTAD|A2|10\r\nBIF|&A2|<|30|top|+1\r\n"
                                    "TSV|A9|x\r\nTSV|A9|x\r\nBIF|&A2|=||top|+1\r\nTSV|A3|done\r\n";
    std::string escaped; // the new text as one token of the line that writes it
    for (char c : replacement) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "\\%02X", static_cast<unsigned char>(c));
        escaped += c == '|' || c == '&' || c == '\r' || c == '\n' ? std::string(hex) : std::string(1, c);
    }
    MakeSystemProgram("TCL|menu\r\nTSV|A8|back\r\n");
    MakeProgram("menu.vek", "TSV|A1|0\r\nBLB|top\r\nTAD|A1|1\r\nBIF|&A1|<|30|top|+1\r\nTRW|menu.vek|" + escaped
            + "\r\nTUL|\\Data\\MENU.VEK\r\nTSV|A7|old text\r\nTSV|A7|old text\r\n");
    StartInterpreter();
    ASSERT_TRUE(m_shell.RunUntilQuit());
    EXPECT_EQ(Variable("A1"), "30");
    EXPECT_EQ(Variable("A2"), "30");
    EXPECT_EQ(Variable("A3"), "done");
    EXPECT_EQ(Variable("A7"), "");
    EXPECT_EQ(Variable("A8"), "back");
    EXPECT_TRUE(m_shell.Boxes().empty());
}

} // namespace
