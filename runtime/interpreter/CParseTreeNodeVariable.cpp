/*
 * Reads a variable's current bytes at each evaluation. Names that PlainNumber accepts at
 * construction are first peeked by number; any other name, or a failed peek, goes through
 * GetVariableByName. A missing table or variable reads as the empty text, and numbers are read
 * from that text.
 */
#include "interpreter/CParseTreeNodeVariable.h"

#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"
#include "interpreter/ExpressionValues.h"

#include <cstring>
#include <memory>
#include <span>

CParseTreeNodeVariable::CParseTreeNodeVariable(std::string_view name, TVekVariableTable* variables)
    : m_name(name)
    , m_variables(variables)
{
    // Decided once, since the name never changes; m_number is used only when m_plain holds.
    m_plain = TVekVariableTable::PlainNumber(m_name, m_number);
}

bool CParseTreeNodeVariable::Peek(std::string_view& bytes) const
{
    std::span<const uint8_t> value;
    if (!m_plain || m_variables == nullptr || !m_variables->PeekNumber(m_number, value))
        return false;
    bytes = std::string_view(reinterpret_cast<const char*>(value.data()), value.size());
    return true;
}

TBuffer CParseTreeNodeVariable::EvaluateText() const
{
    if (std::string_view bytes; Peek(bytes))
        return TBuffer(bytes);
    if (m_variables == nullptr)
        return TBuffer(std::string_view());
    const std::unique_ptr<TVekVariable> variable = m_variables->GetVariableByName(m_name);
    if (!variable)
        return TBuffer(std::string_view());
    uint32_t length = variable->GetLength();
    const auto* data = reinterpret_cast<const char*>(variable->GetData());
    // A length of all ones means a terminated value.
    if (length == UINT32_MAX)
        length = data != nullptr ? static_cast<uint32_t>(std::strlen(data)) : 0;
    if (data == nullptr)
        length = 0;
    return TBuffer(std::string_view(data, length));
}

double CParseTreeNodeVariable::EvaluateNumber() const
{
    // The number is read straight from the peeked bytes, without the TBuffer that EvaluateText
    // builds.
    if (std::string_view bytes; Peek(bytes))
        return ExpressionTextToNumber(bytes);
    return ExpressionTextToNumber(EvaluateText().GetText());
}
