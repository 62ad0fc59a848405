#include "interpreter/CParseTreeNodeData.h"

#include "interpreter/ExpressionValues.h"

CParseTreeNodeData::CParseTreeNodeData(std::string_view text)
    : m_text(text)
    , m_number(ExpressionTextToNumber(text))
{
}

void CParseTreeNodeData::Rebind(std::string_view text)
{
    if (text == m_text)
        return; // the literals of a line's text that do not change
    m_text.assign(text.data(), text.size());
    m_number = ExpressionTextToNumber(text);
}
