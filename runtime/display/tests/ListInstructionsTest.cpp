// The list instructions' arguments: counts, bad kinds and files refused
// before anything is built, and the initial entry of a list of texts.
#include "DisplayFixture.h"

#include "display/TVekScrObjList.h"

#include "foundation/TVekVariable.h"

namespace {

using VekTest::DisplayFixture;

class ListInstructions : public DisplayFixture {
protected:
    std::string Variable(uint32_t number)
    {
        std::unique_ptr<TVekVariable> variable = m_variables.GetVariable(number);
        return variable ? variable->GetText() : std::string("?");
    }
    TVekScrObjListBox* LastList()
    {
        const auto& objects = Screen().GetObjects();
        return objects.empty() ? nullptr : dynamic_cast<TVekScrObjListBox*>(objects.back().get());
    }
};

TEST_F(ListInstructions, BadArgumentsBuildNothing)
{
    struct Case {
        const char* Statement;
        int32_t BadParam; // -1: the count is refused
    } const cases[] = {
        {"DLB|1|1|4|10|3|||0|||", -1},                   // LB needs 12 arguments
        {"DLB|1|1|4|10|3|||0||||X|a", 12},                // neither S nor F
        {"DLB|1|1|4|10|3|||0||||F|NOFILE;1", 13},         // no data file to open
        {"DCB|1|1|1|10|3|||1|||5|0|L|Q|a", 14},
        {"DML|1|1|4|10|3||1|A|", -1},                    // 9 arguments, an odd count below 10
        {"DFL|1|1|4|10|3||", -1},                        // FL needs 8
        {"DFL|1|1|4|10|3||||F|1|Y|Y||x", 14},           // fixed columns not a number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Statement);
        if (c.BadParam < 0)
            EXPECT_THROW(Make(c.Statement)->Run(), TXCeptInterpreterBadParamsNumber);
        else
            EXPECT_EQ(BadParam(c.Statement), c.BadParam);
        EXPECT_TRUE(Screen().GetObjects().empty());
    }
}

TEST_F(ListInstructions, AListOfTextsStartsOnItsInitialEntry)
{
    struct Case {
        const char* Initial;
        int32_t Selected;
        const char* Number;
    } const cases[] = {
        {"2", 1, "000002"},
        {"7", 0, "000001"}, // past the entries: the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Initial);
        Make(std::string("DLB|1|1|4|10|3|||") + c.Initial + "||||S|A|B|C|")->Run();
        TVekScrObjListBox* list = LastList();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->GetList(), nullptr);
        EXPECT_EQ(list->GetList()->GetCount(), 3);
        EXPECT_EQ(list->GetList()->GetItem(0), L"A"); // argument order
        EXPECT_EQ(list->GetList()->GetSelection(), c.Selected);
        // A list that does not wait writes its variables at once.
        EXPECT_EQ(Variable(96), c.Number);
        EXPECT_EQ(Variable(97), c.Selected == 1 ? "B" : "A");
        EXPECT_FALSE(list->IsBlocking());
    }
}

} // namespace
