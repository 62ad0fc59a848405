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

#include <cstdio>
#include <string>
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
        CVekLogger logger;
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
        const std::vector<VekTest::RecordedBox> boxes = m_shell.Boxes();
        for (size_t i = m_boxesSeen; i < boxes.size(); ++i)
            outcome.Boxes.push_back(boxes[i].Caption + L": " + boxes[i].Text);
        m_boxesSeen = boxes.size();
        const std::vector<std::string> lines = m_shell.Lines();
        outcome.Lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(m_linesSeen), lines.end());
        m_linesSeen = lines.size();
        return outcome;
    }

private:
    size_t m_boxesSeen = 0;
    size_t m_linesSeen = 0;
};

struct LoopCase {
    const char* Name;
    const char* Script;
    // Variables the compiled run must end with (a check that the scripts
    // do what they are meant to, not only alike).
    std::vector<std::pair<const char*, const char*>> Expected;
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
