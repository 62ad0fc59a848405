#include "interpreter/CParseTreeNodeData.h"

#include "interpreter/ExpressionValues.h"

CParseTreeNodeData::CParseTreeNodeData(std::string_view text)
    : m_text(text)
    , m_number(ExpressionTextToNumber(text))
{
}
