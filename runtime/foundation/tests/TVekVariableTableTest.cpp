#include "foundation/CVekProcedureContext.h"
#include "foundation/IVekDynamicVariables.h"
#include "foundation/TException.h"
#include "foundation/TVekUserVar.h"
#include "foundation/TVekVariableTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace {

TEST(TVekVariableTable, NumberedNamesMapToTheirNumbers)
{
    struct Case {
        const char* Name;
        uint32_t Number;
    };
    for (const Case& c : {Case {"00", 0}, Case {"09", 9}, Case {"99", 99}, Case {"A0", 100}, Case {"B5", 115},
             Case {"Z9", 359}}) {
        EXPECT_EQ(TVekVariableTable::GetVariableNumber(c.Name), c.Number) << c.Name;
    }
    for (const char* bad : {"0A", "a-", "a0", "", "A", "A00", "#1", "A\xB0"})
        EXPECT_THROW((void)TVekVariableTable::GetVariableNumber(bad), TException) << bad;
}

TEST(TVekVariableTable, NamesOfTwoCharactersReachNumberedOrLocalVariables)
{
    TVekVariableTable table;
    table.GetVariableByName("A0")->SetBytes("hundred");
    EXPECT_EQ(table.GetVariable(100)->GetText(), "hundred");
    EXPECT_EQ(table.GetVariable(100)->GetNumber(), 100u);
    EXPECT_EQ(table.GetVariable(359)->GetText(), "");

    // A local name without a procedure context is a script error.
    EXPECT_THROW((void)table.GetVariableByName("b0"), TException);

    CVekProcedureContext context(0);
    table.SetCurrentContext(&context);
    std::unique_ptr<TVekVariable> local = table.GetVariableByName("b0");
    EXPECT_EQ(local->GetNumber(), 126u);
    local->SetBytes("local");
    EXPECT_EQ(context.GetVariable(126)->GetText(), "local");
    EXPECT_EQ(table.GetVariableByName("a0")->GetNumber(), 100u);
    EXPECT_EQ(table.GetVariableByName("z9")->GetNumber(), 759u);
    // Local a0 and numbered A0 are different values.
    EXPECT_EQ(table.GetVariableByName("a0")->GetText(), "");
}

TEST(TVekVariableTable, NumbersPastTheTableAreRefused)
{
    TVekVariableTable table;
    EXPECT_NO_THROW((void)table.GetVariable(359));
    EXPECT_THROW((void)table.GetVariable(360), TException);
    EXPECT_THROW((void)table.GetVariable(UINT32_MAX), TException);
}

TEST(TVekVariableTable, TokensAndBytesOfEveryLength)
{
    TVekVariableTable table;
    table.GetVariable(150)->SetBytes("x");
    struct Case {
        const char* Token;
        enum { None, Found, Throws } Outcome;
    };
    const Case tokens[] = {
        {"", Case::None},
        {"?", Case::None},
        {"?AB", Case::None}, // any token that starts with "?"
        {"F0", Case::Found},
        {"F", Case::Throws},
        {"F00", Case::Throws},
        {"CU012", Case::None}, // a field name, but no data files here
        {"CU000", Case::None},
        {"CU1x2", Case::None},
        {"abcde", Case::None},
        {"ABCDEF", Case::Throws},
    };
    for (const Case& c : tokens) {
        switch (c.Outcome) {
        case Case::None:
            EXPECT_EQ(table.GetVariableFromToken(c.Token), nullptr) << c.Token;
            break;
        case Case::Found:
            EXPECT_EQ(table.GetVariableFromToken(c.Token)->GetText(), "x") << c.Token;
            break;
        case Case::Throws:
            EXPECT_THROW((void)table.GetVariableFromToken(c.Token), TException) << c.Token;
            break;
        }
    }
    // Counted bytes have no "?" rule.
    EXPECT_EQ(table.GetVariableFromBytes(""), nullptr);
    EXPECT_THROW((void)table.GetVariableFromBytes("?"), TException);
    EXPECT_THROW((void)table.GetVariableFromBytes("?A"), TException);
    EXPECT_EQ(table.GetVariableFromBytes("F0")->GetText(), "x");
}

// Dynamic variables of a test: number 5 only, with a fixed value.
class FixedDynamicVariable : public TVekVariable {
public:
    explicit FixedDynamicVariable(uint32_t number)
        : TVekVariable(number)
    {
    }
    void Set(const void*, uint32_t) override {}
    const uint8_t* GetData() override { return reinterpret_cast<const uint8_t*>("dyn"); }
    uint32_t GetLength() override { return 3; }
};

class TestDynamicVariables : public IVekDynamicVariables {
public:
    std::unique_ptr<TVekVariable> CreateDynamicVariable(uint32_t number) override
    {
        ++Asked;
        if (number != 5)
            return nullptr;
        return std::make_unique<FixedDynamicVariable>(number);
    }
    int Asked = 0;
};

TEST(TVekVariableTable, DynamicNumbersComeFromTheirMaker)
{
    TVekVariableTable table;
    TestDynamicVariables dynamic;
    table.SetDynamicVariables(&dynamic);
    EXPECT_EQ(table.GetVariableByName("05")->GetText(), "dyn");
    // Numbers without a dynamic class are plain storage.
    table.GetVariable(6)->SetBytes("six");
    EXPECT_EQ(table.GetVariable(6)->GetText(), "six");
    // Only 1 to 85 are asked.
    const int asked = dynamic.Asked;
    (void)table.GetVariable(0);
    (void)table.GetVariable(86);
    (void)table.GetVariable(99);
    EXPECT_EQ(dynamic.Asked, asked);
}

TEST(TVekVariableTable, ClearingEmptiesEveryValue)
{
    TVekVariableTable table;
    table.GetVariable(99)->SetBytes("1");
    table.GetVariable(200)->SetBytes(std::string(500, 'x'));
    table.ClearVariables();
    EXPECT_EQ(table.GetVariable(99)->GetLength(), 0u);
    EXPECT_EQ(table.GetVariable(200)->GetLength(), 0u);
}

// Short values are written in place word by word, the last word only partly
// the value's: every length around the word and lock-free limits reads back
// whole, by the owner and through the shared copy, whether it comes from
// another buffer or is the stored value's own tail, and whether it is
// written through the slot, as a result or through a variable object.
TEST(TVekVariableTable, ShortWritesKeepEveryLengthAndTheirOwnTail)
{
    enum class Path { Slot, Result, Object, User };
    TVekVariableTable table;
    std::string text;
    for (int i = 0; i < 80; ++i)
        text.push_back(static_cast<char>('!' + i));
    for (Path path : {Path::Slot, Path::Result, Path::Object, Path::User}) {
        for (size_t length : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 63, 64, 65, 66}) {
            for (size_t skip : {0, 1, 2, 3, 5}) {
                const uint32_t number = 200;
                const std::string whole = text.substr(0, skip + length);
                const auto set = [&](std::string_view value) {
                    uint32_t slotNumber = 0;
                    switch (path) {
                    case Path::Slot:
                        table.SetPlainValue(number, *table.FindPlainSlot("K0", slotNumber), value);
                        break;
                    case Path::Result: table.SetValue(number, value); break;
                    case Path::Object:
                        table.GetVariable(number)->Set(value.data(), static_cast<uint32_t>(value.size()));
                        break;
                    case Path::User: // the slot is made by the paths before
                        EXPECT_EQ(table.SetUserValue(number, value), value.size() <= 64);
                        if (value.size() > 64)
                            table.SetPlainValue(number, *table.FindPlainSlot(number), value);
                        break;
                    }
                };
                set(whole);
                // The tail of the stored value, viewed in its own block.
                std::span<const uint8_t> held;
                ASSERT_TRUE(table.PeekNumber(number, held));
                set(std::string_view(reinterpret_cast<const char*>(held.data()) + skip, length));
                const std::string expected = whole.substr(skip);
                std::string shared;
                ASSERT_TRUE(table.GetShared(number, shared));
                EXPECT_EQ(shared, expected) << static_cast<int>(path) << " " << length << " " << skip;
                EXPECT_EQ(table.GetVariable(number)->GetText(), expected);
            }
        }
    }
}

// The quick write of a user variable declines, writing nothing, wherever
// SetPlainValue would need more than a short write of a made slot.
TEST(TVekVariableTable, AUserValueIsWrittenQuicklyOnlyWhereNothingElseIsNeeded)
{
    TVekVariableTable table;
    EXPECT_FALSE(table.SetUserValue(150, "1")); // no slot made yet
    table.SetValue(150, "old");
    table.SetValue(99, "old");
    struct Case {
        uint32_t Number;
        size_t Length;
        bool Written;
    };
    for (const Case c : {Case {150, 64, true}, Case {150, 65, false}, Case {99, 1, false}, Case {0, 1, false},
             Case {360, 1, false}, Case {4294967295u, 1, false}, Case {150, 0, true}}) {
        const std::string value(c.Length, 'v');
        EXPECT_EQ(table.SetUserValue(c.Number, value), c.Written) << c.Number << " " << c.Length;
        if (c.Number < TVekVariableTable::kSlotCount) {
            EXPECT_EQ(table.GetVariable(c.Number)->GetText(), c.Written ? value : (c.Number == 0 ? "" : "old"));
        }
        if (c.Written)
            table.SetValue(c.Number, "old");
    }
}

// Shared access: which names and numbers it takes, and what it reads.
TEST(TVekVariableTable, SharedAccessReachesPlainNumberedVariablesOnly)
{
    TVekVariableTable table;
    TestDynamicVariables dynamic;
    table.SetDynamicVariables(&dynamic);
    table.GetVariable(100)->SetBytes("a zero");
    std::string value = "untouched";
    EXPECT_TRUE(table.GetShared("A0", value));
    EXPECT_EQ(value, "a zero");
    EXPECT_TRUE(table.GetShared(359, value)); // never used: empty
    EXPECT_EQ(value, "");
    EXPECT_TRUE(table.SetShared("Z9", std::string("z\0|nine", 7)));
    EXPECT_EQ(table.GetVariableByName("Z9")->GetText(), std::string("z\0|nine", 7));
    EXPECT_TRUE(table.SetShared(99, "1")); // the system range is the caller's to keep out
    EXPECT_EQ(table.GetVariable(99)->GetText(), "1");

    EXPECT_TRUE(table.SetShared("86", "past the dynamic numbers"));
    EXPECT_TRUE(table.GetShared("86", value));
    EXPECT_EQ(value, "past the dynamic numbers");

    value = "untouched";
    for (const char* name : {"a0", "AB", "A", "A00", "", "CU001", "5"}) {
        EXPECT_FALSE(table.GetShared(name, value)) << name;
        EXPECT_FALSE(table.SetShared(name, "x")) << name;
    }
    // Numbers a dynamic class may claim (1 to 85 here) and numbers past the
    // table are refused.
    for (uint32_t number : {1u, 5u, 85u, 360u, 9999u}) {
        EXPECT_FALSE(table.GetShared(number, value)) << number;
        EXPECT_FALSE(table.SetShared(number, "x")) << number;
    }
    EXPECT_EQ(value, "untouched");
    EXPECT_EQ(table.GetVariable(5)->GetText(), "dyn");
}

// While the owner is awake, a shared write leaves the block it replaces to
// the owner's views until the owner lets it go; asleep, the owner holds none.
// (Under AddressSanitizer a block freed too early fails the reads below.)
TEST(TVekVariableTable, ASharedWriteKeepsTheReplacedValueForTheOwnersViews)
{
    TVekVariableTable table;
    table.SetOwnerIdle(false);
    table.GetVariable(150)->SetBytes("before");
    std::unique_ptr<TVekVariable> held = table.GetVariable(150);
    std::span<const uint8_t> view;
    ASSERT_TRUE(table.PeekUserVariable("F0", view));
    ASSERT_TRUE(table.SetShared(150, std::string(400, 'n')));
    EXPECT_EQ(held->GetText(), "before");
    EXPECT_EQ(std::string(view.begin(), view.end()), "before");
    EXPECT_EQ(table.GetVariable(150)->GetText(), std::string(400, 'n'));
    // A change through the old variable object stays in the old block.
    held->SetBytes("lost");
    std::string shared;
    ASSERT_TRUE(table.GetShared(150, shared));
    EXPECT_EQ(shared, std::string(400, 'n'));
    held.reset();
    table.ReleaseRetired();

    // Asleep: the replaced block goes at once; awake again, new look-ups
    // read the new value.
    table.SetOwnerIdle(true);
    ASSERT_TRUE(table.SetShared(150, "asleep"));
    table.SetOwnerIdle(false);
    EXPECT_EQ(table.GetVariable(150)->GetText(), "asleep");
}

// The owner changes values in place, short ones without the lock and long
// ones (reallocating the block) under it, while other threads copy and
// replace them: every copy is a whole value some thread wrote, never a mix.
// Each value is one letter repeated a length the letter fixes.
TEST(TVekVariableTable, SharedCopiesNeverSeeAValueHalfWritten)
{
    const auto lengthOf = [](char letter) -> size_t {
        return letter == 'z' ? 300 : 1 + 3 * static_cast<size_t>(letter - 'a');
    };
    const auto valueOf = [&](char letter) { return std::string(lengthOf(letter), letter); };
    const auto isWhole = [&](const std::string& value) {
        if (value.empty())
            return true;
        const char letter = value[0];
        return letter >= 'a' && letter <= 'z' && value.size() == lengthOf(letter)
            && value.find_first_not_of(letter) == std::string::npos;
    };

    TVekVariableTable table;
    table.SetOwnerIdle(false);
    constexpr uint32_t kNumbers[] = {0, 150, 359};
    std::atomic<bool> done {false};
    std::atomic<bool> torn {false};
    std::thread reader([&] {
        std::string value;
        while (!done.load()) {
            for (uint32_t number : kNumbers) {
                if (table.GetShared(number, value) && !isWhole(value))
                    torn = true;
            }
        }
    });
    std::thread replacer([&] {
        for (int i = 0; i < 500 && !done.load(); ++i)
            (void)table.SetShared(150, valueOf(static_cast<char>('a' + i % 26)));
    });
    for (int i = 0; i < 20000; ++i) {
        for (uint32_t number : kNumbers)
            table.GetVariable(number)->SetBytes(valueOf(static_cast<char>('a' + (i + number) % 26)));
        table.ReleaseRetired();
    }
    done = true;
    replacer.join();
    reader.join();
    EXPECT_FALSE(torn.load());
    for (uint32_t number : kNumbers)
        EXPECT_TRUE(isWhole(table.GetVariable(number)->GetText())) << number;
}

} // namespace
