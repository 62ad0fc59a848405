#include "interpreter/TVekTokenList.h"

#include "foundation/TException.h"

const TVekToken& TVekTokenList::GetToken(uint32_t i) const
{
    if (i >= m_count)
        throw TException();
    return m_tokens[i];
}
