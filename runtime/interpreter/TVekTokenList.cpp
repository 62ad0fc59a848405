#include "interpreter/TVekTokenList.h"

#include "foundation/TException.h"

void TVekTokenList::ThrowNoToken()
{
    throw TException();
}
