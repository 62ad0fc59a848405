// The variable instructions and FormatNumber, run on a token list and a
// variable table of their own (no interpreter thread).
#include "interpreter/FormatNumber.h"
#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekFctVariable.h"
#include "interpreter/TVekFunction.h"
#include "interpreter/TVekTokenList.h"
#include "interpreter/Tokenize.h"

#include "foundation/TException.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// As the cases show, Sign is 'B' (blank or '-'), 'S' ('+' or '-'), 'X' ('-' only) or 'N' (no sign
// at all). Fill is 'N' (none), 'Z' (zeros), 'B' (blanks) or a literal fill character. A Digits or
// Decimals value of -1 means as many as the value needs. Result is 1 when the value fits and 0 for
// the all-nines overflow form.
struct FormatCase {
    double Value;
    char Sign;
    char Fill;
    int32_t Digits;
    int32_t Decimals;
    const char* Text;
    int32_t Result;
};

TEST(FormatNumber, WritesSignFillWidthAndDecimals)
{
    // Rounding goes upwards at the half: 1.25 with one decimal gives "1.3", and 2.5 with none
    // gives "3". Too many integer digits give nines, as with 1234 in 3 digits giving "999.99" and
    // result 0. Requests above 9 digits or 6 decimals are cut to those limits.
    const FormatCase cases[] = {
        {3.5, 'B', 'N', -1, 5, " 3.50000", 1},
        {-2, 'B', 'N', -1, 5, "-2.00000", 1},
        {1.25, 'N', 'Z', 4, 1, "0001.3", 1},
        {7, 'S', 'B', 3, -1, "+  7", 1},
        {1234, 'N', 'N', 3, 2, "999.99", 0},
        {-1234, 'B', 'N', 3, 0, "-999", 0},
        {2.5, 'N', 'N', -1, 0, "3", 1},
        {2.4, 'N', 'N', -1, 0, "2", 1},
        {2.5, 'N', 'N', -1, -1, "2.5", 1},
        {3, 'N', 'N', -1, -1, "3", 1},
        {0, 'N', 'N', -1, -1, "0", 1},
        {-5.5, 'N', 'N', -1, 1, "5.5", 1}, // no sign at all in mode N
        {-5.5, 'X', 'N', -1, 1, "-5.5", 1},
        {42, 'N', '*', 5, 0, "***42", 1},
        {1.5, 'N', 'N', 12, 9, "1.500000", 1}, // limits: 9 digits, 6 decimals
        // Rounding carries into a tenth digit: the overflow form, not "000000000".
        {999999999.6, 'N', 'Z', 9, 0, "999999999", 0},
        {999999999.9999996, 'B', 'N', -1, 6, " 999999999.999999", 0},
        {9.96, 'N', 'Z', 1, 1, "9.9", 0},
    };
    for (const FormatCase& c : cases) {
        // The buffer uses the size the formatter's header declares, room for its longest text plus
        // the terminator.
        char text[kFormatNumberSize];
        const int32_t result = FormatNumber(text, c.Value, c.Sign, c.Fill, c.Digits, c.Decimals, '.');
        EXPECT_STREQ(text, c.Text) << c.Value;
        EXPECT_EQ(result, c.Result) << c.Value;
    }
}

TEST(FormatNumber, UsesTheDecimalSeparatorAndRefusesWhatIsNoNumber)
{
    char text[kFormatNumberSize];
    EXPECT_EQ(FormatNumber(text, 2.25, 'N', 'N', -1, 2, ','), 1);
    EXPECT_STREQ(text, "2,25");
    // NaN takes the overflow form: two digits give "99" and result 0.
    EXPECT_EQ(FormatNumber(text, std::nan(""), 'N', 'N', 2, 0, '.'), 0);
    EXPECT_STREQ(text, "99");
}

// Runs statements against one variable table.
class VariableInstructions : public ::testing::Test {
protected:
    // Tokenizes and runs statement; the exception's class name, or "".
    std::string Run(const std::string& statement)
    {
        TVekDynInstruction instruction(statement);
        // No parser is passed, so expression fields cannot be evaluated here, which is why VEV
        // fails below.
        Tokenize(m_tokens, instruction, TokenizeServices{&m_table, nullptr, nullptr});
        // This reads bytes 1 and 2 of the name, so each V instruction is dispatched by its last
        // two letters. For "VMV", 'M' (0x4D) and 'V' (0x56) give the code 0x4D56. An unknown pair
        // such as "XX" makes the factory return null, reported as "unknown".
        const auto bytes = m_tokens.GetToken(0).View();
        const auto code = static_cast<uint16_t>((static_cast<uint8_t>(bytes[1]) << 8) | static_cast<uint8_t>(bytes[2]));
        // The unique_ptr deletes the function on every path out of Run, including the exception
        // returns.
        std::unique_ptr<TVekFunction> function(CreateVariableFunction(code, m_tokens, m_table));
        if (!function)
            return "unknown";
        try {
            function->Run();
        } catch (const TXCeptInterpreterBadParam& e) {
            return "BadParam " + std::to_string(e.GetParamNumber());
        } catch (const TException& e) {
            return e.GetClassName();
        }
        return "";
    }
    std::string Get(std::string_view name) { return m_table.GetVariableByName(name)->GetText(); }
    void Put(std::string_view name, std::string_view value) { m_table.GetVariableByName(name)->SetBytes(value); }

    TVekVariableTable m_table;
    TVekTokenList m_tokens;
};

struct InstructionCase {
    const char* Statement;
    // Error stays "" for a statement that must run without an exception.
    std::vector<std::pair<const char*, const char*>> Expected; // variable, value
    const char* Error = "";
};

TEST_F(VariableInstructions, ComputeTheirDestinationsAndResults)
{
    // As the cases show, "99" becomes "0" on success and "1" when a field, match or conversion is
    // missing. Positions and counts are written as six digits, with VLN's length as five. VSS
    // reads groups of (from, length, destination). For "HELLO", from 3 with length -2 gives "HE",
    // the two characters before position 3. A length of 0 takes the rest, "ELLO".
    const InstructionCase cases[] = {
        {"VMV|A0|x|A1|\\7C", {{"A0", "x"}, {"A1", "|"}, {"99", "0"}}},
        {"VLN|A0|", {{"A0", "00000"}}},
        {"VLN|A0|1234567", {{"A0", "00007"}}},
        {"VIN|A0|ABC|x|0", {{"A0", "xABC"}}},
        {"VIN|A0|ABC|x|1", {{"A0", "xABC"}}},
        {"VIN|A0|ABC|x|3", {{"A0", "ABxC"}}},
        {"VIN|A0|ABC|x|9", {{"A0", "ABCx"}}},
        {"VDL|A0|ABCDEF|2|3", {{"A0", "AEF"}}},
        {"VDL|A0|ABCDEF|2|10", {{"A0", "A"}}},
        {"VDL|A0|ABCDEF", {{"A0", "BCDEF"}}},
        {"VDL|A0|ABC|7|1", {{"A0", "ABC"}}},
        {"VSS|HELLO|2|3|A0|-1|2|A1|3|-2|A2|7||A3|2|0|A4",
            {{"A0", "ELL"}, {"A1", "O"}, {"A2", "HE"}, {"A3", ""}, {"A4", "ELLO"}, {"99", "0"}}},
        {"VEX|a;b;;d|;|3|A0|5|A1", {{"A0", ""}, {"A1", "?"}, {"99", "1"}}},
        {"VEX|a;b;;d|;|4|A0|1|A1", {{"A0", "d"}, {"A1", "a"}, {"99", "0"}}},
        {"VEX|a::b|::|2|A0|0|A1", {{"A0", "b"}, {"99", "0"}}},
        {"VEX|a;b||1|A0|2|A1", {{"A0", "a;b"}, {"A1", "?"}, {"99", "1"}}},
        {"VIS|A0|A1|abcabc|bc", {{"A0", "000002"}, {"A1", "000004"}, {"98", "000001"}, {"99", "0"}}},
        {"VIS|A0|A1|abcabc|bc|L", {{"A0", "000005"}, {"A1", "000007"}, {"98", "000002"}, {"99", "0"}}},
        {"VIS|A0|A1|abcabc|bc|2", {{"A0", "000005"}, {"A1", "000007"}, {"98", "000002"}}},
        {"VIS|A0|A1|abcabc|bc|3", {{"A0", "000000"}, {"A1", "000000"}, {"98", "000000"}, {"99", "1"}}},
        {"VIS|A0|A1|abcabc|bc|F|3", {{"A0", "000005"}, {"98", "000001"}}},
        {"VIS|A0|A1|abcabc|bc|F|1|5", {{"A0", "000002"}}},
        {"VIS|A0|A1|abcabc|bc|F|3|5", {{"A0", "000000"}, {"99", "1"}}}, // the match would end past the window
        {"VIS|A0|A1|abc|", {{"A0", "000000"}, {"98", "000000"}, {"99", "0"}}},
        {"VRP|A0|aXbXc|X|--", {{"A0", "a--b--c"}, {"98", "000002"}}},
        {"VRP|A0|aXbXc|X|--|2", {{"A0", "aXb--c"}, {"98", "000001"}}},
        {"VRP|A0|aXbXc|X|--|L", {{"A0", "aXb--c"}}},
        {"VRP|A0|aXbXc|X|--|F", {{"A0", "a--bXc"}}},
        {"VRP|A0|aXbXc|X||A", {{"A0", "abc"}}},
        {"VRP|A0|aXbXc|X|--|A|3", {{"A0", "aXb--c"}}},
        {"VRP|A0|aXbXc|X|--|A|9", {{"A0", "aXbXc"}, {"98", "000000"}}},
        {"VRP|A0|aXbXc|X|--|0", {{"A0", "aXbXc"}}},
        {"VPS|A0|A1|a[1]b[2]|[|]", {{"A0", "1"}, {"A1", "000005"}, {"96", "000003"}, {"95", "000005"},
                                      {"94", "000001"}, {"93", "000001"}, {"99", "0"}}},
        {"VPS|A0||a[1]b[2]|[|]||L", {{"A0", "2"}, {"94", "000002"}, {"96", "000007"}}},
        {"VPS|A0||a[1]b[22]|[|]||2", {{"A0", "22"}, {"93", "000002"}}},
        {"VPS|A0||a[1]b[2]|[|]||3", {{"99", "1"}}},
        {"VPS|A0||ab:123:45|:||2", {{"A0", "12"}, {"95", "000006"}}}, // fixed length
        {"VPS|A0||a[1]b[2]|[|]|||0", {{"99", "1"}}}, // a from of 0 finds nothing
        {"VFM|A0|000.50|S|N", {{"A0", "0.50"}}},
        {"VFM|A0|0012.500|S|Nn", {{"A0", "12.5"}}},
        {"VFM|A0|  ab  |S", {{"A0", "ab"}}},
        {"VFM|A0| ab|S|LA|.|5", {{"A0", "AB..."}}},
        {"VFM|A0|ab|S|r|*|4", {{"A0", "**ab"}}},
        {"VFM|A0|abcdef|S|L||3", {{"A0", "abc"}}},
        {"VFM|A0|000.5|S|N||4", {{"A0", "0.5  "}}}, // the kept zero comes on top of the width
        {"VFM|A0|12.345|N|S|Z|4|2", {{"A0", "+0012.35"}}},
        {"VFM|A0|12,5|N", {{"A0", "12.5"}}},
        {"VFM|A0|42|I", {{"A0", "00042"}}},
        {"VFM|A0|3.14159|D", {{"A0", "0000003.1416"}}},
        {"VCP|A0||1252|1252", {{"A0", ""}, {"99", "0"}}},
        {"VCP|A0|\xE9t\xE9|65001|1252", {{"A0", "\xC3\xA9t\xC3\xA9"}, {"99", "0"}}},
        {"VCP|A0|abc|9999|1252", {{"99", "1"}}},
        {"VEV|A0|1+2", {{"A0", "?"}, {"99", "1"}}}, // no interpreter: no parser
    };
    for (const InstructionCase& c : cases) {
        // Both are set to "-" before each case, so a case that leaves them unwritten is caught
        // instead of passing on an earlier case's value.
        Put("99", "-");
        Put("A0", "-");
        EXPECT_EQ(Run(c.Statement), c.Error) << c.Statement;
        for (const auto& [name, value] : c.Expected)
            EXPECT_EQ(Get(name), value) << c.Statement << " " << name;
    }
}

TEST_F(VariableInstructions, RefuseBadCountsDestinationsAndLetters)
{
    // "BadParam n" marks a destination that cannot be written, such as "99", "98", "?" or, for
    // VEV, "90", or a letter or number out of range in field n. A missing field count gives
    // TXCeptInterpreterBadParamsNumber.
    const std::pair<const char*, const char*> cases[] = {
        {"VMV|A0", "TXCeptInterpreterBadParamsNumber"},
        {"VMV|A0|x|A1", "TXCeptInterpreterBadParamsNumber"},
        {"VMV|99|x", "BadParam 1"},
        {"VMV|A0|x|?|y", "BadParam 3"},
        {"VLN|A0", "TXCeptInterpreterBadParamsNumber"},
        {"VLN||abc", "BadParam 1"},
        {"VIN|A0|a", "TXCeptInterpreterBadParamsNumber"},
        {"VSS|abc|1|2", "TXCeptInterpreterBadParamsNumber"},
        {"VSS|abc|1|2|A0|1", "TXCeptInterpreterBadParamsNumber"},
        {"VSS|abc|1|2|98", "BadParam 4"},
        {"VEX|a;b|;|1", "TXCeptInterpreterBadParamsNumber"},
        {"VEX|a;b|;|1|A0|2", "TXCeptInterpreterBadParamsNumber"},
        {"VEX|a;b|;|1|99", "BadParam 4"},
        {"VIS|A0|A1|abc", "TException"}, // the search text is required
        {"VIS|A0|A1|abc|b|0", "BadParam 5"},
        {"VIS|A0|A1|abc|b|X", "BadParam 5"},
        {"VPS|A0|A1|abc|a", "TXCeptInterpreterBadParamsNumber"},
        {"VPS|A0||abc|a||0", "BadParam 5"},
        {"VPS|A0||abc|a|c||0", "BadParam 7"},
        {"VPS|A0||abcdef|a|c|||4|2", "BadParam 9"},
        {"VFM|A0|1|X", "BadParam 3"},
        {"VFM|A0|1|n", "BadParam 3"},
        {"VFM|A0|ab|S|Aa", "BadParam 4"},
        {"VFM|A0|ab|S|L||99999999", "BadParam 6"},
        {"VCP|A0|a|1252", "TXCeptInterpreterBadParamsNumber"},
        {"VEV|A0", "TXCeptInterpreterBadParamsNumber"},
        {"VEV|90|1", "BadParam 1"},
        {"VRP|A0|abc", "TXCeptInterpreterBadParamsNumber"},
        {"VXX|A0|abc", "unknown"},
    };
    for (const auto& [statement, error] : cases)
        EXPECT_EQ(Run(statement), error) << statement;
}

TEST_F(VariableInstructions, ChangeCodePageWritesTheSystemRangeToo)
{
    // Unlike VEV, VCP may write "90". With the same code page on both sides the text comes back
    // unchanged.
    EXPECT_EQ(Run("VCP|90|abc|1252|1252"), "");
    EXPECT_EQ(Get("90"), "abc");
}

} // namespace
