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
#include "interpreter/CParseTreeNodeSubstract.h"
#include "interpreter/CParseTreeNodeUnarySign.h"
#include "interpreter/CParseTreeNodeVariable.h"
#include "interpreter/ExpressionBuiltins.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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
    m_table.clear();
    m_lastError.clear();
    m_tokenizer.Reset();
    m_nesting = 0;
    std::srand(Platform::GetTickCount());
    AddBuiltinFunctions(*this);
}

void CExpressionParser::FreeFunctionTable()
{
    m_table.clear();
    m_table.shrink_to_fit();
    m_tokenizer.Reset();
}

void CExpressionParser::AddFunction(std::unique_ptr<CExpressionFunction> function)
{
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
            Parsed literal {std::make_unique<CParseTreeNodeData>(m_tokenizer.GetToken()), 1};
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
    const std::unique_ptr<CParseTreeNode> tree = Parse(text);
    if (!tree)
        return "?";
    try {
        const std::optional<TBuffer> value = TBuffer::EvaluateToDataNode(tree.get());
        return std::string(value->GetText());
    } catch (const CExpressionError&) {
        return "?";
    }
}
