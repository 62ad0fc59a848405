// Virtual keys to key codes and back: the no-shift, shift and character
// tables of the US English layout.
#include "shell/KeyCodes.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

namespace {

// Each case gives the virtual key, the two modifier states, and the key code expected, where 0
// means the key makes no code.
struct Translation {
    int32_t VirtualKey;
    bool Shift;
    bool Control;
    uint32_t Code;
};

TEST(KeyTranslation, VirtualKeysBecomeKeyCodes)
{
    // In these cases, a non-character key moves into the third byte, with 0x01 above it for shift
    // and 0x02 for control. For example, F3 (0x72) with shift gives 0x01720000, and A with control
    // gives 0x02410000. Letters without shift give lower case, and shifted digits give the US
    // symbols.
    const Translation cases[] = {
        {'A', false, false, 'a'}, {'A', true, false, 'A'}, {'Z', true, false, 'Z'},
        {'1', false, false, '1'}, {'1', true, false, '!'}, {'2', true, false, '@'}, {'0', true, false, ')'},
        {0x0D, false, false, 13}, {0x0D, true, false, 13}, {0x1B, false, false, 27}, {0x08, false, false, 8},
        {0x20, true, false, ' '}, {0x03, false, false, 3}, {0x01, false, false, 0xA3},
        {0x25, false, false, 0x250000}, {0x2E, true, false, 0x2E0000}, {0x2D, false, false, 0x2D0000},
        {0x70, false, false, 0x700000}, {0x72, true, false, 0x01720000}, {0x79, true, false, 0x01790000},
        {0x60, false, false, '0'}, {0x69, false, false, '9'}, {0x65, true, false, 0}, // the pad makes no shifted digit
        {0x6A, true, false, '*'}, {0x6C, false, false, 0xAC}, {0x6F, false, false, '/'},
        {0xBA, false, false, ';'}, {0xBA, true, false, ':'}, {0xC0, true, false, '~'}, {0xBF, true, false, '?'},
        {0xDB, false, false, '['}, {0xDC, true, false, '|'}, {0xDE, true, false, '"'}, {0xE2, false, false, '\\'},
        {0x7A, false, false, 0}, // F11 has no code
        {0x10, false, false, 0}, // shift itself
        // Control forms: digits, letters and F1-F10 only.
        {'A', false, true, 0x02410000}, {'7', false, true, 0x02370000}, {0x79, false, true, 0x02790000},
        {0xBA, false, true, 0}, {0x0D, false, true, 0},
        // Shift and control together make nothing; negative keys pass through.
        {'A', true, true, 0}, {-5, false, false, static_cast<uint32_t>(-5)},
    };
    for (const Translation& c : cases) {
        // The trace prints the key in hex with both modifiers, so a failing row can be found in
        // the table.
        SCOPED_TRACE(testing::Message() << std::hex << c.VirtualKey << " shift " << c.Shift << " control " << c.Control);
        EXPECT_EQ(TranslateVirtualKey(c.VirtualKey, c.Shift, c.Control), c.Code);
    }
}

TEST(KeyTranslation, EveryPrintableCharacterHasTheKeyThatMakesIt)
{
    // The character table and the two key tables agree for all of ASCII.
    for (uint32_t character = 0x20; character < 0x7F; ++character) {
        SCOPED_TRACE(static_cast<char>(character));
        bool shift = true;
        bool control = true;
        // Both flags start true, so the check only passes if the function sets shift itself and
        // clears control.
        const uint32_t virtualKey = KeyCodeToVirtualKey(character, shift, control);
        ASSERT_NE(virtualKey, 0u);
        EXPECT_FALSE(control);
        // Feeding the key and its shift state back must give the same character, so the two tables
        // cannot drift apart.
        EXPECT_EQ(TranslateVirtualKey(static_cast<int32_t>(virtualKey), shift, false), character);
    }
}

TEST(KeyTranslation, KeyCodesBecomeKeysWithTheirModifiers)
{
    struct Back {
        uint32_t Code;
        uint32_t VirtualKey;
        bool Shift;
        bool Control;
    };
    // Control characters come back as a key plus control: 1 is A, 0x1A is Z, 10 is Enter and 0x7F
    // is Backspace. The high-flag codes 0x80200000 and 0xC0160000 pass through unchanged as their
    // own virtual key, and 0xE1 has no key.
    const Back cases[] = {
        {'q', 0x51, false, false}, {'Q', 0x51, true, false}, {13, 0x0D, false, false}, {10, 0x0D, false, true},
        {1, 0x41, false, true}, {0x1A, 0x5A, false, true}, {0x7F, 0x08, false, true}, {0xA3, 0x01, false, false},
        {0xB4, 0xC0, false, true}, {0xE9, '2', false, false}, {0xF9, 0xC0, false, false}, {0xE1, 0, false, false},
        {0x260000, 0x26, false, false}, {0x01720000, 0x72, true, false}, {0x02410000, 0x41, false, true},
        {0x80200000, 0x80200000, false, false}, {0xC0160000, 0xC0160000, false, false},
    };
    for (const Back& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Code);
        // Each flag starts opposite to the expected value, so the test fails if the function
        // leaves either output unwritten.
        bool shift = !c.Shift;
        bool control = !c.Control;
        EXPECT_EQ(KeyCodeToVirtualKey(c.Code, shift, control), c.VirtualKey);
        EXPECT_EQ(shift, c.Shift);
        EXPECT_EQ(control, c.Control);
    }
}

} // namespace

namespace {

TEST(KeyTextFunctions, NumericTextIsDigitsBetweenBlanks)
{
    struct Case {
        const wchar_t* Text;
        bool Numeric;
    };
    // Blanks are allowed only at the ends, and empty or all-blank text counts as numeric. A sign,
    // a decimal point, an inner blank or a letter makes the text non-numeric.
    const Case cases[] = {
        {L"", true}, {L"   ", true}, {L"123", true}, {L"  42  ", true}, {L"4 2", false}, {L"-1", false},
        {L"1.5", false}, {L"12a", false}, {L"\x0661", false}, // a digit of another script is no decimal digit
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNumericText(c.Text), c.Numeric) << Platform::WideToUtf8(c.Text);
}

TEST(KeyTextFunctions, AnsiTextMatchesThePictureMaskInTheAnsiCodePage)
{
    struct Case {
        const wchar_t* Text;
        const wchar_t* Mask;
        bool Match;
    };
    // In these cases, "AB1C" fails at the fourth place, where the mask has '$'. "PART*" matches a
    // longer text but not a shorter one, and an empty mask matches anything. The é is taken
    // through the ANSI code page and matches '?'.
    const Case cases[] = {
        {L"AB12", L"\"\"$$", true}, {L"AB1C", L"\"\"$$", false}, {L"caf\u00E9", L"caf?", true},
        {L"PART-7", L"PART*", true}, {L"PA", L"PART*", false}, {L"anything", L"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchAnsiText(c.Text, c.Mask), c.Match) << Platform::WideToUtf8(c.Text);
}

} // namespace
