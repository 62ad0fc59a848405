/*
 * Tests the per-call state of a script procedure. CVekProcedureContext keeps growing arrays of
 * parameter and return-value texts and hands out TVekUserVar handles onto local variable blocks
 * keyed by number. TVekUserVar reads and writes one value in a TMemStatic block. PassParameter and
 * PassReturnValue copy a stored text, a default or an empty text into a variable, returning 1, or
 * 0 for a null variable. The longest test checks that a recycled context behaves like a new one.
 */
#include "foundation/CVekProcedureContext.h"

#include "foundation/TException.h"
#include "foundation/TMemStatic.h"
#include "foundation/TVekUserVar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string ValueOf(TVekVariable& variable)
{
    // The value is read as a byte range of GetLength bytes, so embedded zero bytes survive the
    // comparison.
    return std::string(reinterpret_cast<const char*>(variable.GetData()), variable.GetLength());
}

void SetText(TVekVariable& variable, const std::string& text)
{
    variable.Set(text.data(), static_cast<uint32_t>(text.size()));
}

TEST(CVekProcedureContext, LocalVariablesShareOneBlockPerNumber)
{
    CVekProcedureContext context(0);
    // Two handles for number 105 are separate objects over one block, so a write through the first
    // is seen through the second. Number 126 has its own block and stays empty.
    std::unique_ptr<TVekUserVar> first = context.GetVariable(105);
    std::unique_ptr<TVekUserVar> second = context.GetVariable(105);
    std::unique_ptr<TVekUserVar> other = context.GetVariable(126);
    EXPECT_EQ(ValueOf(*first), "");
    SetText(*first, "hello");
    EXPECT_EQ(ValueOf(*second), "hello");
    EXPECT_EQ(ValueOf(*other), "");
    EXPECT_EQ(second->GetNumber(), 105u);
}

TEST(CVekProcedureContext, ParametersFallBackOnTheirDefaults)
{
    CVekProcedureContext context(0);
    context.AppendParameter("one", 3);
    context.AppendParameter("", 0); // passed as an empty text
    std::unique_ptr<TVekUserVar> variable = context.GetVariable(100);

    struct Case {
        uint32_t Index;
        const char* Default; // null: none
        const char* Expected;
    };
    // An index beyond the two stored parameters takes the default, and so does a parameter passed
    // as an empty text. Without a default, the result is the empty text.
    const Case cases[] = {
        {0, "dflt", "one"},
        {1, "dflt", "dflt"},
        {3, "dflt", "dflt"}, // beyond the two passed
        {1, nullptr, ""},
        {3, nullptr, ""},
    };
    for (const Case& c : cases) {
        // The variable is reset to "stale" first, so each check proves that PassParameter
        // overwrote it rather than leaving it alone.
        SetText(*variable, "stale");
        uint32_t length = c.Default != nullptr ? static_cast<uint32_t>(strlen(c.Default)) : 0;
        EXPECT_EQ(context.PassParameter(c.Index, variable.get(), c.Default, length), 1);
        EXPECT_EQ(ValueOf(*variable), c.Expected) << "index " << c.Index;
    }
    // A null variable makes PassParameter return 0 even though a default is given.
    EXPECT_EQ(context.PassParameter(0, nullptr, "x", 1), 0);
}

TEST(CVekProcedureContext, ReturnValuesBeyondTheStoredOnesAreEmpty)
{
    CVekProcedureContext context(2);
    context.AppendReturnValue("r0", 2);
    // The value is passed with an explicit length of 3, so its middle zero byte is stored as part
    // of it.
    context.AppendReturnValue(std::string("a\0b", 3).data(), 3);
    std::unique_ptr<TVekUserVar> variable = context.GetVariable(200);

    EXPECT_EQ(context.PassReturnValue(1, variable.get()), 1);
    EXPECT_EQ(ValueOf(*variable), std::string("a\0b", 3));
    EXPECT_EQ(context.PassReturnValue(0, variable.get()), 1);
    EXPECT_EQ(ValueOf(*variable), "r0");
    // Index 2 is past the two stored values. It still returns 1, but the variable is made empty.
    EXPECT_EQ(context.PassReturnValue(2, variable.get()), 1);
    EXPECT_EQ(ValueOf(*variable), "");
    EXPECT_EQ(context.PassReturnValue(0, nullptr), 0);
}

TEST(CVekProcedureContext, ArraysGrowByTenAndClearToNothing)
{
    CVekProcedureContext context(0);
    // A new context starts with room for 10 parameters, and the eleventh append grows it to 20.
    EXPECT_EQ(context.GetParameterCapacity(), 10u);
    for (int i = 0; i < 11; ++i)
        context.AppendParameter("p", 1);
    EXPECT_EQ(context.GetParameterCount(), 11u);
    EXPECT_EQ(context.GetParameterCapacity(), 20u);
    context.AppendReturnValue("r", 1);
    // Clearing parameters frees their room, leaving a capacity of 0, and does not touch the return
    // values.
    context.ClearParameters();
    EXPECT_EQ(context.GetParameterCount(), 0u);
    EXPECT_EQ(context.GetParameterCapacity(), 0u);
    EXPECT_EQ(context.GetReturnValueCount(), 1u);
    context.ClearReturnValues();
    EXPECT_EQ(context.GetReturnValueCount(), 0u);
    context.AppendParameter("again", 5); // usable after a clear
    EXPECT_EQ(context.GetParameterCount(), 1u);
}

// A recycled context (a script's next call) is to the script what a new one
// is: after calls that left values of every kind (empty, short, long, with
// zero bytes) in parameters, return values and locals, the next call's
// values read back alike from both, and every local reads empty.
TEST(CVekProcedureContext, ARecycledContextReadsAsANewOne)
{
    // The values cover an empty text, one byte, an embedded zero, 300 bytes and a 12-byte text, so
    // any leftover length or content from earlier calls would show.
    const std::string kValues[] = {"", "x", std::string("a\0b", 3), std::string(300, 'L'), "twelve bytes"};
    const uint32_t kLocals[] = {100, 101, 359};
    CVekProcedureContext recycled(0);
    for (int call = 0; call < 3; ++call) {
        for (const std::string& value : kValues) {
            recycled.AppendParameter(value.data(), static_cast<uint32_t>(value.size()));
            recycled.AppendReturnValue(value.data(), static_cast<uint32_t>(value.size()));
        }
        for (size_t i = 0; i < std::size(kLocals); ++i)
            SetText(*recycled.GetVariable(kLocals[i]), kValues[(i + static_cast<size_t>(call)) % std::size(kValues)]);
        recycled.Recycle();
        SCOPED_TRACE(call);
        CVekProcedureContext fresh(0);
        EXPECT_EQ(recycled.GetParameterCount(), 0u);
        EXPECT_EQ(recycled.GetReturnValueCount(), 0u);
        for (const uint32_t number : kLocals)
            EXPECT_EQ(ValueOf(*recycled.GetVariable(number)), "") << number;
        // The next call: its values in reverse order.
        for (CVekProcedureContext* context : {&recycled, &fresh}) {
            // The values are appended in reverse, so "twelve bytes" is index 0 and the zero-byte
            // value stays at index 2. Any slot the recycled context kept from before would differ
            // from the fresh context's.
            for (size_t i = std::size(kValues); i-- > 0;) {
                context->AppendParameter(kValues[i].data(), static_cast<uint32_t>(kValues[i].size()));
                context->AppendReturnValue(kValues[i].data(), static_cast<uint32_t>(kValues[i].size()));
            }
        }
        EXPECT_EQ(recycled.GetParameterCount(), fresh.GetParameterCount());
        EXPECT_EQ(recycled.GetReturnValueCount(), fresh.GetReturnValueCount());
        std::unique_ptr<TVekUserVar> a = recycled.GetVariable(102);
        std::unique_ptr<TVekUserVar> b = fresh.GetVariable(102);
        // The index runs one past the five values, so the fallback to the default "d" and to an
        // empty return value is compared too.
        for (uint32_t index = 0; index <= std::size(kValues); ++index) {
            EXPECT_EQ(recycled.GetReturnValue(index), fresh.GetReturnValue(index)) << index;
            EXPECT_EQ(recycled.PassParameter(index, a.get(), "d", 1), fresh.PassParameter(index, b.get(), "d", 1));
            EXPECT_EQ(ValueOf(*a), ValueOf(*b)) << index;
            EXPECT_EQ(recycled.PassReturnValue(index, a.get()), fresh.PassReturnValue(index, b.get()));
            EXPECT_EQ(ValueOf(*a), ValueOf(*b)) << index;
        }
        EXPECT_EQ(fresh.GetReturnValue(0), std::string_view("twelve bytes"));
        EXPECT_EQ(fresh.GetReturnValue(2), std::string_view("a\0b", 3));
        // Recycling again means the next round starts from a context that has just been used for
        // comparisons.
        recycled.Recycle();
    }
}

TEST(TVekUserVar, GrowsItsBlockWithSpareRoom)
{
    struct Case {
        uint32_t Length;
        uint32_t BlockSize;
    };
    // Lengths 0 and 128 leave the block at 132 bytes. Longer values grow it to the length plus
    // 132, so 129 gives 261 and 200 gives 332.
    for (const Case& c : {Case{0, 132}, Case{128, 132}, Case{129, 261}, Case{200, 332}}) {
        TMemStatic block;
        InitialiseValueBlock(block);
        TVekUserVar variable(100, &block);
        variable.Set(std::string(c.Length, 'v').data(), c.Length);
        EXPECT_EQ(block.GetSize(), c.BlockSize) << c.Length;
        EXPECT_EQ(ValueOf(variable), std::string(c.Length, 'v'));
    }
}

TEST(TVekUserVar, WritesAtOffsetsAndReverses)
{
    TMemStatic block;
    InitialiseValueBlock(block);
    TVekUserVar variable(100, &block);
    // Reversing an empty value succeeds and returns 1.
    EXPECT_EQ(variable.Reverse(), 1); // empty stays empty
    EXPECT_EQ(ValueOf(variable), "");
    SetText(variable, "abc");
    EXPECT_EQ(variable.Reverse(), 1);
    EXPECT_EQ(ValueOf(variable), "cba");
    // Writing 3 bytes at offset 2 of "cba" overwrites the 'a' and extends the value to five bytes.
    variable.WriteAt(2, "XYZ", 3);
    EXPECT_EQ(ValueOf(variable), "cbXYZ");
    // A write inside the value overwrites only its own bytes and keeps the length.
    variable.WriteAt(0, "Q", 1);
    EXPECT_EQ(ValueOf(variable), "QbXYZ");
}

TEST(TVekUserVar, ABlockWithoutMemoryIsAMemoryError)
{
    TMemStatic empty;
    TVekUserVar variable(100, &empty);
    // The lambda returns -1 when nothing is thrown, so a missing exception cannot pass as code 1.
    auto codeOf = [](auto action) {
        try {
            action();
        } catch (const TXCeptMemory& error) {
            return static_cast<int>(error.GetCode());
        }
        return -1;
    };
    // A TMemStatic that was never set up with InitialiseValueBlock makes every access throw
    // TXCeptMemory with code 1.
    EXPECT_EQ(codeOf([&] { (void)variable.GetData(); }), 1);
    EXPECT_EQ(codeOf([&] { (void)variable.GetLength(); }), 1);
    EXPECT_EQ(codeOf([&] { variable.Reserve(4); }), 1);
    EXPECT_EQ(codeOf([&] { variable.Reverse(); }), 1);

    TVekUserVar unbound(100, nullptr);
    // With no block at all, Reverse returns 0 instead of throwing.
    EXPECT_EQ(unbound.Reverse(), 0);
}

} // namespace
