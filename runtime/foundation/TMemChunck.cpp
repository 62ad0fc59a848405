/*
 * Backs a growable chunk with malloc and realloc. The capacity changes only through Resize, and
 * SetUsed keeps the fill level within it.
 */
#include "foundation/TMemChunck.h"

#include "foundation/TException.h"

#include <cstdlib>

TMemChunck::TMemChunck()
    : m_data(static_cast<uint8_t*>(std::malloc(kInitialCapacity)))
    , m_capacity(kInitialCapacity)
{
    if (!m_data) {
        throw TXCeptMemory(TXCeptMemory::kAllocationFailed);
    }
}

TMemChunck::~TMemChunck()
{
    std::free(m_data);
}

void TMemChunck::SetUsed(uint32_t used)
{
    if (used > m_capacity) {
        throw TXCeptMemory(TXCeptMemory::kBeyondBlock);
    }
    m_used = used;
}

void TMemChunck::Resize(uint32_t size)
{
    // A size of 0 still asks realloc for one byte, but the recorded capacity becomes 0.
    auto* resized = static_cast<uint8_t*>(std::realloc(m_data, size == 0 ? 1 : size));
    if (!resized) {
        throw TXCeptMemory(TXCeptMemory::kAllocationFailed); // the old block stays
    }
    m_data = resized;
    m_capacity = size;
    if (m_used > size) {
        m_used = size; // bytes beyond the block are gone
    }
}
