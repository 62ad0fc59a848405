#include "foundation/TVekUserVar.h"

#include "foundation/TException.h"
#include "foundation/TMemStatic.h"
#include "foundation/TValueLock.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t kLengthBytes = kVekValueLengthBytes;

// Holds the variable's lock, when it has one, for one change.
class ChangeGuard {
public:
    explicit ChangeGuard(TValueLock* lock) : m_lock(lock)
    {
        if (m_lock != nullptr)
            m_lock->lock();
    }
    ~ChangeGuard()
    {
        if (m_lock != nullptr)
            m_lock->unlock();
    }
    ChangeGuard(const ChangeGuard&) = delete;
    ChangeGuard& operator=(const ChangeGuard&) = delete;

private:
    TValueLock* m_lock;
};

} // namespace

void InitialiseValueBlock(TMemStatic& block)
{
    block.Resize(kVekValueBlockSize);
    block.Fill(0, 0, kLengthBytes);
}

TVekUserVar::TVekUserVar(uint32_t number, TMemStatic* storage, TValueLock* lock)
    : TVekVariable(number)
    , m_storage(storage)
    , m_lock(lock)
{
}

void TVekUserVar::ThrowUnallocated()
{
    throw TXCeptMemory(TXCeptMemory::kUnallocatedBlock);
}

uint32_t TVekUserVar::GetLength()
{
    uint32_t length = 0;
    std::memcpy(&length, Block(), kLengthBytes);
    // A length word past the block (never written by this class) reads as
    // what the block can hold.
    return std::min(length, m_storage->GetSize() - kLengthBytes);
}

const uint8_t* TVekUserVar::GetData()
{
    return Block() + kLengthBytes;
}

void TVekUserVar::Reserve(uint32_t length)
{
    ChangeGuard guard(m_lock);
    ReserveUnlocked(length);
}

void TVekUserVar::ReserveUnlocked(uint32_t length)
{
    uint8_t* block = Block();
    if (length == GetLength())
        return;
    if (m_storage->GetSize() - kLengthBytes < length) {
        if (length > std::numeric_limits<uint32_t>::max() - kVekValueBlockSize)
            throw TXCeptMemory(TXCeptMemory::kAllocationFailed);
        m_storage->Resize(length + kVekValueBlockSize);
        block = m_storage->GetData();
    }
    std::memcpy(block, &length, kLengthBytes);
}

void TVekUserVar::Set(const void* bytes, uint32_t length)
{
    ChangeGuard guard(m_lock);
    // The usual case, a value that fits the block, in one pass.
    if (m_storage != nullptr) {
        uint8_t* block = m_storage->GetData();
        const uint32_t size = m_storage->GetSize();
        if (block != nullptr && size >= kLengthBytes && length <= size - kLengthBytes) {
            std::memcpy(block, &length, kLengthBytes);
            if (length > 0)
                std::memmove(block + kLengthBytes, bytes, length);
            return;
        }
    }
    ReserveUnlocked(length);
    if (length > 0)
        std::memmove(Block() + kLengthBytes, bytes, length);
}

void TVekUserVar::WriteAt(uint32_t offset, const void* bytes, uint32_t length)
{
    ChangeGuard guard(m_lock);
    uint64_t end = static_cast<uint64_t>(offset) + length;
    if (end > std::numeric_limits<uint32_t>::max())
        throw TXCeptMemory(TXCeptMemory::kAllocationFailed);
    if (end > GetLength())
        ReserveUnlocked(static_cast<uint32_t>(end));
    if (length > 0)
        std::memmove(Block() + kLengthBytes + offset, bytes, length);
}

int32_t TVekUserVar::Reverse()
{
    if (m_storage == nullptr)
        return 0;
    ChangeGuard guard(m_lock);
    uint8_t* data = Block() + kLengthBytes;
    std::reverse(data, data + GetLength());
    return 1;
}
