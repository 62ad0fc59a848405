// The family's factory and shared steps, and the jumps of the family: BIF
// with its conditions, BLP, BCP and BSK.
#include "interpreter/TVekFctBranch.h"

#include "interpreter/FormatNumber.h"
#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekBoundVariable.h"
#include "interpreter/TVekFctBranchOnKeyPressed.h"
#include "interpreter/TVekInterpreter.h"
#include "interpreter/TVekSourceCache.h"
#include "interpreter/TVekSourceCode.h"
#include "interpreter/TVekToken.h"
#include "interpreter/TVekTokenList.h"

#include "foundation/MainWindow.h"
#include "foundation/NumberText.h"
#include "foundation/TException.h"
#include "foundation/TString.h"
#include "foundation/TVekUserVar.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

namespace {

constexpr uint16_t Code(char second, char third)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(second) << 8) | static_cast<uint8_t>(third));
}

// The errors of the quick runners, raised out of their way.
[[noreturn, gnu::noinline, gnu::cold]] void ThrowBadParam(uint32_t i)
{
    throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
}

[[noreturn, gnu::noinline, gnu::cold]] void ThrowUnknownLabel(uint32_t i, std::string_view target)
{
    throw TXCeptInterpreterBadParam(static_cast<int32_t>(i), "unknown label \"" + std::string(target) + "\"");
}

[[noreturn, gnu::noinline, gnu::cold]] void ThrowBadParamsNumber()
{
    throw TXCeptInterpreterBadParamsNumber();
}

template <typename T>
TVekFunction* Make(void* place, TVekTokenList& tokens, TVekVariableTable& variables,
    const TVekFamilyArguments& arguments)
{
    return TVekFunction::MakeAt<T>(place, tokens, variables, arguments.Program);
}

enum class Relation { Less, LessOrEqual, Equal, Greater, GreaterOrEqual, NotEqual };
enum class Form { ByOperands, Text, TextNoCase, Pattern };

struct Operator {
    std::string_view Text;
    Relation Is;
    Form By;
};

constexpr Operator kOperators[] = {
    {"<", Relation::Less, Form::ByOperands}, {"<=", Relation::LessOrEqual, Form::ByOperands},
    {"=", Relation::Equal, Form::ByOperands}, {">", Relation::Greater, Form::ByOperands},
    {">=", Relation::GreaterOrEqual, Form::ByOperands}, {"<>", Relation::NotEqual, Form::ByOperands},
    {"LT", Relation::Less, Form::Text}, {"LE", Relation::LessOrEqual, Form::Text},
    {"EQ", Relation::Equal, Form::Text}, {"GT", Relation::Greater, Form::Text},
    {"GE", Relation::GreaterOrEqual, Form::Text}, {"NE", Relation::NotEqual, Form::Text},
    {"LTI", Relation::Less, Form::TextNoCase}, {"LEI", Relation::LessOrEqual, Form::TextNoCase},
    {"EQI", Relation::Equal, Form::TextNoCase}, {"GTI", Relation::Greater, Form::TextNoCase},
    {"GEI", Relation::GreaterOrEqual, Form::TextNoCase}, {"NEI", Relation::NotEqual, Form::TextNoCase},
    {"SM", Relation::Equal, Form::Pattern},
};

// The operators of BLP, in the order its switch reads them (an empty one is "<").
struct LoopOperator {
    std::string_view Text;
};
constexpr LoopOperator kLoopOperators[] = {{""}, {"<"}, {"="}, {">"}, {"<>"}, {"<="}, {">="}};

template <typename T>
bool Holds(Relation relation, T a, T b)
{
    switch (relation) {
    case Relation::Less: return a < b;
    case Relation::LessOrEqual: return a <= b;
    case Relation::Equal: return a == b;
    case Relation::Greater: return a > b;
    case Relation::GreaterOrEqual: return a >= b;
    case Relation::NotEqual: return a != b;
    }
    return false;
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Byte by byte as signed 8-bit values (bytes of 128 and up sort before the
// ASCII letters); the shorter text, when a prefix, is the smaller.
int CompareTokenText(std::string_view a, std::string_view b, bool noCase)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<signed char>(noCase ? Upper(a[i]) : a[i]);
        const auto y = static_cast<signed char>(noCase ? Upper(b[i]) : b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// TVekToken::GetFloat, read from the argument's memo when it holds it.
float ReadFloat(const TVekArgView& arg)
{
    const TVekTokenMemo* memo = arg.Memo;
    return memo != nullptr && memo->FloatState == TVekTokenMemo::kKnown ? memo->Float
                                                                        : TVekToken::GetFloat(arg.Text, arg.Memo);
}

// The counter of a loop as atof reads it (at most its first 63 bytes), the
// digits the loop itself writes read directly.
float ReadCounterText(const uint8_t* data, uint32_t length)
{
    constexpr uint32_t kExactDigits = 15; // below 2^53: a double holds them exactly
    if (length != 0 && length <= kExactDigits) {
        uint64_t whole = 0;
        uint32_t i = 0;
        while (i < length && data[i] >= '0' && data[i] <= '9')
            whole = whole * 10 + (data[i++] - '0');
        if (i == length)
            return static_cast<float>(static_cast<double>(whole));
    }
    char current[64];
    const uint32_t kept = std::min<uint32_t>(length, sizeof current - 1);
    std::memcpy(current, data, kept);
    current[kept] = 0;
    return static_cast<float>(std::atof(current));
}

// ReadCounterText, up to nine digits alone (what nearly every loop counts)
// read here: below 10^9, the float rounds them once, as from the exact double.
float ReadCounter(const uint8_t* data, uint32_t length)
{
    if (length - 1 < 9) {
        uint32_t whole = 0;
        uint32_t i = 0;
        for (; i < length; ++i) {
            const uint32_t digit = static_cast<uint32_t>(data[i]) - '0';
            if (digit > 9)
                break;
            whole = whole * 10 + digit;
        }
        if (i == length)
            return static_cast<float>(whole);
    }
    return ReadCounterText(data, length);
}

// The counter's text as FormatNumber(value, '-', 'N', 9, -1) writes it (the
// sign stays: a loop counting below zero reads back what it wrote); its
// length. A whole value of fewer than ten digits, nearly every step, is
// written as its digits directly.
uint32_t FormatCounter(char* text, float value)
{
    constexpr float kLimit = 1e9f; // exact in a float
    const float magnitude = std::fabs(value);
    if (magnitude < kLimit) {
        const auto whole = static_cast<uint32_t>(magnitude);
        if (static_cast<float>(whole) == magnitude) {
            char* out = text;
            if (value < 0)
                *out++ = '-';
            out = WriteDecimalDigits(out, whole);
            *out = 0;
            return static_cast<uint32_t>(out - text);
        }
    }
    (void)FormatNumber(text, value, '-', 'N', 9, -1);
    return static_cast<uint32_t>(std::strlen(text));
}

// SetJumpLine to target, a failure BadParam(i).
[[gnu::always_inline]] inline void JumpToTarget(
    TVekSourceCode& program, std::string_view target, TVekTokenMemo* memo, uint32_t i)
{
    try {
        SetJumpLine(program, target.data(), static_cast<uint32_t>(target.size()), memo);
    } catch (const TException&) {
        ThrowUnknownLabel(i, target);
    }
}

// Moves program's next line to target, argument i (nothing without a program).
[[gnu::always_inline]] inline void JumpToArg(TVekSourceCode* program, const TVekArgView& target, uint32_t i)
{
    if (program != nullptr)
        JumpToTarget(*program, target.Text, target.Memo, i);
}

} // namespace

TVekFunction* CreateBranchFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    TVekSourceCode* program)
{
    const TVekInstructionMaker maker = DescribeBranchInstruction(code).Maker;
    if (maker == nullptr)
        return nullptr;
    TVekFamilyArguments arguments;
    arguments.Program = program;
    return maker(nullptr, tokens, variables, arguments);
}

// --- Shared steps ------------------------------------------------------------------

TVekInterpreter& TVekFctBranch::Interpreter()
{
    TVekInterpreter* running = TVekInterpreter::GetRunning();
    if (running == nullptr)
        throw TException();
    return *running;
}

std::string_view TVekFctBranch::ArgOrEmpty(uint32_t i) const
{
    const TVekToken* arg = FindArg(i);
    return arg != nullptr ? arg->View() : std::string_view();
}

void TVekFctBranch::Jump(TVekSourceCode* program, uint32_t i) const
{
    if (program == nullptr)
        return;
    const TVekToken* target = FindArg(i);
    if (target == nullptr)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    JumpTo(*program, target->View(), target->GetMemo(), i);
}

void TVekFctBranch::Jump(TVekSourceCode* program, const TVekStatementArgs& args, uint32_t i)
{
    if (program == nullptr)
        return;
    const TVekArgView* target = args.Find(i);
    if (target == nullptr)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    JumpToArg(program, *target, i);
}

void TVekFctBranch::JumpTo(TVekSourceCode& program, std::string_view target, TVekTokenMemo* memo, uint32_t i)
{
    JumpToTarget(program, target, memo, i);
}

void TVekFctBranch::StackOverflow()
{
    TVekInterpreter& interpreter = Interpreter();
    interpreter.GetHost().ShowMessageBox(IVekInterpreterHost::kIconError, L"VEK error", L"Stack Overflow",
        TVekInterpreter::kMessageBoxTimeoutMs, false, {});
    interpreter.ReloadProgram(false);
}

void TVekFctBranch::EndRuntime()
{
    TVekInterpreter& interpreter = Interpreter();
    interpreter.SetCurrentProgram(nullptr);
    interpreter.SetReadyToFetch(false);
    interpreter.GetLogicalFiles().FlushWrites();
    const Platform::WindowHandle window = GetMainWindowHandle();
    if (window != Platform::WindowHandle::None)
        Platform::PostMessage(window, Platform::kQuitMessage, 0, 0);
}

namespace {

// A program name as a call names it, converted, and what the cache answered
// for it last.
struct NamedProgram {
    std::string Bytes;
    unsigned CodePage = 0;
    std::wstring Name;
    TVekSourceCache::Lookup Found;
};

[[gnu::always_inline]] inline NamedProgram& NameOf(std::string_view bytes)
{
    constexpr size_t kKept = 4;
    thread_local std::array<NamedProgram, kKept> kept;
    thread_local size_t next = 0;
    thread_local size_t lastHit = 0;
    const unsigned codePage = GetScriptCodePage();
    // A byte loop: a program's name is a few bytes, which a call to memcmp
    // would cost several times over.
    const auto matches = [&](const NamedProgram& entry) {
        if (entry.CodePage != codePage || entry.Bytes.size() != bytes.size() || entry.Name.empty())
            return false;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (entry.Bytes[i] != bytes[i])
                return false;
        }
        return true;
    };
    if (matches(kept[lastHit]))
        return kept[lastHit];
    for (size_t i = 0; i < kKept; ++i) {
        if (matches(kept[i])) {
            lastHit = i;
            return kept[i];
        }
    }
    lastHit = next;
    NamedProgram& entry = kept[next];
    next = (next + 1) % kKept;
    entry.Bytes.assign(bytes);
    entry.CodePage = codePage;
    entry.Name = Platform::AnsiToWide(bytes, codePage);
    entry.Found = {};
    return entry;
}

} // namespace

const std::wstring& TVekFctBranch::ProgramName(std::string_view bytes)
{
    return NameOf(bytes).Name;
}

TVekSourceCode* TVekFctBranch::FindProgram(TVekSourceCache& cache, std::string_view bytes)
{
    NamedProgram& named = NameOf(bytes);
    return cache.GetProgram(named.Name, named.Found);
}

// --- Conditions and BIF -----------------------------------------------------------

namespace {

// FindOperator of an operator not read yet (or refused).
template <typename Entry, size_t N>
[[gnu::noinline]] int ReadOperator(const TVekArgView& token, const Entry (&table)[N])
{
    TVekTokenMemo* memo = token.Memo;
    if (memo != nullptr && memo->OperatorState == TVekTokenMemo::kRefused)
        return -1;
    int found = -1;
    for (size_t index = 0; index < N; ++index) {
        if (table[index].Text == token.Text) {
            found = static_cast<int>(index);
            break;
        }
    }
    if (memo != nullptr) {
        memo->OperatorState = found >= 0 ? TVekTokenMemo::kKnown : TVekTokenMemo::kRefused;
        memo->Operator = static_cast<uint8_t>(found >= 0 ? found : 0);
    }
    return found;
}

// The index of an operator's text in table, or -1; kept in the token's memo.
template <typename Entry, size_t N>
inline int FindOperator(const TVekArgView& token, const Entry (&table)[N])
{
    const TVekTokenMemo* memo = token.Memo;
    if (memo != nullptr && memo->OperatorState == TVekTokenMemo::kKnown)
        return memo->Operator;
    return ReadOperator(token, table);
}

// How a comparison reads an operand: a decimal, an integer (its value) or a
// text; kept in the token's memo.
struct Operand {
    bool Decimal;
    bool Integer;
    int32_t Value;
};

// ReadOperand of a text that is not up to nine digits alone.
Operand ReadOtherOperand(std::string_view text)
{
    Operand operand {false, false, 0};
    const uint8_t first = static_cast<uint8_t>(text[0]);
    if (first == ' ' || first == '+' || first == '-' || first == ',' || first == '.'
        || (first >= '0' && first <= '9')) {
        operand.Decimal = TVekToken::IsDecimal(text);
        operand.Integer = !operand.Decimal && TryParseInteger(text, operand.Value);
    } // both readings start so: any other text is neither
    return operand;
}

Operand ReadOperand(const TVekArgView& token)
{
    TVekTokenMemo* memo = token.Memo;
    if (memo != nullptr && memo->OperandState == TVekTokenMemo::kKnown)
        return {memo->OperandDecimal, memo->OperandInteger, memo->Integer};
    // Up to nine digits alone (a counter's value) are an integer in range, as
    // the full reading finds; no digits, the empty text, are 0.
    const size_t length = token.Text.size();
    Operand operand {false, false, 0};
    size_t digits = 0;
    if (length <= 9) {
        int32_t value = 0;
        for (; digits < length; ++digits) {
            const auto digit = static_cast<uint32_t>(static_cast<uint8_t>(token.Text[digits]) - '0');
            if (digit > 9)
                break;
            value = value * 10 + static_cast<int32_t>(digit);
        }
        operand = {false, true, value};
    }
    if (digits != length)
        operand = ReadOtherOperand(token.Text);
    if (memo != nullptr) {
        memo->OperandState = TVekTokenMemo::kKnown;
        memo->OperandDecimal = operand.Decimal;
        memo->OperandInteger = operand.Integer;
        memo->Integer = operand.Value;
    }
    return operand;
}

// A condition by the operator's form other than two integers: as decimals
// when one is a decimal and the other a number, otherwise as texts.
bool HoldsOtherwise(
    const Operator& found, const TVekArgView& left, Operand a, const TVekArgView& right, Operand b)
{
    switch (found.By) {
    case Form::Pattern:
        return right.Text.empty() || TString(left.Text).MatchPattern(right.Text);
    case Form::Text:
    case Form::TextNoCase:
        return Holds(found.Is, CompareTokenText(left.Text, right.Text, found.By == Form::TextNoCase), 0);
    case Form::ByOperands:
        break;
    }
    if ((a.Decimal && (b.Decimal || b.Integer)) || (b.Decimal && a.Integer))
        return Holds(
            found.Is, TVekToken::GetFloat(left.Text, left.Memo), TVekToken::GetFloat(right.Text, right.Memo));
    return Holds(found.Is, CompareTokenText(left.Text, right.Text, false), 0);
}

// The condition of operands left and right by found, read in full (the
// operands' memos filled on the way).
[[gnu::noinline]] bool ReadCondition(const Operator& found, const TVekArgView& left, const TVekArgView& right)
{
    if (found.By != Form::ByOperands)
        return HoldsOtherwise(found, left, {}, right, {});
    const Operand a = ReadOperand(left);
    const Operand b = ReadOperand(right);
    if (a.Integer && b.Integer) // neither is then a decimal
        return Holds(found.Is, a.Value, b.Value);
    return HoldsOtherwise(found, left, a, right, b);
}

// An operand ReadOperand reads as an integer, found without a call: a
// constant whose memo holds it, or a text of one to nine digits alone (as
// ReadOperand reads them). False for any other, which ReadOperand then reads.
inline bool QuickInteger(const TVekArgView& token, int32_t& value)
{
    if (const TVekTokenMemo* memo = token.Memo) {
        value = memo->Integer;
        return memo->OperandState == TVekTokenMemo::kKnown && memo->OperandInteger;
    }
    const size_t length = token.Text.size();
    if (length - 1 >= 9)
        return false;
    const auto* text = reinterpret_cast<const uint8_t*>(token.Text.data());
    uint32_t whole = static_cast<uint32_t>(text[0]) - '0';
    if (whole > 9)
        return false;
    for (size_t i = 1; i < length; ++i) {
        const uint32_t digit = static_cast<uint32_t>(text[i]) - '0';
        if (digit > 9)
            return false;
        whole = whole * 10 + digit;
    }
    value = static_cast<int32_t>(whole);
    return true;
}

// The first operators of kOperators compare by their operands, each by the
// relation of its index.
constexpr size_t kByOperands = 6;
static_assert([] {
    for (size_t i = 0; i < kByOperands; ++i) {
        if (kOperators[i].By != Form::ByOperands || kOperators[i].Is != static_cast<Relation>(i))
            return false;
    }
    return kOperators[kByOperands].By != Form::ByOperands;
}());

// Whether the condition of arguments i, i+1 (operator) and i+2 holds (two
// integers compared here); BadParam(i+1) for an unknown operator.
inline bool Condition(const TVekStatementArgs& args, uint32_t i)
{
    const int index = FindOperator(args.Args[i + 1], kOperators);
    if (index < 0)
        ThrowBadParam(i + 1);
    int32_t a;
    int32_t b;
    if (static_cast<size_t>(index) < kByOperands && QuickInteger(args.Args[i], a)
        && QuickInteger(args.Args[i + 2], b))
        return Holds(static_cast<Relation>(index), a, b);
    return ReadCondition(kOperators[index], args.Args[i], args.Args[i + 2]);
}

// The condition of the group at argument group and its jump: false, with
// no jump, when the target it selects is "+0".
inline bool RunIfGroup(const TVekStatementArgs& args, uint32_t group, TVekSourceCode* program)
{
    const TVekArgView* target = Condition(args, group) ? &args.Args[group + 3] : &args.Args[group + 4];
    if (target->Text.size() == 2 && std::memcmp(target->Text.data(), "+0", 2) == 0)
        return false; // "+0": on with the next group
    JumpToArg(program, *target, static_cast<uint32_t>(target - args.Args));
    return true;
}

// RunIf of any number of groups.
[[gnu::noinline]] void RunIfGroups(const TVekStatementArgs& args, TVekSourceCode* program)
{
    for (uint32_t group = 1; group + 4 < args.Count; group += 5) {
        if (RunIfGroup(args, group, program))
            return;
    }
    ThrowBadParamsNumber(); // no group, or every target "+0"
}

inline void RunIf(const TVekStatementArgs& args, TVekSourceCode* program)
{
    if (args.Count != 6) // one group nearly always: its arguments at fixed places
        RunIfGroups(args, program);
    else if (!RunIfGroup(args, 1, program))
        ThrowBadParamsNumber();
}

void DirectIf(const TVekStatementArgs& args, const TVekDirectContext& context)
{
    RunIf(args, context.Program);
}

// The counter plus the loop's step (an empty one is 1).
float StepCounter(const TVekStatementArgs& args, float counter)
{
    const TVekArgView& step = args.Args[2];
    if (step.Text.empty())
        return counter + 1.0f;
    try {
        return counter + ReadFloat(step);
    } catch (const TException&) {
        throw TXCeptInterpreterBadParam(2);
    }
}

// The loop's limit, argument 4.
[[gnu::noinline]] float ReadLimit(const TVekArgView& limit)
{
    try {
        return ReadFloat(limit);
    } catch (const TException&) {
        throw TXCeptInterpreterBadParam(4);
    }
}

// After the counter's write: its comparison with the limit and the jump.
[[gnu::always_inline]] inline void EndLoop(
    const TVekStatementArgs& args, TVekSourceCode* program, float value)
{
    const TVekArgView& limitArg = args.Args[4];
    const TVekTokenMemo* memo = limitArg.Memo;
    const float limit
        = memo != nullptr && memo->FloatState == TVekTokenMemo::kKnown ? memo->Float : ReadLimit(limitArg);
    bool holds = false;
    switch (FindOperator(args.Args[3], kLoopOperators)) {
    case 0: case 1: holds = value < limit; break;
    case 2: holds = value == limit; break;
    case 3: holds = value > limit; break;
    case 4: holds = value != limit; break;
    case 5: holds = value <= limit; break;
    case 6: holds = value >= limit; break;
    default: ThrowBadParam(3);
    }
    if (holds)
        JumpToArg(program, args.Args[5], 5);
    else if (args.Count > 6)
        JumpToArg(program, args.Args[6], 6);
    // otherwise on with the statement after the loop
}

// The loop's step as ReadFloat reads it, when that is certain without a
// call: an empty step (1) or a step its memo holds.
inline bool KnownStep(const TVekArgView& step, float& size)
{
    if (step.Text.empty()) {
        size = 1.0f;
        return true;
    }
    const TVekTokenMemo* memo = step.Memo;
    if (memo == nullptr || memo->FloatState != TVekTokenMemo::kKnown)
        return false;
    size = memo->Float;
    return true;
}

// StepCounter and FormatCounter of a counter held as one to eight digits
// alone, when the sum is a whole number from 0 to 10^8 - 1: the counter is
// read as ReadCounter reads it (the float of its value), the sum is the same
// float sum, and its text the digits FormatCounter writes. A step of 1 that
// changes the last digit alone of a counter below 2^24 (where the sum is
// exact) changes that digit in the text. The held text is a slot's value,
// read as LoadValueWords reads it. False for every other counter and sum.
[[gnu::always_inline]] inline bool StepShortCounter(
    const uint8_t* held, uint32_t length, float step, char* text, uint32_t& written, float& value)
{
    uint64_t word = LoadValueWords(held);
    uint32_t counter;
    if (!ReadShortDigitsWord(word, length, counter))
        return false;
    value = static_cast<float>(counter) + step;
    constexpr uint32_t kExactWhole = 16777216; // 2^24: every whole number up to it is exact in a float
    const auto byte = [word](uint32_t at) { return static_cast<uint8_t>(word >> (8 * at)); };
    if (step == 1.0f && counter < kExactWhole && byte(length - 1) != '9' && (byte(0) != '0' || length == 1)) {
        word += uint64_t {1} << (8 * (length - 1));
        std::memcpy(text, &word, sizeof word);
        written = length;
        return true;
    }
    constexpr float kShortLimit = 1e8f; // exact in a float
    if (!(value >= 0 && value < kShortLimit))
        return false;
    const auto whole = static_cast<uint32_t>(value);
    if (static_cast<float>(whole) != value)
        return false;
    written = WriteShortDigits(text, whole);
    return true;
}

// The counter held stepped as the float path steps it, its text written at
// text (kFormatNumberSize bytes) and its length at length.
[[gnu::noinline]] float StepCounterText(
    const TVekStatementArgs& args, std::span<const uint8_t> held, char* text, uint32_t& length)
{
    const float value = StepCounter(args, ReadCounter(held.data(), static_cast<uint32_t>(held.size())));
    length = FormatCounter(text, value);
    return value;
}

// RunLoop of a counter that is no plain numbered variable: read and written
// through its variable object.
[[gnu::noinline]] void RunLoopOnObject(
    const TVekStatementArgs& args, TVekVariableTable& variables, TVekSourceCode* program)
{
    const TVekArgView& name = args.Args[1];
    TVekArgVariable variable;
    if (!TVekFunction::FindViewVariable(variables, name.Text, name.Memo, true, variable))
        throw TXCeptInterpreterBadParam(1);
    const float value = StepCounter(args, ReadCounterText(variable->GetData(), variable->GetLength()));
    char text[kFormatNumberSize];
    variable->Set(text, FormatCounter(text, value));
    EndLoop(args, program, value);
}

[[gnu::always_inline]] inline void RunLoop(
    const TVekStatementArgs& args, TVekVariableTable& variables, TVekSourceCode* program)
{
    // A plain numbered counter is read and written in its slot.
    const TVekArgView& name = args.Args[1];
    uint32_t number = 0;
    TMemStatic* slot = TVekFunction::FindViewSlot(variables, name.Text, name.Memo, true, number);
    std::span<const uint8_t> held;
    if (slot == nullptr || !ViewValueBlock(*slot, held)) {
        RunLoopOnObject(args, variables, program);
        return;
    }
    char text[kFormatNumberSize];
    static_assert(sizeof text >= 8);
    uint32_t length;
    float value;
    float step;
    // A slot's block holds the 8 bytes StepShortCounter reads.
    if (!KnownStep(args.Args[2], step) || slot->GetSize() < kVekValueLengthBytes + 8
        || !StepShortCounter(held.data(), static_cast<uint32_t>(held.size()), step, text, length, value)) {
        value = StepCounterText(args, held, text, length);
    }
    variables.SetPlainValue(number, *slot, std::string_view(text, length));
    EndLoop(args, program, value);
}

void DirectLoop(const TVekStatementArgs& args, const TVekDirectContext& context)
{
    RunLoop(args, context.Variables, context.Program);
}

} // namespace

int32_t TVekFctBranchIf::Execute()
{
    const TVekTokenViews views(*m_tokens, m_count);
    RunIf(views.Get(), m_program);
    return 0;
}

// --- BLP ---------------------------------------------------------------------------

int32_t TVekFctBranchLoop::Execute()
{
    const TVekTokenViews views(*m_tokens, m_count);
    RunLoop(views.Get(), *m_variables, m_program);
    return 0;
}

// --- Bound BIF and BLP --------------------------------------------------------------

namespace {

// An operand of a bound condition: a constant (its text, and its integer
// when QuickInteger reads one, read once), or the value of a variable, read
// on every run.
struct BoundOperand {
    std::string_view Text; // the constant's
    int32_t Value; // the constant's integer, when Integer
    TVekBoundVariable Variable;
    bool FromVariable;
    bool Integer;
};

bool BindOperand(const TVekBindToken& token, BoundOperand& operand)
{
    operand = {};
    if (token.Shape == TVekBindToken::Form::Reference) {
        operand.FromVariable = true;
        operand.Variable = TVekBoundVariable::FromReference(token);
        return true;
    }
    if (token.Shape != TVekBindToken::Form::Constant)
        return false;
    operand.Text = token.Text;
    operand.Integer = QuickInteger(TVekArgView{token.Text, nullptr, nullptr, {}}, operand.Value);
    return true;
}

// The operand's text as a filled argument views it (a constant without its
// memo, which only keeps what the reading finds again); false for a
// variable the bound way cannot read.
bool ViewBoundOperand(const BoundOperand& operand, const TVekVariableTable& variables, TVekArgView& view)
{
    view = TVekArgView{operand.Text, nullptr, nullptr, {}};
    if (!operand.FromVariable)
        return true;
    std::span<const uint8_t> held;
    if (!operand.Variable.Peek(variables, held))
        return false;
    view.Text = std::string_view(reinterpret_cast<const char*>(held.data()), held.size());
    return true;
}

// A constant jump target other than "+0" (which goes on with the next group
// of conditions); its memo.
const TVekTokenMemo* BindTarget(const TVekBindToken& token)
{
    if (token.Shape != TVekBindToken::Form::Constant || token.Text == "+0")
        return nullptr;
    return token.Memo;
}

// "BIF|left|op|right|then|else": one group, any operator, two operands
// (constants or variables' values) and two targets whose memos hold them
// ready. Two integers compared by their operands are compared here, every
// other pair as the direct runner's reading compares them.
struct BoundIf {
    BoundOperand Left;
    BoundOperand Right;
    const TVekTokenMemo* Targets[2]; // holds, does not hold
    uint8_t Operator; // index in kOperators
};

// The condition of a bound line read in full; false, refused, when the
// reading raises an error (the direct runner then raises it).
[[gnu::noinline]] bool ReadBoundCondition(const BoundIf& bound, const TVekVariableTable& variables, bool& holds)
{
    TVekArgView left;
    TVekArgView right;
    if (!ViewBoundOperand(bound.Left, variables, left) || !ViewBoundOperand(bound.Right, variables, right))
        return false;
    try {
        holds = ReadCondition(kOperators[bound.Operator], left, right);
    } catch (const TException&) {
        return false;
    }
    return true;
}

// kLocals: an operand is a local variable.
template <bool kLocals>
uint32_t RunBoundIf(const TVekBoundState& state, const TVekDirectContext& context, uint32_t line)
{
    const BoundIf& bound = state.As<BoundIf>();
    int32_t a = bound.Left.Value;
    int32_t b = bound.Right.Value;
    bool holds;
    std::span<const uint8_t> held;
    const auto integer = [&](const BoundOperand& operand, int32_t& value) {
        if (!operand.FromVariable)
            return operand.Integer;
        return operand.Variable.Peek<kLocals>(context.Variables, held)
            && QuickInteger(
                TVekArgView{{reinterpret_cast<const char*>(held.data()), held.size()}, nullptr, nullptr, {}}, value);
    };
    if (bound.Operator < kByOperands && integer(bound.Left, a) && integer(bound.Right, b)) [[likely]] {
        holds = Holds(static_cast<Relation>(bound.Operator), a, b);
    } else if (!ReadBoundCondition(bound, context.Variables, holds)) {
        return kBoundRefused;
    }
    // A branch, not a selection: a foreseen way lets the next line start
    // before the values are read.
    const TVekTokenMemo* target;
    if (holds)
        target = bound.Targets[0];
    else
        target = bound.Targets[1];
    return BoundJumpLine(*context.Program, *target, line);
}

TVekBoundRunner BindIf(const TVekBindLine& line, TVekBoundState& state)
{
    BoundIf bound{};
    if (line.Count != 6 || line.Tokens[2].Shape != TVekBindToken::Form::Constant)
        return nullptr;
    size_t index = 0;
    while (index < std::size(kOperators) && kOperators[index].Text != line.Tokens[2].Text)
        ++index;
    if (index == std::size(kOperators) || !BindOperand(line.Tokens[1], bound.Left)
        || !BindOperand(line.Tokens[3], bound.Right))
        return nullptr;
    bound.Operator = static_cast<uint8_t>(index);
    bound.Targets[0] = BindTarget(line.Tokens[4]);
    bound.Targets[1] = BindTarget(line.Tokens[5]);
    if (bound.Targets[0] == nullptr || bound.Targets[1] == nullptr)
        return nullptr;
    state.As<BoundIf>() = bound;
    const bool locals = (bound.Left.FromVariable && bound.Left.Variable.Local)
        || (bound.Right.FromVariable && bound.Right.Variable.Local);
    return locals ? &RunBoundIf<true> : &RunBoundIf<false>;
}

// "BLP|counter|step|op|limit|target[|else]": a counter of the user range or
// a local one held as up to eight digits and stepped to a whole number
// (StepShortCounter), a constant step and operator, a constant limit or a
// variable's value of up to eight digits alone, and constant targets; the
// step and a constant limit as their memos hold them once read.
struct BoundLoop {
    const TVekTokenMemo* Step; // none: the empty step, 1
    const TVekTokenMemo* Limit; // none: LimitVariable's value
    const TVekTokenMemo* Targets[2]; // holds, does not hold (none: the next line)
    TVekBoundVariable Counter;
    TVekBoundVariable LimitVariable;
    uint8_t Operator; // index in kLoopOperators
};

// A loop's limit held by a variable, as ReadFloat reads its text: one to
// eight digits alone; false for any other value.
bool ReadBoundLimit(const TVekBoundVariable& variable, const TVekVariableTable& variables, float& limit)
{
    const TMemStatic* block = variable.Block(variables);
    std::span<const uint8_t> held;
    uint32_t whole = 0;
    if (block == nullptr || block->GetSize() < kVekValueLengthBytes + 8 || !ViewValueBlock(*block, held)
        || !ReadShortDigitsWord(LoadValueWords(held.data()), static_cast<uint32_t>(held.size()), whole))
        return false;
    limit = static_cast<float>(static_cast<double>(whole));
    return true;
}

// kLocal: the counter is a local variable; kLimitVariable: the limit is a
// variable's value.
template <bool kLocal, bool kLimitVariable>
uint32_t RunBoundLoop(const TVekBoundState& state, const TVekDirectContext& context, uint32_t line)
{
    const BoundLoop& bound = state.As<BoundLoop>();
    float step = 1.0f;
    if (bound.Step != nullptr) {
        if (bound.Step->FloatState != TVekTokenMemo::kKnown)
            return kBoundRefused;
        step = bound.Step->Float;
    }
    float limit;
    if (!kLimitVariable) {
        if (bound.Limit->FloatState != TVekTokenMemo::kKnown)
            return kBoundRefused;
        limit = bound.Limit->Float;
    } else if (!ReadBoundLimit(bound.LimitVariable, context.Variables, limit)) {
        return kBoundRefused;
    }
    // The slot's block holds the 8 bytes StepShortCounter reads.
    const TMemStatic* block = bound.Counter.Block<kLocal>(context.Variables);
    std::span<const uint8_t> held;
    if (block == nullptr || block->GetSize() < kVekValueLengthBytes + 8 || !ViewValueBlock(*block, held))
        return kBoundRefused;
    char text[kFormatNumberSize];
    static_assert(sizeof text >= 8);
    uint32_t length;
    float value;
    if (!StepShortCounter(held.data(), static_cast<uint32_t>(held.size()), step, text, length, value))
        return kBoundRefused;
    bool holds = false;
    switch (bound.Operator) {
    case 0: case 1: holds = value < limit; break;
    case 2: holds = value == limit; break;
    case 3: holds = value > limit; break;
    case 4: holds = value != limit; break;
    case 5: holds = value <= limit; break;
    case 6: holds = value >= limit; break;
    default:
        // BindLoop keeps only the operators above.
        assert(false && "bound loop of an unknown operator");
        return kBoundRefused;
    }
    // A branch, not a selection: the next line is then known before the
    // counter is, as the loop goes on far more often than it ends.
    const TVekTokenMemo* target;
    if (holds) [[likely]]
        target = bound.Targets[0];
    else
        target = bound.Targets[1];
    const uint32_t next = target != nullptr ? BoundJumpLine(*context.Program, *target, line) : line + 1;
    if (next == kBoundRefused) [[unlikely]]
        return kBoundRefused;
    if (kLocal ? !bound.Counter.Store(context.Variables, std::string_view(text, length))
               : !context.Variables.SetUserValue(bound.Counter.Number, std::string_view(text, length)))
        return kBoundRefused;
    return next;
}

TVekBoundRunner BindLoop(const TVekBindLine& line, TVekBoundState& state)
{
    BoundLoop bound{};
    if (line.Count != 6 && line.Count != 7)
        return nullptr;
    for (uint32_t i = 1; i < line.Count; ++i) {
        if (line.Tokens[i].Shape != TVekBindToken::Form::Constant
            && (i != 4 || line.Tokens[i].Shape != TVekBindToken::Form::Reference))
            return nullptr;
    }
    if (!TVekBoundVariable::FromName(line.Tokens[1], bound.Counter))
        return nullptr;
    bound.Step = line.Tokens[2].Text.empty() ? nullptr : line.Tokens[2].Memo;
    size_t index = 0;
    while (index < std::size(kLoopOperators) && kLoopOperators[index].Text != line.Tokens[3].Text)
        ++index;
    if (index == std::size(kLoopOperators))
        return nullptr;
    bound.Operator = static_cast<uint8_t>(index);
    if (line.Tokens[4].Shape == TVekBindToken::Form::Reference)
        bound.LimitVariable = TVekBoundVariable::FromReference(line.Tokens[4]);
    else
        bound.Limit = line.Tokens[4].Memo;
    bound.Targets[0] = line.Tokens[5].Memo;
    bound.Targets[1] = line.Count == 7 ? line.Tokens[6].Memo : nullptr;
    state.As<BoundLoop>() = bound;
    if (bound.Limit == nullptr)
        return bound.Counter.Local ? &RunBoundLoop<true, true> : &RunBoundLoop<false, true>;
    return bound.Counter.Local ? &RunBoundLoop<true, false> : &RunBoundLoop<false, false>;
}

} // namespace

namespace {

// The descriptor of an instruction class: its maker and the count its class
// declares, beside what the caller names.
template <typename T>
constexpr TVekInstructionDescriptor Describe(
    uint8_t traits = 0, TVekDirectRunner direct = nullptr, TVekLineBinder binder = nullptr)
{
    return {&Make<T>, traits, direct, binder, T::kArgCount};
}

} // namespace

TVekInstructionDescriptor DescribeBranchInstruction(uint16_t code)
{
    // The branches that stay in their program work on values in memory and
    // are quick; those that may load a program, start a process or a
    // procedure, or end one, are not.
    switch (code) {
    case Code('I', 'F'): return Describe<TVekFctBranchIf>(kTraitQuick, &DirectIf, &BindIf);
    case Code('K', 'P'): return Describe<TVekFctBranchOnKeyPressed>();
    case Code('L', 'P'): return Describe<TVekFctBranchLoop>(kTraitQuick, &DirectLoop, &BindLoop);
    case Code('C', 'P'): return Describe<TVekFctBranchPattern>(kTraitQuick);
    case Code('P', 'E'):
        return Describe<TVekFctBranchProcedureExecute>(
            kTraitMovesProgram | kTraitQuickUnlessSlowWork, &DirectProcedureExecute, &BindProcedureExecute);
    case Code('P', 'X'):
        return Describe<TVekFctBranchProcedureExit>(
            kTraitMovesProgram | kTraitQuickUnlessSlowWork, &DirectProcedureExit, &BindProcedureExit);
    case Code('P', 'P'): return Describe<TVekFctBranchProcedureGetParameters>(
            kTraitQuick, &DirectProcedureGetParameters, &BindProcedureGetParameters);
    case Code('P', 'R'): return Describe<TVekFctBranchProcedureGetReturn>(kTraitQuick, &DirectProcedureGetReturn, &BindProcedureGetReturn);
    case Code('Q', 'X'): return Describe<TVekFctBranchQuitProgram>(0, &DirectQuitProgram);
    case Code('R', 'P'): return Describe<TVekFctBranchRunProcess>();
    case Code('R', 'M'): return Describe<TVekFctBranchRunProgram>();
    case Code('S', 'K'): return Describe<TVekFctBranchSkip>(kTraitQuick);
    case Code('S', 'R'): return Describe<TVekFctBranchSubRoutine>(kTraitMovesProgram, &DirectSubRoutine);
    default: return {};
    }
}

// --- BCP and BSK ---------------------------------------------------------------------

int32_t TVekFctBranchPattern::Execute()
{
    if (TString(m_tokens->GetToken(1).View()).MatchPattern(m_tokens->GetToken(2).View())) {
        SetSuccess();
        Jump(m_program, 3);
    } else {
        SetError(nullptr);
        Jump(m_program, 4);
    }
    return 0;
}

int32_t TVekFctBranchSkip::Execute()
{
    Jump(m_program, 1);
    Interpreter().EndWait();
    return 0;
}
