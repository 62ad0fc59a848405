// Built-in functions: helpers, numeric functions, text functions, the table.
#include "interpreter/ExpressionBuiltins.h"

#include "interpreter/CExpressionError.h"
#include "interpreter/CExpressionFunction.h"
#include "interpreter/CExpressionParser.h"
#include "interpreter/CParseTreeNodeArray.h"
#include "interpreter/ExpressionLimits.h"
#include "interpreter/ExpressionValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using Arguments = CParseTreeNodeArray;

// --- Helpers ------------------------------------------------------------------

[[noreturn]] void OutOfBound()
{
    // Every domain check below ends here; the exception leaves the evaluation, so a failing
    // function gives no result at all.
    throw CExpressionError(CExpressionError::kValueOutOfBound);
}

// Evaluates the argument's parse tree on each call, so each function reads each argument once, in
// order.
double Number(const Arguments& arguments, uint32_t index)
{
    return arguments.Get(index).EvaluateNumber();
}

TBuffer Text(const Arguments& arguments, uint32_t index)
{
    return arguments.Get(index).EvaluateText();
}

// A count: the fraction dropped; negative and not-a-number are 0, and the
// count saturates at 32 bits instead of wrapping.
uint32_t Count(double value)
{
    // Written as a negated comparison so that not-a-number, for which every comparison is false,
    // also gives 0; 0.9 gives 0 as well.
    if (!(value >= 1.0))
        return 0;
    // Above this, the cast to 32 bits would not be defined, so large counts are clamped: 1e12
    // gives 4294967295.
    if (value >= 4294967295.0)
        return UINT32_MAX;
    // Truncates toward zero: 3.7 gives 3.
    return static_cast<uint32_t>(value);
}

uint32_t CountArgument(const Arguments& arguments, uint32_t index)
{
    return Count(Number(arguments, index));
}

// Only space and tab count as blanks for the trims; a newline or carriage return stays.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Made at compile time for each numeric function, so each table entry holds a plain function
// pointer for its text form.
template <double (*Function)(const Arguments&)>
TBuffer NumberAsText(const Arguments& arguments)
{
    return ExpressionNumberToText(Function(arguments));
}

// The text twin: the function's text read as a number, "12abc" giving 12.
template <TBuffer (*Function)(const Arguments&)>
double TextAsNumber(const Arguments& arguments)
{
    return ExpressionTextToNumber(Function(arguments).GetText());
}

// --- Numeric functions --------------------------------------------------------

double Abs(const Arguments& a) { return std::fabs(Number(a, 0)); }
double Floor(const Arguments& a) { return std::floor(Number(a, 0)); }
double Ceil(const Arguments& a) { return std::ceil(Number(a, 0)); }
// Halves go up: 2.5 gives 3, -2.5 gives -2.
double Round(const Arguments& a) { return std::floor(Number(a, 0) + 0.5); }

// 0 to 32767 (the top bits of the C generator, which runs to 2^31 - 1 here)
// scaled to 0..1 inclusive.
double Rand(const Arguments&)
{
    const int value = (std::rand() >> 16) & 0x7FFF;
    return static_cast<double>(value) * (1.0 / 32767.0);
}

double Exp(const Arguments& a) { return std::exp(Number(a, 0)); }

double Ln(const Arguments& a)
{
    const double x = Number(a, 0);
    // ln(0) and ln of a negative fail rather than giving minus infinity or not-a-number.
    if (x <= 0.0)
        OutOfBound();
    return std::log(x);
}

double Log(const Arguments& a)
{
    const double x = Number(a, 0);
    if (x <= 0.0)
        OutOfBound();
    return std::log10(x);
}

// sqrt(0) fails rather than giving 0, as it always did.
double Sqrt(const Arguments& a)
{
    const double x = Number(a, 0);
    if (x <= 0.0)
        OutOfBound();
    return std::sqrt(x);
}

double Sin(const Arguments& a) { return std::sin(Number(a, 0)); }
double Cos(const Arguments& a) { return std::cos(Number(a, 0)); }
double Tan(const Arguments& a) { return std::tan(Number(a, 0)); }
double Sinh(const Arguments& a) { return std::sinh(Number(a, 0)); }
double Cosh(const Arguments& a) { return std::cosh(Number(a, 0)); }
double Tanh(const Arguments& a) { return std::tanh(Number(a, 0)); }

double Asin(const Arguments& a)
{
    const double x = Number(a, 0);
    if (x < -1.0 || x > 1.0)
        OutOfBound();
    return std::asin(x);
}

double Acos(const Arguments& a)
{
    const double x = Number(a, 0);
    if (x < -1.0 || x > 1.0)
        OutOfBound();
    return std::acos(x);
}

double Atan(const Arguments& a) { return std::atan(Number(a, 0)); }

double Atan2(const Arguments& a)
{
    const double y = Number(a, 0);
    const double x = Number(a, 1);
    // Only both zero fails; one zero alone is accepted, atan2(0, -1) giving pi.
    if (y == 0.0 && x == 0.0)
        OutOfBound();
    return std::atan2(y, x);
}

// Counts bytes, not characters; it sits in the numeric table, so its text form is the "%g" of that
// count.
double Length(const Arguments& a) { return static_cast<double>(Text(a, 0).GetLength()); }

// --- Text functions -----------------------------------------------------------

TBuffer Left(const Arguments& a)
{
    TBuffer text = Text(a, 0);
    const uint32_t n = CountArgument(a, 1);
    // A count at or past the length answers the whole text: Left("hello", 9) is "hello",
    // Left("hello", 2) is "he".
    if (n >= text.GetLength())
        return text;
    return TBuffer(text.GetText().substr(0, n));
}

TBuffer Right(const Arguments& a)
{
    TBuffer text = Text(a, 0);
    const uint32_t n = CountArgument(a, 1);
    if (n >= text.GetLength())
        return text;
    // Right("hello", 2) takes from 5 - 2 = 3 and gives "lo".
    return TBuffer(text.GetText().substr(text.GetLength() - n));
}

// The count bytes from start (0-based); a missing or zero count, or one past
// the end, takes the rest.
TBuffer Mid(const Arguments& a)
{
    const TBuffer text = Text(a, 0);
    const uint32_t start = CountArgument(a, 1);
    // Held in 64 bits so that start + count below cannot wrap past 32 bits; without a third
    // argument the count is 0, meaning the rest.
    uint64_t count = a.GetCount() > 2 ? CountArgument(a, 2) : 0;
    const uint32_t length = text.GetLength();
    // A start at or past the end gives an empty text: Mid("abc", 3) is empty.
    if (start >= length)
        return TBuffer(std::string_view());
    // Mid("hello", 1, 10): 1 + 10 > 5, so the count becomes 4 and the result is "ello";
    // Mid("hello", 1, 2) gives "el".
    if (count == 0 || uint64_t(start) + count > length)
        count = length - start;
    return TBuffer(text.GetText().substr(start, count));
}

TBuffer MapBytes(const Arguments& a, char (*map)(char))
{
    const TBuffer text = Text(a, 0);
    // A writable copy, since the mapping works in place and the argument's text is only read.
    std::string mapped(text.GetText());
    std::transform(mapped.begin(), mapped.end(), mapped.begin(), map);
    return TBuffer(std::string_view(mapped));
}

// Letters "a"-"z" only, as the C library's toupper in its own locale.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

TBuffer ToUpper(const Arguments& a) { return MapBytes(a, AsciiUpper); }
TBuffer ToLower(const Arguments& a) { return MapBytes(a, AsciiLower); }

// Text, n and the fill byte (a space without a third argument, a zero byte
// when the third is empty). A text of n bytes or more is cut to n.
struct Padding {
    TBuffer Text;
    uint32_t Length;
    char Fill;
};

Padding ReadPadding(const Arguments& a)
{
    TBuffer text = Text(a, 0);
    const uint32_t n = CountArgument(a, 1);
    char fill = ' ';
    if (a.GetCount() > 2)
        fill = Text(a, 2).GetData()[0];
    // The bound is checked only when padding would grow the text past the limit; a request no
    // longer than the text only cuts it.
    if (n > text.GetLength() && n > kMaxExpressionTextLength)
        OutOfBound();
    return {std::move(text), n, fill};
}

TBuffer RPad(const Arguments& a)
{
    Padding padding = ReadPadding(a);
    const uint32_t length = padding.Text.GetLength();
    // RPad("hello", 3) cuts to "hel"; RPad("ab", 5, "*") appends 3 fill bytes and gives "ab***".
    if (length >= padding.Length)
        return TBuffer(padding.Text.GetText().substr(0, padding.Length));
    padding.Text.Append(TBuffer(std::string(padding.Length - length, padding.Fill)));
    return std::move(padding.Text);
}

TBuffer LPad(const Arguments& a)
{
    Padding padding = ReadPadding(a);
    // Padding before the text is left to TBuffer's own PadLeft, after the same bound check as
    // RPad.
    padding.Text.PadLeft(padding.Length, padding.Fill);
    return std::move(padding.Text);
}

std::string_view TrimEnd(std::string_view text)
{
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view TrimStart(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

// Trims the end first and then the start; an all-blank text gives an empty one.
TBuffer Trim(const Arguments& a) { return TBuffer(TrimStart(TrimEnd(Text(a, 0).GetText()))); }
TBuffer RTrim(const Arguments& a) { return TBuffer(TrimEnd(Text(a, 0).GetText())); }

TBuffer LTrim(const Arguments& a)
{
    TBuffer text = Text(a, 0);
    // Uses TBuffer's own TrimLeft rather than TrimStart.
    text.TrimLeft();
    return text;
}

TBuffer Reverse(const Arguments& a)
{
    const TBuffer text = Text(a, 0);
    // Reversed byte by byte, the copy built from the reverse iterators.
    std::string reversed(text.GetText().rbegin(), text.GetText().rend());
    return TBuffer(std::string_view(reversed));
}

// One scan from left to right that never rescans inserted text, so the
// matches are the non-overlapping ones of the original text.
uint64_t CountMatches(std::string_view text, std::string_view search)
{
    uint64_t count = 0;
    // Called only with a non-empty search; each match skips its own length, so "aaaa" with "aa"
    // counts 2, at 0 and 2.
    for (size_t at = text.find(search); at != std::string_view::npos; at = text.find(search, at + search.size()))
        ++count;
    return count;
}

TBuffer Replace(const Arguments& a)
{
    TBuffer text = Text(a, 0);
    const TBuffer search = Text(a, 1);
    std::string replacement;
    if (a.GetCount() > 2)
        replacement = Text(a, 2).GetText();
    // The growth check is made only when each match makes the text longer; an empty search or a
    // replacement no longer than the search cannot pass the limit.
    if (!search.GetText().empty() && replacement.size() > search.GetLength()) {
        const uint64_t growth
            = CountMatches(text.GetText(), search.GetText()) * (replacement.size() - search.GetLength());
        if (text.GetLength() + growth > kMaxExpressionTextLength)
            OutOfBound();
    }
    // Without a third argument the replacement is empty, so every match is removed.
    text.ReplaceAll(search.GetText(), replacement);
    return text;
}

// --- Table --------------------------------------------------------------------

struct NumericEntry {
    const char* Name;
    // The fewest arguments the function accepts, handed to the function object.
    uint32_t Minimum;
    CExpressionFunction::NumberEvaluator Evaluate;
    // The text form of the number, "%g" through NumberAsText.
    CExpressionFunction::TextEvaluator Format;
};

struct TextEntry {
    const char* Name;
    uint32_t Minimum;
    CExpressionFunction::TextEvaluator Evaluate;
    // The number form of the text, read by ExpressionTextToNumber.
    CExpressionFunction::NumberEvaluator Read;
};

// Each entry pairs the function with its converted twin, so each built-in answers both as a number
// and as a text.
#define VEK_NUMERIC(name, minimum, function) {name, minimum, function, NumberAsText<function>}
#define VEK_TEXT(name, minimum, function) {name, minimum, function, TextAsNumber<function>}

const NumericEntry kNumericFunctions[] = {
    VEK_NUMERIC("abs", 1, Abs),
    VEK_NUMERIC("floor", 1, Floor),
    VEK_NUMERIC("ceil", 1, Ceil),
    VEK_NUMERIC("round", 1, Round),
    VEK_NUMERIC("rand", 0, Rand),
    VEK_NUMERIC("exp", 1, Exp),
    VEK_NUMERIC("ln", 1, Ln),
    VEK_NUMERIC("log", 1, Log),
    VEK_NUMERIC("sqrt", 1, Sqrt),
    VEK_NUMERIC("sin", 1, Sin),
    VEK_NUMERIC("cos", 1, Cos),
    VEK_NUMERIC("tan", 1, Tan),
    VEK_NUMERIC("sinh", 1, Sinh),
    VEK_NUMERIC("cosh", 1, Cosh),
    VEK_NUMERIC("tanh", 1, Tanh),
    VEK_NUMERIC("asin", 1, Asin),
    VEK_NUMERIC("acos", 1, Acos),
    VEK_NUMERIC("atan", 1, Atan),
    VEK_NUMERIC("atan2", 2, Atan2),
    VEK_NUMERIC("Length", 1, Length),
};

const TextEntry kTextFunctions[] = {
    VEK_TEXT("Left", 2, Left),
    VEK_TEXT("Right", 2, Right),
    VEK_TEXT("Mid", 2, Mid),
    VEK_TEXT("ToUpper", 1, ToUpper),
    VEK_TEXT("ToLower", 1, ToLower),
    VEK_TEXT("RPad", 2, RPad),
    VEK_TEXT("LPad", 2, LPad),
    VEK_TEXT("Trim", 1, Trim),
    VEK_TEXT("RTrim", 1, RTrim),
    VEK_TEXT("LTrim", 1, LTrim),
    VEK_TEXT("Reverse", 1, Reverse),
    VEK_TEXT("Replace", 2, Replace),
};

#undef VEK_NUMERIC
#undef VEK_TEXT

} // namespace

void AddBuiltinFunctions(CExpressionParser& parser)
{
    // Numeric entries pass false and their own evaluator as the number evaluator; text entries
    // pass true and put Read first, so the constructor always gets the number evaluator before the
    // text one.
    for (const NumericEntry& entry : kNumericFunctions) {
        parser.AddFunction(
            std::make_unique<CExpressionFunction>(entry.Name, entry.Minimum, false, entry.Evaluate, entry.Format));
    }
    for (const TextEntry& entry : kTextFunctions) {
        parser.AddFunction(
            std::make_unique<CExpressionFunction>(entry.Name, entry.Minimum, true, entry.Read, entry.Evaluate));
    }
}
