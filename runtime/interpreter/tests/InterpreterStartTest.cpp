// What every built interpreter has without further set-up: its own branch and
// variable families and its dynamic variables, while the dispatcher's family
// table stays open to tests that replace or remove a family.
#include "InterpreterFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class InterpreterStart : public VekTest::InterpreterFixture {
protected:
    // Builds the interpreter without registering anything itself, lets
    // adjust touch the family table, then runs system.sys to its end.
    template <typename Adjust>
    void Run(const std::string& script, Adjust adjust)
    {
        MakeSystemProgram(script);
        m_interpreter = std::make_unique<TVekInterpreter>(m_shell);
        adjust(*m_interpreter);
        m_interpreter->Start();
        ASSERT_TRUE(m_shell.RunUntilQuit());
    }
};

TEST_F(InterpreterStart, RunsBranchAndVariableInstructionsAndDynamicVariablesAsBuilt)
{
    Run("VMV|A0|0\r\nBLB|top\r\nBLP|A0|1|<|3|top\r\nVMV|A1|&82|A2|&84\r\n", [](TVekInterpreter&) {});
    EXPECT_EQ(Variable("A0"), "3");
    EXPECT_EQ(Variable("A1"), "system.sys"); // the running program, computed when read
    EXPECT_EQ(Variable("A2"), "0004");
    EXPECT_TRUE(m_shell.Boxes().empty());
}

TEST_F(InterpreterStart, LetsTestsReplaceOrRemoveABuiltInFamily)
{
    // V removed: its lines are unknown and skipped. B replaced by the test
    // family: "BSV" now sets a variable instead of being no branch at all.
    Run("VMV|A0|never\r\nBSV|A1|test family\r\n", [](TVekInterpreter& interpreter) {
        interpreter.SetFamilyFactory('V', nullptr);
        interpreter.SetFamilyFactory('B', &VekTest::MakeTestInstruction);
    });
    EXPECT_EQ(Variable("A0"), "");
    EXPECT_EQ(Variable("A1"), "test family");
}

} // namespace
