/*
 * Each run throws TXCeptInterpreterNotYetImplemented.
 */
#include "display/TVekFctDisplayPending.h"

#include "foundation/TException.h"

int32_t TVekFctDisplayPending::Display()
{
    throw TXCeptInterpreterNotYetImplemented();
}
