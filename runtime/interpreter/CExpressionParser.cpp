// The expression parser: the function table, then the precedence-climbing
// parse. Each parse function starts with the rule it reads.
#include "interpreter/CExpressionParser.h"

#include "interpreter/CExpressionError.h"
#include "interpreter/CParseTreeNodeAdd.h"
#include "interpreter/CParseTreeNodeArray.h"
#include "interpreter/CParseTreeNodeConcatenation.h"
#include "interpreter/CParseTreeNodeData.h"
#include "interpreter/CParseTreeNodeDivide.h"
#include "interpreter/CParseTreeNodeExponentiation.h"
#include "interpreter/CParseTreeNodeFunction.h"
#include "interpreter/CParseTreeNodeModulo.h"
#include "interpreter/CParseTreeNodeMultiply.h"
#include "interpreter/CParseTreeNodeSlot.h"
#include "interpreter/CParseTreeNodeSubstract.h"
#include "interpreter/CParseTreeNodeUnarySign.h"
#include "interpreter/CParseTreeNodeVariable.h"
#include "interpreter/ExpressionBuiltins.h"
#include "interpreter/ExpressionValues.h"
#include "platform/Clock.h"

#include "interpreter/TVekTokenMemo.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

namespace {

// The top level: concatenation and everything tighter.
constexpr int kTopLevel = 4;

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The table's key order: by name length, then by the names compared without
// regard to case (byte by byte, letters folded to lower case). <0, 0, >0.
int CompareKeys(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(FoldCase(a[i]));
        const auto y = static_cast<unsigned char>(FoldCase(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// A generation no parser has had (never 0): compiled forms kept for one
// parser's tables are never taken for another's.
uint64_t NextGeneration()
{
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// A value that reads as one plain literal wherever a plain literal stood: a
// digit or "." first, then digits, "." and ASCII letters.
bool IsPlainValue(std::string_view value)
{
    if (value.empty() || !((value[0] >= '0' && value[0] <= '9') || value[0] == '.'))
        return false;
    for (const char c : value) {
        if (!((c >= '0' && c <= '9') || c == '.' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

// The number of value, 1 to 8 bytes inside text that are all digits, read
// eight at a time; false when one is not a digit or text is too short to
// hold a word around value (and on a machine that is not little-endian):
// the caller then reads them one by one.
bool ReadShortDigits(std::string_view text, std::string_view value, uint64_t& whole)
{
    if constexpr (std::endian::native != std::endian::little)
        return false;
    // One word of text that holds the value, read without touching a byte
    // outside text, with the value moved to its high end and "0"s below it
    // (the first byte is the lowest), so the word is eight digits of one
    // number: the word from the value's start, or the word that ends with it.
    const auto start = static_cast<size_t>(value.data() - text.data());
    const size_t size = value.size();
    const unsigned padding = 8 * (8 - static_cast<unsigned>(size));
    constexpr uint64_t kZeros = 0x3030303030303030;
    uint64_t word = 0;
    if (text.size() - start >= 8) {
        std::memcpy(&word, value.data(), 8);
        word <<= padding;
    } else if (start + size >= 8) {
        std::memcpy(&word, value.data() + size - 8, 8);
        word &= ~uint64_t(0) << padding;
    } else {
        return false;
    }
    word |= kZeros >> (63 - padding) >> 1;
    // Each byte 0x30..0x39: high nibble 3, and adding 6 leaves it 3.
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0;
    if ((word & kHigh) != kZeros || ((word + 0x0606060606060606) & kHigh) != kZeros)
        return false;
    word -= kZeros;
    word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FF;
    word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFF;
    whole = (word * 10000 + (word >> 32)) & 0xFFFFFFFF;
    return true;
}

// IsPlainValue, and when it holds the value read as a number (as the literal
// reads it). Digits alone, the common case (a counter, a sum), give their
// number on the way: a double holds up to 15 of them exactly. value lies
// inside text, whose bytes around it may be read too.
bool ReadPlainValue(std::string_view text, std::string_view value, double& number)
{
    constexpr size_t kExactDigits = 15;
    if (uint64_t whole = 0; !value.empty() && value.size() <= 8 && ReadShortDigits(text, value, whole)) {
        number = static_cast<double>(whole);
        return true;
    }
    if (value.empty() || value.size() > kExactDigits) {
        if (!IsPlainValue(value))
            return false;
        number = ExpressionTextToNumber(value);
        return true;
    }
    uint64_t whole = 0;
    for (const char c : value) {
        const auto digit = static_cast<uint32_t>(static_cast<uint8_t>(c) - '0');
        if (digit > 9) {
            if (!IsPlainValue(value))
                return false;
            number = ExpressionTextToNumber(value);
            return true;
        }
        whole = whole * 10 + digit;
    }
    number = static_cast<double>(whole);
    return true;
}

// Counts the ParseExpression calls under way, so nesting cannot exhaust the
// stack.
class NestingGuard {
public:
    explicit NestingGuard(uint32_t& nesting)
        : m_nesting(nesting)
    {
        if (++m_nesting > CExpressionParser::kMaxNesting) {
            --m_nesting;
            throw CExpressionError(CExpressionError::kTooDeep);
        }
    }
    ~NestingGuard() { --m_nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    uint32_t& m_nesting;
};

} // namespace

// --- Function table -----------------------------------------------------------

CExpressionParser::CExpressionParser(TVekVariableTable* variables)
    : m_variables(variables)
{
    BuildFunctionTable();
}

CExpressionParser::~CExpressionParser()
{
    FreeFunctionTable();
}

void CExpressionParser::BuildFunctionTable()
{
    ForgetShapes();
    m_table.clear();
    m_lastError.clear();
    m_tokenizer.Reset();
    m_nesting = 0;
    std::srand(Platform::GetTickCount());
    AddBuiltinFunctions(*this);
}

void CExpressionParser::FreeFunctionTable()
{
    ForgetShapes();
    m_table.clear();
    m_table.shrink_to_fit();
    m_tokenizer.Reset();
}

void CExpressionParser::AddFunction(std::unique_ptr<CExpressionFunction> function)
{
    ForgetShapes();
    const int32_t slot = FindFunctionSlot(function->GetName());
    if (m_table.size() == m_table.capacity())
        m_table.reserve(m_table.capacity() + 10);
    m_table.insert(m_table.begin() + slot, std::move(function));
}

int32_t CExpressionParser::FindFunctionSlot(std::string_view name) const
{
    // Greatest key first: halve towards the first entry <= name.
    int32_t low = -1;
    auto high = static_cast<int32_t>(m_table.size());
    while (high - low > 1) {
        const int32_t middle = low + (high - low) / 2;
        if (CompareKeys(m_table[static_cast<size_t>(middle)]->GetName(), name) <= 0)
            high = middle;
        else
            low = middle;
    }
    return high;
}

const CExpressionFunction* CExpressionParser::FindFunction(std::string_view name) const
{
    const int32_t slot = FindFunctionSlot(name);
    if (slot >= static_cast<int32_t>(m_table.size()))
        return nullptr;
    const CExpressionFunction& entry = *m_table[static_cast<size_t>(slot)];
    return CompareKeys(entry.GetName(), name) == 0 ? &entry : nullptr;
}

// --- Parsing ------------------------------------------------------------------

std::unique_ptr<CParseTreeNode> CExpressionParser::Parse(const char* text, int32_t length)
{
    if (text == nullptr)
        return Parse(std::string_view());
    if (length < 0)
        return Parse(std::string_view(text));
    return Parse(std::string_view(text, static_cast<size_t>(length)));
}

std::unique_ptr<CParseTreeNode> CExpressionParser::Parse(std::string_view text)
{
    m_nesting = 0;
    try {
        if (text.size() > kMaxExpressionLength)
            throw CExpressionError(CExpressionError::kTooLong);
        m_tokenizer.Start(text);
        Advance();
        Parsed parsed = ParseExpression(kTopLevel);
        m_tokenizer.Reset();
        return std::move(parsed.Node);
    } catch (const CExpressionError& error) {
        m_tokenizer.Reset();
        m_lastError = error.GetMessage();
        return nullptr;
    } catch (...) {
        m_tokenizer.Reset();
        throw;
    }
}

void CExpressionParser::CheckDepth(uint32_t depth)
{
    if (depth > kMaxTreeDepth)
        throw CExpressionError(CExpressionError::kTooDeep);
}

// expr(level) := primary { op right }, where the level admits the operator:
//   "+" "-"          at level 3 and up, right := expr(2)
//   "*" "/" "%" "^"  at level 2 and up, right := expr(1)
//   "#"              at level 4,        right := expr(3)
CExpressionParser::Parsed CExpressionParser::ParseExpression(int level)
{
    NestingGuard nesting(m_nesting);
    Parsed node = ParsePrimary();
    for (;;) {
        const ExprTokenKind kind = m_tokenizer.GetKind();
        int rightLevel = 0;
        switch (kind) {
        case ExprTokenKind::Plus:
        case ExprTokenKind::Minus:
            if (level < 3)
                return node;
            rightLevel = 2;
            break;
        case ExprTokenKind::Times:
        case ExprTokenKind::Slash:
        case ExprTokenKind::Percent:
        case ExprTokenKind::Caret:
            if (level < 2)
                return node;
            rightLevel = 1;
            break;
        case ExprTokenKind::Hash:
            if (level < kTopLevel)
                return node;
            rightLevel = 3;
            break;
        case ExprTokenKind::Literal:
        case ExprTokenKind::Variable:
            throw CExpressionError(CExpressionError::kExpectedOperator);
        default:
            return node;
        }
        Advance();
        Parsed right = ParseExpression(rightLevel);
        const uint32_t depth = std::max(node.Depth, right.Depth) + 1;
        CheckDepth(depth);
        std::unique_ptr<CParseTreeNode> left = std::move(node.Node);
        switch (kind) {
        case ExprTokenKind::Plus:
            node.Node = std::make_unique<CParseTreeNodeAdd>(std::move(left), std::move(right.Node));
            break;
        case ExprTokenKind::Minus:
            node.Node = std::make_unique<CParseTreeNodeSubstract>(std::move(left), std::move(right.Node));
            break;
        case ExprTokenKind::Times:
            node.Node = std::make_unique<CParseTreeNodeMultiply>(std::move(left), std::move(right.Node));
            break;
        case ExprTokenKind::Slash:
            node.Node = std::make_unique<CParseTreeNodeDivide>(std::move(left), std::move(right.Node));
            break;
        case ExprTokenKind::Percent:
            node.Node = std::make_unique<CParseTreeNodeModulo>(std::move(left), std::move(right.Node));
            break;
        case ExprTokenKind::Caret:
            node.Node = std::make_unique<CParseTreeNodeExponentiation>(std::move(left), std::move(right.Node));
            break;
        default: // Hash
            node.Node = std::make_unique<CParseTreeNodeConcatenation>(std::move(left), std::move(right.Node));
            break;
        }
        node.Depth = depth;
    }
}

// primary := "+" primary | "-" expr(0) | "(" expr(4) ")" | literal | &name
//          | name "(" arguments
CExpressionParser::Parsed CExpressionParser::ParsePrimary()
{
    for (;;) {
        switch (m_tokenizer.GetKind()) {
        case ExprTokenKind::Plus:
            Advance(); // a leading "+" has no effect, however many
            continue;
        case ExprTokenKind::Minus: {
            Advance();
            Parsed operand = ParseExpression(0);
            const uint32_t depth = operand.Depth + 1;
            CheckDepth(depth);
            return {std::make_unique<CParseTreeNodeUnarySign>(std::move(operand.Node)), depth};
        }
        case ExprTokenKind::OpenParen: {
            Advance();
            Parsed inner = ParseExpression(kTopLevel);
            if (m_tokenizer.GetKind() != ExprTokenKind::CloseParen)
                throw CExpressionError(CExpressionError::kMissingLeftParenthesis);
            Advance();
            return inner;
        }
        case ExprTokenKind::Literal: {
            if (SlotRecording* slots = m_slotRecording; slots != nullptr) {
                const size_t index = slots->Met++;
                if (slots->Next < slots->Literals.size() && slots->Literals[slots->Next] == index) {
                    auto slot = std::make_unique<CParseTreeNodeSlot>();
                    slots->Nodes[slots->Next++] = slot.get();
                    Advance();
                    return {std::move(slot), 1};
                }
            }
            auto node = std::make_unique<CParseTreeNodeData>(m_tokenizer.GetToken());
            if (m_recording != nullptr)
                m_recording->push_back(node.get());
            Parsed literal {std::move(node), 1};
            Advance();
            return literal;
        }
        case ExprTokenKind::Variable: {
            Parsed variable {std::make_unique<CParseTreeNodeVariable>(m_tokenizer.GetToken(), m_variables), 1};
            Advance();
            return variable;
        }
        case ExprTokenKind::FunctionName:
            return ParseCall();
        default:
            throw CExpressionError(CExpressionError::kExpressionIsVoid);
        }
    }
}

// call := name "(" [expr(4) {"," expr(4)}] ")"; the function must exist and
// get at least its minimum of arguments (extra ones are kept, never used).
CExpressionParser::Parsed CExpressionParser::ParseCall()
{
    const CExpressionFunction* function = FindFunction(m_tokenizer.GetToken());
    if (function == nullptr)
        throw CExpressionError(CExpressionError::kUnknownFunction);
    CParseTreeNodeArray arguments;
    uint32_t depth = 0;
    ParseArguments(arguments, depth);
    if (arguments.GetCount() < function->GetMinimumArguments())
        throw CExpressionError(CExpressionError::kMissingParameters);
    ++depth;
    CheckDepth(depth);
    return {std::make_unique<CParseTreeNodeFunction>(*function, std::move(arguments)), depth};
}

void CExpressionParser::ParseArguments(CParseTreeNodeArray& arguments, uint32_t& depth)
{
    Advance();
    if (m_tokenizer.GetKind() == ExprTokenKind::CloseParen) {
        Advance();
        return;
    }
    for (;;) {
        Parsed argument = ParseExpression(kTopLevel);
        depth = std::max(depth, argument.Depth);
        arguments.Append(std::move(argument.Node));
        const ExprTokenKind kind = m_tokenizer.GetKind();
        if (kind == ExprTokenKind::CloseParen) {
            Advance();
            return;
        }
        if (kind != ExprTokenKind::Comma)
            throw CExpressionError(CExpressionError::kMissingFunctionParenthesis);
        Advance();
    }
}

std::string CExpressionParser::EvaluateToText(std::string_view text)
{
    ExpressionResult value;
    try {
        if (!Evaluate(text, value))
            return "?";
    } catch (const CExpressionError&) {
        return "?";
    }
    return std::string(value.GetText());
}

// --- Shapes ---------------------------------------------------------------------

void CExpressionParser::ForgetShapes()
{
    m_generation = NextGeneration(); // the lines' compiled forms are built anew
    // A tree under evaluation goes once its evaluation ends.
    m_forgetShapes = m_busyShapes != 0;
    if (m_busyShapes == 0)
        m_shapes.clear();
}

bool CExpressionParser::ReadShape(std::string_view text)
{
    if (text.size() > kMaxExpressionLength)
        return false;
    m_shapeKey.clear();
    size_t literals = 0;
    m_tokenizer.Start(text);
    while (m_tokenizer.NextToken()) {
        const ExprTokenKind kind = m_tokenizer.GetKind();
        m_shapeKey.push_back(static_cast<char>(kind));
        const std::string_view token = m_tokenizer.GetToken();
        if (kind == ExprTokenKind::Literal) {
            if (literals == m_literals.size())
                m_literals.emplace_back();
            m_literals[literals++].assign(token.data(), token.size());
            continue;
        }
        // An operator is its kind; a name goes as it reads, its length first
        // so that no two sequences of tokens give one key.
        if (kind != ExprTokenKind::Variable && kind != ExprTokenKind::FunctionName)
            continue;
        const auto length = static_cast<uint32_t>(token.size());
        m_shapeKey.append(reinterpret_cast<const char*>(&length), sizeof length);
        m_shapeKey.append(token);
    }
    m_tokenizer.Reset();
    return true;
}

void CExpressionParser::Store(const CParseTreeNode& tree, ExpressionResult& value)
{
    if (tree.IsText()) {
        value.m_text.emplace(tree.EvaluateText());
        return;
    }
    StoreNumber(tree.EvaluateNumber(), value);
}

void CExpressionParser::Take(ExpressionResult& result, std::optional<TBuffer>& value)
{
    if (result.m_text)
        value.emplace(std::move(*result.m_text));
    else
        value.emplace(result.GetText());
}

bool CExpressionParser::Evaluate(std::string_view text, std::optional<TBuffer>& value)
{
    ExpressionResult result;
    if (!Evaluate(text, result))
        return false;
    Take(result, value);
    return true;
}

bool CExpressionParser::Evaluate(std::string_view text, std::optional<TBuffer>& value, TVekTokenMemo& memo,
    std::span<const std::pair<uint32_t, uint32_t>> values)
{
    ExpressionResult result;
    if (!Evaluate(text, result, memo, values))
        return false;
    Take(result, value);
    return true;
}

bool CExpressionParser::Evaluate(std::string_view text, ExpressionResult& value)
{
    Shape* shape = nullptr;
    if (ReadShape(text)) {
        const auto found = m_shapes.find(m_shapeKey);
        if (found != m_shapes.end() && !found->second->Busy) {
            shape = found->second.get();
            for (size_t i = 0; i < shape->Literals.size(); ++i)
                shape->Literals[i]->Rebind(m_literals[i]);
        } else if (found == m_shapes.end() && m_busyShapes == 0) {
            auto fresh = std::make_unique<Shape>();
            m_recording = &fresh->Literals;
            try {
                fresh->Tree = Parse(text);
            } catch (...) {
                m_recording = nullptr;
                throw;
            }
            m_recording = nullptr;
            if (!fresh->Tree)
                return false;
            if (m_shapes.size() >= kMaxShapes)
                m_shapes.clear();
            shape = m_shapes.emplace(m_shapeKey, std::move(fresh)).first->second.get();
        }
    }
    if (shape == nullptr) {
        // Too long, or its shape is being evaluated further up: on its own.
        const std::unique_ptr<CParseTreeNode> tree = Parse(text);
        if (!tree)
            return false;
        Store(*tree, value);
        return true;
    }
    EvaluateHeld(*shape->Tree, shape->Busy, value);
    return true;
}

void CExpressionParser::EvaluateHeld(CParseTreeNode& tree, bool& held, ExpressionResult& value)
{
    struct BusyGuard {
        CExpressionParser& Parser;
        bool& Held;
        BusyGuard(CExpressionParser& parser, bool& busy) : Parser(parser), Held(busy)
        {
            Held = true;
            ++Parser.m_busyShapes;
        }
        ~BusyGuard()
        {
            Held = false;
            if (--Parser.m_busyShapes == 0 && Parser.m_forgetShapes)
                Parser.ForgetShapes();
        }
        BusyGuard(const BusyGuard&) = delete;
        BusyGuard& operator=(const BusyGuard&) = delete;
    } busy(*this, held);
    Store(tree, value);
}

// --- Lines --------------------------------------------------------------------

std::shared_ptr<CExpressionParser::LineExpression> CExpressionParser::CompileLine(
    std::string_view text, std::span<const std::pair<uint32_t, uint32_t>> values)
{
    auto line = std::make_shared<LineExpression>();
    // The text with every value replaced by "0", and where each "0" went.
    std::string shaped;
    std::vector<uint32_t> at;
    size_t from = 0;
    for (const auto& [start, length] : values) {
        if (start < from || start + length > text.size())
            return line; // not spans of this text
        shaped.append(text.data() + from, start - from);
        at.push_back(static_cast<uint32_t>(shaped.size()));
        shaped.push_back('0');
        from = start + length;
    }
    shaped.append(text.data() + from, text.size() - from);
    if (shaped.size() > kMaxExpressionLength)
        return line;

    // Each "0" must be a plain literal token of its own: then a value of
    // such bytes is one too and leaves every other token as it is.
    // Or the whole of a quoted text: then a value without quotes and "\"
    // is the whole of it too.
    CExpressionTokenizer walk;
    walk.Start(shaped);
    std::vector<size_t> literalOf;
    size_t literals = 0;
    while (walk.NextToken()) {
        if (walk.GetKind() != ExprTokenKind::Literal)
            continue;
        const size_t next = literalOf.size();
        if (next < at.size() && walk.GetTokenStart() == at[next] && walk.GetToken().size() == 1) {
            literalOf.push_back(literals);
            line->Quotes.push_back(walk.IsQuoted() ? shaped[at[next] - 1] : '\0');
        }
        ++literals;
    }
    if (literalOf.size() != at.size())
        return line;

    SlotRecording slots;
    slots.Literals = literalOf;
    slots.Nodes.assign(literalOf.size(), nullptr);
    m_slotRecording = &slots;
    std::unique_ptr<CParseTreeNode> tree;
    try {
        tree = Parse(shaped);
    } catch (...) {
        m_slotRecording = nullptr;
        throw;
    }
    m_slotRecording = nullptr;
    if (!tree)
        return line;
    line->Slots = std::move(slots.Nodes);
    line->Tree = std::move(tree);
    line->SelfContained = line->Tree->IsSelfContained();
    line->Number = !line->Tree->IsText();
    if (line->Number && line->Slots.size() <= kMaxWholeValues && CompileWhole(*line, *line->Tree) >= 0)
        line->WholeValues = line->Slots.size();
    return line;
}

int CExpressionParser::CompileWhole(LineExpression& line, const CParseTreeNode& node)
{
    const std::type_info& type = typeid(node);
    if (type == typeid(CParseTreeNodeSlot)) {
        const auto found = std::find(line.Slots.begin(), line.Slots.end(), &node);
        return found != line.Slots.end() ? static_cast<int>(found - line.Slots.begin()) : -1;
    }
    if (type == typeid(CParseTreeNodeData)) {
        // A literal's number, when whole and exact; a negative zero would
        // have to stay one: left to the tree.
        const double number = node.EvaluateNumber();
        if (line.ConstantCount == kMaxWholeConstants || !(std::fabs(number) < static_cast<double>(kExactWhole))
            || number != std::trunc(number) || (number == 0 && std::signbit(number)))
            return -1;
        line.Constants[line.ConstantCount] = static_cast<int64_t>(number);
        return static_cast<int>(kWholeConstants + line.ConstantCount++);
    }
    WholeStep step;
    int left = -1;
    int right = 0;
    if (type == typeid(CParseTreeNodeUnarySign)) {
        step.Op = WholeStep::kNegate;
        left = CompileWhole(line, static_cast<const CParseTreeNodeUnarySign&>(node).Operand());
        right = left;
    } else {
        if (type == typeid(CParseTreeNodeAdd))
            step.Op = WholeStep::kAdd;
        else if (type == typeid(CParseTreeNodeSubstract))
            step.Op = WholeStep::kSubtract;
        else if (type == typeid(CParseTreeNodeMultiply))
            step.Op = WholeStep::kMultiply;
        else if (type == typeid(CParseTreeNodeDivide))
            step.Op = WholeStep::kDivide;
        else if (type == typeid(CParseTreeNodeModulo))
            step.Op = WholeStep::kModulo;
        else
            return -1;
        const auto& binary = static_cast<const CParseTreeNodeBinary&>(node);
        left = CompileWhole(line, binary.Left());
        right = left < 0 ? -1 : CompileWhole(line, binary.Right());
    }
    if (left < 0 || right < 0 || line.WholeCount == kMaxWholeSteps)
        return -1;
    step.Left = static_cast<uint8_t>(left);
    step.Right = static_cast<uint8_t>(right);
    if (step.Op == WholeStep::kModulo && right >= static_cast<int>(kWholeConstants)
        && right < static_cast<int>(kWholeResults)) {
        if (const int64_t divisor = line.Constants[right - kWholeConstants];
            divisor > 0 && divisor <= UINT32_MAX) {
            step.Op = WholeStep::kModuloConstant;
            line.Reciprocals[line.WholeCount] = UINT64_MAX / static_cast<uint64_t>(divisor) + 1;
        }
    }
    step.Target = static_cast<uint8_t>(kWholeResults + line.WholeCount);
    line.Whole[line.WholeCount++] = step;
    return step.Target;
}

bool CExpressionParser::Evaluate(std::string_view text, ExpressionResult& value, TVekTokenMemo& memo,
    std::span<const std::pair<uint32_t, uint32_t>> values)
{
    if (!memo.Expression || memo.ExpressionGeneration != m_generation) {
        memo.Expression = CompileLine(text, values);
        memo.ExpressionGeneration = m_generation;
    }
    auto& line = *static_cast<LineExpression*>(memo.Expression.get());
    if (!line.Tree || line.Busy || line.Slots.size() != values.size() || text.size() > kMaxExpressionLength)
        return Evaluate(text, value);
    // Each value is read once, checked and bound together. A value that is no
    // plain literal sends the text the ordinary way; the slots bound so far
    // are bound again before the tree is next evaluated.
    for (size_t i = 0; i < values.size(); ++i) {
        const auto [start, length] = values[i];
        if (uint64_t(start) + length > text.size()
            || !BindLineValue(line, i, text, std::string_view(text.data() + start, length)))
            return Evaluate(text, value);
    }
    EvaluateLine(line, value);
    return true;
}

bool CExpressionParser::BindLineValue(
    const LineExpression& line, size_t i, std::string_view text, std::string_view bound)
{
    if (line.Quotes[i] != 0) [[unlikely]] {
        // Inside quotes: any bytes but those that would end the text or
        // make an escape.
        for (const char c : bound) {
            if (c == '"' || c == '\'' || c == '\\')
                return false;
        }
        if (line.Slots[i] != nullptr)
            line.Slots[i]->BindText(bound);
        return true;
    }
    double number = 0;
    if (!ReadPlainValue(text, bound, number))
        return false;
    if (line.Slots[i] != nullptr)
        line.Slots[i]->Bind(bound, number);
    return true;
}

void CExpressionParser::EvaluateLine(LineExpression& line, ExpressionResult& value)
{
    if (line.SelfContained && line.Number)
        StoreNumber(line.Tree->EvaluateNumber(), value);
    else if (line.SelfContained)
        Store(*line.Tree, value);
    else
        EvaluateHeld(*line.Tree, line.Busy, value);
}

bool CExpressionParser::EvaluateLineValues(
    const TVekTokenMemo& memo, std::span<const std::string_view> values, ExpressionResult& value)
{
    auto* line = static_cast<LineExpression*>(memo.Expression.get());
    if (line == nullptr || memo.ExpressionGeneration != m_generation || !line->Tree || line->Busy
        || line->Slots.size() != values.size())
        return false;
    // A value is its own text here: no bytes around it are read.
    for (size_t i = 0; i < values.size(); ++i) {
        if (!BindLineValue(*line, i, values[i], values[i]))
            return false;
    }
    EvaluateLine(*line, value);
    return true;
}

std::string CExpressionParser::EvaluateToText(
    std::string_view text, TVekTokenMemo& memo, std::span<const std::pair<uint32_t, uint32_t>> values)
{
    ExpressionResult value;
    try {
        if (!Evaluate(text, value, memo, values))
            return "?";
    } catch (const CExpressionError&) {
        return "?";
    }
    return std::string(value.GetText());
}
