// Reading a numbered variable in place against the look-up through a variable
// object: for every two-byte name, the in-place read answers exactly the plain
// numbered variables, with the same bytes, and leaves every other name (bad,
// local, dynamic) to the look-up.
#include "foundation/CVekProcedureContext.h"
#include "foundation/IVekDynamicVariables.h"
#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace {

class ConstantVariable : public TVekVariable {
public:
    explicit ConstantVariable(uint32_t number) : TVekVariable(number) {}
    void Set(const void*, uint32_t) override {}
    const uint8_t* GetData() override { return reinterpret_cast<const uint8_t*>("dyn"); }
    uint32_t GetLength() override { return 3; }
};

// Claims number 5 only; the table asks for 1 to 85.
class OneDynamicVariable : public IVekDynamicVariables {
public:
    std::unique_ptr<TVekVariable> CreateDynamicVariable(uint32_t number) override
    {
        return number == 5 ? std::make_unique<ConstantVariable>(number) : nullptr;
    }
};

bool IsNumberedName(char first, char second)
{
    return ((first >= '0' && first <= '9') || (first >= 'A' && first <= 'Z')) && second >= '0' && second <= '9';
}

// Counts the names where the in-place read and the look-up disagree.
int CompareEveryName(TVekVariableTable& table, bool dynamic)
{
    int mismatches = 0;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const char bytes[2] = {static_cast<char>(a), static_cast<char>(b)};
            const std::string_view name(bytes, 2);
            bool expectPeek = IsNumberedName(bytes[0], bytes[1]);
            if (expectPeek && dynamic) {
                const uint32_t number = TVekVariableTable::GetVariableNumber(name);
                expectPeek = number == 0 || number > IVekDynamicVariables::kLastDynamicNumber;
            }
            std::span<const uint8_t> peeked;
            bool found = false;
            try {
                found = table.PeekUserVariable(name, peeked);
            } catch (const TException&) {
                ADD_FAILURE() << "in-place read threw for \"" << name << "\"";
                ++mismatches;
                continue;
            }
            if (found != expectPeek) {
                if (++mismatches <= 5)
                    ADD_FAILURE() << "name \"" << name << "\" read in place: " << found;
                continue;
            }
            if (!found)
                continue;
            const std::unique_ptr<TVekVariable> variable = table.GetVariableByName(name);
            const std::string inPlace(reinterpret_cast<const char*>(peeked.data()), peeked.size());
            if (variable == nullptr || variable->GetText() != inPlace) {
                if (++mismatches <= 5)
                    ADD_FAILURE() << "name \"" << name << "\": \"" << inPlace << "\"";
            }
        }
    }
    return mismatches;
}

} // namespace

TEST(TVekVariableTablePeek, EveryTwoByteNameAgreesWithTheLookUp)
{
    TVekVariableTable table;
    // Distinct values of several lengths; every third slot stays as created.
    for (uint32_t number = 0; number < TVekVariableTable::kSlotCount; ++number)
        if (number % 3 != 0)
            table.GetVariable(number)->SetBytes(std::string(number % 7, 'v') + std::to_string(number));
    EXPECT_EQ(CompareEveryName(table, false), 0);

    // Locals stay with the look-up, with or without a procedure.
    CVekProcedureContext context(0);
    table.SetCurrentContext(&context);
    EXPECT_EQ(CompareEveryName(table, false), 0);
}

TEST(TVekVariableTablePeek, NumbersADynamicClassMayClaimAreLeftToTheLookUp)
{
    TVekVariableTable table;
    OneDynamicVariable dynamic;
    table.SetDynamicVariables(&dynamic);
    table.GetVariable(86)->SetBytes("plain");
    EXPECT_EQ(CompareEveryName(table, true), 0);
    std::span<const uint8_t> peeked;
    EXPECT_FALSE(table.PeekUserVariable("05", peeked));
    EXPECT_EQ(table.GetVariableByName("05")->GetText(), "dyn");
}

TEST(TVekVariableTablePeek, TheViewIsTheStoredValue)
{
    TVekVariableTable table;
    std::span<const uint8_t> peeked;
    ASSERT_TRUE(table.PeekUserVariable("Z9", peeked));
    EXPECT_TRUE(peeked.empty()); // created empty on first use
    table.GetVariable(359)->SetBytes(std::string(300, 'x')); // grows past the first block
    ASSERT_TRUE(table.PeekUserVariable("Z9", peeked));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(peeked.data()), peeked.size()), std::string(300, 'x'));
}
