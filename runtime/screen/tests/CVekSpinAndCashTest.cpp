// The spin input's stepping and character rules, and the amount input's
// text, as tables.
#include "screen/CVekInputCash.h"
#include "screen/CVekSpinInput.h"

#include <gtest/gtest.h>

namespace {

TEST(CVekSpinInput, StepsWrapOnlyWhenAsked)
{
    struct Case {
        double Value, Step, Minimum, Maximum;
        bool Wrap, Up;
        double Result; // before the value is clamped to the limits
    } const cases[] = {
        {10, 1, 0, 10, true, true, 0},     // past the maximum: the minimum
        {10, 1, 0, 10, false, true, 11},   // SetValue clamps it to 10
        {0, 1, 0, 10, true, false, 10},    // below the minimum: the maximum
        {0, 1, 0, 10, false, false, -1},
        {2.5, 0.5, 0, 10, true, true, 3},
        {9.5, 1, 0, 10, true, true, 0},    // a step that passes the maximum wraps too
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CVekSpinInput::Step(c.Value, c.Step, c.Minimum, c.Maximum, c.Wrap, c.Up), c.Result)
            << c.Value << (c.Up ? " up" : " down") << (c.Wrap ? " wrap" : "");
}

TEST(CVekSpinInput, RefusesSecondSeparatorsAndSignsOfPositiveRanges)
{
    struct Case {
        wchar_t Character;
        const wchar_t* Text;
        size_t Start, End;
        double Minimum;
        bool Refused;
    } const cases[] = {
        {L'5', L"12", 2, 2, 0, false},
        {L'x', L"12", 2, 2, 0, true},
        {L'.', L"1.2", 3, 3, 0, true},    // a second separator
        {L',', L"1.2", 0, 3, 0, false},   // the separator is inside the selection it replaces
        {L'.', L"12", 2, 2, 0, false},
        {L'-', L"", 0, 0, 0, true},       // the range has no negative values
        {L'-', L"", 0, 0, -5, false},
        {8, L"12", 2, 2, 0, false},       // Backspace
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVekSpinInput::RefusesCharacter(c.Character, c.Text, c.Start, c.End, c.Minimum), c.Refused)
            << static_cast<int>(c.Character) << " in " << std::wstring(c.Text).size() << " characters";
}

TEST(CVekSpinInput, ShowsTheValueWithItsDecimals)
{
    EXPECT_EQ(CVekSpinInput::FormatValue(2.5, 0), L"2");
    EXPECT_EQ(CVekSpinInput::FormatValue(2.5, 2), L"2.50");
    EXPECT_EQ(CVekSpinInput::FormatValue(-1, 1), L"-1.0");
}

TEST(CVekInputCash, AmountTextsInAndOut)
{
    struct Case {
        int32_t IntegerDigits, DecimalDigits;
        const wchar_t* Set;
        bool Taken;
        const wchar_t* Amount;
    } const cases[] = {
        {5, 2, L"", true, L"."},          // empty parts, the separator between
        {5, 0, L"", true, L"0"},          // nothing at all
        {5, 2, L" 12.345 ", true, L"12.34"},
        {5, 2, L"12,5", true, L"12.5"},
        {3, 2, L"1234.5", false, L"."},   // too many integer digits: nothing taken
        {5, 2, L"1a.5", false, L"."},
        {0, 2, L".75", true, L"0.75"},    // no integer part: "0" stands for it
    };
    for (const Case& c : cases) {
        CVekInputCash cash(nullptr);
        ASSERT_TRUE(cash.Create(true, Gfx::Rect::FromSize(0, 0, 120, 20), CVekInputStyleRef{}, c.IntegerDigits,
            c.DecimalDigits, Ui::WindowHandle::None, 7, L"."));
        EXPECT_EQ(cash.SetAmountText(c.Set), c.Taken) << std::wstring(c.Set).size();
        EXPECT_EQ(cash.GetAmountText(), c.Amount) << c.IntegerDigits << "," << c.DecimalDigits;
    }
}

} // namespace
