// The edit box's character filter by input mode, as a table of cases.
#include "screen/CVekEditBox.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct FilterCase {
    int32_t Mode;
    const wchar_t* Text;
    std::optional<size_t> Caret; // none: unknown
    wchar_t Character;
    bool Accepted;
};

constexpr wchar_t kBackspace = 8;

TEST(CVekEditBox, FiltersCharactersByInputMode)
{
    const std::optional<size_t> unknown;
    const FilterCase cases[] = {
        // Any character but Enter.
        {CVekEditBox::kAnyCharacter, L"", 0, L'a', true},
        {CVekEditBox::kAnyCharacter, L"", 0, L'\r', false},
        {CVekEditBox::kAnyCharacter, L"x", 1, kBackspace, true},
        // Digits and Backspace only.
        {CVekEditBox::kDigits, L"12", 2, L'3', true},
        {CVekEditBox::kDigits, L"12", 2, L'a', false},
        {CVekEditBox::kDigits, L"12", 2, L'-', false},
        {CVekEditBox::kDigits, L"12", 2, kBackspace, true},
        {CVekEditBox::kDigits, L"12", 2, L'\r', false},
        // A signed decimal number.
        {CVekEditBox::kSignedNumber, L"", 0, L'-', true},
        {CVekEditBox::kSignedNumber, L"-", 1, L'5', true},       // one character: no sign test
        {CVekEditBox::kSignedNumber, L"-5", 2, L'3', true},
        {CVekEditBox::kSignedNumber, L"5-", 2, L'3', false},     // nothing after a sign at the end
        {CVekEditBox::kSignedNumber, L"5-", 2, L'.', false},
        {CVekEditBox::kSignedNumber, L"5-", 1, L'3', true},      // inside the text: no sign test
        {CVekEditBox::kSignedNumber, L"-5", unknown, L'3', false}, // caret unknown: the first character
        {CVekEditBox::kSignedNumber, L"1.5", 3, L',', false},    // a second separator
        {CVekEditBox::kSignedNumber, L"15", 2, L',', true},
        {CVekEditBox::kSignedNumber, L"-5", 2, L'-', false},     // one sign only
        {CVekEditBox::kSignedNumber, L"5", 0, L'-', false},      // a sign only at the end
        {CVekEditBox::kSignedNumber, L"5", unknown, L'+', true},
        {CVekEditBox::kSignedNumber, L"5", 1, L'a', false},
        {CVekEditBox::kSignedNumber, L"5-", 2, kBackspace, true},
    };
    for (const FilterCase& c : cases) {
        EXPECT_EQ(CVekEditBox::AcceptsCharacter(c.Mode, c.Text, c.Caret, c.Character), c.Accepted)
            << "mode " << c.Mode << " text \"" << std::wstring(c.Text).size() << " chars\" character "
            << static_cast<int>(c.Character);
    }
}

} // namespace
