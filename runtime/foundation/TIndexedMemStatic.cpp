/*
 * Records the variable number, then lays the block out through InitialiseValueBlock.
 */
#include "foundation/TIndexedMemStatic.h"

#include "foundation/TVekUserVar.h"

TIndexedMemStatic::TIndexedMemStatic(uint32_t number)
    : m_index(number)
{
    InitialiseValueBlock(*this);
}
