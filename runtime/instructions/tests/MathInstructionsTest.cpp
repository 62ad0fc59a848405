// The math family run by scripts: checksums, conversions, date arithmetic and
// formats, remainders, arithmetic with its layout, random numbers.
#include "MathTimerFixture.h"

#include "instructions/MathFamily.h"

#include "foundation/DateTimeSettings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using VekTest::InstructionScriptFixture;

// One statement; "@" stands for its result variable, which holds "old"
// before it runs. Status is variable 99 right after it.
struct Case {
    std::string Statement;
    std::string Result;
    std::string Status;
};

class MathInstructions : public InstructionScriptFixture {
protected:
    // Runs every case in one script, each result and each status into
    // variables of their own, and checks them all.
    void RunCases(const std::vector<Case>& cases,
        const std::function<void(TVekInterpreter&)>& prepare = {})
    {
        ASSERT_LE(cases.size(), 130u);
        std::string script;
        for (size_t i = 0; i < cases.size(); ++i) {
            std::string statement = cases[i].Statement;
            statement.replace(statement.find('@'), 1, ResultName(i));
            script += "VMV|" + ResultName(i) + "|old\r\n" + statement + "\r\n";
            script += "VMV|" + StatusName(i) + "|&99\r\n";
        }
        Start(script, prepare);
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(Errors(), std::vector<std::wstring>{});
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(Variable(ResultName(i)), cases[i].Result) << cases[i].Statement;
            EXPECT_EQ(Variable(StatusName(i)), cases[i].Status) << cases[i].Statement;
        }
    }

    // Results in A0 to M9, statuses in N0 to Z9.
    static std::string ResultName(size_t i) { return Name('A', i); }
    static std::string StatusName(size_t i) { return Name('N', i); }
    static std::string Name(char first, size_t i)
    {
        return {static_cast<char>(first + i / 10), static_cast<char>('0' + i % 10)};
    }

    void MakeDataFile(const std::string& name, std::string_view content)
    {
        MakeFile("Program Files/VEK/Projects/Default/" + name, content);
    }
};

TEST_F(MathInstructions, ChecksumsOfTextsAndFiles)
{
    MakeDataFile("digits.txt", "123456789");
    MakeDataFile("high.bin", "\xC1");
    RunCases({
        {"MCS|@|CRC16|S|123456789", "46280", "0"},
        {"MCS|@|CRC|S|123456789", "46280", "0"},
        {"MCS|@|CRC32|S|123456789", "CBF43926", "0"},
        {"MCS|@|SHA|S|123456789", "F7C3BC1D808E04732ADF679965CCC34CA7AE3441", "0"},
        {"MCS|@|XOR|S|\\C1", "-0063", "0"},
        {"MCS|@|XOR|S|", "00000", "0"},
        {"MCS|@|XOR|S|AB", "00003", "0"},
        {"MCS|@|SHA||123456789", "F7C3BC1D808E04732ADF679965CCC34CA7AE3441", "0"}, // source "S" by default
        {"MCS|@|crc16|S|123456789", "?", "1"},
        {"MCS|@||S|123456789", "?", "1"},
        {"MCS|@|CRC|Q|123456789", "?", "1"},
        {"MCS|@|CRC16|F|digits.txt", "46280", "0"},
        {"MCS|@|CRC32|F|digits.txt", "CBF43926", "0"},
        {"MCS|@|SHA|F|digits.txt", "F7C3BC1D808E04732ADF679965CCC34CA7AE3441", "0"},
        {"MCS|@|XOR|F|high.bin", "-0063", "0"},
        // A missing file is reported, not taken for a success.
        {"MCS|@|CRC32|F|missing.txt", "?", "1"},
    });
}

TEST_F(MathInstructions, ChecksumOfADataFileTheScriptKeepsOpen)
{
    // The data file of a new logical name stays open between instructions.
    Start("FWR|AB|F|hello\r\nFWR|AB|F|world\r\nMCS|A0|CRC32|F|AB\r\nVMV|B0|&99\r\n"
          "FWR|AB|F|again\r\nVMV|B1|&99\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Variable("A0"), "723C5C10");
    EXPECT_EQ(Variable("B0") + Variable("B1"), "00");
    EXPECT_EQ(ReadHost("Program Files/VEK/Projects/Default/AB.dat"), "hello\r\nworld\r\nagain\r\n");
}

TEST_F(MathInstructions, ConversionsOfBytesAndHexadecimalTexts)
{
    RunCases({
        {"MCV|@|0|AB", "00131", "0"},
        {"MCV|@|1|65", "A", "0"},
        {"MCV|@|1|256", "?", "1"},
        {"MCV|@|1|x", "?", "1"},
        {"MCV|@|2|255", "FF", "0"},
        {"MCV|@|3|65535", "FFFF", "0"},
        {"MCV|@|3|65536", "?", "1"},
        {"MCV|@|4|4294967295", "FFFFFFFF", "0"},
        {"MCV|@|4|4294967296", "?", "1"},
        {"MCV|@|4|", "?", "1"},
        {"MCV|@|6|1A", "00026", "0"},
        {"MCV|@|6|  ffffffff", "4294967295", "0"},
        {"MCV|@|6|", "00000", "0"},
        {"MCV|@|6|1G", "?", "1"},
        {"MCV|@|6|100000000", "?", "1"},
        {"MCV|@|10| 0a1b\t", "\x0A\x1B", "0"},
        {"MCV|@|11| 0a1b\t", "\x1B\x0A", "0"},
        {"MCV|@|10|ABC", std::string("\x0A\xBC"), "0"},
        {"MCV|@|11|ABC", std::string("\xBC\x0A"), "0"},
        {"MCV|@|10|  ", "?", "1"},
        {"MCV|@|10|0G", "?", "1"},
        {"MCV|@|15|AB", "4142", "0"},
        {"MCV|@|16|AB", "4241", "0"},
        {"MCV|@|5|AB", "?", "1"},
    });
}

TEST_F(MathInstructions, DateArithmeticConversionAndDifferences)
{
    RunCases({
        // Months keep the day, clipped to the month's length.
        {"MDA|@|20240131|1||M|%Y%M%D", "20240229", "0"},
        {"MDA|@|20230131|1||m|%Y%M%D", "20230228", "0"},
        {"MDA|@|20240229|1||Y|%Y%M%D", "20250228", "0"},
        {"MDA|@|20240115|1||Q|%Y%M%D", "20240415", "0"},
        {"MDA|@|20240101|-1||d|%Y%M%D", "20231231", "0"},
        {"MDA|@|20240101|2||W|%Y%M%D", "20240115", "0"},
        {"MDA|@|20241231235900|2|%Y%M%D %H:%N|N|%Y%M%D%H%N%S", "20250101 00:01", "0"},
        {"MDA|@|20240101000000|-1|%D.%M.%Y %H:%N:%S|s|%Y%M%D%H%N%S", "31.12.2023 23:59:59", "0"},
        {"MDA|@|20240301|3|%D/%M/%Y||%Y%M%D", "04/03/2024", "0"}, // days by default
        // An unknown unit or an invalid date adds nothing, stores, and fails.
        {"MDA|@|20240131|1||x|%Y%M%D", "20240131", "1"},
        {"MDA|@|20241341|1||d|%Y%M%D", "99999999", "1"},
        // Numbered formats: 10 is year, month, day; 2 day, month, four-digit
        // year; 6 day, month and year with the date separator.
        {"MDC|@|31012024|10|2", "20240131", "0"},
        {"MDC|@|20240229|6|10", "29/02/2024", "0"},
        {"MDC|@|20230229|6|10", "99/99/9999", "1"},
        {"MDC|@|20240131|17|10", "old", "1"},
        {"MDC|@|20240131|6|17", "old", "1"},
        // Differences in days by default, in any duration pattern.
        {"MDD|@|20240301|20240201||%Y%M%D", "29", "0"},
        {"MDD|@|20240201|20240301||%Y%M%D", "-29", "0"},
        {"MDD|@|20240301|20240301||%Y%M%D", "0", "0"},
        {"MDD|@|20240101120000|20240101000000|%4 h|%Y%M%D%H%N%S", "12 h", "0"},
        {"MDD|@|01/03/2024|20240201||%Y%M%D|%D/%M/%Y", "29", "0"},
        {"MDD|@|20240230|20240201||%Y%M%D", "old", "1"},
        {"MDD|@|20240201|x||%Y%M%D", "old", "1"},
    });
}

TEST_F(MathInstructions, DateConversionSetsTheDateParts)
{
    Start("VMV|91|x\r\nMDC|A0|31012024|10|2\r\nVMV|B1|&91|B2|&92|B3|&93\r\n"
          "MDC|A1|31132024|10|2\r\nVMV|C1|&91|C2|&92|C3|&93\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Variable("B1") + Variable("B2") + Variable("B3"), "31012024");
    // An invalid date leaves the parts of the last good one.
    EXPECT_EQ(Variable("C1") + Variable("C2") + Variable("C3"), "31012024");
}

// Names of days and months in every language of the runtime.
struct LanguageCase {
    int32_t Language;
    std::string Formatted;
    std::string Weekday;
    std::string Month;
};

class MathDateLanguages : public MathInstructions, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(MathDateLanguages, NameDaysAndMonthsInTheCurrentLanguage)
{
    const LanguageCase& language = GetParam();
    DateTimeSettings::SetLanguage(language.Language);
    RunCases({
        {"MDF|@|20240131|%A %D %B %Y|%Y%M%D", language.Formatted, "0"},
        // A text that is no date names weekday 3 or month 8, and fails.
        {"MDF|@|3|%A", language.Weekday, "1"},
        {"MDF|@|8|%B", language.Month, "1"},
        {"MDF|@|7|%A", "?", "1"},
        {"MDF|@|20240131", "20240131", "0"},
        {"MDF|@|31-01-2024|%Y/%M/%D|%D-%M-%Y", "2024/01/31", "0"},
    });
}

INSTANTIATE_TEST_SUITE_P(Languages, MathDateLanguages,
    ::testing::Values(LanguageCase{1, "Mercredi 31 Janvier 2024", "Mercredi", "Ao\xFBt"},
        LanguageCase{2, "Woensdag 31 Januari 2024", "Woensdag", "Augustus"},
        LanguageCase{3, "Wednesday 31 January 2024", "Wednesday", "August"}));

TEST_F(MathInstructions, RemaindersOfWholeNumbers)
{
    RunCases({
        {"MMD|@|17|5", "00002", "0"},
        {"MMD|@| -7 |3", "4294967295", "0"},
        {"MMD|@|7|-3", "00001", "0"},
        {"MMD|@||5", "00000", "0"},
        {"MMD|@|9223372036854775807|10", "00007", "0"},
        {"MMD|@|17|0", "?", "1"},
        {"MMD|@|17|x", "?", "1"},
        {"MMD|@|1.5|2", "?", "1"},
        // Its quotient does not fit 64 bits: refused like a division by zero.
        {"MMD|@|-9223372036854775808|-1", "?", "1"},
    });
}

TEST_F(MathInstructions, ArithmeticWithItsOutputLayout)
{
    RunCases({
        {"MOP|@|+|1,5|2||Z|3|1", "003.5", "0"},
        {"MOP|@|+|1,5|2|S|Z|3|1", "+003.5", "0"},
        {"MOP|@|-|1|3", "-00002", "0"},
        {"MOP|@|-|1|3|N", "00002", "0"},
        {"MOP|@|*|2,5|4", "00010", "0"},
        {"MOP|@|/|10|4||B|4|2", "   2.50", "0"},
        {"MOP|@|%|-7|3", "-00001", "0"},
        {"MOP|@|%|7,9|2,5", "00001", "0"},
        {"MOP|@|+|99999|1", "99999", "1"},
        // Divisions by zero yield nines: a zero and a divisor that cuts to zero.
        {"MOP|@|/|7|0", "99999", "1"},
        {"MOP|@|%|7|0,5", "99999", "1"},
        {"MOP|@|%|7|-0,5", "99999", "1"},
        // The smallest 32-bit number divides by -1 like any other.
        {"MOP|@|%|-2147483648|-1", "00000", "0"},
        {"MOP|@|%|2147483647|-1", "00000", "0"},
    });
}

TEST_F(MathInstructions, ArithmeticSignAndTheRuntimesDecimalSeparator)
{
    Start("MOP|A0|-|1|3\r\nVMV|B0|&98\r\nMOP|A1|/|7|0\r\nVMV|B1|&98\r\nMOP|A2|+|1,5|2||Z|3|1\r\n",
        [](TVekInterpreter& interpreter) { interpreter.SetDecimalSeparator(','); });
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Variable("B0"), "-");
    EXPECT_EQ(Variable("B1"), "+");
    EXPECT_EQ(Variable("A2"), "003,5");
}

TEST_F(MathInstructions, ArgumentErrorsReachTheErrorReport)
{
    Start("MOP|A0|x|1|2\r\nVMV|B0|&99\r\n"
          "MCV|A1|x|1\r\n"
          "MCS|A2|CRC|S\r\n"
          "MCS|05|CRC|S|x\r\n"
          "MDF|?|20240101|%Y\r\n"
          "MRN\r\n");
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Errors(), (std::vector<std::wstring>{L"Invalid parameter #2", L"Invalid parameter #2",
                            L"Bad number of parameters", L"Invalid parameter #1", L"Invalid parameter #1",
                            L"Bad number of parameters"}));
    EXPECT_EQ(Variable("B0"), "1");
}

TEST_F(MathInstructions, RandomNumbersStayWithinTheirBounds)
{
    // Bounds given in either order; the default range; a range wider than
    // 2^31 (the bounds are unsigned, so -1 is 4294967295).
    Start("MRN|A0|10|5\r\nMRN|A1\r\nMRN|A2|0|-1\r\nMRN|A3|7|7\r\n");
    ASSERT_TRUE(RunToEnd());
    const int64_t a0 = std::stoll(Variable("A0"));
    EXPECT_TRUE(a0 >= 5 && a0 <= 10) << a0;
    const int64_t a1 = std::stoll(Variable("A1"));
    EXPECT_TRUE(a1 >= 0 && a1 <= 65535) << a1;
    const int64_t a2 = std::stoll(Variable("A2"));
    EXPECT_TRUE(a2 >= 0 && a2 <= 4294967295LL) << a2;
    EXPECT_EQ(Variable("A3"), "7");
}

TEST(RandomRange, ReachesBothBoundsAndNothingOutside)
{
    std::set<int64_t> seen;
    for (int i = 0; i < 3000; ++i)
        seen.insert(RandomRange(5, 10));
    EXPECT_EQ(seen, (std::set<int64_t>{5, 6, 7, 8, 9, 10}));
}

TEST(RandomRange, SpansRangesWiderThanASigned32BitDifference)
{
    int above = 0;
    for (int i = 0; i < 200; ++i) {
        const int64_t value = RandomRange(0, 0xFFFFFFFFu);
        ASSERT_TRUE(value >= 0 && value <= 0xFFFFFFFFLL) << value;
        above += value > 0x7FFFFFFF ? 1 : 0;
    }
    // Half the draws land above 2^31; none would if the difference wrapped.
    EXPECT_GT(above, 50);
}

TEST(RandomUniform, StaysStrictlyBetweenZeroAndOne)
{
    for (int i = 0; i < 1000; ++i) {
        const double value = RandomUniform();
        ASSERT_GT(value, 0.0);
        ASSERT_LT(value, 1.0);
    }
}

} // namespace
