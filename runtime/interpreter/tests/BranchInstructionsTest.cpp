// The branch instructions, VEV and the dynamic variables end to end: scripts
// in a temporary terminal root run by the interpreter thread.
#include "InterpreterFixture.h"

#include "interpreter/ScriptFamilies.h"
#include "interpreter/TVekDynamicVariables.h"

#include "foundation/DateTimeSettings.h"
#include "foundation/VekConfiguration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Each RunScript call builds a fresh interpreter over the shared m_shell and keeps it alive
// afterwards, so a test can read variables through Variable() after the run. A test that runs
// twice resets m_interpreter between runs; RunScript's assignment would also replace it.
class ScriptRun : public VekTest::InterpreterFixture {
protected:
    // Runs system.sys to its end with the branch and variable families.
    void RunScript(const std::string& text)
    {
        // The script text is written as the program the interpreter starts from.
        MakeSystemProgram(text);
        // The quit message a previous run's shutdown posted.
        Platform::Message stale;
        // Without emptying the queue, RunUntilQuit could take that old quit and return before this
        // script has run.
        while (Platform::PeekMessage(stale, Platform::PeekMode::Remove)) {
        }
        // Assigning the new interpreter destroys any previous one. The factory and the families
        // must be registered before Start, because lines are read once the thread runs.
        m_interpreter = std::make_unique<TVekInterpreter>(m_shell);
        // Family 'T' is handed to VekTest::MakeTestInstruction; the other families come from
        // RegisterScriptFamilies on the next line.
        m_interpreter->SetFamilyFactory('T', &VekTest::MakeTestInstruction);
        RegisterScriptFamilies(*m_interpreter);
        m_interpreter->Start();
        // This ASSERT only returns from RunScript; the calling test goes on and reports the
        // failure.
        ASSERT_TRUE(m_shell.RunUntilQuit());
    }
    // Reads a file under the temporary root as raw bytes.
    std::string ReadFile(const std::string& relative)
    {
        std::ifstream in(Root() / relative, std::ios::binary);
        // Binary mode keeps "\r\n" and bytes such as '\0' as written, which the VEK.cfg checks
        // rely on.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Gives one "Caption: Text" string per box, in the order m_shell holds them, so that tests can
    // search a box's caption and message together.
    std::vector<std::wstring> BoxTexts()
    {
        std::vector<std::wstring> texts;
        for (const auto& box : m_shell.Boxes())
            texts.push_back(box.Caption + L": " + box.Text);
        return texts;
    }
};

// Name labels the failure trace, Script is a complete program in "\r\n"-separated lines, and
// Expected pairs a variable name with its text after the run.
struct ScriptCase {
    const char* Name;
    const char* Script;
    std::vector<std::pair<const char*, const char*>> Expected;
};

TEST_F(ScriptRun, BranchesLoopsAndConditions)
{
    // As an example, "loop up to a limit" goes like this. BLP adds 1 to A0 and jumps to top while
    // A0 < 3. A0 goes 1, 2, 3 and A2 grows by one "x" each pass, so the loop ends at A0 3 with A2
    // "xxx".
    const ScriptCase cases[] = {
        {"loop counts up by one and falls through", "VMV|A0|0\r\nBLB|top\r\nBLP|A0||||top\r\nVMV|A1|&A0\r\n",
            {{"A1", "1"}}},
        {"loop up to a limit", "VMV|A0|0\r\nVMV|A2|\r\nBLB|top\r\nVMV|A2|&A2x\r\nBLP|A0|1|<|3|top\r\n",
            {{"A0", "3"}, {"A2", "xxx"}}},
        {"fractional step with the separator", "VMV|A0|1\r\nBLP|A0|1,5|<|0|+0\r\n", {{"A0", "2.5"}}},
        {"negative values keep their sign", "VMV|A0|1\r\nBLB|top\r\nBLP|A0|-1|>|-3|top\r\n", {{"A0", "-3"}}},
        {"a counter past a float's whole numbers stays where the float rounds it",
            "VMV|A0|16777216\r\nBLP|A0|1|<|0|+0\r\n", {{"A0", "16777216"}}},
        {"a counter past nine digits gives the overflow form", "VMV|A0|999999999\r\nBLP|A0|1|<|0|+0\r\n",
            {{"A0", "999999999.999999"}}},
        {"a counter below zero by a fraction", "VMV|A0|0\r\nBLP|A0|-0,5|<|0|+0\r\n", {{"A0", "-0.5"}}},
        {"a counter read as atof reads it", "VMV|A0|7abc\r\nBLP|A0|-10|<|0|+0\r\n", {{"A0", "-3"}}},
        {"target if false", "VMV|A0|5\r\nBLP|A0|1|<|3|+3|+2\r\nVMV|A1|true\r\nVMV|A1|false\r\n",
            {{"A0", "6"}, {"A1", "false"}}},
        {"integers", "BIF|10|>|9|+1|+2\r\nVMV|A0|yes\r\n", {{"A0", "yes"}}},
        {"floats", "BIF|10|<|9.5|+2|+1\r\nVMV|A0|no\r\n", {{"A0", "no"}}},
        {"comma and point", "BIF|1,5|=|1.5|+1|+2\r\nVMV|A0|eq\r\n", {{"A0", "eq"}}},
        {"empty is 0", "BIF||=|0|+1|+2\r\nVMV|A0|eq\r\n", {{"A0", "eq"}}},
        {"text", "BIF|abc|LT|abd|+1|+2\r\nVMV|A0|lt\r\n", {{"A0", "lt"}}},
        {"operands read through references: blank, sign and separator first are numbers, a digit then a letter "
         "is text",
            "VMV|A5| 7\r\nVMV|A6|+7\r\nVMV|A7|.5\r\nVMV|A8|9x\r\n"
            "BIF|&A5|=|7|+1|+2\r\nVMV|A0|eq\r\nBIF|&A6|=|7|+1|+2\r\nVMV|A1|eq\r\n"
            "BIF|&A7|=|0,5|+1|+2\r\nVMV|A2|eq\r\nBIF|&A8|<|10|+2|+1\r\nVMV|A3|text\r\n",
            {{"A0", "eq"}, {"A1", "eq"}, {"A2", "eq"}, {"A3", "text"}}},
        {"a constant operand read again on every round",
            "VMV|A0|0\r\nVMV|A1|\r\nBLB|top\r\nBIF|&A0|<|2|+1|+2\r\nVMV|A1|&A1x\r\nBLP|A0|1|<|4|top\r\n",
            {{"A0", "4"}, {"A1", "xx"}}},
        {"case-insensitive", "BIF|ABC|EQI|abc|+1|+2\r\nVMV|A0|eq\r\n", {{"A0", "eq"}}},
        {"case-sensitive", "BIF|ABC|EQ|abc|+2|+1\r\nVMV|A0|ne\r\n", {{"A0", "ne"}}},
        {"signed bytes", "BIF|\xE9|<|a|+1|+2\r\nVMV|A0|before\r\n", {{"A0", "before"}}},
        {"pattern", "BIF|abc|SM|a*|+1|+2\r\nVMV|A0|match\r\n", {{"A0", "match"}}},
        {"second group", "BIF|1|=|1|+0|+0|2|=|2|end|+0\r\nVMV|A0|skipped\r\nBLB|end\r\n", {{"A0", ""}}},
        {"BCP", "BCP|abc|a?c|+1|+2\r\nVMV|A0|&99\r\n", {{"A0", "0"}}},
        {"BCP without match", "BCP|abc|x*|+2|+1\r\nVMV|A0|&99\r\n", {{"A0", "1"}}},
        {"BSK", "BSK|+2\r\nVMV|A0|skipped\r\nVMV|A1|here\r\n", {{"A0", ""}, {"A1", "here"}}},
        {"a loop back to an absolute line", "VMV|A0|0\r\nVMV|A2|\r\nVMV|A2|&A2x\r\nBLP|A0|1|<|3|3\r\n",
            {{"A2", "xxx"}}},
        {"a loop back by a relative line", "VMV|A0|0\r\nVMV|A2|\r\nVMV|A2|&A2x\r\nBLP|A0|1|<|3|-1\r\n",
            {{"A2", "xxx"}}},
        {"line 0 goes on with the next line", "VMV|A0|0\r\nBLP|A0|1|<|3|0\r\nVMV|A1|after\r\n",
            {{"A0", "1"}, {"A1", "after"}}},
        {"a label jumped to again after other labels were found",
            "VMV|A0|0\r\nBLB|top\r\nVMV|A2|&A2x\r\nBIF|&A0|=|1|mid|+1\r\nBLB|back\r\nBLP|A0|1|<|3|top\r\n"
            "BIF|1|=|1|end|+1\r\nBLB|mid\r\nVMV|A4|&A4m\r\nBIF|1|=|1|back|+1\r\nBLB|end\r\n",
            {{"A0", "3"}, {"A2", "xxx"}, {"A4", "m"}}},
        {"BIF back by a relative line and forward by a label",
            "VMV|A0|0\r\nVEV|A0|&A0+1\r\nBIF|&A0|<|3|-1|out\r\nVMV|A1|skipped\r\nBLB|out\r\n",
            {{"A0", "3"}, {"A1", ""}}},
        {"VEV", "VEV|A0|2*(3+4)#\"!\"\r\nVEV|A1|1/0\r\nVMV|A2|&98\r\nVEV|A3|(1+\r\n",
            {{"A0", "14!"}, {"A1", "?"}, {"A2", "Divide by zero"}, {"A3", "?"}, {"99", "1"}}},
    };
    // Each case is a separate run, so no case's jumps or variables are read by the next case's
    // checks.
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.Name);
        RunScript(c.Script);
        for (const auto& [name, value] : c.Expected)
            EXPECT_EQ(Variable(name), value) << name;
        // Every case here must finish without an error box; a box means some line reported a
        // failure.
        EXPECT_TRUE(m_shell.Boxes().empty());
        // Ending this run's interpreter here keeps one interpreter alive at a time. Its shutdown
        // posts the quit that the next RunScript drains.
        m_interpreter.reset();
    }
}

TEST_F(ScriptRun, LoopCountersReadAsAtofAndWrittenBack)
{
    // Name is the counter variable, Start its text before the loop, Step the BLP step, and
    // Expected the counter's text after one step.
    struct Counter {
        const char* Name;
        const char* Start;
        const char* Step;
        const char* Expected;
    };
    // The float reading rounds large starts. For example, 123456789 reads as 123456792, because
    // floats at that size are 8 apart. Adding 1 rounds back to 123456792. Likewise 16777215 + 2 =
    // 16777217 lies halfway between floats and rounds to the even 16777216.
    const Counter counters[] = {
        {"B0", "0", "1", "1"},
        {"B1", "", "", "1"}, // empty is 0, an empty step 1
        {"B2", "99999999", "1", "100000000"}, // a digit more
        {"B3", "16777217", "1", "16777216"}, // past a float's whole numbers: rounded when read
        {"B4", "00000042", "1", "43"},
        {"B5", "0042", "1", "43"},
        {"B6", "123456789", "1", "123456792"}, // nine digits, the most read directly
        {"B7", "12:4", "1", "13"}, // bytes just past '9' and before '0' end the number
        {"B8", "1/", "1", "2"},
        {"B9", "5 ", "1", "6"},
        {"C0", "1\xB9", "1", "2"},
        {"C1", "-3", "1", "-2"},
        {"C2", "1e3", "1", "1001"},
        {"C3", "9", "0,5", "9.5"},
        {"C4", "12345678", "-12345678", "0"},
        {"C5", "8", "-10", "-2"},
        {"C6", "16777215", "2", "16777216"}, // the sum rounds to even
    };
    // All counters share one run: two lines each, a VMV that sets the start and a BLP that steps
    // once.
    std::string script;
    for (const Counter& c : counters) {
        script += std::string("VMV|") + c.Name + "|" + c.Start + "\r\n";
        // Both targets are "+0" against limit 0. C1 ends at -2, below 0, after a single step,
        // which shows that "+0" goes on with the next line whichever way the compare goes.
        script += std::string("BLP|") + c.Name + "|" + c.Step + "|<|0|+0\r\n";
    }
    RunScript(script);
    for (const Counter& c : counters)
        EXPECT_EQ(Variable(c.Name), c.Expected) << c.Name << " from '" << c.Start << "' by " << c.Step;
    EXPECT_TRUE(m_shell.Boxes().empty());
}

// A line runs from its tokens the first time and from its compiled template
// with what its constants' memos hold after: three rounds of each statement
// compare the later runs with the first, and a step or operand filled from a
// variable (no memo, read in full on every run) with the same constant.
class RoundsRun : public ScriptRun {
protected:
    // Three rounds of lines (a loop on A9 around them).
    static std::string Rounds(int label, const std::string& lines)
    {
        // The label number keeps each block's label unique, so one script can hold many blocks.
        const std::string name = "L" + std::to_string(label);
        // A9 restarts at 0 for every block. BLP steps it 1, 2, 3 and jumps back while it is below
        // 3, so the lines run exactly three times.
        return "VMV|A9|0\r\nBLB|" + name + "\r\n" + lines + "BLP|A9|1|<|3|" + name + "\r\n";
    }
    // The statement (its targets "+1" and "+3"), then the lines that append
    // to record the counter's text (none without a counter) and "t" when it
    // went on by "+1", "f" when by "+3".
    static std::string Record(
        const std::string& statement, const std::string& record, const std::string& counter)
    {
        // An empty counter adds no reference, so only "t," or "f," is recorded.
        const std::string value = counter.empty() ? "" : "&" + counter;
        // With the statement at line s, "+1" lands on the t-line at s+1. The BIF at s+2 always
        // jumps "+2" to s+4, past the f-line. "+3" lands on the f-line at s+3. So each run appends
        // for example "1t," or "f,".
        return statement + "\r\nVMV|" + record + "|&" + record + value + "t,\r\nBIF|1|=|1|+2|+2\r\nVMV|"
            + record + "|&" + record + value + "f,\r\n";
    }
    // The name of result n (n below 210): "F0".."Z9".
    static std::string Result(int n)
    {
        // The letter is 'F' plus n/10 and the digit is n%10. For example, 0 gives "F0", 57 gives
        // "K7" and 209 gives "Z9".
        return std::string(1, static_cast<char>('F' + n / 10)) + std::to_string(n % 10);
    }
};

TEST_F(RoundsRun, LoopStepsAgreeWithTheFloatReading)
{
    // Start is the counter's text before the step; Step, Operator and Limit fill the BLP's fields
    // in that order.
    struct Case {
        const char* Start;
        const char* Step;
        const char* Operator;
        const char* Limit;
    };
    const Case cases[] = {
        {"0", "1", "<", "3"}, {"-0", "1", "<", "3"}, {"-5", "1", "<", "0"}, {"-1", "1", "<=", "0"},
        {"007", "1", "<", "100"}, {"0", "0", "=", "0"}, {" 5", "1", "<", "100"}, {"5 ", "1", "<", "100"},
        {"2.5", "1", "<", "100"}, {"2,5", "1", "<", "100"}, {"16777214", "1", "<", "16777216"},
        {"16777215", "1", "<", "16777216"}, {"16777216", "1", ">=", "16777216"}, {"16777217", "1", "<", "0"},
        {"16777214", "2", "<=", "16777216"}, {"16777215", "2", "=", "16777216"},
        {"999999", "1", "=", "1000000"}, {"99999999", "1", "<", "0"}, {"12345678", "1", "<", "0"},
        {"123456789", "1", "<", "0"}, {"4294967296", "1", "<", "0"}, {"", "1", "<", "5"},
        {"abc", "1", "<", "5"}, {"12a", "1", "<", "5"}, {"1 2", "1", "<", "5"}, {"5", "0", "=", "5"},
        {"5", "-1", ">", "0"}, {"0", "-1", "<", "0"}, {"1", "-1", "=", "0"}, {"10", "-1", "<", "10"},
        {"5", "2.5", "<", "10"}, {"5", "2,5", "<", "10"}, {"5", "-0", "<>", "5"}, {"0", "-0", "=", "0"},
        {"9", "1", ">=", "10"}, {"19", "1", "<", "20"}, {"89", "1", "<", "20"}, {"5", "1", "<", "7.5"},
        {"5", "1", "<", "6,5"}, {"5", "1", "<", "abc"}, {"5", "1", "<", ""}, {"5", "1", "", "9"},
        {"5", "", "<", "10"}, {"5", "16777216", "<", "0"}, {"0", "16777216", "<", "0"},
        {"1", "16777215", "<", "0"}, {"2", "16777215", "<", "0"}, {"5", "16777217", "<", "0"},
        {"5", "-16777216", "<", "0"}, {"5", "1e2", "<", "0"}, {"5", "x", "<", "0"}, {"5", "1", "~", "0"},
        {"20000000", "1", "<", "0"}, {"20000001", "1", "<", "0"}, {"20000000", "2", "<", "0"},
        {"50000000", "0.5", "<", "0"}, {"33554431", "1", "<", "0"}, {"5", "1.0", "<", "9"},
        {"5", "+1", "<", "9"}, {"99999998", "1", "<", "0"}, {"1", "99999998", "<", "0"},
    };
    std::string script;
    int label = 0;
    int result = 0;
    for (const Case& c : cases) {
        // "+1" and "+3" match the targets Record expects.
        const std::string tail = std::string("|") + c.Operator + "|" + c.Limit + "|+1|+3";
        // Two results per case: one for the BLP with the step written in the line and one for the
        // BLP that reads the same step through &E2.
        const std::string constant = Result(result++);
        const std::string filled = Result(result++);
        // E2 is set once before the block, so the filled BLP reads the same step text in every
        // round.
        script += "VMV|E2|" + std::string(c.Step) + "\r\n";
        // E0 and E1 are set to Start inside the block, so each round steps the same value. With
        // {"0","1","<","3"}, every round records "1t," and the result is "1t,1t,1t,".
        script += Rounds(label++,
            "VMV|E0|" + std::string(c.Start) + "\r\n"
                + Record("BLP|E0|" + std::string(c.Step) + tail, constant, "E0") + "VMV|E1|" + c.Start
                + "\r\n" + Record("BLP|E1|&E2" + tail, filled, "E1"));
    }
    RunScript(script);
    result = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string("'") + c.Start + "' by '" + c.Step + "' " + c.Operator + " '" + c.Limit + "'");
        const std::string constant = Variable(Result(result++));
        const std::string filled = Variable(Result(result++));
        // The prefix runs through the first comma, which is one round's entry. Record always
        // writes a comma; if none were found, npos + 1 would wrap to 0, the prefix would be empty
        // and the check would fail.
        const std::string first = constant.substr(0, constant.find(',') + 1);
        // All three rounds must be equal: the first run from tokens and the later runs from the
        // compiled line.
        EXPECT_EQ(constant, first + first + first);
        // A step read from a variable has no memo, so it is read in full each run. It must give
        // the same trace as the constant.
        EXPECT_EQ(filled, constant);
    }
}

TEST_F(RoundsRun, ConditionsAgreeWithTheFullReading)
{
    // Pairs that mix numbers and text, leading or trailing blanks, a sign, both separators, values
    // past the int range, a signed byte and a byte just past '9'.
    const std::pair<const char*, const char*> operands[] = {{"5", "500"}, {"499", "500"}, {"500", "500"},
        {"501", "500"}, {"0", "0"}, {"-3", "2"}, {"007", "7"}, {" 7", "7"}, {"7 ", "7"}, {"+7", "7"},
        {"1.5", "1,5"}, {"1.5", "2"}, {"abc", "abd"}, {"", "0"}, {"", ""}, {"9x", "10"},
        {"123456789", "123456789"}, {"123456789", "987654321"}, {"1234567890", "1234567891"},
        {"2147483648", "1"}, {"99999999999", "9"}, {"\xE9", "a"}, {"1:", "1"}};
    // Each form runs all six operators, so one record holds six entries per round.
    const char* operators[] = {"<", "<=", "=", ">", ">=", "<>"};
    std::string script;
    int label = 0;
    int result = 0;
    for (const auto& [left, right] : operands) {
        // E0 and E1 hold the same pair, so the reference forms compare exactly what the constant
        // form writes out.
        script += "VMV|E0|" + std::string(left) + "\r\nVMV|E1|" + right + "\r\n";
        std::string lines;
        // The forms are constant with constant, reference with reference, and the two mixed forms.
        const std::string forms[] = {std::string(left) + "|%|" + right, "&E0|%|&E1",
            "&E0|%|" + std::string(right), std::string(left) + "|%|&E1"};
        for (const std::string& form : forms) {
            // The four records of a pair get consecutive names, in the order the checking loop
            // reads them.
            const std::string record = Result(result++);
            for (const char* op : operators) {
                std::string statement = "BIF|" + form + "|+1|+3";
                // The '%' placeholder becomes the operator. Operands with no '%' of their own keep
                // find on that placeholder.
                statement.replace(statement.find('%'), 1, op);
                // Without a counter, each statement appends only "t," or "f,".
                lines += Record(statement, record, "");
            }
        }
        // One block per pair, so E0 and E1 are set before that pair's three rounds.
        script += Rounds(label++, lines);
    }
    RunScript(script);
    result = 0;
    for (const auto& [left, right] : operands) {
        SCOPED_TRACE(std::string("'") + left + "' and '" + right + "'");
        const std::string constants = Variable(Result(result++));
        // Three rounds × six operators × two bytes ("t," or "f,") gives 36. The "u" keeps the
        // product unsigned, like size().
        ASSERT_EQ(constants.size(), 3 * 6 * 2u);
        // Twelve bytes hold one round's six entries.
        const std::string first = constants.substr(0, 12);
        EXPECT_EQ(constants, first + first + first);
        // The three forms that read through references must give exactly the constant form's text.
        for (int form = 1; form < 4; ++form)
            EXPECT_EQ(Variable(Result(result++)), constants) << "form " << form;
    }
}

TEST_F(ScriptRun, ReportsBranchErrorsAndGoesOn)
{
    // Each of the seven lines before the last VMV fails, and the run still reaches A9.
    RunScript("BIF|1|=|1|+0|+0\r\nBIF|1|~|1|+1|+1\r\nBLP|99|1|<|3|+1\r\nBLP|A0|1|!|3|+1\r\n"
              "BIF|1|=|1|nowhere|+1\r\nBPX\r\nBPR|N|A1\r\nVMV|A9|end\r\n");
    EXPECT_EQ(Variable("A9"), "end");
    const auto lines = m_shell.Lines();
    // m_shell records as many lines as there are boxes, one for each of the seven failing lines.
    ASSERT_EQ(lines.size(), 7u);
    const auto boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 7u);
    // Each check looks for one piece of text in its box's message rather than the whole message.
    EXPECT_NE(boxes[0].find(L"parameters"), std::wstring::npos) << boxes[0];
    EXPECT_NE(boxes[1].find(L"#2"), std::wstring::npos) << boxes[1];
    EXPECT_NE(boxes[2].find(L"#1"), std::wstring::npos) << boxes[2];
    EXPECT_NE(boxes[3].find(L"#3"), std::wstring::npos) << boxes[3];
    EXPECT_NE(boxes[4].find(L"#4"), std::wstring::npos) << boxes[4];
    EXPECT_NE(boxes[5].find(L"Invalid call stack state."), std::wstring::npos) << boxes[5];
    EXPECT_NE(boxes[6].find(L"No previous call to a procedure"), std::wstring::npos) << boxes[6];
}

TEST_F(ScriptRun, CallsSubRoutinesAndOtherPrograms)
{
    // 02.vek is entered both at its label "entry" and from its first line, so A3 gains one "e"
    // each time.
    MakeProgram("02.vek", "VMV|A2|in 02\r\nBLB|entry\r\nVMV|A3|&A3e\r\n");
    // Its BQX|1 stops menu.vek before the last line. Yet the caller goes on to BRM|missing, as A5
    // "1" shows.
    MakeProgram("menu.vek", "VMV|A4|menu\r\nBQX|1\r\nVMV|A4|not here\r\n");
    // The lines of sub follow BQX|2 and are reached only through BSR|sub. A1 being set and A9
    // being reached show that the call came back.
    RunScript("BSR|sub\r\nBSR|entry|02\r\nBRM|02\r\nBRM|menu\r\nBRM|missing\r\nVMV|A5|&99\r\nBSR|x|missing\r\n"
              "VMV|A9|end\r\nBQX|2\r\nBLB|sub\r\nVMV|A1|in sub\r\n");
    EXPECT_EQ(Variable("A1"), "in sub");
    EXPECT_EQ(Variable("A2"), "in 02");
    EXPECT_EQ(Variable("A3"), "ee"); // once from the label, once from line 1
    EXPECT_EQ(Variable("A4"), "menu");
    EXPECT_EQ(Variable("A5"), "1");
    EXPECT_EQ(Variable("A9"), "end");
    ASSERT_EQ(m_shell.Boxes().size(), 1u); // BSR to a missing program
    EXPECT_NE(m_shell.Boxes()[0].Text.find(L"#2"), std::wstring::npos);
    // Every call made along the way has been returned from by the end.
    EXPECT_TRUE(m_interpreter->GetCallStack().IsEmpty());
}

TEST_F(ScriptRun, CallsProceduresWithParametersAndReturnValues)
{
    // The BPE passes "p1", an empty value and "p3". B0 counts all three, B4 takes parameter 2's
    // default because it is empty, and the BPX returns A, B, B1's text and the local a0.
    MakeProgram("proc.vek",
        "BPP|N|B0\r\nBPP|F|B1|d1|B2|d2|B3|d3\r\nBPP|P|2|B4|x\r\nVMV|a0|local\r\nBPX|A|B|&B1|&a0\r\n");
    MakeProgram("bare.vek", "BPP|F|a0|dflt\r\nVMV|C5|&a0\r\nBPX\r\n");
    MakeProgram("ends.vek", "VMV|C6|ran\r\n");
    // BPE|missing sets 99 and 98 instead of raising a box. The one box comes from the last line,
    // BPE|x|G.
    RunScript("BPE|proc|F|p1||p3\r\nBPR|N|C1\r\nBPR|F|C2|C3\r\nBPR|P|1|C4|5|C7\r\nVMV|C8|&90|C9|&91\r\n"
              "BPE|bare\r\nVMV|D0|&90|D1|&91\r\nBPE|missing\r\nVMV|D2|&99|D3|&98\r\nBPE|ends\r\nVMV|D4|&99\r\n"
              "BPE|x|G\r\n");
    // The count includes the empty argument and is padded to six digits.
    EXPECT_EQ(Variable("B0"), "000003");
    EXPECT_EQ(Variable("B1"), "p1");
    EXPECT_EQ(Variable("B2"), "d2"); // an empty parameter takes the default
    EXPECT_EQ(Variable("B3"), "p3");
    EXPECT_EQ(Variable("B4"), "x");
    // C1 counts only the values after BPX's first two fields (&B1 and &a0).
    EXPECT_EQ(Variable("C1"), "000002");
    EXPECT_EQ(Variable("C2"), "p1");
    EXPECT_EQ(Variable("C3"), "local");
    EXPECT_EQ(Variable("C4"), "local");
    EXPECT_EQ(Variable("C7"), "");
    // BPX's first two fields come back in 90 and 91.
    EXPECT_EQ(Variable("C8"), "A");
    EXPECT_EQ(Variable("C9"), "B");
    EXPECT_EQ(Variable("C5"), "dflt");
    // After a BPX with no fields, 90 reads "000000" and 91 is empty.
    EXPECT_EQ(Variable("D0"), "000000");
    EXPECT_EQ(Variable("D1"), "");
    EXPECT_EQ(Variable("D2"), "1");
    EXPECT_EQ(Variable("D3"), "Missing source code");
    EXPECT_EQ(Variable("C6"), "ran");
    EXPECT_EQ(Variable("D4"), "00002"); // a procedure that runs past its end
    const auto boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(L"#2"), std::wstring::npos) << boxes[0];
}

TEST_F(ScriptRun, AProcedureCalledAgainSeesNothingOfItsLastCall)
{
    // The first call sets its locals and returns two values; the second
    // (C0 set) reads the locals the first set without setting them, gets
    // fewer parameters and returns one value: what it reads and what BPR
    // reads after it are its own.
    MakeProgram("again.vek", "BPP|N|a9\r\nBPP|F|a1|d1|a2|d2\r\nBIF|&C0|=|again|+1|first\r\n"
                             "VMV|B0|[&a0][&a3][&a9][&a1][&a2]\r\nBPX|0||&a1\r\nBLB|first\r\n"
                             "VMV|a0|set|a3|long local value past a short block\r\nBPX|0||&a1|&a2\r\n");
    // The second call passes only q1. Its BPR|F must leave A5 empty rather than show the first
    // call's p2.
    RunScript("BPE|again|F|p1|p2\r\nBPR|N|A0\r\nBPR|F|A1|A2\r\nVMV|C0|again\r\nBPE|again|F|q1\r\nBPR|N|A3\r\n"
              "BPR|F|A4|A5\r\nVMV|A6|&B0\r\n");
    EXPECT_EQ(Variable("A0"), "000002");
    EXPECT_EQ(Variable("A1"), "p1");
    EXPECT_EQ(Variable("A2"), "p2");
    EXPECT_EQ(Variable("A3"), "000001");
    EXPECT_EQ(Variable("A4"), "q1");
    EXPECT_EQ(Variable("A5"), "");
    // a0 and a3 are empty again, a9 counts one argument, and a2 falls back to its default d2.
    EXPECT_EQ(Variable("A6"), "[][][000001][q1][d2]");
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ScriptRun, AProcedureThatCallsItselfReturnsThroughEveryLevel)
{
    // Each level keeps its own locals across the call below it and adds
    // its parameter to what that call returned; the script calls it three
    // times, so that its lines run from their compiled lines too, calls and
    // returns going on from one program's lines to the other's.
    MakeProgram("sum.vek", "BPP|F|a0|\r\nBIF|&a0|=|0|base|+1\r\nVEV|a1|&a0-1\r\nBPE|sum|F|&a1\r\nBPR|F|a2\r\n"
                           "VEV|a2|&a2+&a0\r\nBPX|0||&a2|&a0\r\nBLB|base\r\nBPX|0||0\r\n");
    // Each pass calls sum with 100. Its recursion returns 100 + 99 + … + 1 + 0 = 5050, and its
    // second return value is that level's a0, 100. The loop runs with A0 at 0, 1 and 2.
    RunScript("VMV|A0|0|A2|\r\nBLB|top\r\nBPE|sum|F|100\r\nBPR|F|A1|A3\r\nVMV|A2|&A2[&A1 &A3 &90]\r\n"
              "VEV|A0|&A0+1\r\nBIF|&A0|<|3|top|+1\r\n");
    EXPECT_EQ(Variable("A1"), "5050");
    // All three passes are equal, so lines run from their compiled form agree with the first
    // run's.
    EXPECT_EQ(Variable("A2"), "[5050 100 0][5050 100 0][5050 100 0]");
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ScriptRun, RestartsTheStartProgramOnTheFiveHundredAndFirstCall)
{
    // The first run fills the stack; the restarted start program sees A0 set.
    MakeProgram("deep.vek", "VEV|A1|&A1+1\r\nBSR|1|deep\r\n");
    // On the restart A0 is already 1, so the start program jumps to done instead of calling deep
    // again.
    RunScript("BIF|&A0|=|1|done|+1\r\nVMV|A0|1\r\nBRM|deep\r\nBLB|done\r\nVMV|A2|restarted\r\n");
    EXPECT_EQ(Variable("A2"), "restarted");
    // The increment ran 500 times before the call stack refused the next call.
    EXPECT_EQ(Variable("A1"), "500");
    const auto boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"VEK error: Stack Overflow");
}

// A procedure that calls itself: from its second call on the call runs from
// its compiled line; the full stack restarts the start program, which
// unloads the program whose line was running.
TEST_F(ScriptRun, RestartsTheStartProgramWhenAProcedureCallsItselfTooDeep)
{
    // Calls itself with no end, so only the stack limit stops it.
    MakeProgram("rec.vek", "BPE|rec|F|&A1\r\n");
    RunScript("BIF|&A0|=|1|done|+1\r\nVMV|A0|1\r\nBPE|rec|F\r\nBLB|done\r\nVMV|A2|restarted\r\n");
    EXPECT_EQ(Variable("A2"), "restarted");
    const auto boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"VEK error: Stack Overflow");
}

TEST_F(ScriptRun, QuitModesEndOrReturn)
{
    // BQX|1 in the start program ends the run before "after".
    RunScript("VMV|A0|before\r\nBQX|1\r\nVMV|A0|after\r\n");
    EXPECT_EQ(Variable("A0"), "before");
    // The next RunScript must start from no interpreter, so the first one is ended here.
    m_interpreter.reset();
    // BQX|2 in the start program also ends the run before "after".
    RunScript("VMV|A0|before\r\nBQX|2\r\nVMV|A0|after\r\n");
    EXPECT_EQ(Variable("A0"), "before");
}

TEST_F(ScriptRun, DynamicVariablesReadAndWriteTheTerminal)
{
    // Scripts write the system range only through VCP.
    RunScript("VMV|A0|&20|A1|&21|A2|&83|A3|&82|A4|&84\r\nVCP|71|007|1252|1252\r\nVMV|A5|&71\r\n"
              "VCP|53|4|1252|1252\r\nVMV|A6|&53\r\nVCP|02|3|1252|1252\r\nVCP|55|,|1252|1252\r\n"
              "VCP|71|255|1252|1252\r\nVCP|02|5|1252|1252\r\nVCP|27|host.example|1252|1252\r\n"
              "VMV|A8|&27|A9|&84\r\nVMV|A7|&02\r\n");
    // &20 and &21 read as runs of 'N' of fixed lengths.
    EXPECT_EQ(Variable("A0"), std::string(44, 'N'));
    EXPECT_EQ(Variable("A1"), std::string(32, 'N'));
    EXPECT_EQ(Variable("A2"), "??");
    // &82 gives the name of the program RunScript wrote.
    EXPECT_EQ(Variable("A3"), "system.sys");
    EXPECT_EQ(Variable("A4"), "0001");
    EXPECT_EQ(Variable("A5"), "007");
    // &53 now holds a single NUL byte.
    EXPECT_EQ(Variable("A6"), std::string(1, '\0'));
    EXPECT_EQ(Variable("A8"), "host.example");
    // &84 differs from its earlier reading in A4 after the VCP lines.
    EXPECT_EQ(Variable("A9"), "0011");
    // The refused VCP|02|5 leaves the 3 set before it.
    EXPECT_EQ(Variable("A7"), "3");
    EXPECT_EQ(m_shell.Boxes().size(), 2u); // 255 and language 5 are refused
    m_interpreter.reset();
    // What the script set is in VEK.cfg.
    const std::string saved = ReadFile("Program Files/VEK/Runtime/VEK.cfg");
    ASSERT_EQ(saved.size(), kConfigurationSize);
    EXPECT_EQ(saved[16], '\0'); // date separator
    EXPECT_EQ(saved[24], ',');  // decimal separator
    EXPECT_EQ(saved[36], 7);    // terminal identifier
    EXPECT_EQ(saved.substr(300, 12), "host.example");
    // DateTimeSettings is changed through a static setter, so it is shared beyond this fixture. It
    // is set back here so later tests do not read the separator this script left.
    DateTimeSettings::SetDateSeparator('/');
}

TEST(DynamicVariables, CountTheDayOfTheYearWithTheCalendarChange)
{
    // Each tuple is year, month, day and the day of the year. In 1582, 31+28+31+30+31+30+31+31+30
    // = 273 days precede October, so the 4th is day 277. The 15th is 278, since the days between
    // them are skipped.
    const std::tuple<int, int, int, int> cases[] = {
        {2023, 1, 1, 1}, {2023, 3, 1, 60}, {2024, 3, 1, 61}, {2024, 12, 31, 366},
        {1900, 3, 1, 60}, {2000, 3, 1, 61}, {1582, 10, 4, 277}, {1582, 10, 15, 278},
    };
    // 1900 is not a leap year and 2000 is, so 1 March is day 60 and 61 respectively.
    for (const auto& [year, month, day, expected] : cases)
        EXPECT_EQ(JulianDayOfYear(year, month, day), expected) << year << "-" << month << "-" << day;
}

} // namespace
