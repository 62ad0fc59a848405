/*
 * Checks how a user variable stores numbers as text, refuses widths past its limit, escapes
 * separator bytes, copies text with its terminator and converts wide text through a code page. The
 * fixture builds a fresh value block and a variable over it for each test. The last test needs no
 * fixture because it calls only static members of TVekVariable.
 */
#include "foundation/TException.h"
#include "foundation/TMemStatic.h"
#include "foundation/TVekUserVar.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// A user variable over its own block.
class VariableTest : public ::testing::Test {
protected:
    VariableTest() { InitialiseValueBlock(m_block); }

    TMemStatic m_block;
    // Declared after m_block, so the block already exists when the variable is built over its
    // address. Number 150 lies above the system range of 0 to 99 checked at the end.
    TVekUserVar m_variable {150, &m_block};
};

TEST_F(VariableTest, NumbersAreStoredAsTheirTexts)
{
    struct Case {
        int32_t Value;
        const char* Expected;
    };
    // Signed values are padded with zeros to five digits after any sign. Longer values, such as
    // 123456 and INT_MIN, keep all their digits.
    for (const Case& c : {Case {42, "00042"}, Case {-42, "-00042"}, Case {123456, "123456"},
             Case {0, "00000"}, Case {-1, "-00001"}, Case {INT_MIN, "-2147483648"}}) {
        m_variable.SetSigned(c.Value);
        EXPECT_EQ(m_variable.GetText(), c.Expected) << "SetSigned " << c.Value;
    }

    struct WidthCase {
        uint32_t Value;
        int32_t Width;
        const char* Expected;
    };
    // A positive width pads with leading zeros and zero means no padding. A width below the digit
    // count is ignored, so 1234 at width 2 stays "1234". A negative width pads with trailing
    // spaces to its magnitude, so 7 at -3 gives "7  ".
    for (const WidthCase& c : {WidthCase {7, 3, "007"}, WidthCase {7, 0, "7"}, WidthCase {1234, 2, "1234"},
             WidthCase {4294967295u, 0, "4294967295"}, WidthCase {7, -3, "7  "}}) {
        m_variable.SetUnsigned(c.Value, c.Width);
        EXPECT_EQ(m_variable.GetText(), c.Expected) << "SetUnsigned " << c.Value << " " << c.Width;
    }

    struct LongCase {
        int32_t Value;
        int32_t Width;
        const char* Expected;
    };
    // Here a width of -1 leaves -7 unpadded, and a width of 4 counts the sign, so -7 becomes
    // "-007".
    for (const LongCase& c : {LongCase {-7, -1, "-7"}, LongCase {-7, 4, "-007"}, LongCase {7, 0, "7"},
             LongCase {12, 5, "00012"}}) {
        m_variable.SetLong(c.Value, c.Width);
        EXPECT_EQ(m_variable.GetText(), c.Expected) << "SetLong " << c.Value << " " << c.Width;
    }
}

TEST_F(VariableTest, WidthsPastTheLimitAreRefusedAndTheValueKept)
{
    m_variable.SetBytes("keep");
    // 1025 is one past the largest accepted width, and INT_MIN is refused as a width too. Neither
    // throw may touch the stored text.
    EXPECT_THROW(m_variable.SetUnsigned(1, 1025), TException);
    EXPECT_THROW(m_variable.SetLong(1, INT_MIN), TException);
    EXPECT_EQ(m_variable.GetText(), "keep");
    // The limit itself is accepted: 1 at width 1024 gives 1023 zeros and the digit.
    m_variable.SetUnsigned(1, 1024);
    EXPECT_EQ(m_variable.GetLength(), 1024u);
}

TEST_F(VariableTest, EscapedFormWritesTheFiveSeparatorBytesInHex)
{
    struct Case {
        std::string Value;
        std::string Escaped;
    };
    // Only '|', '\\', NUL, CR and LF are escaped, each as a backslash and two uppercase hex
    // digits. Tab and byte 0xFF pass through unchanged.
    const Case cases[] = {
        {"a|b\\c", "a\\7Cb\\5Cc"},
        {std::string("\0\r\n", 3), "\\00\\0D\\0A"},
        {"", ""},
        {"plain \t\xFF", "plain \t\xFF"},
        {"\\7C", "\\5C7C"}, // an escape-looking value is escaped again
    };
    for (const Case& c : cases) {
        m_variable.SetBytes(c.Value);
        EXPECT_EQ(m_variable.GetEscaped(), c.Escaped);
        EXPECT_EQ(m_variable.GetEscapedLength(), c.Escaped.size());
        // The buffer form writes exactly length + 1 bytes.
        std::string buffer(c.Escaped.size() + 1, '#');
        m_variable.GetEscaped(buffer.data());
        // Any byte still holding '#' would show a short write.
        EXPECT_EQ(buffer, c.Escaped + '\0');
    }
}

TEST_F(VariableTest, TextCopiesAreTerminatedAndKeepNulBytes)
{
    m_variable.SetBytes(std::string_view("a\0b", 3));
    // The three copied bytes and their NUL overwrite the four '#' bytes, so the embedded NUL is
    // copied rather than ending the copy.
    char buffer[5] = "####";
    m_variable.GetText(buffer);
    EXPECT_EQ(std::string(buffer, 4), std::string("a\0b\0", 4));
    EXPECT_EQ(m_variable.GetText(), std::string("a\0b", 3));
}

TEST_F(VariableTest, WideTextIsStoredInTheCodePage)
{
    m_variable.SetText(L"caf\u00E9");
    EXPECT_EQ(m_variable.GetText(), "caf\xE9");
    // A character the code page lacks becomes '?'.
    m_variable.SetText(L"\u4E2D1");
    EXPECT_EQ(m_variable.GetText(), "?1");
    // A multi-byte code page keeps every byte of the conversion.
    m_variable.SetText(L"\u00E9\u00E9", 65001);
    EXPECT_EQ(m_variable.GetText(), "\xC3\xA9\xC3\xA9");
}

TEST(TVekVariable, SystemRangeEndsBelowOneHundred)
{
    EXPECT_TRUE(TVekVariable::IsSystem(0));
    EXPECT_TRUE(TVekVariable::IsSystem(99));
    EXPECT_FALSE(TVekVariable::IsSystem(100));
    EXPECT_EQ(TVekVariable::Escape("|"), "\\7C");
    // "a|\\" grows from 3 bytes to 7, since each of its two special bytes adds two hex digits.
    EXPECT_EQ(TVekVariable::EscapedLength("a|\\"), 7u);
}

} // namespace
