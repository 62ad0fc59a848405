/*
 * Holds an exact-size C-heap block. Construction and Resize allocate, moves hand over the pointer
 * and leave the source empty (null, size 0), and the destructor frees the block. Write and Fill
 * check offset plus length against the size before touching any byte.
 */
#include "foundation/TMemStatic.h"

#include "foundation/TException.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// A zero-byte block is still a block: malloc(0) may answer null, so ask for one.
uint8_t* Allocate(uint32_t size)
{
    return static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
}

bool Beyond(uint32_t offset, uint32_t length, uint32_t size)
{
    // Summed in 64 bits: offset 0xFFFFFFFF plus length 2 gives 4294967297, above any size, where a
    // 32-bit sum would wrap to 1.
    return uint64_t(offset) + length > size;
}

} // namespace

TMemStatic::TMemStatic(uint32_t size)
    : m_data(Allocate(size))
    , m_size(size)
{
    if (!m_data) {
        throw TXCeptMemory(TXCeptMemory::kAllocationFailed);
    }
}

TMemStatic::TMemStatic(TMemStatic&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

TMemStatic& TMemStatic::operator=(TMemStatic&& other) noexcept
{
    if (this != &other) {
        // This block is freed first; the source is left empty, so its own destructor frees
        // nothing.
        std::free(m_data);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

TMemStatic::~TMemStatic()
{
    std::free(m_data);
}

TMemStatic TMemStatic::TMemStaticCopy(const void* source, uint32_t size)
{
    TMemStatic block(size);
    // With size 0 no bytes are copied, so source may then be null.
    if (size > 0) {
        std::memcpy(block.m_data, source, size);
    }
    return block;
}

void TMemStatic::Write(uint32_t offset, const void* source, uint32_t length)
{
    // Bounds come before the null check here. On an empty TMemStatic (size 0), Write(0, p, 4)
    // throws code 2, and only a zero length reaches code 1.
    if (Beyond(offset, length, m_size)) {
        throw TXCeptMemory(TXCeptMemory::kBeyondBlock);
    }
    if (!m_data) {
        ThrowUnallocatedBlock();
    }
    if (length > 0) {
        std::memmove(m_data + offset, source, length);
    }
}

void TMemStatic::Fill(uint32_t offset, uint8_t value, uint32_t count)
{
    if (!m_data) {
        ThrowUnallocatedBlock();
    }
    if (Beyond(offset, count, m_size)) {
        throw TXCeptMemory(TXCeptMemory::kBeyondBlock);
    }
    if (count > 0) {
        std::memset(m_data + offset, value, count);
    }
}

void TMemStatic::Resize(uint32_t size)
{
    auto* resized
        = static_cast<uint8_t*>(m_data ? std::realloc(m_data, size == 0 ? 1 : size) : Allocate(size));
    if (!resized) {
        throw TXCeptMemory(TXCeptMemory::kAllocationFailed); // the old block stays
    }
    m_data = resized;
    m_size = size;
}
