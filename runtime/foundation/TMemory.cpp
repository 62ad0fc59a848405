/*
 * Raises the code 1 memory error from one out-of-line place.
 */
#include "foundation/TMemory.h"

#include "foundation/TException.h"

void ThrowUnallocatedBlock()
{
    throw TXCeptMemory(TXCeptMemory::kUnallocatedBlock);
}
