// One entry of the expression parser's function table: a built-in function's
// name, its minimum argument count, its natural kind and its two evaluators.
// Owned by the table, which outlives every tree; call nodes point into it.
//
// The evaluators receive the call's arguments and evaluate only those they
// use, each at most once, in order; the parser guarantees the minimum count.
#pragma once

#include "foundation/TBuffer.h"

#include <cstdint>
#include <string>

class CParseTreeNodeArray;

class CExpressionFunction {
public:
    using NumberEvaluator = double (*)(const CParseTreeNodeArray& arguments);
    using TextEvaluator = TBuffer (*)(const CParseTreeNodeArray& arguments);

    CExpressionFunction(std::string name, uint32_t minimumArguments, bool isText,
        NumberEvaluator number, TextEvaluator text)
        : m_name(std::move(name))
        , m_minimumArguments(minimumArguments)
        , m_isText(isText)
        , m_number(number)
        , m_text(text)
    {
    }

    [[nodiscard]] const std::string& GetName() const { return m_name; }
    [[nodiscard]] uint32_t GetMinimumArguments() const { return m_minimumArguments; }
    [[nodiscard]] bool IsText() const { return m_isText; }
    [[nodiscard]] double EvaluateNumber(const CParseTreeNodeArray& arguments) const { return m_number(arguments); }
    [[nodiscard]] TBuffer EvaluateText(const CParseTreeNodeArray& arguments) const { return m_text(arguments); }

private:
    std::string m_name;
    uint32_t m_minimumArguments;
    bool m_isText;
    NumberEvaluator m_number;
    TextEvaluator m_text;
};
