// The runtime's one expression parser: the language of ":==" arguments and of
// the Evaluate instruction. Parse turns a text into a tree of CParseTreeNode
// (owned by the caller), which evaluates to a number or a text.
//
// Grammar, from the tightest binding (parse functions carry their rule):
//   primary  := "+" primary | "-" primary | "(" expr ")" | literal | &name
//             | name "(" [expr {"," expr}] ")"
//   term     := primary {("*" | "/" | "%" | "^") primary}   left to right
//   sum      := term {("+" | "-") term}                      left to right
//   expr     := sum {"#" sum}                                 concatenation
// so -2^2 is 4, 2^3^2 is 64, 1+2#3 is the text "33". Tokens left after a
// complete expression are not examined ("1+2)" is 3).
//
// The function table holds the built-ins, ordered from the greatest key to
// the smallest (key: name length, then the name without regard to case), so
// SIN( and sin( call one function.
//
// Limits (this runtime's; the messages are CExpressionError's): at most
// kMaxExpressionLength bytes, kMaxNesting levels of parentheses, signs and
// calls, and trees at most kMaxTreeDepth deep, so neither parsing nor
// evaluating can run out of stack.
//
// Shapes: Evaluate keeps the trees of the texts it parsed by their shape (the
// token kinds and every token but the literals), with the literal nodes in
// the order the parse made them. A text of a known shape reuses that tree
// with its literals bound anew: the literals are leaves whose text never
// steers the parse, so the tree is the one a fresh parse builds. Only texts
// that parse are kept; a change of the function table or of the variables
// forgets them all.
//
// Lines: a text made from one program line's token (TVekTokenMemo) is parsed
// once with every reference's value replaced by a plain literal; when each
// value of a later run is a plain literal of digits, "." and letters after a
// first digit or "." (a counter, a sum) and the replacements were each a
// literal token of their own, or a value was the whole of a quoted text
// ("&B1") and holds no quote and no "\", the values are bound into that tree, which then
// evaluates as the tree a fresh parse builds. Each value's place in the tree
// is a slot (CParseTreeNodeSlot) that views the value's bytes in the text and
// holds the number they read as, read while the value is checked: nothing is
// copied or read twice. A tree that reads no variable and calls no function
// (a counter's step, a sum) is evaluated directly: nothing can evaluate
// another text meanwhile. Any other run takes the way above. A tree of
// arithmetic on whole numbers alone is also kept as steps on integers, which
// the line's instruction may run first (EvaluateWhole) when every value is
// digits: the same text without the doubles, or a refusal.
//
// One object for the whole program, owned by the application object. Not
// reentrant: the script runs one statement at a time, so there is never more
// than one parse in progress. Trees share only the read-only function table.
#pragma once

#include "interpreter/CExpressionFunction.h"
#include "interpreter/CExpressionTokenizer.h"
#include "interpreter/CParseTreeNode.h"
#include "interpreter/ExpressionValues.h"
#include "interpreter/TVekTokenMemo.h"

#include "foundation/NumberText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CParseTreeNodeArray;
class CParseTreeNodeData;
class CParseTreeNodeSlot;
class TVekVariableTable;

// The value of an evaluation as instructions store it: a number's "%g" text
// written in place (no buffer is made for it), or a text.
class ExpressionResult {
public:
    [[nodiscard]] std::string_view GetText() const
    {
        return m_text ? m_text->GetText() : std::string_view(m_number, m_numberLength);
    }

private:
    friend class CExpressionParser;
    std::optional<TBuffer> m_text;
    char m_number[kExpressionNumberBytes];
    uint32_t m_numberLength = 0;
};

class CExpressionParser {
public:
    static constexpr uint32_t kMaxExpressionLength = 65536;
    static constexpr uint32_t kMaxNesting = 256;
    static constexpr uint32_t kMaxTreeDepth = 1024;

    // BuildFunctionTable.
    explicit CExpressionParser(TVekVariableTable* variables = nullptr);
    // FreeFunctionTable.
    ~CExpressionParser();
    CExpressionParser(const CExpressionParser&) = delete;
    CExpressionParser& operator=(const CExpressionParser&) = delete;

    // Empties the table, seeds the random generator of "rand" with the tick
    // count and adds the built-in functions.
    void BuildFunctionTable();
    // Frees every entry and the tokenizer's text (idle).
    void FreeFunctionTable();

    // Inserts an entry in the table's order.
    void AddFunction(std::unique_ptr<CExpressionFunction> function);
    // The first slot whose entry is less than or equal to the key (0 for an
    // empty table, the count when every entry is greater).
    [[nodiscard]] int32_t FindFunctionSlot(std::string_view name) const;
    // The entry of name (without regard to case), or none.
    [[nodiscard]] const CExpressionFunction* FindFunction(std::string_view name) const;
    [[nodiscard]] uint32_t GetFunctionCount() const { return static_cast<uint32_t>(m_table.size()); }

    // Where variable references of later parses are read (not owned); none:
    // every reference reads as the empty text.
    void SetVariables(TVekVariableTable* variables)
    {
        m_variables = variables;
        ForgetShapes();
    }
    [[nodiscard]] TVekVariableTable* GetVariables() const { return m_variables; }

    // The tree of text (length -1: up to the NUL), or none on a parse error,
    // whose message is then GetLastError().
    [[nodiscard]] std::unique_ptr<CParseTreeNode> Parse(const char* text, int32_t length);
    [[nodiscard]] std::unique_ptr<CParseTreeNode> Parse(std::string_view text);
    // The message of the most recent failed parse, or null.
    [[nodiscard]] const char* GetLastError() const { return m_lastError.empty() ? nullptr : m_lastError.c_str(); }

    // Parses and evaluates text as ":==" arguments do: its value as text, or
    // "?" when it does not parse or its evaluation fails with an expression
    // error. The TException family from variables passes through.
    [[nodiscard]] std::string EvaluateToText(std::string_view text);

    // The value of text as TBuffer::EvaluateToDataNode of Parse(text) gives
    // it, through the tree kept for its shape when there is one: false when
    // the text does not parse (the message is GetLastError()). The
    // CExpressionError of evaluation and the TException family from
    // variables pass through.
    bool Evaluate(std::string_view text, std::optional<TBuffer>& value);
    // The same for a text made from a program line's token: values are the
    // spans of the text that were the references' values (empty for a
    // constant text), memo the line token's, where the compiled form is kept.
    bool Evaluate(std::string_view text, std::optional<TBuffer>& value, TVekTokenMemo& memo,
        std::span<const std::pair<uint32_t, uint32_t>> values);
    // The same two with the value as instructions store it.
    bool Evaluate(std::string_view text, ExpressionResult& value);
    bool Evaluate(std::string_view text, ExpressionResult& value, TVekTokenMemo& memo,
        std::span<const std::pair<uint32_t, uint32_t>> values);
    [[nodiscard]] std::string EvaluateToText(
        std::string_view text, TVekTokenMemo& memo, std::span<const std::pair<uint32_t, uint32_t>> values);
    // The value the line's Evaluate gives, written at number (room for
    // kExpressionNumberBytes) with its length, when the line is compiled
    // already, its tree is arithmetic of whole numbers (+ - * / %, signs,
    // whole literals and values) and every value is up to 15 digits: worked
    // out in whole numbers, which give the same text while every step stays
    // within a double's exact range and makes no negative zero. False, having
    // changed nothing, for every other run (and for a step that would leave
    // that range, divide by zero or give a fraction): the caller takes
    // Evaluate, which gives the value or its error. Inline: it is most of
    // the usual run of a line's sum.
    [[nodiscard]] bool EvaluateWhole(std::string_view text, const TVekTokenMemo& memo,
        std::span<const std::pair<uint32_t, uint32_t>> values, char* number, uint32_t& length) const;
    // The same for count values already read as EvaluateWhole reads them
    // (each the number of its 1 to 15 digits, ReadWholeValue), the first
    // count of registers (kWholeRegisters places, the others worked in), for
    // a text no longer than an expression may be.
    [[nodiscard]] bool EvaluateWholeValues(
        const TVekTokenMemo& memo, int64_t* registers, size_t count, char* number, uint32_t& length) const;
    static constexpr size_t kMaxWholeValues = 8;
    static constexpr size_t kWholeRegisters = 2 * kMaxWholeValues + 16;
    // The value the line's Evaluate gives for a text whose references' values
    // are values (each in bytes of the caller's that stay as they are until
    // it returns), when the line is compiled already and every value binds
    // into its tree: the text itself is not needed then. False, having
    // evaluated and changed nothing, when any of that does not hold (the
    // caller then takes Evaluate with the text). CExpressionError and the
    // TException family pass through as from Evaluate.
    bool EvaluateLineValues(const TVekTokenMemo& memo, std::span<const std::string_view> values,
        ExpressionResult& value);
    // The number of 1 to 15 digits; false when one is no digit.
    [[nodiscard]] static bool ReadWholeValue(const uint8_t* digits, uint32_t size, int64_t& number)
    {
        return ReadDigits(digits, size, number);
    }
    // Shapes kept (at most kMaxShapes).
    static constexpr size_t kMaxShapes = 64;
    [[nodiscard]] size_t GetShapeCount() const { return m_shapes.size(); }

private:
    struct Parsed {
        std::unique_ptr<CParseTreeNode> Node;
        uint32_t Depth = 0; // of the tree under Node
    };

    Parsed ParseExpression(int level);
    Parsed ParsePrimary();
    Parsed ParseCall();
    void ParseArguments(CParseTreeNodeArray& arguments, uint32_t& depth);
    void Advance() { m_tokenizer.NextToken(); }
    static void CheckDepth(uint32_t depth);

    // A tree kept for a shape and its literal nodes in the order of the text.
    struct Shape {
        std::unique_ptr<CParseTreeNode> Tree;
        std::vector<CParseTreeNodeData*> Literals;
        bool Busy = false; // evaluating: a nested evaluation parses afresh
    };
    // Reads the tokens of text into m_shapeKey and m_literals; false when
    // the text is too long to parse.
    bool ReadShape(std::string_view text);
    void ForgetShapes();

    // A line's tree as steps on whole numbers (EvaluateWhole), each one
    // node: an operation on one or two registers into a third. Registers
    // hold the values (from 0), the literals (from kWholeConstants) and the
    // nodes' results (from kWholeResults).
    struct WholeStep {
        // kModuloConstant: kModulo by a constant of 1 to 2^32 - 1, whose
        // reciprocal the line keeps (Reciprocals).
        enum Operation : uint8_t { kAdd, kSubtract, kMultiply, kDivide, kModuloConstant, kModulo, kNegate };
        Operation Op = kAdd;
        uint8_t Left = 0; // the operand of kNegate
        uint8_t Right = 0;
        uint8_t Target = 0;
    };
    static constexpr size_t kWholeConstants = kMaxWholeValues;
    static constexpr size_t kMaxWholeConstants = 8;
    static constexpr size_t kWholeResults = kWholeConstants + kMaxWholeConstants;
    static constexpr size_t kMaxWholeSteps = 16;
    static_assert(kWholeRegisters == kWholeResults + kMaxWholeSteps);
    // The whole numbers a double holds exactly: below 2^53 in magnitude.
    static constexpr int64_t kExactWhole = int64_t {1} << 53;
    static bool ReadDigits(const uint8_t* digits, uint32_t size, int64_t& number);
    // The compiled form of a line's texts (kept in the line token's memo).
    struct LineExpression {
        std::unique_ptr<CParseTreeNode> Tree; // none: every text takes the ordinary way
        std::vector<CParseTreeNodeSlot*> Slots; // per value, its slot (none: never parsed)
        // Per value: the quote around it when it was the whole of a quoted
        // text, else 0 (a plain literal of its own).
        std::vector<char> Quotes;
        bool SelfContained = false; // Tree->IsSelfContained()
        bool Number = false; // !Tree->IsText()
        bool Busy = false;
        // The number of values the steps read (Slots.size()); none: the tree
        // is no arithmetic of whole numbers.
        size_t WholeValues = static_cast<size_t>(-1);
        uint8_t WholeCount = 0; // steps of Whole
        uint8_t ConstantCount = 0;
        WholeStep Whole[kMaxWholeSteps];
        int64_t Constants[kMaxWholeConstants];
        // Per step of kModuloConstant: 2^64 / divisor, rounded up (wrapping
        // to 0 for 1).
        uint64_t Reciprocals[kMaxWholeSteps];
    };
    // The register that holds node's value once the steps it needs are
    // appended to line.Whole; -1 when it has a node they cannot work out or
    // there are too many.
    static int CompileWhole(LineExpression& line, const CParseTreeNode& node);
    std::shared_ptr<LineExpression> CompileLine(
        std::string_view text, std::span<const std::pair<uint32_t, uint32_t>> values);
    // Binds value i of a line's text (text: the bytes around it that may be
    // read too) into its slot: false when it is none the tree can take.
    static bool BindLineValue(const LineExpression& line, size_t i, std::string_view text, std::string_view bound);
    // Evaluates a line's tree, its values bound.
    void EvaluateLine(LineExpression& line, ExpressionResult& value);
    // Evaluates tree with held marked busy (and the shapes kept while it is).
    void EvaluateHeld(CParseTreeNode& tree, bool& held, ExpressionResult& value);
    // The value of tree into value; value unchanged when the evaluation throws.
    static void Store(const CParseTreeNode& tree, ExpressionResult& value);
    static void StoreNumber(double number, ExpressionResult& value)
    {
        value.m_text.reset();
        value.m_numberLength = WriteExpressionNumber(number, value.m_number);
    }
    // result's value as an optional buffer (the text TBuffer::EvaluateToDataNode gives).
    static void Take(ExpressionResult& result, std::optional<TBuffer>& value);

    std::unordered_map<std::string, std::unique_ptr<Shape>> m_shapes;
    std::string m_shapeKey; // of the text under way
    std::vector<std::string> m_literals; // of the text under way
    std::vector<CParseTreeNodeData*>* m_recording = nullptr; // literals of the parse under way
    // The literals of a line's parse under way that become value slots.
    struct SlotRecording {
        std::span<const size_t> Literals; // their indexes among the literals, ascending
        std::vector<CParseTreeNodeSlot*> Nodes; // per slot, in order (none until met)
        size_t Met = 0; // literals met so far
        size_t Next = 0; // the next slot to meet
    };
    SlotRecording* m_slotRecording = nullptr;
    uint32_t m_busyShapes = 0;
    uint64_t m_generation = 0; // of the tables: renewed whenever the shapes are forgotten
    bool m_forgetShapes = false; // forget them once none is busy

    std::string m_lastError;
    CExpressionTokenizer m_tokenizer;
    std::vector<std::unique_ptr<CExpressionFunction>> m_table;
    TVekVariableTable* m_variables;
    uint32_t m_nesting = 0; // ParseExpression calls under way
};

// The number of 1 to 15 digits; false when one is no digit. Each length
// enters its own run of steps, each reading a digit at a fixed distance from
// the end (values are short: no loop).
inline bool CExpressionParser::ReadDigits(const uint8_t* digits, uint32_t size, int64_t& number)
{
    const uint8_t* const end = digits + size;
    uint64_t whole = 0;
    const auto next = [&whole, end](int before) {
        const uint32_t digit = static_cast<uint32_t>(end[-before]) - '0';
        whole = whole * 10 + digit;
        return digit <= 9;
    };
    switch (size) {
    case 15:
        if (!next(15))
            return false;
        [[fallthrough]];
    case 14:
        if (!next(14))
            return false;
        [[fallthrough]];
    case 13:
        if (!next(13))
            return false;
        [[fallthrough]];
    case 12:
        if (!next(12))
            return false;
        [[fallthrough]];
    case 11:
        if (!next(11))
            return false;
        [[fallthrough]];
    case 10:
        if (!next(10))
            return false;
        [[fallthrough]];
    case 9:
        if (!next(9))
            return false;
        [[fallthrough]];
    case 8:
        if (!next(8))
            return false;
        [[fallthrough]];
    case 7:
        if (!next(7))
            return false;
        [[fallthrough]];
    case 6:
        if (!next(6))
            return false;
        [[fallthrough]];
    case 5:
        if (!next(5))
            return false;
        [[fallthrough]];
    case 4:
        if (!next(4))
            return false;
        [[fallthrough]];
    case 3:
        if (!next(3))
            return false;
        [[fallthrough]];
    case 2:
        if (!next(2))
            return false;
        [[fallthrough]];
    case 1:
        if (!next(1))
            return false;
        break;
    default:
        return false;
    }
    number = static_cast<int64_t>(whole);
    return true;
}

inline bool CExpressionParser::EvaluateWhole(std::string_view text, const TVekTokenMemo& memo,
    std::span<const std::pair<uint32_t, uint32_t>> values, char* number, uint32_t& length) const
{
    if (values.size() > kMaxWholeValues || text.size() > kMaxExpressionLength)
        return false;
    int64_t registers[kWholeRegisters];
    for (size_t i = 0; i < values.size(); ++i) {
        const auto [start, size] = values[i];
        if (uint64_t(start) + size > text.size()
            || !ReadDigits(reinterpret_cast<const uint8_t*>(text.data()) + start, size, registers[i]))
            return false;
    }
    return EvaluateWholeValues(memo, registers, values.size(), number, length);
}

inline bool CExpressionParser::EvaluateWholeValues(
    const TVekTokenMemo& memo, int64_t* registers, size_t count, char* number, uint32_t& length) const
{
    const auto* line = static_cast<const LineExpression*>(memo.Expression.get());
    if (line == nullptr || memo.ExpressionGeneration != m_generation || line->WholeValues != count)
        return false;
    // The constants as one block, their unused places too.
    std::memcpy(registers + kWholeConstants, line->Constants, sizeof line->Constants);
    // Each step as the tree's doubles would take it, refused where they
    // could differ: a result past the exact range, a negative zero (0 times a
    // negative number, a negative number's remainder 0, 0 divided by one, the
    // sign of 0), a fraction and a zero divisor (an error).
    int64_t result = 0;
    for (const WholeStep& step : std::span(line->Whole, line->WholeCount)) {
        const int64_t left = registers[step.Left];
        const int64_t right = registers[step.Right];
        switch (step.Op) {
        case WholeStep::kAdd:
            result = left + right;
            break;
        case WholeStep::kSubtract:
            result = left - right;
            break;
        case WholeStep::kMultiply:
            if (__builtin_mul_overflow(left, right, &result) || (result == 0 && (left < 0 || right < 0)))
                return false;
            break;
        case WholeStep::kDivide:
            if (right == 0 || left % right != 0 || (left == 0 && right < 0))
                return false;
            result = left / right;
            break;
        case WholeStep::kModuloConstant:
            // A dividend of 0 to 2^32 - 1: the remainder of the division
            // from the divisor's reciprocal by two multiplications, the
            // fraction of left / right scaled to 2^64 times right.
            if (static_cast<uint64_t>(left) <= UINT32_MAX) {
                const uint64_t fraction
                    = line->Reciprocals[&step - line->Whole] * static_cast<uint64_t>(left);
                result = static_cast<int64_t>(
                    (static_cast<__uint128_t>(fraction) * static_cast<uint64_t>(right)) >> 64);
                break;
            }
            [[fallthrough]];
        case WholeStep::kModulo:
            if (right == 0)
                return false;
            // In 32 bits when both fit (a shorter division), as in 64.
            if (left == static_cast<int32_t>(left) && right == static_cast<int32_t>(right) && right != -1)
                result = static_cast<int32_t>(left) % static_cast<int32_t>(right);
            else
                result = left % right;
            if (result == 0 && left < 0)
                return false;
            break;
        default: // kNegate
            if (left == 0)
                return false;
            result = -left;
            break;
        }
        // |result| < 2^53.
        if (static_cast<uint64_t>(result + (kExactWhole - 1)) > static_cast<uint64_t>(2 * (kExactWhole - 1)))
            return false;
        registers[step.Target] = result;
    }
    // The last step is the root's: written as WriteExpressionNumber writes
    // the same number.
    const uint64_t magnitude = result < 0 ? 0 - static_cast<uint64_t>(result) : static_cast<uint64_t>(result);
    constexpr uint64_t kPlainWhole = 1000000;
    if (magnitude < kPlainWhole) {
        char* out = number;
        if (result < 0)
            *out++ = '-';
        // number has room for the 8 bytes WriteSmallDigits writes.
        static_assert(kExpressionNumberBytes >= 1 + 8);
        length
            = static_cast<uint32_t>(out - number) + WriteSmallDigits(out, static_cast<uint32_t>(magnitude));
    } else {
        length = WriteExpressionNumber(static_cast<double>(result), number);
    }
    return true;
}
