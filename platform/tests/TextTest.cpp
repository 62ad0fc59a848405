/*
 * Checks the Platform text functions against fixed inputs: conversion between wide strings and
 * bytes in the default ANSI code page, in other code pages, in UTF-8 and in UTF-16LE, plus case
 * mapping and no-case comparison for wide and ANSI text. Characters that a target cannot hold must
 * either raise the lossy flag or become kReplacementCharacter; the conversion itself does not
 * fail. An unknown code page is the only case where a conversion reports an error. The tests share
 * no state, so they can run in any order.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <string>

using namespace Platform;

namespace {

TEST(Text, AnsiRoundTripsEveryByte)
{
    // Builds a string with each byte value from 0 to 255 exactly once, so the round trip covers
    // the whole single-byte range, including the few bytes the code page leaves without a
    // character.
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<char>(i));
    }
    std::wstring wide = AnsiToWide(all);
    // One wide character per byte shows that the ANSI conversion neither drops nor merges bytes.
    ASSERT_EQ(wide.size(), 256u);
    // lossy starts at true, so the check below proves that WideToAnsi clears the flag and does not
    // just leave it untouched.
    bool lossy = true;
    EXPECT_EQ(WideToAnsi(wide, kAnsiCodePage, &lossy), all);
    EXPECT_FALSE(lossy);
}

TEST(Text, AnsiMapsTheWindows1252Block)
{
    struct Case {
        unsigned char byte;
        wchar_t wide;
    };
    // Some bytes map to a wide value equal to the byte and others to a different value, so the
    // table checks both kinds of entry.
    const Case cases[] = {
        { 0x80, 0x20AC },
        { 0x81, 0x0081 },
        { 0x8A, 0x0160 },
        { 0x8D, 0x008D },
        { 0x8F, 0x008F },
        { 0x90, 0x0090 },
        { 0x9D, 0x009D },
        { 0x9F, 0x0178 },
        { 0xA0, 0x00A0 },
        { 0xE9, 0x00E9 },
    };
    for (const Case& c : cases) {
        // The loop has no case names, so std::hex puts the failing byte into the message.
        EXPECT_EQ(AnsiToWide(std::string(1, static_cast<char>(c.byte))), std::wstring(1, c.wide))
            << std::hex << int(c.byte);
    }
}

TEST(Text, WideToAnsiReportsUnmappableCharactersAsQuestionMarks)
{
    // lossy starts at false, so the true that follows shows the call set it.
    bool lossy = false;
    // Both characters that have no byte become '?' and the letters around them pass through, while
    // a single lossy flag covers all the misses in the call.
    EXPECT_EQ(WideToAnsi(L"a\x0100z\x4E2D", kAnsiCodePage, &lossy), "a?z?");
    EXPECT_TRUE(lossy);
    // C1 controls other than the five undefined bytes have no 1252 byte.
    EXPECT_EQ(WideToAnsi(std::wstring(1, 0x0085), kAnsiCodePage, &lossy), "?");
    EXPECT_TRUE(lossy);
    // After a lossy call, a conversion that maps every character resets lossy to false, so the
    // flag describes only the latest call.
    EXPECT_EQ(WideToAnsi(L"\x20AC", kAnsiCodePage, &lossy), "\x80");
    EXPECT_FALSE(lossy);
}

TEST(Text, OtherCodePagesGoThroughIconv)
{
    // 0x82 is é in CP437 and CP850; 0xE9 is é in ISO-8859-1.
    EXPECT_EQ(AnsiToWide("\x82", 437), L"\x00E9");
    EXPECT_EQ(AnsiToWide("\x82", 850), L"\x00E9");
    EXPECT_EQ(AnsiToWide("\xE9", 28591), L"\x00E9");
    EXPECT_EQ(AnsiToWide("\xC3\xA9", kUtf8CodePage), L"\x00E9");
    // A double-byte code page cut after a lead byte still converts the rest.
    EXPECT_EQ(AnsiToWide("A\x82\xA0"
                         "B\x82",
                  932),
        L"A\x3042"
        L"B\xFFFD");
    // lossy is reset to true, so the mappable conversion must clear it.
    bool lossy = true;
    EXPECT_EQ(WideToAnsi(L"\x00E9x", 437, &lossy), "\x82x");
    EXPECT_FALSE(lossy);
    // Code page 28591 has no byte for the middle character, so it becomes '?' and lossy is set.
    EXPECT_EQ(WideToAnsi(L"a\x20AC"
                         L"b",
                  28591, &lossy),
        "a?b");
    EXPECT_TRUE(lossy);
    EXPECT_EQ(WideToAnsi(L"\x00E9", kUtf8CodePage, &lossy), "\xC3\xA9");
    EXPECT_FALSE(lossy);
}

TEST(Text, UnknownCodePageIsAClearError)
{
    // Support is decided per number: 850 is accepted, while 4242 and 1200 are both refused.
    EXPECT_FALSE(IsCodePageSupported(4242));
    EXPECT_FALSE(IsCodePageSupported(1200));
    EXPECT_TRUE(IsCodePageSupported(850));
    // The conversions that return a Result fail with InvalidParameter on an unsupported code page;
    // they return no partial text.
    Result<std::wstring> wide = CodePageToWide("abc", 4242);
    ASSERT_FALSE(wide.Ok());
    EXPECT_EQ(wide.GetError(), Error::InvalidParameter);
    Result<std::string> bytes = WideToCodePage(L"abc", 4242);
    EXPECT_EQ(bytes.GetError(), Error::InvalidParameter);
    // WideToAnsi has no error result, so an unsupported code page gives an empty string with lossy
    // set.
    bool lossy = false;
    EXPECT_EQ(WideToAnsi(L"abc", 4242, &lossy), "");
    EXPECT_TRUE(lossy);
}

TEST(Text, Utf8RoundTripsAllPlanes)
{
    // The last but one character lies above U+FFFF and is still a single wchar_t here; the round
    // trip shows it survives whole.
    const std::wstring text = L"A\x00E9\x20AC\x0001F600z";
    const std::string utf8 = WideToUtf8(text);
    // Each code point takes one to four bytes, and the code point above U+FFFF takes four.
    EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    EXPECT_EQ(Utf8ToWide(utf8), text);
}

TEST(Text, InvalidUtf8BecomesReplacementCharacters)
{
    const wchar_t r = kReplacementCharacter;
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring wide;
    };
    // Each byte of an invalid sequence becomes its own replacement, while a valid prefix that is
    // cut short gives one replacement for the whole prefix: "a\xE2\x82" becomes a followed by a
    // single replacement.
    const Case cases[] = {
        { "lone continuation",
            "a\x80"
            "b",
            { L'a', r, L'b' } },
        { "overlong slash", "\xC0\xAF", { r, r } },
        { "overlong three-byte", "\xE0\x80\xAF", { r, r, r } },
        { "encoded surrogate", "\xED\xA0\x80", { r, r, r } },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", { r, r, r, r } },
        { "truncated at the end", "a\xE2\x82", { L'a', r } },
        { "truncated before ASCII", "\xE2\x82z", { r, L'z' } },
        { "invalid lead", "\xFF", { r } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.bytes), c.wide) << c.name;
    }
}

TEST(Text, WideCodePointsThatCannotBeEncodedBecomeReplacementCharacters)
{
    // 0xD800 is a surrogate and 0x110000 is past the last code point, so neither can be encoded;
    // the trailing x shows that conversion carries on after them.
    const std::wstring bad { static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), L'x' };
    EXPECT_EQ(WideToUtf8(bad), "\xEF\xBF\xBD\xEF\xBF\xBDx");
    // In UTF-16LE each replacement takes two bytes, low byte first, and x takes two with a zero
    // high byte, so the result is six bytes.
    EXPECT_EQ(WideToUtf16Le(bad), std::string("\xFD\xFF\xFD\xFFx\0", 6));
}

TEST(Text, Utf16LeUsesSurrogatePairs)
{
    const std::wstring text = L"A\x0001F600";
    const std::string bytes = WideToUtf16Le(text);
    // A code point above U+FFFF becomes a high surrogate followed by a low surrogate, each written
    // low byte first: 'A' gives two bytes and the pair gives four.
    EXPECT_EQ(bytes, std::string("A\0\x3D\xD8\x00\xDE", 6));
    EXPECT_EQ(Utf16LeToWide(bytes), text);
}

TEST(Text, BrokenUtf16LeIsDecodedSafely)
{
    const wchar_t r = kReplacementCharacter;
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring wide;
    };
    // A stray half unit, an unpaired high surrogate and an unpaired low surrogate each become one
    // replacement, and the code unit that follows still decodes.
    const Case cases[] = {
        { "odd length", std::string("A\0B", 3), { L'A', r } },
        { "lone high surrogate at the end", std::string("\x3D\xD8", 2), { r } },
        { "high surrogate before a letter",
            std::string("\x3D\xD8"
                        "A\0",
                4),
            { r, L'A' } },
        { "lone low surrogate",
            std::string("\x00\xDE"
                        "A\0",
                4),
            { r, L'A' } },
        { "empty", std::string(), {} },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16LeToWide(c.bytes), c.wide) << c.name;
    }
}

TEST(Text, WideCaseMapsLatinGreekAndCyrillic)
{
    struct Case {
        wchar_t lower;
        wchar_t upper;
    };
    const Case cases[] = {
        { L'a', L'A' },
        { 0x00E9, 0x00C9 },
        { 0x00FE, 0x00DE },
        { 0x0101, 0x0100 },
        { 0x0161, 0x0160 },
        { 0x017E, 0x017D },
        { 0x03B1, 0x0391 },
        { 0x03C9, 0x03A9 },
        { 0x0430, 0x0410 },
        { 0x044F, 0x042F },
        { 0x0451, 0x0401 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToUpper(c.lower), c.upper) << std::hex << int(c.lower);
        EXPECT_EQ(ToLower(c.upper), c.lower) << std::hex << int(c.upper);
    }
    // This pair is checked only upward; ToLower of the result is not asserted.
    EXPECT_EQ(ToUpper(static_cast<wchar_t>(0x00FF)), static_cast<wchar_t>(0x0178));
    // The string overloads map each character on its own and leave digits, spaces and the
    // underscore as they are.
    EXPECT_EQ(ToUpper(L"mb_ok \x00E9t\x00E9"), L"MB_OK \x00C9T\x00C9");
    EXPECT_EQ(ToLower(L"ABC1"), L"abc1");
    // Out-of-range values pass unchanged instead of reaching the C library.
    EXPECT_EQ(ToUpper(static_cast<wchar_t>(0x7FFFFFFF)), static_cast<wchar_t>(0x7FFFFFFF));
}

TEST(Text, AnsiCaseFollowsWindows1252)
{
    struct Case {
        unsigned char lower;
        unsigned char upper;
    };
    // Several pairs are not 0x20 apart (0x9A with 0x8A, 0xFF with 0x9F), so an ASCII-style offset
    // would fail them.
    const Case pairs[] = { { 'a', 'A' }, { 0xE9, 0xC9 }, { 0x9A, 0x8A }, { 0x9C, 0x8C }, { 0x9E, 0x8E },
        { 0xFF, 0x9F }, { 0xFE, 0xDE } };
    for (const Case& c : pairs) {
        EXPECT_EQ(static_cast<unsigned char>(AnsiToUpper(static_cast<char>(c.lower))), c.upper);
        EXPECT_EQ(static_cast<unsigned char>(AnsiToLower(static_cast<char>(c.upper))), c.lower);
    }
    // ß, µ, ÷ and × have no partner in the code page.
    for (unsigned char same : { 0xDF, 0xB5, 0xF7, 0xD7, 0x80 }) {
        // 0x80 is in the list as well: it has no case, so both directions give it back unchanged.
        EXPECT_EQ(static_cast<unsigned char>(AnsiToUpper(static_cast<char>(same))), same);
        EXPECT_EQ(static_cast<unsigned char>(AnsiToLower(static_cast<char>(same))), same);
    }
    EXPECT_EQ(AnsiToUpper("caf\xE9"), "CAF\xC9");
    EXPECT_EQ(AnsiToLower("CAF\xC9"), "caf\xE9");
}

TEST(Text, NoCaseComparison)
{
    EXPECT_TRUE(EqualsNoCase(L"Mb_Ok", L"MB_OK"));
    EXPECT_TRUE(EqualsNoCase(L"\x00E9t\x00E9", L"\x00C9T\x00C9"));
    EXPECT_FALSE(EqualsNoCase(L"MB_OK", L"MB_OKX"));
    // Order ignores case: abc sorts before ABD because c comes before d, AB sorts before abc
    // because a prefix comes first, and b sorts after A.
    EXPECT_LT(CompareNoCase(L"abc", L"ABD"), 0);
    EXPECT_LT(CompareNoCase(L"AB", L"abc"), 0);
    EXPECT_GT(CompareNoCase(L"b", L"A"), 0);
    EXPECT_EQ(CompareNoCase(L"", L""), 0);
    // The ANSI comparison uses the code page's case pairs, so 0x9A matches 0x8A the way a matches
    // A.
    EXPECT_TRUE(AnsiEqualsNoCase("\x9A"
                                 "a",
        "\x8A"
        "A"));
    // Strings of different length never compare equal.
    EXPECT_FALSE(AnsiEqualsNoCase("a", "ab"));
}

} // namespace
