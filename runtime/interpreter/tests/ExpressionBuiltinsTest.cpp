/*
 * Checks the interpreter's built-in functions by evaluating expression texts with the fixture's
 * parser and comparing each result, as text, with an expected value. Errors appear as "error:
 * <message>". The cases cover numeric functions, domain and length errors, the text functions, and
 * rand(). They also cover how arguments are evaluated: extra arguments are never run, and errors
 * inside arguments pass through unchanged.
 */
#include "ExpressionFixture.h"

#include "interpreter/ExpressionLimits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using VekTest::Evaluate;

// Adds nothing, so each test gets the fixture's variable-free parser and its table-driven
// ExpectCases.
class BuiltinTest : public VekTest::ExpressionFixture {};

TEST_F(BuiltinTest, NumericFunctions)
{
    // Results are compared as printed text, so numbers show six significant digits (exp(1) gives
    // "2.71828"). Halves round upward: 2.5 gives 3, but -2.5 gives -2. Length measures the text of
    // its argument: the literal 12.50 keeps its five bytes, while 12.50+0 prints as 12.5, four
    // bytes.
    ExpectCases({
        {"abs(-3.5)", "3.5"},
        {"floor(-2.5)", "-3"},
        {"ceil(2.1)", "3"},
        {"round(2.5)", "3"},
        {"round(-2.5)", "-2"},
        {"round(-2.6)", "-3"},
        {"exp(0)", "1"},
        {"exp(1)", "2.71828"},
        {"ln(1)", "0"},
        {"log(1000)", "3"},
        {"sqrt(4)", "2"},
        {"sin(0)", "0"},
        {"cos(0)", "1"},
        {"tan(0)", "0"},
        {"sinh(0)", "0"},
        {"cosh(0)", "1"},
        {"tanh(0)", "0"},
        {"asin(1)", "1.5708"},
        {"acos(1)", "0"},
        {"atan(1)", "0.785398"},
        {"atan2(1,0)", "1.5708"},
        {"atan2(0,-1)", "3.14159"},
        {"Length(12.50)", "5"},   // the literal's own text
        {"Length(12.50+0)", "4"}, // the text 12.5
        {"Length('')", "0"},
        {"Length(1)+1", "2"},
        {"sin('0')", "0"},
    });
}

TEST_F(BuiltinTest, DomainErrorsAreValueOutOfBound)
{
    // Zero is rejected by sqrt and ln just as negatives are. An error raised inside an argument
    // keeps its own message ("Divide by zero") instead of becoming the function's error.
    ExpectCases({
        {"sqrt(0)", "error: Value out of bound"},
        {"sqrt(-1)", "error: Value out of bound"},
        {"ln(0)", "error: Value out of bound"},
        {"log(-1)", "error: Value out of bound"},
        {"asin(1.0001)", "error: Value out of bound"},
        {"acos(-1.0001)", "error: Value out of bound"},
        {"atan2(0,0)", "error: Value out of bound"},
        {"1+sqrt(-1)", "error: Value out of bound"},
        {"sqrt(1/0)", "error: Divide by zero"}, // errors of arguments pass through
    });
}

TEST_F(BuiltinTest, RandLiesBetweenZeroAndOneAndIgnoresExtraArguments)
{
    // Each round samples rand() alone and inside arithmetic, to check that its text reads back as
    // a number in [0,1].
    for (int i = 0; i < 200; ++i) {
        const double value = std::strtod(Evaluate(m_parser, "rand()").c_str(), nullptr);
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 1.0);
        const double shifted = std::strtod(Evaluate(m_parser, "rand()+1").c_str(), nullptr);
        EXPECT_GE(shifted, 1.0);
        EXPECT_LE(shifted, 2.0);
    }
    // The extra argument is parsed but never evaluated: no division error.
    const std::string extra = Evaluate(m_parser, "rand(1/0)");
    // The streamed text shows the actual result when some error message appears.
    EXPECT_EQ(extra.find("error"), std::string::npos) << extra;
}

TEST_F(BuiltinTest, CuttingFunctions)
{
    // Counts are truncated (2.9 gives 2) and negatives act as 0. Mid's start is zero-based, and a
    // count of 0 means "to the end". Start 1 plus count 4294967295 is 4294967296, past 32 bits,
    // yet still gives the tail "bcdef".
    ExpectCases({
        {"Left('abcdef',2)", "ab"},
        {"Left('abc',10)", "abc"},
        {"Left('abcdef',2.9)", "ab"},
        {"Left('abcdef',0)", ""},
        {"Left('abcdef',-1)", ""}, // a negative count counts as 0
        {"Right('abcdef',2)", "ef"},
        {"Right('abc',10)", "abc"},
        {"Right('abc',-5)", ""},
        {"Mid('abcdef',2)", "cdef"},
        {"Mid('abcdef',2,3)", "cde"},
        {"Mid('abcdef',2,0)", "cdef"},
        {"Mid('abcdef',6)", ""},
        {"Mid('abcdef',4,100)", "ef"},
        {"Mid('abcdef',1,4294967295)", "bcdef"}, // start + count past 32 bits
        {"Mid('abcdef',1e300)", ""},
        {"Left('123abc',3)+1", "124"}, // a text function read as a number
    });
}

TEST_F(BuiltinTest, CaseAndReverse)
{
    // Only ASCII letters change case. The escape \E9 in a quoted text stands for that byte, and
    // the byte is left as it is.
    ExpectCases({
        {"ToUpper('abc-XyZ 1')", "ABC-XYZ 1"},
        {"ToLower('ABC-xYz 1')", "abc-xyz 1"},
        {"ToUpper('\\E9t\\E9')", "\xE9T\xE9"}, // bytes from 0x80 up stay
        {"Reverse('abc')", "cba"},
        {"Reverse('')", ""},
    });
}

TEST_F(BuiltinTest, PaddingAndTrimming)
{
    // The width both pads and cuts: either padder keeps the first three bytes of 'abcdef'. The
    // fill defaults to a blank. Trim also removes tab bytes.
    ExpectCases({
        {"RPad('ab',5,'x')", "abxxx"},
        {"LPad('7',3,'0')", "007"},
        {"RPad('abcdef',3)", "abc"},
        {"LPad('abcdef',3)", "abc"},
        {"RPad('ab',4)", "ab  "},
        {"LPad('ab',4)", "  ab"},
        {"RPad('ab',4,'xyz')", "abxx"}, // the first byte of the fill
        {"RPad('ab',2,'x')", "ab"},
        {"Trim(' a b ')", "a b"},
        {"Trim('\\09 a\\09')", "a"},
        {"RTrim(' a ')", " a"},
        {"LTrim(' a ')", "a "},
        {"Trim('   ')", ""},
    });
    // An empty fill pads with zero bytes.
    EXPECT_EQ(Evaluate(m_parser, "RPad('a',3,'')"), std::string("a\0\0", 3));
}

TEST_F(BuiltinTest, ReplaceScansOnceAndNeverRescansInsertedText)
{
    // The scan resumes after each replacement and never looks back. Removing 'ab' from 'aabb'
    // leaves 'a'+'b' joined as "ab", which is not searched again.
    ExpectCases({
        {"Replace('a-b-c','-','+')", "a+b+c"},
        {"Replace('a-b-c','-')", "abc"},
        {"Replace('aaa','a','aa')", "aaaaaa"},
        {"Replace('aabb','ab')", "ab"},
        {"Replace('abab','ab','abab')", "abababab"},
        {"Replace('banana','a')", "bnn"},
        {"Replace('ab','abc','x')", "ab"},
        {"Replace('','a','b')", ""},
        {"Replace('abc','','x')", "abc"}, // an empty search ends, unchanged
    });
}

TEST_F(BuiltinTest, TextsThatWouldPassTheLimitAreOutOfBound)
{
    // A 4e9-byte pad fails even when nested inside Left, which would keep only two bytes.
    ExpectCases({
        {"RPad('a',4e9)", "error: Value out of bound"},
        {"LPad('a',4e9,'0')", "error: Value out of bound"},
        {"RPad('abc',4e9) # 1", "error: Value out of bound"},
        {"Left(RPad('abc',1e9),2)", "error: Value out of bound"},
    });
    // Just below the limit works.
    const std::string padded = Evaluate(m_parser, "Length(RPad('',16777216))");
    // Length's count of 16777216 bytes prints in six significant digits, hence "1.67772e+07".
    EXPECT_EQ(padded, "1.67772e+07");
    // Concatenations and replacements are bounded the same way.
    EXPECT_EQ(Evaluate(m_parser, "RPad('',16777216)#'x'"), "error: Value out of bound");
    // Adding one byte to the accepted 16777216, or doubling 9000000 bytes to 18000000, goes over
    // the limit.
    EXPECT_EQ(Evaluate(m_parser, "Replace(RPad('',9000000,'a'),'a','aa')"), "error: Value out of bound");
}

// A builtin evaluates only the arguments it uses, so a trailing 1/0 raises nothing.
TEST_F(BuiltinTest, ArgumentsAreEvaluatedOnlyWhenUsed)
{
    // Extra arguments are kept and never evaluated.
    ExpectCases({
        {"abs(-1, 1/0)", "1"},
        {"Trim(' a ', 1/0)", "a"},
        {"Replace('abc','b','x', 1/0)", "axc"},
        {"Mid('abc',1,1,1/0)", "b"},
    });
}

} // namespace
