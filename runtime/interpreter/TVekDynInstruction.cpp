/*
 * Copies a statement's text into an owned, zero-terminated buffer sized from the given length, or
 * from strlen for kMeasureLength; GetText answers that buffer and throws when it is missing.
 */
#include "interpreter/TVekDynInstruction.h"

#include "foundation/TException.h"

#include <cstring>
#include <new>

namespace {

uint32_t MeasuredLength(const char* text, uint32_t length)
{
    // A null text counts as length 0, so its copy is only the terminating zero.
    if (text == nullptr)
        return 0;
    return length == TVekInstruction::kMeasureLength ? static_cast<uint32_t>(std::strlen(text)) : length;
}

} // namespace

TVekDynInstruction::TVekDynInstruction(const char* text, uint32_t length)
    : TVekInstruction(MeasuredLength(text, length))
{
    const uint32_t size = GetLength();
    m_copy.reset(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
    if (!m_copy)
        throw TXCeptMemory(TXCeptMemory::kAllocationFailed);
    // memcpy is skipped for size 0, so a null text is never passed to it.
    if (size != 0)
        std::memcpy(m_copy.get(), text, size);
    m_copy[size] = 0;
}

TVekDynInstruction::TVekDynInstruction(std::string_view text)
    : TVekDynInstruction(text.data(), static_cast<uint32_t>(text.size()))
{
}

const char* TVekDynInstruction::GetText() const
{
    if (!m_copy)
        throw TXCeptMemory(TXCeptMemory::kUnallocatedBlock);
    return m_copy.get();
}
